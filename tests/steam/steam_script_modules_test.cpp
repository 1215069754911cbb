// The Steam, Friends and Presence modules over a core and friends service on the stand-in.
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "steam/steam_core_impl.h"
#include "steam/steam_friends.h"
#include "steam/steam_script.h"
#include "support/script_world.h"
#include "support/steam/steam_world.h"
#include "support/test_file_system.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Every test calls start() first, and only once: a second call would overwrite block, the only
// handle by which the destructor frees the configuration. A failed ASSERT in start() ends start()
// alone, and the test body goes on.
class SteamScriptModulesTest : public ScriptWorldTest {
protected:
    // The script's user speaks `language`; its modules are loaded over a new core.
    void start(const char *language = "english", const char *data_folder = "") {
        steamlo::hooks::NewUser u;
        u.data_folder = data_folder;
        u.persona = "ana";
        u.app_id = 480;
        u.language = language;
        user = steam.client->open_user(steamlo::hooks::add_user(u));
        ASSERT_NE(user, nullptr);
        // The user becomes current before the core and the friends service are built, so both work
        // for this user and not for bo.
        scope = std::make_unique<ScopedSteamUser>(*user);
        bo = &steam.add_user("bo");
        ConfigValue root(memory_globals::default_allocator());
        // The configuration is one allocated block that the core reads through its root item. The
        // destructor gives it back to the same allocator.
        block = make_const_config(memory_globals::default_allocator(), root).pointer;
        core = std::make_unique<steam::SteamCoreImpl>();
        ASSERT_TRUE(core->early_init(ConstConfigItem::root(block)));
        friends = std::make_unique<steam::SteamFriends>();
        // The modules get plain pointers to the services, so no script may call them once the
        // destructor has reset the two.
        steam::load_steam_api(*env, core.get());
        steam::load_friends_api(*env, friends.get());
        steam::load_steam_ugc_api(*env);
        // Ids cross into scripts as hexadecimal text, so BO is a quoted string. These globals stay
        // for all later snippets of the test.
        EXPECT_EQ(run(("S = trw.Steam F = trw.Friends P = trw.Presence BO = '" + hex(bo->id) + "'").c_str()),
                  "");
    }
    ~SteamScriptModulesTest() override {
        // The services go in the reverse order of their creation, and the configuration is freed
        // only after the core.
        friends.reset();
        core.reset();
        if (block) memory_globals::default_allocator().deallocate(block);
    }
    static std::string hex(u64 id) {
        char text[24];
        // A 64-bit id needs at most 16 digits and a terminator, so 24 bytes are enough.
        snprintf(text, sizeof text, "%llx", (unsigned long long)id);
        return text;
    }
    // The snippets run in order in one Lua environment, so a later one sees what an earlier one
    // changed.
    void expect_evals(const std::vector<std::pair<const char *, std::string>> &snippets) {
        for (const auto &s : snippets)
            EXPECT_EQ(eval(s.first), s.second) << s.first;
    }

    // Declared before the scope and the services, and so destroyed after them; the users they work
    // with belong to this world.
    SteamWorld steam;
    steamlo::UserContext *user = nullptr, *bo = nullptr;
    std::unique_ptr<ScopedSteamUser> scope;
    void *block = nullptr;
    std::unique_ptr<steam::SteamCoreImpl> core;
    std::unique_ptr<steam::SteamFriends> friends;
};

} // namespace

TEST_F(SteamScriptModulesTest, LanguageCodesAndIds) {
    // The capital letter is deliberate: the name is put in lower case before its code is looked
    // up.
    start("German");
    // An account becomes an id by putting 0x01100001 above its 32 bits. Account 1 gives
    // 110000100000001, which is 76561197960265729 in decimal. user_name() without an argument
    // names the script's own user.
    expect_evals({
        {"return S.language()", "de"},
        {"return S.id_32bit_to_id(1)", "110000100000001"},
        // The low 32 bits of the truncated number; account 0 for what no 64-bit integer holds.
        {"return S.id_32bit_to_id(2^32 + 5.7) .. ' ' .. S.id_32bit_to_id(-1)",
         "110000100000005 1100001ffffffff"},
        {"return S.id_32bit_to_id(2^63) .. ' ' .. S.id_32bit_to_id(-2^64) .. ' ' .. S.id_32bit_to_id(0/0)",
         "110000100000000 110000100000000 110000100000000"},
        {"return S.id_to_id_32bit('110000100000001')", "1"},
        {"return S.id_hex_to_dec('110000100000001')", "76561197960265729"},
        {"return S.user_name(BO)", "bo"},
        {"return S.user_name()", "ana"},
        {"return S.app_id()", "480"},
    });
}

