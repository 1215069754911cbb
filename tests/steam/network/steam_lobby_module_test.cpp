// The lobby, lobby browser and server lookup functions as a script sees them, with a second
// stand-in user in the same process playing the other side.
#include "application/network/network.h"
#include "application/script/script_values.h"
#include "steam/network/if_steam_lobby.h"
#include "steam/network/steam_lobby.h"
#include "steam_test_kit.h"
#include "support/script_world.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Pairs a script chunk with the text eval gives for it, a raised script error coming back as
// "error: " plus its message. The code pointer is borrowed: the entry built with c_str() points
// into a temporary string that dies at the end of the expect_evals statement, so a list holding
// such an entry can't be kept for later.
struct Snippet {
    const char *code;
    std::string expected;
};

// The script side plays ana for the whole test, while bo acts only inside short nested scopes.
// Scripts hold raw pointers to the client and its parts, so teardown has to invalidate those
// values before the client goes.
class SteamLobbyScriptTest : public ScriptWorldTest {
protected:
    SteamLobbyScriptTest()
        : ana(steam.add_user("ana")), bo(steam.add_user("bo")),
          server(steam.add_game_server("hall", 0x0A000002, 27015, 27016)), as_ana(ana) {
        steam_lobby_script::register_all(*env);
        application.network = make_new<Network>(allocator, allocator);
        client = std::make_unique<tarrowen::SteamClient>();
        script_values::push_value(env->L, client.get(), client.get(), "SteamClient");
        lua_setglobal(env->L, "client");
        EXPECT_EQ(run("N = tarrowen.Network"), "");
    }
    // The order matters: first the script values that point at the client are cleared, then the
    // network drops its lobbies while the client still exists, and the client goes last. The
    // pointer in application is nulled so that the base class sees no deleted network.
    ~SteamLobbyScriptTest() override {
        steam_lobby_script::clear_client_values(env->L, *client);
        application.network->shutdown();
        make_delete(allocator, application.network);
        application.network = nullptr;
        client.reset();
    }

    // One network update of the script's side.
    void frame() {
        // Runs as ana unless a narrower scope is open. Requests made by scripts stay pending until
        // this runs, so tests check the pending state first, call it once and then check the
        // result.
        client->update(0.016f, {nullptr, nullptr}, {nullptr, nullptr});
        application.network->update(0.016f, {nullptr, nullptr}, {nullptr, nullptr});
    }
    // Snippets run in order on one Lua state, so a later entry may rely on what an earlier one
    // set. A mismatch doesn't stop the list, and the chunk is printed to tell which entry failed.
    void expect_evals(const std::vector<Snippet> &snippets) {
        for (const Snippet &s : snippets)
            EXPECT_EQ(eval(s.code), s.expected) << s.code;
    }
    // The scope has to cover both the constructor and the callback run, or the join or its answer
    // would belong to ana. Hand the result to leave_as_bo rather than letting it go out of scope,
    // because the destructor leaves as whichever user is current.
    std::unique_ptr<SteamLobby> join_as_bo(u64 lobby) {
        ScopedSteamUser scope(bo);
        auto joined = std::make_unique<SteamLobby>(memory_globals::default_allocator(), lobby);
        SteamAPI_RunCallbacks();
        return joined;
    }
    void leave_as_bo(std::unique_ptr<SteamLobby> &lobby) {
        ScopedSteamUser scope(bo);
        lobby.reset();
    }

    // Members are built in this order: the world first, then the references to its users, then the
    // scope that makes ana current, which the constructor body needs when it creates the client.
    SteamWorld steam;
    steamlo::UserContext &ana, &bo, &server;
    ScopedSteamUser as_ana;
    std::unique_ptr<tarrowen::SteamClient> client;
};

// Scripts get ids as hex text, so "1f" reads as 31. Parsing stops at the first character that
// isn't a hex digit and reports no error.
u64 lobby_id_of(const std::string &text) {
    return strtoull(text.c_str(), nullptr, 16);
}

} // namespace

