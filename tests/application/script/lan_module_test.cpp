/*
 * Drives the LAN side of the `tarrowen.Network` script functions from Lua, with a second player
 * built in C++ in the same process. The script's half runs on the fixture's application and
 * advances when Lua calls `Network.update`; OtherPlayer has a Network of its own, and run_until
 * steps the two in turn until an awaited state shows. A client has to exist before a lobby can be
 * created or joined, and shutting it down also ends its lobbies and its browser. What the script
 * sees is compared as text, with script errors coming back as text too.
 */
#include "application/network/lan_client.h"
#include "network_script_support.h"
#include "support/netns.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const u32 LOOPBACK = 0x7F000001;

// A player outside the script: its own network object, LAN client and lobby.
struct OtherPlayer {
    // The client is made from network's allocator, so network has to be constructed first; the
    // member order below sees to that. A failed start is only recorded, since a constructor cannot
    // return early with ASSERT.
    OtherPlayer(const NetworkConfig &config, PeerId id, u32 address)
        : network(memory_globals::default_allocator()) {
        client = make_new<LanClient>(network.allocator, address, 0, id);
        EXPECT_TRUE(network.start(client, config, nullptr));
    }
    // The network was started with a pointer to the client, so it is shut down before the client
    // is freed. The lobby is not freed here: host_lobby handed it to add_service.
    ~OtherPlayer() {
        network.shutdown();
        make_delete(network.allocator, client);
    }
    // Call this once per player: a second call would overwrite `lobby` while the first one is
    // still registered as a service. The lobby borrows the client's peer and transport, so the
    // client must outlive it.
    LanLobby &host_lobby(u32 address) {
        lobby = make_new<LanLobby>(network.allocator, client->peer, network.manager, client->lan_transport,
                                   address, 0, 4);
        network.add_service(lobby);
        return *lobby;
    }
    // One 20 ms step, the same length run_until gives the clock and the script's update. The
    // session stays null until create_game_session is called, hence the test before transmitting.
    void frame() {
        network.update(0.02f, {&OtherPlayer::keep, this}, {nullptr, nullptr});
        if (network.session) network.session->update_transmit();
    }
    // Message callback that reports the whole body as read by returning its end, so messages sent
    // to this player are consumed without any effect.
    static const u8 *keep(void *, PeerId, const u8 *body, u32 left) { return body + left; }

    Network network;
    LanClient *client;
    LanLobby *lobby = nullptr;
};

// Both players use the same config object: the script finds it as the resource 'session', and
// OtherPlayer is given it directly. Message indices and bit widths therefore agree on both ends.
class LanScriptTest : public NetworkScriptTest {
protected:
    LanScriptTest() {
        resources.register_type("network_config");
        add_resource("network_config", "session", &config.config);
        options->network_address = LOOPBACK;
    }
    // Frames of the script and the other player until `done`, at most `frames`.
    template <typename Done> bool run_until(OtherPlayer &other, Done done, int frames = 500) {
        // `done` is tested before each frame and once more after the loop, so success in the last
        // frame still counts. It can run again after it was true and must therefore have no side
        // effects. The default 500 frames are 10 seconds on the test clock.
        for (int i = 0; i < frames && !done(); ++i) {
            clock.advance_ms(20);
            // `receiver` is a global that only the session part of a test defines; until then an
            // empty table stands in for it.
            EXPECT_EQ(run("tarrowen.Network.update(0.02, receiver or {})"), "");
            other.frame();
        }
        return done();
    }
    // Reads the C++ pointer stored in the userdata behind a global. T is not checked, so the
    // global must hold a live handle of exactly that type.
    template <typename T> T *object_of(const char *global) {
        lua_getglobal(env->L, global);
        T *object = *static_cast<T **>(lua_touserdata(env->L, -1));
        lua_pop(env->L, 1);
        return object;
    }
};

