// Connect strings, invitations from the command line, join requests and lobby invitations, and the
// per-friend answers of the friends service, over the stand-in.
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "steam/steam_friends.h"
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using tarrowen::steam::Invite;
namespace connect_string = tarrowen::steam::connect_string;

namespace {

// The texts logged on "SteamFriends" at any level.
std::vector<std::string> error_lines(const LogCapture &log) {
    std::vector<std::string> out;
    const std::string tag = "[SteamFriends] ";
    for (const std::string &w : log.writes) {
        const size_t at = w.find(tag);
        // The tag counts only within the first 40 characters, so a message that quotes it later is
        // passed over. The final 1 drops the line's last character: 10 characters of prefix, 15 of
        // tag, 5 of text and a newline make 31, and 31 - 10 - 15 - 1 leaves the 5.
        if (at != std::string::npos && at < 40)
            out.push_back(w.substr(at + tag.size(), w.size() - at - tag.size() - 1));
    }
    return out;
}

// A join request's text as the service reads it.
Invite from_join_text(const char *text, std::string &extra) {
    // These buffers end with the function, and the Invite is returned by value, so the password
    // the tests read afterwards has to be held in the Invite itself. Words that belong to no
    // keyword go to the other buffer and come back through extra.
    char storage[512];
    const char *words[64];
    const u32 n = connect_string::split_words(text, storage, sizeof storage, words, 64);
    Invite invite = {};
    char other[512];
    connect_string::parse(words, n, invite, other, sizeof other);
    extra = other;
    return invite;
}

class SteamFriendsTest : public WithGlobalAllocators {};

} // namespace

