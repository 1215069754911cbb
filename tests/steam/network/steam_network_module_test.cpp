// Network's Steam functions, SteamGameServerLobby and SteamPingThread as a script sees them, over an
// in-process stand-in with one player and a game server.
#include "application/script/network_script_support.h"
#include "foundation/thread/thread_manager.h"
#include "online/crypto.h"
#include "steam/network/if_steam_network.h"
#include "steam/network/steam_game_server_lobby.h"
#include "steam/network/steam_ping_thread.h"
#include "steam/steam_layer.h"
#include "steam_test_kit.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Each test starts the client itself from the script, through the "session" config resource added
// here, so the state before init and after shutdown can be tested too.
class SteamNetworkScriptTest : public NetworkScriptTest {
protected:
    // The resource type has to be registered before a resource of it is added. The thread manager
    // is put into application before the ping thread functions are registered with it.
    SteamNetworkScriptTest()
        : ana(steam.add_user("ana")), server(steam.add_game_server("hall", 0x0A000002, 27015, 27016)),
          as_ana(ana), threads(allocator, "main") {
        resources.register_type("network_config");
        add_resource("network_config", "session", &config.config);
        application.thread_manager = &threads;
        crypto::init();
        steam_network_script::register_ping_thread(*env, application, allocator);
        steam_network_script::register_network(*env);
        EXPECT_EQ(run("N = tarrowen.Network P = tarrowen.SteamPingThread"), "");
    }
    // Ping threads stop first, while the client they were made from still exists. The client is
    // shut down only if the global is still set, so a test that shuts it down itself has to set
    // the global to nil.
    ~SteamNetworkScriptTest() override {
        steam_network_script::stop_ping_threads();
        EXPECT_EQ(run("if client then N.shutdown_steam_client(client) client = nil end"), "");
        application.thread_manager = nullptr;
        crypto::shutdown();
    }
    // The userdata holds a pointer to the lobby, hence the double indirection. The global has to
    // name a live lobby, since nothing is checked here, and the reference is good only until that
    // lobby is left or the client shuts down.
    SteamGameServerLobby &lobby(const char *global) {
        lua_getglobal(env->L, global);
        auto *l = *static_cast<SteamGameServerLobby **>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
        return *l;
    }

    SteamWorld steam;
    steamlo::UserContext &ana, &server;
    ScopedSteamUser as_ana;
    ThreadManager threads;
};