TEST_F(SteamScriptModulesTest, UnknownLanguageWarnsAndIsEnglish) {
    start("Brazilian");
    EXPECT_EQ(eval("return S.language()"), "en");
    // The warning quotes the name in lower case, as it was looked up, not as Steam gave it.
    EXPECT_NE(log.text().find("Failed to find language code for: `brazilian`"), std::string::npos);
}

TEST_F(SteamScriptModulesTest, OverlayEventsReachTheReceiverInOrderPastARaisingHandler) {
    start();
    // The handler stores the value before it raises, so the first event is counted although its
    // handler fails. This first call finds no events and must not call the handler.
    EXPECT_EQ(run("seen = {} R = {on_overlay_activated = function(self, active) "
                  "seen[#seen + 1] = tostring(active) if #seen == 1 then error('first fails') end end} "
                  "S.run_callbacks(R)"),
              "");
    EXPECT_EQ(eval("return #seen"), "0");
    ASSERT_TRUE(steamlo::hooks::post_overlay(user->id, true));
    ASSERT_TRUE(steamlo::hooks::post_overlay(user->id, false));
    core->update(0.016f);
    // The empty result shows that the handler's error does not come out of run_callbacks, and the
    // second event is still delivered after it.
    EXPECT_EQ(run("S.run_callbacks(R)"), "");
    EXPECT_EQ(eval("return table.concat(seen, ' ')"), "true false");
}

TEST_F(SteamScriptModulesTest, InvitesTargetsAndPresence) {
    start();
    // An empty queue gives exactly one value, the kind 0, and not an empty result.
    EXPECT_EQ(eval("return select('#', F.next_invite())"), "1");
    ASSERT_TRUE(steamlo::hooks::post_join_request(user->id, bo->id, "+connect 1.2.3.4:5 +password p more"));
    core->update(0.016f);
    // The values are the kind, the address with its port, the extra text and the sender. The
    // password "p" is not among them.
    EXPECT_EQ(eval("return table.concat({F.next_invite()}, ' ')"), "2 1.2.3.4:5 more " + hex(bo->id));
    EXPECT_EQ(eval("return F.next_invite()"), "0");

    // A target with an address and port is a server, and any other is a lobby id in hexadecimal,
    // so '2a' is lobby 42. The extra text comes before the password in the call, but the written
    // connect string has the password first.
    EXPECT_EQ(run("F.invite(BO, '2a', 'team') F.invite(BO, '1.2.3.4:5', 'x', 'pw') F.invite(BO, '0')"), "");
    std::vector<std::string> journal;
    // The journal also holds calls made at start-up, so only lines that begin with the
    // invitation's name are kept.
    for (const std::string &line : SteamWorld::recorded(*user))
        if (line.rfind("InviteUserToGame", 0) == 0) journal.push_back(line);
    ASSERT_EQ(journal.size(), 2u) << "lobby 0 sends nothing";
    EXPECT_EQ(journal[0], "InviteUserToGame " + hex(bo->id) + " +connect_lobby 42 team");
    EXPECT_EQ(journal[1], "InviteUserToGame " + hex(bo->id) + " +connect 1.2.3.4:5 +password pw x");
    EXPECT_NE(log.text().find("Invitation to lobby 0 not sent"), std::string::npos);

    // The order matters: presence is looked up before advertising, while advertising and after
    // stopping. A count of 0 means that no value at all is returned, which differs from returning
    // nil.
    expect_evals({
        {"return select('#', P.presence(S.user_id(), 'connect'))", "0"},
        {"P.advertise_playing('10.0.0.1:7') return P.presence(S.user_id(), 'connect')",
         "+connect 10.0.0.1:7"},
        {"P.stop_advertise_playing() return select('#', P.presence(S.user_id(), 'connect'))", "0"},
        {"return F.name(BO)", "bo"},
        {"return select('#', F.playing_game(BO))", "0"},
        {"return F.boot_invite()", "0"},
        {"return F.INVITE_SERVER", "2"},
    });
}