TEST_F(SteamFriendsTest, ConnectStringsReadBothFormsAndTheirErrors) {
    struct Case {
        const char *text;
        // 0 when no destination was read, 1 for a lobby and 2 for a server.
        u32 kind;
        u64 lobby;
        u32 address, port;
        const char *password, *extra;
        const char *error; // "" for none
    };
    // Numbers in an address follow C prefixes: 0x0A is 10, 010 is octal 8 and port 0x10 is 16. Of
    // two destinations the later wins, and the earlier lobby 7 is cleared. An address without a
    // port is an error, but a keyword at the end of the text is dropped silently. Tabs, carriage
    // returns and newlines do not become part of a word.
    const Case cases[] = {
        {"+connect_lobby 109775241 keep   these", 1, 109775241, 0, 0, "", "keep",
         ""}, // the split ends at "  "
        {"+connect 10.0.0.5:27015 +password pw more words", 2, 0, 0x0A000005, 27015, "pw", "more words", ""},
        {"+connect 0x0A.0.0.010:0x10", 2, 0, 0x0A000008, 16, "", "", ""},
        {"+connect_lobby 7 +connect 1.2.3.4:5", 2, 0, 0x01020304, 5, "", "", ""},
        {"+connect 1.2.3.4", 0, 0, 0, 0, "", "", "Invalid command line connect address `1.2.3.4`"},
        {"+connect_lobby lobby", 0, 0, 0, 0, "", "", "Invalid command line connect lobby `lobby`"},
        {"hello +connect_lobby", 0, 0, 0, 0, "", "hello", ""},
        {" +connect_lobby 5", 0, 0, 0, 0, "", "", ""}, // a leading space ends the list at once
        {"\t+connect_lobby\r 5\n", 1, 5, 0, 0, "", "", ""},
    };
    for (const Case &c : cases) {
        // A new capture for each row, so an error can only come from that row's text.
        LogCapture log;
        std::string extra;
        const Invite invite = from_join_text(c.text, extra);
        EXPECT_EQ(invite.kind, c.kind) << c.text;
        EXPECT_EQ(invite.lobby, c.lobby) << c.text;
        if (c.kind == 2) {
            EXPECT_EQ(invite.address, c.address) << c.text;
            EXPECT_EQ(invite.port, c.port) << c.text;
        }
        EXPECT_STREQ(invite.password, c.password) << c.text;
        EXPECT_EQ(extra, c.extra) << c.text;
        EXPECT_EQ(error_lines(log),
                  c.error[0] ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.text;
    }

    // The command line: no buffer for other words, and the password is the word after its keyword.
    const char *argv[] = {"/bin/game", "+connect", "10.0.0.5:27015", "+password", "a", "b"};
    const Invite boot = steam::SteamFriends::invite_from_arguments(argv, 6);
    EXPECT_EQ(boot.kind, 2u);
    EXPECT_EQ(boot.address, 0x0A000005u);
    EXPECT_STREQ(boot.password, "a");
    EXPECT_STREQ(boot.extra, "");
}

TEST_F(SteamFriendsTest, WrittenStringsTravelAsOneLineAndReadBack) {
    char text[256];
    // Lobby ids are written as signed numbers, so one with the top bit set gets a minus sign:
    // 18446744073709551614 becomes -2.
    connect_string::lobby(text, sizeof text, u64(-2), "");
    EXPECT_STREQ(text, "+connect_lobby -2");
    connect_string::lobby(text, sizeof text, 42, "team red");
    EXPECT_STREQ(text, "+connect_lobby 42 team red");
    const char *password = "a \"quoted\" pass";
    // The address bytes C0, A8, 07 and 14 are 192, 168, 7 and 20. Words are split at spaces, so a
    // password has to travel without them: each space is written as 0x1F and each double quote as
    // 0x1E, and reading turns them back.
    connect_string::server(text, sizeof text, 0xC0A80714, 27016, password, "x");
    EXPECT_EQ(std::string(text), "+connect 192.168.7.20:27016 +password a\x1F\x1Equoted\x1E\x1Fpass x");
    std::string extra;
    const Invite back = from_join_text(text, extra);
    EXPECT_EQ(back.kind, 2u);
    EXPECT_STREQ(back.password, password);
    EXPECT_EQ(extra, "x");
    connect_string::server(text, sizeof text, 0x0A000001, 1, "", "");
    EXPECT_STREQ(text, "+connect 10.0.0.1:1");
}

TEST_F(SteamFriendsTest, JoinRequestsQueueOldestFirstWithTheirExtraCut) {
    SteamWorld world;
    steamlo::UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo");
    // The scope comes before the friends service, so that the service is built with ana as the
    // current user and the events posted to ana reach it.
    ScopedSteamUser scope(ana);
    steam::SteamFriends friends;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(steamlo::hooks::post_join_request(ana.id, bo.id,
                                                      ("+connect_lobby " + std::to_string(i)).c_str()));
    // The extra text has 32 bytes with its terminator, so 40 letters are cut to 31. The second
    // string is 30 letters and a two-byte character; a cut at 31 would leave half of that
    // character, so it is dropped whole and 30 remain.
    const std::string forty(40, 'e');
    const std::string split_char = std::string(30, 'e') + "\xC3\xA9";
    ASSERT_TRUE(steamlo::hooks::post_join_request(ana.id, bo.id, forty.c_str()));
    ASSERT_TRUE(steamlo::hooks::post_join_request(ana.id, bo.id, split_char.c_str()));
    ASSERT_TRUE(steamlo::hooks::post_lobby_join(ana.id, 77, bo.id));
    // All 23 events (20 requests, 2 without a destination and 1 lobby invitation) arrive in this
    // one call, so the queue has to hold them together.
    SteamAPI_RunCallbacks();
    Invite invite;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(friends.pop_invite(invite), 1u);
        EXPECT_EQ(invite.lobby, u64(i));
        EXPECT_EQ(invite.friend_id, bo.id);
    }
    // pop_invite returns the record's kind, so 0 does not prove that the queue is empty: two such
    // records stand before the invitation to lobby 77.
    EXPECT_EQ(friends.pop_invite(invite), 0u) << "no destination still queues a record";
    EXPECT_EQ(std::string(invite.extra), std::string(31, 'e'));
    EXPECT_EQ(friends.pop_invite(invite), 0u);
    EXPECT_EQ(std::string(invite.extra), std::string(30, 'e')) << "the character reaching byte 32 goes whole";
    EXPECT_EQ(friends.pop_invite(invite), 1u);
    EXPECT_EQ(invite.lobby, 77u);
    // A value no record has, set so that the last call is seen to reset the kind even when nothing
    // is queued.
    invite.kind = 9;
    EXPECT_EQ(friends.pop_invite(invite), 0u);
    EXPECT_EQ(invite.kind, 0u);
}