TEST_F(LanScriptTest, ValuesReadAsDestroyedOnceTheirObjectIsGone) {
    EXPECT_EQ(run("N = tarrowen.Network client = N.init_lan_client('session', 0, -1) "
                  "lobby = N.create_lan_lobby(0, 4) browser = client:lobby_browser()"),
              "");
    // The rows share one Lua state and build on each other: own_data('name') is nil until a later
    // row sets it. The id -1 has all 64 bits set, so it prints as sixteen f's. An unknown member
    // gives an empty string, while a known member without the key gives nil.
    expect_evals({
        {"return N.init_lan_client('session')", "error: Network backend already set"},
        {"return N.peer_id()", "nil"}, // all bits set is the client's "none"
        {"return lobby:lobby_host()", "ffffffffffffffff"},
        {"return lobby:state() == tarrowen.LanLobby.JOINED", "true"},
        {"return lobby:game_session_host()", "nil"},
        {"lobby:set_game_session_host('5') return lobby:game_session_host()", "5"},
        {"lobby:set_game_session_host(nil) return lobby:game_session_host()", "nil"},
        {"lobby:set_data('map', 'harbour') return lobby:data('map')", "harbour"},
        {"return lobby:data('missing')", "nil"},
        {"return lobby:member_data('7', 'name')", ""},
        {"return lobby:own_data('name')", "nil"},
        {"lobby:set_member_data('name', 'ada') return lobby:own_data('name')", "ada"},
        {"return lobby:member_data('ffffffffffffffff', 'missing')", "nil"},
        {"return lobby:set_max_members(8)", "true"},
        {"return lobby:kick(2)", "error:  => index 2 is greater than maximal index value 1"},
        {"return lobby:kick(0)", "error:  => index 0 is less than minimal index value 1"},
        {"return table.concat(lobby:members(), ',')", "ffffffffffffffff"},
        {"return browser:num_lobbies() .. ' ' .. tostring(browser:is_refreshing())", "0 false"},
        {"return browser:lobby(1)", "error:  => index 1 is greater than maximal index value 0"},
        {"return tarrowen.LanLobby.state(client)",
         "error: bad argument #1 to '?' (LanLobby expected, got LanClient)"},
    });
    EXPECT_EQ(application.network->backend, object_of<LanClient>("client"));

    // A found lobby's data: every key once with its first value, "address" the lobby's own.
    LanLobbyBrowser &browser = *object_of<LanLobbyBrowser>("browser");
    // Put straight into the browser's list, so no traffic is needed. 0x0A000002 is 10.0.0.2. It
    // comes from the browser's own allocator because the list keeps the pointer and the test never
    // frees it.
    LanLobbyBrowser::Lobby *found = make_new<LanLobbyBrowser::Lobby>(
        browser.allocator, LanLobbyBrowser::Lobby{{0x0A000002, 4000}, Array<u8>(browser.allocator)});
    // Keys and values alternate, each ended by a zero byte; the literal's own terminator ends
    // "duel" and is copied by the loop too. Of the four pairs the second "map" is dropped and
    // "elsewhere" gives way to the real address, leaving three keys.
    const char block[] = "map\0harbour\0address\0elsewhere\0map\0second\0mode\0duel";
    for (char c : block)
        found->data.push_back(u8(c));
    browser.lobbies.push_back(found);
    EXPECT_EQ(eval("local l = browser:lobby(1) local n = 0 for _ in pairs(l) do n = n + 1 end "
                   "return table.concat({n, l.map, l.address, l.mode}, ' ')"),
              "3 harbour 10.0.0.2:4000 duel");

    // Leaving a lobby that is already gone is accepted silently, unlike calling state() on it. The
    // single remaining service is lobby2.
    EXPECT_EQ(run("N.leave_lan_lobby(lobby) N.leave_lan_lobby(lobby) lobby2 = N.create_lan_lobby(0, 4)"), "");
    EXPECT_EQ(application.network->services.size(), 1u);
    EXPECT_EQ(eval("return lobby:state()"), "error: LanLobby does not exist.");
    // The client goes first, so lobby2 is already dead when it is left, and that must not raise an
    // error either.
    EXPECT_EQ(run("N.shutdown_lan_client(client) N.leave_lan_lobby(lobby2)"), "");
    expect_evals({
        {"return lobby2:state()", "error: LanLobby does not exist."},
        {"return browser:num_lobbies()", "error: LanLobbyBrowser does not exist."},
        {"return client:lobby_browser()", "error: LanClient does not exist."},
        {"return N.shutdown_lan_client(client)", "error: LanClient does not exist."},
        {"return N.create_lan_lobby(0, 4)", "error: Network backend has not been set"},
        {"return N.join_lan_lobby('127.0.0.1:1')", "error: Network backend has not been set"},
    });
    EXPECT_EQ(application.network->backend, nullptr);
}