TEST_F(SteamLobbyScriptTest, LobbyFunctionsReadAndWriteTheLobbyAtTheService) {
    ASSERT_EQ(run("lobby = N.create_steam_lobby(N.STEAM_LOBBY_PUBLIC, 4)"), "");
    EXPECT_EQ(eval("return lobby:state() == tarrowen.SteamLobby.CREATING"), "true");
    frame();
    // The id is read only after the frame, since creation is still pending before it. It is kept
    // in C++ because the last check needs it after the script's handle has died.
    const u64 id = lobby_id_of(eval("return lobby:id()"));
    auto other = join_as_bo(id);
    {
        // SetLobbyMemberData writes for the calling user, so bo has to be current here for the
        // value to land under bo's id.
        ScopedSteamUser scope(bo);
        SteamMatchmaking()->SetLobbyMemberData(id, "team", "red");
    }
    frame();
    // Absent values come back in two ways: lobby:data gives nil for a missing key, while
    // member_data with an unreadable id and get_lobby_data_by_key give an empty text. An explicit
    // nil clears the session host, but leaving the argument out raises an error. The name read
    // through SteamMisc depends on the set_data entry above it.
    expect_evals({
        {"return lobby:state() == tarrowen.SteamLobby.JOINED", "true"},
        {"return table.concat(lobby:members(), ' ')", hex(ana.id) + " " + hex(bo.id)},
        {"return lobby:lobby_host()", hex(ana.id)},
        {"lobby:set_data('name', 'hall') return lobby:data('name')", "hall"},
        {"return lobby:data('missing')", "nil"},
        {"lobby:set_member_data('team', 'blue') return lobby:own_data('team')", "blue"},
        {("return lobby:member_data('" + hex(bo.id) + "', 'team')").c_str(), "red"},
        {"return lobby:member_data('not hex', 'team')", ""},
        {"return lobby:game_session_host()", "nil"},
        {"lobby:set_game_session_host('5') return lobby:game_session_host()", "5"},
        {"lobby:set_game_session_host(nil) return lobby:game_session_host()", "nil"},
        {"return pcall(lobby.set_game_session_host, lobby)", "false"},
        {"return lobby:set_max_members(8)", "true"},
        {"local d = tarrowen.SteamMisc.get_lobby_data(lobby:id()) return d.name", "hall"},
        {"return tarrowen.SteamMisc.get_lobby_data_by_key(lobby:id(), 'nothing')", ""},
        {"return tarrowen.SteamLobby.state(client)",
         "error: bad argument #1 to '?' (SteamLobby expected, got SteamClient)"},
    });

    leave_as_bo(other);
    frame();
    EXPECT_EQ(eval("return table.concat(lobby:members(), ' ')"), hex(ana.id));
    // The second lobby is made before the first is left, which shows that leaving invalidates only
    // the handle passed in. That handle is dead at once, without a frame, and leaving it again
    // raises an error.
    EXPECT_EQ(run("second = N.join_steam_lobby('zz') N.leave_steam_lobby(lobby)"), "");
    EXPECT_EQ(eval("return lobby:state()"), "error: SteamLobby does not exist.");
    EXPECT_EQ(eval("return N.leave_steam_lobby(lobby)"), "error: SteamLobby does not exist.");
    frame();
    EXPECT_EQ(eval("return second:id() .. ' ' .. second:state()"), "0 3")
        << "a text that does not parse is 0";
    // Shutdown also ends the lobbies that scripts never left. The fixture's destructor calls it
    // again, so a repeated call has to be harmless.
    application.network->shutdown();
    EXPECT_EQ(eval("return second:state()"), "error: SteamLobby does not exist.");
    {
        ScopedSteamUser scope(bo);
        EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(id), 0) << "left at the service";
    }
}

