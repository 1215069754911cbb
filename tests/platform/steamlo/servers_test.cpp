// Server queries of fake game servers, and favorites per user.
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

struct PingLog : ISteamMatchmakingPingResponse {
    void ServerResponded(SteamServerDetails &server) override { responded.push_back(server); }
    void ServerFailedToRespond() override { ++failed; }
    std::vector<SteamServerDetails> responded;
    int failed = 0;
};

struct RulesLog : ISteamMatchmakingRulesResponse {
    void RuleResponded(const char *key, const char *value) override {
        rules.push_back(std::string(key) + "=" + value);
    }
    void RulesFailedToRespond() override { ++failed; }
    void RulesRefreshComplete() override { ++complete; }
    std::vector<std::string> rules;
    int failed = 0, complete = 0;
};

struct PlayersLog : ISteamMatchmakingPlayersResponse {
    void PlayerAdded(const char *name, int32_t score, float seconds) override {
        players.push_back(std::string(name) + " " + std::to_string(score) + " " +
                          std::to_string(int(seconds)));
    }
    void PlayersFailedToRespond() override { ++failed; }
    void PlayersRefreshComplete() override { ++complete; }
    std::vector<std::string> players;
    int failed = 0, complete = 0;
};

constexpr u32 HALL_IP = 0x0A000002;

} // namespace

TEST(SteamloServers, PingFindsTheServerByAddressAndQueryPort) {
    SteamWorld world;
    UserContext &server = world.add_game_server("hall", HALL_IP, 27015, 27016);
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    PingLog found, wrong_port, unknown;
    EXPECT_NE(SteamMatchmakingServers()->PingServer(HALL_IP, 27016, &found), HSERVERQUERY_INVALID);
    SteamMatchmakingServers()->PingServer(HALL_IP, 27015, &wrong_port); // the game port is no query port
    SteamMatchmakingServers()->PingServer(0x0A000003, 27016, &unknown);
    EXPECT_TRUE(found.responded.empty()) << "answers come inside SteamAPI_RunCallbacks";
    SteamAPI_RunCallbacks();
    ASSERT_EQ(found.responded.size(), 1u);
    const SteamServerDetails &d = found.responded[0];
    EXPECT_EQ(d.steam_id, server.id);
    EXPECT_EQ(account_type_of(d.steam_id), u32(ACCOUNT_GAME_SERVER));
    EXPECT_EQ(d.address.ip, HALL_IP);
    EXPECT_EQ(d.address.connection_port, 27015);
    EXPECT_EQ(d.address.query_port, 27016);
    EXPECT_STREQ(d.server_name, "hall");
    EXPECT_EQ(found.failed, 0);
    EXPECT_EQ(wrong_port.failed, 1);
    EXPECT_EQ(unknown.failed, 1);
    EXPECT_TRUE(unknown.responded.empty());
}

TEST(SteamloServers, RulesAndPlayersThenComplete) {
    SteamWorld world;
    UserContext &server = world.add_game_server("hall", HALL_IP, 27015, 27016);
    hooks::add_server_rule(server.id, "mode", "survival");
    hooks::add_server_rule(server.id, "map", "arena");
    hooks::add_server_player(server.id, "ana", 12, 300.0f);
    UserContext &ben = world.add_user("ben");
    ScopedSteamUser scope(ben);
    RulesLog rules, no_rules;
    PlayersLog players, no_players;
    SteamMatchmakingServers()->ServerRules(HALL_IP, 27016, &rules);
    SteamMatchmakingServers()->PlayerDetails(HALL_IP, 27016, &players);
    SteamMatchmakingServers()->ServerRules(HALL_IP, 1, &no_rules);
    SteamMatchmakingServers()->PlayerDetails(HALL_IP, 1, &no_players);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(rules.rules, (std::vector<std::string>{"mode=survival", "map=arena"}));
    EXPECT_EQ(rules.complete, 1);
    EXPECT_EQ(players.players, (std::vector<std::string>{"ana 12 300"}));
    EXPECT_EQ(players.complete, 1);
    EXPECT_EQ(no_rules.failed, 1);
    EXPECT_EQ(no_players.failed, 1);
    EXPECT_EQ(no_rules.complete + no_players.complete, 0);
}

TEST(SteamloServers, CancelledQueryAnswersNothing) {
    SteamWorld world;
    UserContext &server = world.add_game_server("hall", HALL_IP, 27015, 27016);
    hooks::add_server_rule(server.id, "mode", "survival");
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    PingLog cancelled_ping, kept_ping;
    RulesLog cancelled_rules;
    const HServerQuery ping = SteamMatchmakingServers()->PingServer(HALL_IP, 27016, &cancelled_ping);
    const HServerQuery rules = SteamMatchmakingServers()->ServerRules(HALL_IP, 27016, &cancelled_rules);
    SteamMatchmakingServers()->PingServer(HALL_IP, 27016, &kept_ping);
    SteamMatchmakingServers()->CancelServerQuery(ping);
    SteamMatchmakingServers()->CancelServerQuery(rules);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(cancelled_ping.responded.empty());
    EXPECT_EQ(cancelled_ping.failed, 0);
    EXPECT_TRUE(cancelled_rules.rules.empty());
    EXPECT_EQ(cancelled_rules.complete + cancelled_rules.failed, 0);
    EXPECT_EQ(kept_ping.responded.size(), 1u);
}

TEST(SteamloServers, FavoritesBelongToTheirUser) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    {
        ScopedSteamUser scope(ana);
        ISteamMatchmaking &m = *SteamMatchmaking();
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 1, 100), 0);
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 2, 100), 1) << "history is a list apart";
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 1, 200), 0) << "the same favorite updated";
        ASSERT_EQ(m.GetFavoriteGameCount(), 2);
        AppId_t app;
        u32 ip, flags, time;
        u16 connection, query;
        ASSERT_TRUE(m.GetFavoriteGame(0, &app, &ip, &connection, &query, &flags, &time));
        EXPECT_EQ(app, 480u);
        EXPECT_EQ(ip, HALL_IP);
        EXPECT_EQ(connection, 27015);
        EXPECT_EQ(query, 27016);
        EXPECT_EQ(flags, 1u);
        EXPECT_EQ(time, 200u);
        EXPECT_FALSE(m.GetFavoriteGame(2, &app, &ip, &connection, &query, &flags, &time));
        EXPECT_FALSE(m.GetFavoriteGame(-1, &app, &ip, &connection, &query, &flags, &time));
        EXPECT_FALSE(m.RemoveFavoriteGame(480, HALL_IP, 27015, 27016, 4));
        EXPECT_TRUE(m.RemoveFavoriteGame(480, HALL_IP, 27015, 27016, 1));
        EXPECT_EQ(m.GetFavoriteGameCount(), 1);
    }
    ScopedSteamUser scope(ben);
    EXPECT_EQ(SteamMatchmaking()->GetFavoriteGameCount(), 0);
}
