// Users in one process: the accessors follow the current user, each interface keeps its own, and
// what no interface shows is recorded.
#include "steamlo/ops.h"
#include "support/steam/steam_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using namespace tarrowen::test;
using namespace steamlo;

TEST(SteamloIdentity, AccessorsFollowTheCurrentUser) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana", 17, 480, "/tmp/ana/userdata");
    UserContext &ben = world.add_user("ben", 18, 570);
    EXPECT_EQ(ana.id, make_steam_id(17, ACCOUNT_INDIVIDUAL));
    EXPECT_EQ(universe_of(ana.id), 1u);
    EXPECT_EQ(instance_of(ana.id), 1u);
    EXPECT_EQ(account_of(ana.id), 17u);
    EXPECT_EQ(SteamUser(), nullptr) << "no current user";
    ISteamUser *kept;
    {
        ScopedSteamUser scope(ana);
        kept = SteamUser();
        EXPECT_EQ(SteamUser()->GetSteamID(), ana.id);
        EXPECT_TRUE(SteamUser()->BLoggedOn());
        EXPECT_EQ(SteamUtils()->GetAppID(), 480u);
        EXPECT_STREQ(SteamApps()->GetCurrentGameLanguage(), "english");
        char folder[64];
        ASSERT_TRUE(SteamUser()->GetUserDataFolder(folder, sizeof folder));
        EXPECT_STREQ(folder, "/tmp/ana/userdata");
        EXPECT_FALSE(SteamUser()->GetUserDataFolder(folder, 8)) << "too small a buffer";
        EXPECT_EQ(find_interface("SteamUser019"), SteamUser());
        EXPECT_EQ(find_interface("SteamNetworking005"), SteamNetworking());
        EXPECT_EQ(find_interface("SteamUser018"), nullptr);
        {
            ScopedSteamUser inner(ben);
            EXPECT_EQ(SteamUser()->GetSteamID(), ben.id);
            EXPECT_EQ(SteamUtils()->GetAppID(), 570u);
            char none[64];
            EXPECT_FALSE(SteamUser()->GetUserDataFolder(none, sizeof none));
            // A pointer kept from before still speaks for its own user, as threads rely on.
            EXPECT_EQ(kept->GetSteamID(), ana.id);
        }
        EXPECT_EQ(SteamUser()->GetSteamID(), ana.id);
    }
    EXPECT_EQ(SteamUser(), nullptr);
    hooks::set_logged_on(ana.id, false);
    EXPECT_FALSE(kept->BLoggedOn());
}

TEST(SteamloIdentity, WithheldInterfacesAreNull) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    hooks::withhold(ana, INTERFACE_FRIENDS | INTERFACE_NETWORKING);
    {
        ScopedSteamUser scope(ana);
        EXPECT_EQ(SteamFriends(), nullptr);
        EXPECT_EQ(SteamNetworking(), nullptr);
        EXPECT_EQ(find_interface("SteamFriends015"), nullptr);
        EXPECT_NE(SteamUser(), nullptr);
        EXPECT_NE(SteamUtils(), nullptr);
        EXPECT_EQ(SteamGameServer(), nullptr) << "not a game server";
    }
    ScopedSteamUser scope(ben);
    EXPECT_NE(SteamFriends(), nullptr) << "withholding is per user";
}

TEST(SteamloIdentity, FriendsNamesAndRecordedCalls) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("Bèn");
    ScopedSteamUser scope(ana);
    ISteamFriends &f = *SteamFriends();
    const char *name = f.GetFriendPersonaName(ben.id);
    EXPECT_STREQ(name, "Bèn");
    EXPECT_STREQ(f.GetFriendPersonaName(make_steam_id(999, 1)), "");
    f.GetFriendPersonaName(ana.id);
    EXPECT_STREQ(name, "Bèn") << "a returned name stays valid";
    EXPECT_FALSE(f.RequestUserInformation(ben.id, true)) << "known at once";
    EXPECT_TRUE(f.RequestUserInformation(make_steam_id(999, 1), true));
    f.SetPlayedWith(ben.id);
    f.ActivateGameOverlay("Friends");
    f.ActivateGameOverlayToWebPage("https://example.invalid/news");
    f.ActivateGameOverlayToStore(480, 0);
    SteamUtils()->SetOverlayNotificationPosition(3);
    char ben_hex[32], stranger_hex[32];
    snprintf(ben_hex, sizeof ben_hex, "%llx", (unsigned long long)ben.id);
    snprintf(stranger_hex, sizeof stranger_hex, "%llx", (unsigned long long)make_steam_id(999, 1));
    EXPECT_EQ(SteamWorld::recorded(ana), (std::vector<std::string>{
                                             std::string("RequestUserInformation ") + ben_hex + " 1",
                                             std::string("RequestUserInformation ") + stranger_hex + " 1",
                                             std::string("SetPlayedWith ") + ben_hex,
                                             "ActivateGameOverlay Friends",
                                             "ActivateGameOverlayToWebPage https://example.invalid/news",
                                             "ActivateGameOverlayToStore 480 0",
                                             "SetOverlayNotificationPosition 3",
                                         }));
    EXPECT_TRUE(SteamWorld::recorded(ben).empty());
}