TEST_F(SteamLobbyScriptTest, BrowserListsFilteredLobbiesWithTheirData) {
    std::vector<std::unique_ptr<SteamLobby>> hosted;
    for (const char *level : {"cave", "hill"}) {
        ScopedSteamUser scope(bo);
        // The arguments are the lobby type and the member limit. Callbacks have to run before the
        // next lines, which use the lobby_id that the create's answer brings.
        hosted.push_back(std::make_unique<SteamLobby>(memory_globals::default_allocator(), 2, 4));
        SteamAPI_RunCallbacks();
        SteamMatchmaking()->SetLobbyData(hosted.back()->lobby_id, "level", level);
        SteamMatchmaking()->SetLobbyData(hosted.back()->lobby_id, "name", level);
    }
    ASSERT_EQ(run("B = tarrowen.SteamLobbyBrowser b = client:lobby_browser() "
                  "b:add_filter('level', 'hill', B.EQUAL) b:refresh()"),
              "");
    EXPECT_EQ(eval("return b:is_refreshing()"), "true");
    frame();
    // Indices start at 0, so with one match the only legal index is 0, and both 1 and -1 raise
    // errors. data_all merges the lobby's own keys with its id: name "hill", level "hill" and then
    // the id.
    expect_evals({
        {"return b:is_refreshing()", "false"},
        {"return b:num_lobbies()", "1"},
        {"return b:lobby(0).name", "hill"},
        {"return b:lobby(0).id", hex(hosted[1]->lobby_id)},
        {"return b:lobby(1)", "error:  => index 1 is greater than maximal index value 0"},
        {"return b:lobby(-1)", "error:  => index -1 is less than minimal index value 0"},
        {"return b:data(0, 'level')", "hill"},
        {"local d = b:data_all(0) return d.name .. d.level .. d.id", "hillhill" + hex(hosted[1]->lobby_id)},
    });
    // The Lua type of the value picks the kind of filter: '12' must stay a string and 12 a number,
    // although Lua would convert either to the other.
    EXPECT_EQ(run("b:clear_filters() b:add_filter('rank', '12', B.EQUAL) b:add_filter('rank', 12, B.EQUAL)"),
              "");
    const SteamLobbyBrowser &browser = client->lobby_browser;
    ASSERT_EQ(browser.filter_count, 2u);
    EXPECT_TRUE(browser.filters[0].is_string) << "a text of digits";
    EXPECT_FALSE(browser.filters[1].is_string);
    EXPECT_EQ(browser.filters[1].value.number, 12);
    // Clearing drops the rank filters, which neither lobby could meet. Both lobbies then qualify,
    // with bo in one of four places, so the single result comes from the count limit of 1.
    EXPECT_EQ(run("b:clear_filters() b:set_result_count_filter(1) b:add_slots_filter(1) b:refresh()"), "");
    frame();
    EXPECT_EQ(eval("return b:num_lobbies()"), "1");
    for (auto &lobby : hosted)
        leave_as_bo(lobby);

    steam_lobby_script::clear_client_values(env->L, *client);
    EXPECT_EQ(eval("return b:num_lobbies()"), "error: SteamLobbyBrowser does not exist.");
}

TEST_F(SteamLobbyScriptTest, LookupFindsTheServerIdOrFails) {
    // A malformed address raises an error in the call itself, before any lookup exists. Text after
    // the port is refused too, rather than ignored.
    expect_evals({
        {"return N.lookup_steam_server('x')", "error: Wrong server address format."},
        {"return N.lookup_steam_server('10.0.0.2:27016 more')", "error: Wrong server address format."},
    });
    // All three lookups are pending together: one for the known server, one for an address where
    // none exists, and one closed before its answer can arrive.
    ASSERT_EQ(
        run("L = tarrowen.SteamServerLookup found = N.lookup_steam_server('10.0.0.2:27016') "
            "lost = N.lookup_steam_server('10.0.0.9:27016') closed = N.lookup_steam_server('10.0.0.2:27016') "
            "closed:close()"),
        "");
    EXPECT_EQ(eval("return found:id() .. ' ' .. found:status()"), "0 1");
    frame();
    // The closed lookup keeps its pending status 1 and id 0 although a server exists at its
    // address, so an answer after close changes nothing.
    expect_evals({
        {"return found:id() .. ' ' .. (found:status() == L.DONE and 'done' or '?')",
         hex(server.id) + " done"},
        {"return lost:status() == L.FAILED", "true"},
        {"return closed:status() .. ' ' .. closed:id()", "1 0"},
    });
    // Collects a finished, a failed and an already closed lookup, so finalizing has to work from
    // each of those states.
    EXPECT_EQ(run("found = nil lost = nil closed = nil collectgarbage()"), "");
}

