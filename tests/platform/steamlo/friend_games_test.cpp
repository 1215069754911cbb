// What friends play, invitations, rich presence and the join requests the harness posts.
#include "support/steam/steam_world.h"
#include "support/test_file_system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace tarrowen::test;
using namespace steamlo;

TEST(SteamloFriendGames, GamesInvitesAndRichPresence) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo");
    ASSERT_TRUE(hooks::set_game_played(bo.id, 480, 0x0A000005, 27015, 27016, 77));
    ScopedSteamUser scope(ana);
    ISteamFriends &f = *SteamFriends();
    FriendGameInfo_t g = {};
    EXPECT_TRUE(f.GetFriendGamePlayed(bo.id, &g));
    EXPECT_EQ(g.game_id, 480u);
    EXPECT_EQ(g.game_ip, 0x0A000005u);
    EXPECT_EQ(g.query_port, 27016);
    EXPECT_EQ(g.lobby, 77u);
    EXPECT_FALSE(f.GetFriendGamePlayed(ana.id, &g)) << "plays nothing";

    EXPECT_TRUE(f.InviteUserToGame(bo.id, "+connect_lobby 5"));
    EXPECT_FALSE(f.InviteUserToGame(make_steam_id(999, 1), "+connect_lobby 5"));
    char bo_hex[24];
    snprintf(bo_hex, sizeof bo_hex, "%llx", (unsigned long long)bo.id);
    EXPECT_EQ(SteamWorld::recorded(ana).front(),
              std::string("InviteUserToGame ") + bo_hex + " +connect_lobby 5");

    EXPECT_TRUE(f.SetRichPresence("connect", "+connect_lobby 5"));
    EXPECT_TRUE(f.SetRichPresence("status", "in the hall"));
    EXPECT_TRUE(f.SetRichPresence("status", nullptr));
    EXPECT_FALSE(f.SetRichPresence("", "x"));
    for (int i = 0; i < 19; ++i)
        f.SetRichPresence(("k" + std::to_string(i)).c_str(), "v");
    EXPECT_FALSE(f.SetRichPresence("one too many", "v"));
    {
        ScopedSteamUser as_bo(bo);
        EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(ana.id, "connect"), "+connect_lobby 5");
        EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(ana.id, "status"), "");
    }

    CallbackLog<GameRichPresenceJoinRequested_t> joins(ana);
    CallbackLog<GameLobbyJoinRequested_t> lobby_joins(ana);
    ASSERT_TRUE(hooks::post_join_request(ana.id, bo.id, "+connect 10.0.0.5:27015"));
    ASSERT_TRUE(hooks::post_lobby_join(ana.id, 77, bo.id));
    EXPECT_FALSE(hooks::post_join_request(ana.id, bo.id, std::string(256, 'x').c_str())) << "over 255 bytes";
    SteamAPI_RunCallbacks();
    ASSERT_EQ(joins.seen.size(), 1u);
    EXPECT_EQ(joins.seen[0].friend_id, bo.id);
    EXPECT_STREQ(joins.seen[0].connect, "+connect 10.0.0.5:27015");
    ASSERT_EQ(lobby_joins.seen.size(), 1u);
    EXPECT_EQ(lobby_joins.seen[0].lobby, 77u);
}

TEST(SteamloFriendGames, FriendListsByFlagsStatesAndClans) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo"), &cy = world.add_user("cy");
    ASSERT_TRUE(hooks::set_friend(ana.id, bo.id, 3, 4));
    ASSERT_TRUE(hooks::set_friend(ana.id, cy.id, 1, 1)); // blocked
    ASSERT_TRUE(hooks::set_persona_state(bo.id, 3));
    const u64 clan = hooks::add_clan(ana.id, "Night Owls", "NO");
    ASSERT_NE(clan, 0u);
    ASSERT_TRUE(hooks::set_client(ana.id, "SE", true));
    ScopedSteamUser scope(ana);
    ISteamFriends &f = *SteamFriends();
    EXPECT_EQ(f.GetFriendCount(4), 1);
    EXPECT_EQ(f.GetFriendCount(4 | 1), 2);
    EXPECT_EQ(f.GetFriendByIndex(0, 1), cy.id);
    EXPECT_EQ(f.GetFriendByIndex(1, 1), 0u);
    EXPECT_EQ(f.GetFriendRelationship(bo.id), 3);
    EXPECT_EQ(f.GetFriendRelationship(ana.id), 0);
    EXPECT_EQ(f.GetFriendPersonaState(bo.id), 3);
    EXPECT_TRUE(f.HasFriend(bo.id, 4));
    EXPECT_FALSE(f.HasFriend(cy.id, 4));
    EXPECT_EQ(f.GetClanCount(), 1);
    EXPECT_EQ(f.GetClanByIndex(0), clan);
    EXPECT_EQ(account_type_of(clan), 7u);
    EXPECT_STREQ(f.GetClanName(clan), "Night Owls");
    EXPECT_STREQ(f.GetClanTag(clan), "NO");
    EXPECT_STREQ(SteamUtils()->GetIPCountry(), "SE");
    EXPECT_TRUE(SteamUtils()->IsOverlayEnabled());
}

TEST(SteamloFriendGames, WorkshopItemsFromTheUsersFolders) {
    TempDirectory root;
    const auto put = [&](const std::string &name, const std::string &bytes) {
        std::filesystem::create_directories(std::filesystem::path(root.file(name)).parent_path());
        root.write(name, bytes);
    };
    put("9/userdata/.keep", "");
    put("9/ugc/subscribed", "30\n10\nnot an id\n-4\n20\r\n");
    put("9/ugc/10/a.mod", "x");
    put("9/ugc/30/b.mod", "y");
    put("9/ugc/20", "a file, not an installed item");
    SteamWorld world;
    UserContext &ana = world.add_user("ana", 9, 480, (std::string(root.path) + "/9/userdata").c_str());
    ScopedSteamUser scope(ana);
    ISteamUGC &ugc = *SteamUGC();
    EXPECT_EQ(ugc.GetNumSubscribedItems(), 3u);
    uint64_t items[8] = {};
    ASSERT_EQ(ugc.GetSubscribedItems(items, 2), 2u);
    EXPECT_EQ(items[0], 30u);
    EXPECT_EQ(items[1], 10u);
    ASSERT_EQ(ugc.GetSubscribedItems(items, 8), 3u);
    EXPECT_EQ(items[2], 20u);
    char folder[512];
    EXPECT_TRUE(ugc.GetItemInstallInfo(10, nullptr, folder, sizeof folder, nullptr));
    EXPECT_EQ(std::string(folder), std::string(root.path) + "/9/ugc/10");
    EXPECT_FALSE(ugc.GetItemInstallInfo(20, nullptr, folder, sizeof folder, nullptr));
    EXPECT_EQ(steamlo::find_interface("STEAMUGC_INTERFACE_VERSION010"), static_cast<void *>(&ugc));
    UserContext &no_folder = world.add_user("bo");
    ScopedSteamUser as_bo(no_folder);
    EXPECT_EQ(SteamUGC()->GetNumSubscribedItems(), 0u);
}
