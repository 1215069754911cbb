// Server queries of fake game servers, and favorites per user.
#include "support/steam/steam_world.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

// Keeps what a ping answers. The details are copied into the vector, so tests can read them after
// the callback has returned. The query holds a pointer to this object, which therefore has to live
// until the answer came or the query was cancelled.
struct PingLog : ISteamMatchmakingPingResponse {
    void ServerResponded(SteamServerDetails &server) override { responded.push_back(server); }
    void ServerFailedToRespond() override { ++failed; }
    std::vector<SteamServerDetails> responded;
    int failed = 0;
};

// Rules are kept as "key=value" in the order they arrive. Failure and completion are counted
// apart, because a query is expected to end in exactly one of them.
struct RulesLog : ISteamMatchmakingRulesResponse {
    void RuleResponded(const char *key, const char *value) override {
        rules.push_back(std::string(key) + "=" + value);
    }
    void RulesFailedToRespond() override { ++failed; }
    void RulesRefreshComplete() override { ++complete; }
    std::vector<std::string> rules;
    int failed = 0, complete = 0;
};

// A player becomes one string with the seconds cut to a whole number: "ana", 12 and 300.0f give
// "ana 12 300".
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

// An integer, so that HALL_IP + 1 and HALL_IP + 2 give further servers addresses of their own with
// the same ports.
constexpr u32 HALL_IP = 0x0A000002;

} // namespace

TEST(SteamloServers, PingFindsTheServerByAddressAndQueryPort) {
    SteamWorld world;
    UserContext &server = world.add_game_server("hall", HALL_IP, 27015, 27016);
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    // One log for each query, since a failure carries nothing that tells which query it belongs
    // to.
    PingLog found, wrong_port, unknown;
    EXPECT_NE(SteamMatchmakingServers()->PingServer(HALL_IP, 27016, &found), HSERVERQUERY_INVALID);
    SteamMatchmakingServers()->PingServer(HALL_IP, 27015, &wrong_port); // the game port is no query port
    // The right query port at an address where no server was added.
    SteamMatchmakingServers()->PingServer(0x0A000003, 27016, &unknown);
    EXPECT_TRUE(found.responded.empty()) << "answers come inside SteamAPI_RunCallbacks";
    SteamAPI_RunCallbacks();
    ASSERT_EQ(found.responded.size(), 1u);
    const SteamServerDetails &d = found.responded[0];
    EXPECT_EQ(d.steam_id, server.id);
    // The kind of account can be read from the id itself: a server's id is not an individual's.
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
    // The order of the two rules matters: the query below is expected to report them as they were
    // added.
    hooks::add_server_rule(server.id, "mode", "survival");
    hooks::add_server_rule(server.id, "map", "arena");
    hooks::add_server_player(server.id, "ana", 12, 300.0f);
    UserContext &ben = world.add_user("ben");
    ScopedSteamUser scope(ben);
    RulesLog rules, no_rules;
    PlayersLog players, no_players;
    SteamMatchmakingServers()->ServerRules(HALL_IP, 27016, &rules);
    SteamMatchmakingServers()->PlayerDetails(HALL_IP, 27016, &players);
    // Nothing listens on query port 1, although the address is the server's.
    SteamMatchmakingServers()->ServerRules(HALL_IP, 1, &no_rules);
    SteamMatchmakingServers()->PlayerDetails(HALL_IP, 1, &no_players);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(rules.rules, (std::vector<std::string>{"mode=survival", "map=arena"}));
    EXPECT_EQ(rules.complete, 1);
    EXPECT_EQ(players.players, (std::vector<std::string>{"ana 12 300"}));
    EXPECT_EQ(players.complete, 1);
    EXPECT_EQ(no_rules.failed, 1);
    EXPECT_EQ(no_players.failed, 1);
    // A failed query ends with the failure call and gets no completion after it.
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
    // Same address and port as the cancelled ping. Its answer shows that cancelling goes by the
    // handle and not by the server asked.
    SteamMatchmakingServers()->PingServer(HALL_IP, 27016, &kept_ping);
    // Both cancels come before SteamAPI_RunCallbacks, while the answers are still outstanding.
    SteamMatchmakingServers()->CancelServerQuery(ping);
    SteamMatchmakingServers()->CancelServerQuery(rules);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(cancelled_ping.responded.empty());
    // Cancelling is silent: it does not count as a failure either.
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
        // The return value is the entry's place in the list: 0 for the first, 1 for the history
        // entry, and 0 again when the first is updated.
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 1, 100), 0);
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 2, 100), 1) << "history is a list apart";
        EXPECT_EQ(m.AddFavoriteGame(480, HALL_IP, 27015, 27016, 1, 200), 0) << "the same favorite updated";
        // Three calls, two entries: the third matched app, address, ports and flag, and changed
        // the time alone.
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
        // The time of the update, not the 100 the entry was added with.
        EXPECT_EQ(time, 200u);
        // With two entries the valid places are 0 and 1, so 2 is the first past the end.
        EXPECT_FALSE(m.GetFavoriteGame(2, &app, &ip, &connection, &query, &flags, &time));
        EXPECT_FALSE(m.GetFavoriteGame(-1, &app, &ip, &connection, &query, &flags, &time));
        // The address is listed under flags 1 and 2 but not 4; the flag is part of what identifies
        // an entry.
        EXPECT_FALSE(m.RemoveFavoriteGame(480, HALL_IP, 27015, 27016, 4));
        // Removes the favorite and leaves the history entry of the same server, so one remains.
        EXPECT_TRUE(m.RemoveFavoriteGame(480, HALL_IP, 27015, 27016, 1));
        EXPECT_EQ(m.GetFavoriteGameCount(), 1);
    }
    // Ana's scope has ended with its block, and her remaining history entry must not show up in
    // ben's count.
    ScopedSteamUser scope(ben);
    EXPECT_EQ(SteamMatchmaking()->GetFavoriteGameCount(), 0);
}