TEST_F(SteamNetworkScriptTest, ReservationsReadTheirAddressPeersAndPassword) {
    ASSERT_EQ(run("client = N.init_steam_client('session')"), "");
    EXPECT_EQ(eval("return N.init_steam_client('session')"), "error: Network backend already set");
    // The port may be part of the address or a separate number after it, even when the address
    // ends in a colon. A separate port moves the password one argument further.
    ASSERT_EQ(run("a = N.reserve_steam_server(true, {'1f', '2'}, '10.0.0.2:27016', 'pw') "
                  "b = N.reserve_steam_server(false, {'1f', '2'}, '10.0.0.2', 27016, 'pw') "
                  "j = N.join_steam_server(true, '10.0.0.2:27016') "
                  "k = N.join_steam_server(true, '10.0.0.2:', 27016, '')"),
              "");
    for (const char *name : {"a", "b", "j", "k"}) {
        SteamGameServerLobby &l = lobby(name);
        EXPECT_EQ(l.address, 0x0A000002u) << name;
        EXPECT_EQ(l.query_port, 27016) << name;
    }
    SteamGameServerLobby &a = lobby("a"), &b = lobby("b");
    ASSERT_EQ(a.password_key.bytes.size, 32u) << "the digest, never the text";
    ASSERT_EQ(b.password_key.bytes.size, 32u);
    EXPECT_EQ(memcmp(a.password_key.bytes.data, b.password_key.bytes.data, 32), 0);
    // The hex texts '1f' and '2' come back as 31 and 2 in the order given, not sorted.
    EXPECT_EQ(std::vector<PeerId>(a.reserve_peers.begin(), a.reserve_peers.end()),
              (std::vector<PeerId>{0x1f, 2}));
    EXPECT_EQ(lobby("j").reserve_peers.size(), 0u);
    EXPECT_EQ(lobby("k").password_key.given, 0) << "an empty password is none";

    ASSERT_EQ(run("many = {} for i = 1, 64 do many[i] = string.format('%x', i) end"), "");
    // The order of the entries matters. 64 peers are too many; removing the last leaves 63, which
    // pass; many.extra then makes 64 again while #many still says 63, so the limit has to count
    // every entry and not only the array part.
    expect_evals({
        {"return j:game_session_host()", "0"},
        {"return j:state() == tarrowen.SteamGameServerLobby.JOINING", "true"},
        {"return a:state() == tarrowen.SteamGameServerLobby.RESERVING", "true"},
        {"return j:fail_reason() .. ' ' .. #j:members() .. ' [' .. j:server_name() .. ']'", "0 0 []"},
        {"return j:data('missing')", "nil"},
        {"return N.reserve_steam_server(true, many, '1.2.3.4:5')", "error: Too many peers to reserve"},
        {"many[64] = nil return N.reserve_steam_server(true, many, '1.2.3.4:5') ~= nil", "true"},
        {"many.extra = '41' return #many .. ' ' .. tostring(pcall(N.reserve_steam_server, true, many, "
         "'1.2.3.4:5'))",
         "63 false"},
        {"return N.reserve_steam_server(true, many, '1.2.3.4:5')", "error: Too many peers to reserve"},
        {"return N.reserve_steam_server(true, {}, '1.2.3.4:5')", "error: Peers table cannot be empty"},
        {"return N.reserve_steam_server(true, {12}, '1.2.3.4:5')", "error: Provided peer is not a string"},
        {"return N.reserve_steam_server(true, {'12g'}, '1.2.3.4:5')",
         "error: Provided peer '12g' is not a valid peer ID"},
        {"return N.reserve_steam_server(true, 'ab', '1.2.3.4:5')", "error: Peers argument must be a table"},
        {"return N.reserve_steam_server(true, {'1'}, 'x')", "error: Wrong server address format."},
        {"return N.join_steam_server(true, '1.2.3.4:')",
         "error: bad argument #3 to '?' (number expected, got no value)"},
        {"return N.join_steam_server(nil, '1.2.3.4:5')",
         "error: bad argument #1 to '?' (boolean expected, got nil)"},
    });

    // Leaving ends only j. Shutting down the client ends the remaining lobbies and the client's
    // own handle, after which reserving fails because no backend is set.
    EXPECT_EQ(run("N.leave_steam_server(j)"), "");
    EXPECT_EQ(eval("return j:state()"), "error: SteamGameServerLobby does not exist.");
    EXPECT_EQ(run("N.shutdown_steam_client(client)"), "");
    EXPECT_EQ(eval("return a:state()"), "error: SteamGameServerLobby does not exist.");
    EXPECT_EQ(eval("return client:lobby_browser()"), "error: SteamClient does not exist.");
    EXPECT_EQ(eval("return N.reserve_steam_server(true, {'1'}, '1.2.3.4:5')"),
              "error: Network backend has not been set");
    // The handle is already dead, and the fixture's destructor would otherwise pass it to
    // shutdown_steam_client a second time.
    ASSERT_EQ(run("client = nil"), "");
}

TEST_F(SteamNetworkScriptTest, PingThreadsNeedAClientAndAreDestroyedOnce) {
    // P(42) doesn't raise an error: it gives an object that acts as already destroyed, so the
    // mistake shows only when a method is called on it.
    ASSERT_EQ(run("sid = '" + hex(server.id) +
                  "' client = N.init_steam_client('session') empty = P(42) "
                  "p = P(client) p:add_peer(sid)"),
              "");
    // ping returns 0 for a peer with no measurement yet. After destroy every method tried raises
    // the same error, a second destroy included.
    expect_evals({
        {"return p:ping(sid)", "0"},
        {"return empty:ping('1')", "error: SteamPingThread object has been destroyed"},
        {"return empty:destroy()", "error: SteamPingThread object has been destroyed"},
        {"p:destroy() return p:add_peer('1')", "error: SteamPingThread object has been destroyed"},
        {"return p:destroy()", "error: SteamPingThread object has been destroyed"},
    });
    // One collected, one left to the layer's shutdown: neither runs on.
    ASSERT_EQ(run("P(client) kept = P(client) collectgarbage() collectgarbage()"), "");
    // Ends the kept thread even though the script still holds its handle, which then reports
    // itself destroyed. The fixture's destructor calls this again, so it has to work with no
    // threads left.
    steam_network_script::stop_ping_threads();
    EXPECT_EQ(eval("return kept:ping('1')"), "error: SteamPingThread object has been destroyed");
    EXPECT_EQ(threads.threads.size(), 1u) << "only the main thread";
}

// Builds on the plain script world, with no SteamWorld, so Steam was never started when the
// libraries are registered.
class SteamNetworkWithoutCoreTest : public ScriptWorldTest {};

// The second nil also shows that tarrowen.Network itself is there, since indexing a missing table
// would give an error text instead.
TEST_F(SteamNetworkWithoutCoreTest, NoSteamFunctionsAreRegistered) {
    steam::register_script_libraries(*env, application, allocator);
    EXPECT_EQ(eval("return tostring(tarrowen.SteamPingThread) .. ' ' .. "
                   "tostring(tarrowen.Network.init_steam_client)"),
              "nil nil");
}

} // namespace