TEST_F(SteamFriendsTest, FriendAnswersInvitesAndPresence) {
    SteamWorld world;
    steamlo::UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo"),
                         &nameless = world.add_user("");
    steamlo::UserContext &server = world.add_game_server("hall", 0x0A000002, 27015, 27016);
    const u64 lobby = steamlo::make_steam_id(9, 8, 0);
    ASSERT_TRUE(steamlo::hooks::set_game_played(bo.id, 480, 0x0A000002, 27015, 27016, lobby));
    // The low 24 bits say 480, but bit 24 is set above them, so this game id does not name a plain
    // application and friend_game refuses it.
    ASSERT_TRUE(steamlo::hooks::set_game_played(nameless.id, (u64(1) << 24) | 480, 0, 0, 0, 0));
    ScopedSteamUser scope(ana);
    steam::SteamFriends friends;
    // The capture starts after the service is built. The single line expected below also shows
    // that looking up the server and bo logs nothing.
    LogCapture log;
    EXPECT_STREQ(friends.persona_name(server.id), "<server>");
    EXPECT_STREQ(friends.persona_name(bo.id), "bo");
    EXPECT_STREQ(friends.persona_name(nameless.id), "");
    char expected[64];
    snprintf(expected, sizeof expected, "Got empty name from steam id %llx", (unsigned long long)nameless.id);
    EXPECT_EQ(error_lines(log), std::vector<std::string>{expected});

    steam::FriendGame game;
    ASSERT_TRUE(friends.friend_game(bo.id, game));
    EXPECT_EQ(game.app_id, 480u);
    EXPECT_TRUE(game.lobby_valid);
    EXPECT_TRUE(game.server_valid);
    EXPECT_EQ(game.query_port, 27016);
    EXPECT_FALSE(friends.friend_game(nameless.id, game)) << "not a plain application";
    EXPECT_FALSE(friends.friend_game(ana.id, game)) << "plays nothing";

    friends.invite_to_lobby(bo.id, 42, "");
    // The extra text comes before the password here, the reverse of connect_string::server, so the
    // two are easily swapped.
    friends.invite_to_server(bo.id, 0x0A000002, 27015, "", "secret word");
    const std::vector<std::string> journal = SteamWorld::recorded(ana);
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_NE(journal[0].find("+connect_lobby 42"), std::string::npos);
    EXPECT_NE(journal[1].find("+connect 10.0.0.2:27015 +password secret\x1Fword"), std::string::npos);
    friends.advertise_lobby(42, "team");
    {
        // The value is read as bo, because what matters is what another user sees of ana's
        // presence.
        ScopedSteamUser as_bo(bo);
        EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(ana.id, "connect"), "+connect_lobby 42 team");
    }
    // Only the password's first word is searched for, because its space may appear as 0x1F and a
    // search for the whole text could then miss it.
    EXPECT_EQ(log.text().find("secret"), std::string::npos) << "no password is logged";
}

TEST_F(SteamFriendsTest, FriendIdValidity) {
    using steamlo::make_steam_id;
    // The arguments are account, type, instance and universe. Type 1 needs an account, and
    // instance 5 is too high for it; type 3 needs an account but takes instance 7; type 7 needs an
    // account and instance 0; type 8 passes even with account 0. Types 0 and 11 and universe 5 are
    // out of range.
    const struct {
        u64 id;
        bool valid;
    } cases[] = {
        {make_steam_id(5, 1, 1, 1), true},  {make_steam_id(0, 1, 1, 1), false},
        {make_steam_id(5, 1, 5, 1), false}, {make_steam_id(5, 1, 1, 5), false},
        {make_steam_id(5, 0, 1, 1), false}, {make_steam_id(5, 11, 0, 1), false},
        {make_steam_id(1, 3, 7, 1), true},  {make_steam_id(0, 3, 0, 1), false},
        {make_steam_id(4, 7, 0, 1), true},  {make_steam_id(4, 7, 1, 1), false},
        {make_steam_id(0, 7, 0, 1), false}, {make_steam_id(0, 8, 3, 4), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(steam::is_valid_friend_id(c.id), c.valid) << std::hex << c.id;
}