namespace {

// Keeps the answers to a list request. The name is looked up through the request and the server's
// index while the callback runs, which needs the asking user still in scope; "?" would mark an
// index without details.
struct ListLog : ISteamMatchmakingServerListResponse {
    void ServerResponded(HServerListRequest r, int32_t server) override {
        SteamServerDetails *d = SteamMatchmakingServers()->GetServerDetails(r, server);
        names.push_back(d ? d->server_name : "?");
    }
    void ServerFailedToRespond(HServerListRequest, int32_t server) override { failed.push_back(server); }
    void RefreshComplete(HServerListRequest, int32_t response) override { completed.push_back(response); }
    std::vector<std::string> names;
    std::vector<int> failed, completed;
};

} // namespace

TEST(SteamloServers, ListsByTypeFilterAndRefresh) {
    SteamWorld world;
    world.add_game_server("hall", HALL_IP, 27015, 27016);
    UserContext &cave = world.add_game_server("cave", HALL_IP + 1, 27015, 27016);
    // Registered for app 999, so it tells lists that look at the app from the LAN list, which does
    // not.
    world.add_game_server("elsewhere", HALL_IP + 2, 27015, 27016, 999);
    ASSERT_TRUE(hooks::add_server_rule(cave.id, "mode", "duel"));
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    ISteamMatchmakingServers &s = *SteamMatchmakingServers();
    // Flag 1 puts cave among the favorites and flag 2 puts hall in the history, so the two lists
    // cannot be mistaken for each other.
    SteamMatchmaking()->AddFavoriteGame(480, HALL_IP + 1, 27015, 27016, 1, 0);
    SteamMatchmaking()->AddFavoriteGame(480, HALL_IP, 27015, 27016, 2, 0);

    MatchMakingKeyValuePair_t map{"map", "arena"}, mode{"mode", "duel"}, other_map{"map", "dunes"};
    // Filters are passed as an array of pointers with a count. The pairs of one filter must hold
    // together: map "arena" alone fits hall and cave, and adding mode "duel" leaves cave, which
    // alone has that rule.
    MatchMakingKeyValuePair_t *by_map[] = {&map}, *by_mode[] = {&map, &mode}, *none_match[] = {&other_map};
    struct Case {
        const char *what;
        std::function<HServerListRequest(ListLog &)> request;
        std::vector<std::string> names;
        // The response given to RefreshComplete: 0 when servers were listed, 2 when there were
        // none.
        int completed;
    };
    const Case cases[] = {
        {"LAN: every server",
         [&](ListLog &l) { return s.RequestLANServerList(480, &l); },
         {"hall", "cave", "elsewhere"},
         0},
        {"internet: the app's",
         [&](ListLog &l) { return s.RequestInternetServerList(480, by_map, 1, &l); },
         {"hall", "cave"},
         0},
        {"internet: by rule",
         [&](ListLog &l) { return s.RequestInternetServerList(480, by_mode, 2, &l); },
         {"cave"},
         0},
        {"internet: none",
         [&](ListLog &l) { return s.RequestInternetServerList(480, none_match, 1, &l); },
         {},
         2},
        {"favorites",
         [&](ListLog &l) { return s.RequestFavoritesServerList(480, nullptr, 0, &l); },
         {"cave"},
         0},
        {"history", [&](ListLog &l) { return s.RequestHistoryServerList(480, nullptr, 0, &l); }, {"hall"}, 0},
        {"friends", [&](ListLog &l) { return s.RequestFriendsServerList(480, nullptr, 0, &l); }, {}, 2},
    };
    for (const Case &c : cases) {
        // A new log for each row, so names and completions do not add up from one request to the
        // next.
        ListLog log;
        const HServerListRequest r = c.request(log);
        EXPECT_NE(r, 0u) << c.what;
        SteamAPI_RunCallbacks();
        EXPECT_EQ(log.names, c.names) << c.what;
        // Comparing the whole vector also checks that the request completed once.
        EXPECT_EQ(log.completed, std::vector<int>{c.completed}) << c.what;
        // Released before the log goes out of scope at the end of the turn, as the request was
        // given its address.
        s.ReleaseRequest(r);
    }

    // A refreshed server answers again; a cancelled request says nothing more; a released one
    // has no details.
    ListLog log;
    const HServerListRequest r = s.RequestLANServerList(480, &log);
    SteamAPI_RunCallbacks();
    // Index 1 is cave, second in the order the servers were added.
    s.RefreshServer(r, 1);
    // There is no server 9. The refresh brings no answer, so the names go from 3 to 4 and not to
    // 5.
    s.RefreshServer(r, 9);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log.names.back(), "cave");
    EXPECT_EQ(log.names.size(), 4u);
    s.RefreshServer(r, 0);
    // The refresh of server 0 is still waiting for SteamAPI_RunCallbacks; cancelling now drops its
    // answer, and the count stays at 4.
    s.CancelQuery(r);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log.names.size(), 4u);
    s.ReleaseRequest(r);
    EXPECT_EQ(s.GetServerDetails(r, 0), nullptr);
}