// The script joins a lobby that another player hosts, then that player's session: its greeting,
// sent in the frame it adds the script's peer, arrives.
TEST_F(LanScriptTest, AJoinerSeesTheLobbyAndTheSessionOfItsHost) {
    // Ids appear in scripts as hexadecimal text: this host is '10', and the script's 32 below is
    // '20'.
    OtherPlayer host(config.config, 0x10, LOOPBACK);
    LanLobby &hosted = host.host_lobby(LOOPBACK);
    // Set before the script joins, so the values have to reach it as part of joining rather than
    // as later changes.
    hosted.set_lobby_data("map", "harbour");
    hosted.set_member_data("name", "ada");
    const std::string address = "127.0.0.1:" + std::to_string(hosted.lobby_port());
    EXPECT_EQ(run("N = tarrowen.Network client = N.init_lan_client('session', 0, 32) "
                  "lobby = N.join_lan_lobby('" +
                  address + "')"),
              "");
    // No frame has run yet, so the join is still pending and the host's id reads as 0. Without
    // being host, set_max_members just returns false, whereas set_data raises an error.
    expect_evals({
        {"return lobby:state() == tarrowen.LanLobby.JOINING", "true"},
        {"return lobby:lobby_host()", "0"},
        {"return lobby:set_max_members(8)", "false"},
        {"return lobby:set_data('map', 'x')", "error: Tried to set lobby data without being host"},
    });
    // The member list, the lobby data and the member data travel apart.
    ASSERT_TRUE(run_until(host, [&] {
        // All three parts are awaited in one string. Should a part still be nil and break the
        // concatenation, eval returns an error text, which simply does not match yet.
        return eval("return #lobby:members() .. ' ' .. tostring(lobby:data('map')) .. ' ' .. "
                    "lobby:member_data('10', 'name')") == "2 harbour ada";
    }));
    expect_evals({
        {"return lobby:state() == tarrowen.LanLobby.JOINED", "true"},
        {"return table.concat(lobby:members(), ',')", "10,20"},
        {"return lobby:lobby_host()", "10"},
        {"return lobby:data('map')", "harbour"},
        {"return lobby:member_data('10', 'name')", "ada"},
    });

    EXPECT_EQ(run("session = N.create_game_session() "
                  "receiver = {} function receiver:bound(sender, n) got = sender .. ' ' .. n end"),
              "");
    // The script's session exists but has no host yet, so not even the script's own id counts as
    // in session.
    expect_evals({
        {"return session:game_session_host()", "0"},
        {"return session:in_session()", "false"},
        {"return session:in_session('20')", "false"},
    });
    GameSession *host_session = host.network.create_game_session();
    host_session->make_game_session_host();
    host_session->add_peer(0x20);
    // The message is packed by hand: the message index in the configured width, the session id in
    // 16 bits, then the argument `n`.
    u8 body[8];
    tarrowen::BitWriter w(body, sizeof(body));
    w.write_bits(message_index("bound"), config.config.message_id_bits);
    w.write_bits(host_session->game_session_id(), 16);
    // The argument is stored with 8 added, so four bits cover -8 to 7. Here 13 is written and the
    // script receives 5.
    w.write_bits(5 + 8, 4);
    w.flush();
    host_session->send_message(0x20, body, w.size(), true, 1);
    ASSERT_TRUE(run_until(host, [&] { return eval("return got") != "nil"; }));
    EXPECT_EQ(eval("return got"), "10 5");
    // The host may be in either the synchronizing or the synchronized list at this moment, so only
    // the sum of the two is fixed.
    expect_evals({
        {"return table.concat(session:peers(), ',')", "10,20"},
        {"return table.concat(session:other_peers(), ',')", "10"},
        {"return session:in_session()", "true"},
        {"return session:in_session('10')", "true"},
        {"return session:in_session('99')", "false"},
        {"return session:game_session_host()", "10"},
        {"return session:host_error()", "false"},
        {"return session:broken_connection()", "nil"},
        {"return session:wants_to_leave()", "nil"},
        {"return #session:synchronizing_peers() + #session:synchronized_peers()", "1"},
    });

    // A new session replaces this one: its handles no longer reach anything.
    EXPECT_EQ(run("N.create_game_session()"), "");
    EXPECT_EQ(eval("return session:peers()"), "error: GameSession does not exist.");
    // The client is still alive here, so the error comes from its type and not from its lifetime.
    EXPECT_EQ(eval("return tarrowen.GameSession.peers(client)"),
              "error: bad argument #1 to '?' (GameSession expected, got LanClient)");
    EXPECT_EQ(run("N.shutdown_lan_client(client)"), "");
}

// Addresses outside loopback, and broadcasts, stay inside a namespace of the test's own.
TEST_F(LanScriptTest, JoinAddressesAndTheBrowserInANamespace) {
    ULM_IN_NETWORK_NAMESPACE([&] {
        ASSERT_TRUE(netns_detail::add_default_route_via_loopback());
        // Replaces the loopback address set by the fixture, and must come before init_lan_client.
        options->network_address = 0;
        EXPECT_EQ(run("N = tarrowen.Network client = N.init_lan_client('session') "
                      "far = N.join_lan_lobby('192.168.1.20:4000') portless = N.join_lan_lobby('10.1.2.3')"),
                  "");
        EXPECT_EQ(object_of<LanLobby>("far")->lobby_address, (NetworkAddress{0xC0A80114, 4000}));
        EXPECT_EQ(object_of<LanLobby>("portless")->lobby_address, (NetworkAddress{0x0A010203, 0}));

        OtherPlayer host(config.config, 0x10, 0);
        LanLobby &hosted = host.host_lobby(0);
        hosted.set_lobby_data("map", "harbour");
        EXPECT_EQ(run("browser = client:lobby_browser() browser:refresh(" +
                      std::to_string(hosted.lobby_port()) + ")"),
                  "");
        ASSERT_TRUE(run_until(host, [&] {
            // `and` stops at false while the list is empty, so lobby(1) is not asked for an index
            // that is out of range.
            return eval("return browser:num_lobbies() > 0 and browser:lobby(1).map") == "harbour";
        }));
        EXPECT_EQ(eval("return browser:lobby(1).address"),
                  "127.0.0.1:" + std::to_string(hosted.lobby_port()));
        EXPECT_EQ(run("N.shutdown_lan_client(client)"), "");
    });
}

} // namespace