TEST_F(SteamScriptModulesTest, FriendListsCountFromOneAndClansFromZero) {
    start();
    steamlo::UserContext &cy = steam.add_user("cy");
    // The last two numbers are the relationship and the list flags. 3 and 4 make bo a friend,
    // while 1 and 1 put cy on the blocked list, so the default count is 1 and not 2.
    ASSERT_TRUE(steamlo::hooks::set_friend(user->id, bo->id, 3, 4));
    ASSERT_TRUE(steamlo::hooks::set_friend(user->id, cy.id, 1, 1));
    ASSERT_TRUE(steamlo::hooks::set_persona_state(bo->id, 6));
    const u64 clan = steamlo::hooks::add_clan(user->id, "Night Owls", "NO");
    ASSERT_TRUE(steamlo::hooks::set_client(user->id, "SE", true));
    // Each refused index gives "0", so five of them join to "00000". Cut to 32 bits, 2^32 + 1
    // would be 1 and would wrongly name bo. Friends start at index 1 but clans at 0.
    expect_evals({
        {"return F.num_friends()", "1"},
        {"return F.id(1) == BO", "true"},
        {"return F.num_friends(F.BLOCKED_FLAG) .. ' ' .. F.id(1)", "1 " + hex(cy.id)},
        // Indices past the list, however far (no wrap onto a listed friend), name nobody.
        {"return F.id(0) .. F.id(2) .. F.id(2^32 + 1) .. F.id(-2^63) .. F.id(2^62)", "00000"},
        {"return F.relationship(BO) == F.FRIEND", "true"},
        {"return F.status(BO) == F.LOOKING_TO_PLAY", "true"},
        {"return F.in_category(BO, F.FRIEND_FLAG)", "true"},
        {"return trw.Clans.clan_count()", "1"},
        {"return trw.Clans.clan_by_index(0)", hex(clan)},
        {"local c = trw.Clans.clan_by_index(0) return trw.Clans.clan_name(c) .. '/' .. trw.Clans.clan_tag(c)",
         "Night Owls/NO"},
        {"return S.user_country_code()", "SE"},
        {"return S.is_overlay_enabled()", "true"},
    });
}

TEST_F(SteamScriptModulesTest, WorkshopSubscriptionsAndInstallFolders) {
    TempDirectory root;
    // Installed items lie in a ugc folder beside the user's data folder, each under its decimal
    // id. Item 38 is subscribed below but gets no folder.
    for (const char *folder : {"5/userdata", "5/ugc/26", "5/ugc/10"})
        std::filesystem::create_directories(root.file(folder));
    root.write("5/ugc/subscribed", "38\n26\n10\n");
    start("english", root.file("5/userdata").c_str());
    // The list keeps the file's order, and scripts see ids in hexadecimal: 38, 26 and 10 become
    // 26, 1a and a. Asking for '26' therefore means item 38, which has no folder; reading it as
    // decimal would wrongly find the folder of item 26.
    expect_evals({
        {"return trw.SteamUGC.num_subscribed_items()", "3"},
        {"return table.concat(trw.SteamUGC.get_subscribed_items(), ' ')", "26 1a a"},
        {"return trw.SteamUGC.get_item_path('1a')", root.file("5/ugc/26")},
        {"return select('#', trw.SteamUGC.get_item_path('26'))", "0"},
    });
}

TEST_F(SteamScriptModulesTest, NoSubscriptionsGiveNothing) {
    start();
    // With no subscriptions the function returns no value, not an empty table, so a script has to
    // test the result before it walks the list.
    EXPECT_EQ(eval("return select('#', trw.SteamUGC.get_subscribed_items())"), "0");
    EXPECT_EQ(eval("return trw.SteamUGC.num_subscribed_items()"), "0");
}