TEST(SteamloIdentity, CallsAreCountedPerUserAndOp) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    {
        ScopedSteamUser scope(ana);
        SteamUser()->GetSteamID();
        SteamUser()->GetSteamID();
        SteamUtils()->GetAppID();
    }
    EXPECT_EQ(hooks::call_count(ana.id, OP_GET_STEAM_ID), 2u);
    EXPECT_EQ(hooks::call_count(ana.id, OP_GET_APP_ID), 1u);
    EXPECT_EQ(hooks::call_count(ana.id, OP_SEND_P2P), 0u);
    EXPECT_EQ(hooks::call_count(ben.id, OP_GET_STEAM_ID), 0u);
}

namespace {

// Sets or unsets the variables for one selection case and restores them after.
struct Environment {
    explicit Environment(std::vector<std::pair<const char *, const char *>> values) {
        for (const char *name : {"STEAMLO", "STEAMLO_USER", "STEAMLO_ACCOUNT", "STEAMLO_APP_ID",
                                 "STEAMLO_LANGUAGE", "STEAMLO_ROOT"}) {
            const char *old = getenv(name);
            saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            unsetenv(name);
        }
        for (auto &[name, value] : values)
            setenv(name, value, 1);
    }
    ~Environment() {
        for (auto &[name, value] : saved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    std::vector<std::pair<const char *, std::optional<std::string>>> saved;
};

} // namespace

TEST(SteamloSelection, OffUnlessAskedFor) {
    struct Case {
        std::vector<std::pair<const char *, const char *>> env;
        bool starts;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{{"STEAMLO", "off"}}, false},
        {{{"STEAMLO", "unix:/tmp/steamlo.sock"}}, false},
        {{{"STEAMLO", "remote"}}, false},
        {{{"STEAMLO", "local"}, {"STEAMLO_ACCOUNT", "12x"}}, false},
        {{{"STEAMLO", "local"}, {"STEAMLO_ACCOUNT", "0"}}, false},
        {{{"STEAMLO", "local"}, {"STEAMLO_ACCOUNT", "4294967296"}}, false},
        {{{"STEAMLO", "local"}, {"STEAMLO_APP_ID", "-1"}}, false},
        {{{"STEAMLO", "local"}}, true},
    };
    for (const Case &c : cases) {
        Environment env(c.env);
        EXPECT_EQ(SteamAPI_Init(), c.starts) << (c.env.empty() ? "unset" : c.env.back().second);
        EXPECT_EQ(SteamAPI_IsSteamRunning(), c.starts);
        SteamAPI_Shutdown();
        EXPECT_FALSE(SteamAPI_IsSteamRunning());
    }
}

TEST(SteamloSelection, LocalUserFromTheEnvironment) {
    Environment env({{"STEAMLO", "local"},
                     {"STEAMLO_USER", "Vera"},
                     {"STEAMLO_ACCOUNT", "4242"},
                     {"STEAMLO_APP_ID", "480"},
                     {"STEAMLO_LANGUAGE", "german"},
                     {"STEAMLO_ROOT", "/tmp/steamlo"}});
    ASSERT_TRUE(SteamAPI_Init());
    struct Shutdown {
        ~Shutdown() { SteamAPI_Shutdown(); }
    } shutdown_after; // even when a check below stops the test
    EXPECT_EQ(SteamUser()->GetSteamID(), make_steam_id(4242, ACCOUNT_INDIVIDUAL));
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(SteamUser()->GetSteamID()), "Vera");
    EXPECT_EQ(SteamUtils()->GetAppID(), 480u);
    EXPECT_STREQ(SteamApps()->GetCurrentGameLanguage(), "german");
    char folder[128];
    ASSERT_TRUE(SteamUser()->GetUserDataFolder(folder, sizeof folder));
    EXPECT_STREQ(folder, "/tmp/steamlo/4242/userdata");
}

TEST(SteamloSelection, InitUnderAHarnessKeepsIt) {
    SteamWorld world;
    Environment env({});
    EXPECT_TRUE(SteamAPI_Init());
    SteamAPI_Shutdown();
    EXPECT_TRUE(SteamAPI_IsSteamRunning()) << "the harness's client stays";
}

TEST(SteamloIdentity, NamesOfStrangersStayBounded) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    ScopedSteamUser scope(ana);
    for (u32 i = 0; i < MAX_PERSONA_NAMES + 100; ++i)
        EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(make_steam_id(100000 + i, ACCOUNT_INDIVIDUAL)), "");
    EXPECT_EQ(ana.names.size(), u32(MAX_PERSONA_NAMES));
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(ben.id), "ben");
}