TEST_F(SteamLobbyScriptTest, ServerBrowserListsTheAppsServersOnce) {
    steamlo::UserContext &unnamed = steam.add_game_server("", 0x0A000003, 27015, 27017);
    steam.add_game_server("elsewhere", 0x0A000004, 27015, 27016, 999);
    {
        // The details start zeroed, so the name stays empty and the browser has to build one from
        // address and connection port. The app id is filled in because servers of another app are
        // left out of the list.
        SteamServerDetails d = {};
        d.address = {0x0A000003, 27015, 27017};
        d.app_id = 480;
        d.players = 2;
        d.max_players = 6;
        d.ping = 7;
        ASSERT_TRUE(steamlo::hooks::set_server(unnamed.id, d));
    }
    LogCapture log;
    ASSERT_EQ(run("S = tarrowen.SteamServerBrowser sb = client:server_browser() sb:refresh(S.LAN)"), "");
    expect_evals({
        {"return sb:is_refreshing()", "true"},
        {"return sb:refresh(S.LAN)",
         "error: Cannot refresh twice. Abort request or wait for the request to finish first."},
    });
    frame();
    expect_evals({
        {"return sb:is_refreshing()", "false"},
        {"return sb:num_servers()", "2"},
        {"return sb:server(0).server_name .. ' ' .. sb:server(0).steam_id", "hall " + hex(server.id)},
        {"return sb:server(1).server_name", "10.0.0.3:27015"},
        {"return sb:server(1).server_string", "10.0.0.3:27015 (2/6) at 10.0.0.3 ping(7)"},
        {"return sb:server(1).ip_address .. ' ' .. sb:server(1).query_port", "10.0.0.3 27017"},
        {"return sb:server(2)", "error:  => index 2 is greater than maximal index value 1"},
        {"return sb:abort_refresh()", "error: Cannot abort refresh without a pending request."},
        {"return sb:refresh(7)", "error: 7 is not a server list type (0 to 4)"},
        {"return sb:is_refreshing()", "false"},
    });
    const std::vector<std::string> said = tarrowen::test::lines(log, "SteamServerBrowser");
    EXPECT_EQ(said.front(), "Starting refresh of type 1.");
    EXPECT_NE(std::find(said.begin(), said.end(), "  Wrong AppID 999 on server that responded"), said.end());

    // A server answering again keeps its entry; the refresh runs until the limit.
    ASSERT_EQ(run("sb:refresh_server(0)"), "");
    frame();
    EXPECT_EQ(eval("return sb:num_servers() .. ' ' .. tostring(sb:is_refreshing())"), "2 true");
    // Four steps of 3 seconds are needed: after the earlier frame of 0.016, three reach only 9.016
    // seconds, and the fourth passes the limit of 10.
    for (int i = 0; i < 4; ++i)
        client->update(3.0f, {nullptr, nullptr}, {nullptr, nullptr});
    EXPECT_EQ(eval("return sb:is_refreshing()"), "false");
    EXPECT_TRUE(
        tarrowen::test::has_line(log, "SteamServerBrowser", "Aborting refresh after 10.000000 seconds."));
}

TEST_F(SteamLobbyScriptTest, ServerBrowserDataPlayersAndFavorites) {
    ASSERT_TRUE(steamlo::hooks::add_server_rule(server.id, "mode", "duel"));
    ASSERT_TRUE(steamlo::hooks::add_server_rule(server.id, "bots", "on"));
    ASSERT_TRUE(steamlo::hooks::add_server_player(server.id, "ada", 3, 60.0f));
    ASSERT_EQ(run("S = tarrowen.SteamServerBrowser sb = client:server_browser() sb:refresh(S.LAN)"), "");
    frame();
    // Both requests take a list index, so the refresh has to have filled the list first.
    ASSERT_EQ(run("sb:request_data(0) sb:request_players(0)"), "");
    // While the request is pending, players returns no value at all rather than nil or an empty
    // table, which is why select counts the results.
    expect_evals({
        {"return select('#', sb:players(0))", "0"},
        {"local a, b = sb:is_fetching_data(0) return tostring(a) .. tostring(b)", "truefalse"},
        {"return sb:data(0, 'mode')", "nil"},
    });
    frame();
    // A second answer reports one key anew and leaves the other out.
    ServerDataQuery &q = *client->server_browser.data_query(0);
    // Calls the query's response handlers directly to play a second answer. "mode" changes from
    // duel to ffa, while "bots" keeps "on", so answers are merged into the stored data and don't
    // replace it.
    q.RuleResponded("mode", "ffa");
    q.RulesRefreshComplete();
    expect_evals({
        {"local a, b = sb:is_fetching_data(0) return tostring(a) .. tostring(b)", "falsefalse"},
        {"return sb:data(0, 'mode') .. sb:data(0, 'bots')", "ffaon"},
        {"local d = sb:data_all(0) return d.name .. d.mode .. d.id", "hallffa" + hex(server.id)},
        {"local p = sb:players(0) return #p .. p[1].name .. p[1].score", "1ada3"},
        {"return sb:server(0).favorite", "false"},
        {"return sb:add_favorite('10.0.0', 27015, 27016)", "error: 10.0.0 is not a valid ip address"},
    });
    ASSERT_EQ(run("sb:add_favorite('10.0.0.2', 27015, 27016) sb:refresh(S.FAVORITES)"), "");
    frame();
    EXPECT_EQ(eval("return sb:num_servers() .. tostring(sb:server(0).favorite)"), "1true");
    // Port 1 differs from the 27015 the favorite was added with. Address and query port are enough
    // to find the entry.
    ASSERT_EQ(run("sb:remove_favorite('10.0.0.2', 1, 27016)"), "");
    EXPECT_EQ(SteamMatchmaking()->GetFavoriteGameCount(), 0) << "the connection port is not compared";
}
