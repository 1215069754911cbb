// Events reach a user only inside that user's SteamAPI_RunCallbacks, in the order they were
// posted, with no lock held, so a callback may call the API or unregister itself.
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>

using namespace tarrowen::test;
using namespace steamlo;

TEST(SteamloCallbacks, OnlyInsideTheReceiversRunInPostingOrder) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    CallbackLog<GameOverlayActivated_t> ana_log(ana), ben_log(ben);
    hooks::post_overlay(ana.id, true);
    hooks::post_overlay(ana.id, false);
    hooks::post_overlay(ana.id, true);
    EXPECT_TRUE(ana_log.seen.empty()) << "nothing arrives outside SteamAPI_RunCallbacks";
    SteamWorld::run_callbacks(ben);
    EXPECT_TRUE(ana_log.seen.empty()) << "another user's run delivers nothing of ana's";
    EXPECT_TRUE(ben_log.seen.empty());
    SteamWorld::run_callbacks(ana);
    ASSERT_EQ(ana_log.seen.size(), 3u);
    EXPECT_EQ(ana_log.seen[0].active, 1);
    EXPECT_EQ(ana_log.seen[1].active, 0);
    EXPECT_EQ(ana_log.seen[2].active, 1);
    SteamWorld::run_callbacks(ana);
    EXPECT_EQ(ana_log.seen.size(), 3u) << "each event once";
}

namespace {

struct SelfRemoving {
    explicit SelfRemoving(UserContext &user) {
        ScopedSteamUser scope(user);
        callback =
            std::make_unique<SteamCallback<SelfRemoving, GameOverlayActivated_t>>(this, &SelfRemoving::on);
    }
    void on(GameOverlayActivated_t *) {
        ++runs;
        callback->unregister();
        // The API is free to use from here: this call would deadlock under a held lock.
        name = SteamFriends()->GetFriendPersonaName(SteamUser()->GetSteamID());
    }
    std::unique_ptr<SteamCallback<SelfRemoving, GameOverlayActivated_t>> callback;
    int runs = 0;
    std::string name;
};

} // namespace

TEST(SteamloCallbacks, CallbackMayUseTheApiAndUnregisterItself) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    SelfRemoving removing(ana);
    CallbackLog<GameOverlayActivated_t> after(ana);
    hooks::post_overlay(ana.id, true);
    hooks::post_overlay(ana.id, false);
    SteamWorld::run_callbacks(ana);
    EXPECT_EQ(removing.runs, 1);
    EXPECT_EQ(removing.name, "ana");
    EXPECT_EQ(after.seen.size(), 2u) << "the other registration still hears both";
}

TEST(SteamloCallbacks, GameServerRegistrationsHearGameServersOnly) {
    SteamWorld world;
    UserContext &server = world.add_game_server("hall", 0x0A000001, 27015, 27016);
    UserContext &ana = world.add_user("ana");
    CallbackLog<GameOverlayActivated_t> server_as_client(server), server_as_server(server, true);
    CallbackLog<GameOverlayActivated_t> ana_as_client(ana), ana_as_server(ana, true);
    hooks::post_overlay(server.id, true);
    hooks::post_overlay(ana.id, true);
    SteamWorld::run_callbacks(server);
    SteamWorld::run_callbacks(ana);
    EXPECT_EQ(server_as_server.seen.size(), 1u);
    EXPECT_EQ(server_as_client.seen.size(), 0u);
    EXPECT_EQ(ana_as_client.seen.size(), 1u);
    EXPECT_EQ(ana_as_server.seen.size(), 0u);
}

namespace {

std::vector<std::pair<int, std::string>> *warnings;
void on_warning(int32_t severity, const char *text) {
    warnings->push_back({severity, text});
}

} // namespace

TEST(SteamloCallbacks, WarningsReachTheHookOfTheirUser) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    std::vector<std::pair<int, std::string>> seen;
    warnings = &seen;
    {
        ScopedSteamUser scope(ana);
        SteamClient()->SetWarningMessageHook(on_warning);
    }
    hooks::post_warning(ana.id, 0, "calm");
    hooks::post_warning(ana.id, 1, "loud");
    hooks::post_warning(ben.id, 1, "not ana's");
    SteamWorld::run_callbacks(ben);
    EXPECT_TRUE(seen.empty());
    SteamWorld::run_callbacks(ana);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, std::string("calm")));
    EXPECT_EQ(seen[1], std::make_pair(1, std::string("loud")));
}

TEST(SteamloCallbacks, ManyEventsArriveInOneRunInOrder) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    CallbackLog<GameOverlayActivated_t> log(ana);
    for (int i = 0; i < 500; ++i)
        hooks::post_overlay(ana.id, i % 2);
    SteamWorld::run_callbacks(ana);
    ASSERT_EQ(log.seen.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(log.seen[i].active, i % 2) << i;
}
