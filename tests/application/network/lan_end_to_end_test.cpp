/*
 * Runs a host and two joiners in one process, each with its own Network, LanClient and LanLobby,
 * talking through real sockets on loopback. The order matters: the joiners need the host lobby's
 * port, and the session needs the peer addresses that the lobbies register while members join. All
 * players advance in lockstep with a test clock, frame by frame, until a condition holds or a
 * frame limit is reached. Received messages are collected per player and compared at the end.
 */
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/lan_client.h"
#include "application/network/network.h"

#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/test_clock.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

const u32 LOOPBACK = 0x7F000001;

// network is owned here, while client and lobby are plain pointers to objects made with that
// network's allocator; the test deletes the client itself after shutting the network down.
struct Player {
    PeerId id;
    std::unique_ptr<Network> network;
    LanClient *client = nullptr;
    LanLobby *lobby = nullptr;
    const NetworkConfig *config = nullptr;
    std::vector<std::pair<PeerId, u32>> calls;

    // Gets its Player through context. It returns the position after the message it read, or null
    // when the body was too short, in which case nothing is recorded.
    static const u8 *on_message(void *context, PeerId sender, const u8 *body, u32 left) {
        Player &p = *static_cast<Player *>(context);
        BitReader r(body, left);
        // The index comes first in the body and must be read past before the value, even though
        // this config has a single message.
        read_message_index(r, *p.config);
        const u32 value = r.read_bits(8);
        // Skips the unused bits of the last byte so that current points at a whole byte.
        r.align();
        if (r.failed()) return nullptr;
        p.calls.push_back({sender, value});
        return r.current;
    }
    void frame() {
        network->update(0.02f, {&Player::on_message, this}, {nullptr, nullptr});
        // There is no session during the lobby phase, so the pointer stays null until
        // create_game_session.
        if (network->session) network->session->update_transmit();
    }
};

class LanEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    LanEndToEnd() : loaded(allocator, layout()) { EXPECT_TRUE(loaded.ok) << loaded.problem; }
    static ConfigLayout layout() {
        ConfigLayout l;
        l.receive_buffer = 4 * l.send_buffer;
        l.types = {int_type(0, 8)};
        l.messages = {{"hello", {0}}};
        return l;
    }
    // Runs every player's frame until `done` or the bound.
    template <typename Done> bool run(Player *players, u32 n, Done done, u32 max_frames = 3000) {
        // At 20 ms a frame, 3000 frames are 60 s of test clock. The condition is tested before
        // each frame and once more after the last.
        for (u32 f = 0; f < max_frames; ++f) {
            if (done()) return true;
            for (u32 i = 0; i < n; ++i)
                players[i].frame();
            // Advanced once per round, after every player's frame, by the same 0.02 s that frame()
            // passes to update.
            clock.advance_ms(20);
        }
        return done();
    }

    TestClock clock;
    TestAllocator allocator;
    LoadedConfig loaded;
    CapturedLog log;
};

// A host lobby and two joiners over LAN clients on loopback: they join, exchange member data and the
// session host, and a session over the addresses the lobbies registered carries an RPC.
TEST_F(LanEndToEnd, PlayersMeetInALobbyAndTalkInASession) {
    Player players[3];
    for (u32 i = 0; i < 3; ++i) {
        Player &p = players[i];
        p.id = 0x501 + i;
        p.config = &loaded.config;
        p.network = std::make_unique<Network>(memory_globals::default_allocator());
        // Port 0 lets the system pick a free port, so three transports can share one address.
        p.client = make_new<LanClient>(p.network->allocator, LOOPBACK, 0, p.id);
        ASSERT_TRUE(p.client->lan_transport.is_bound());
        ASSERT_TRUE(p.network->start(p.client, loaded.config, nullptr));
    }
    Player &host = players[0];
    host.lobby = make_new<LanLobby>(host.network->allocator, host.id, host.network->manager,
                                    host.client->lan_transport, LOOPBACK, 0, 4);
    // A host has nobody to ask, so it counts as joined straight after construction, before any
    // frame has run.
    ASSERT_EQ(host.lobby->state_code(), LanLobby::JOINED);
    host.network->add_service(host.lobby);
    for (u32 i = 1; i < 3; ++i) {
        Player &p = players[i];
        p.lobby = make_new<LanLobby>(p.network->allocator, p.id, p.network->manager, p.client->lan_transport,
                                     LOOPBACK, 0, NetworkAddress{LOOPBACK, host.lobby->lobby_port()});
        p.network->add_service(p.lobby);
        // Set while the join is still under way; the wait below shows that it reaches the other
        // members afterwards.
        p.lobby->set_member_data("name", i == 1 ? "ada" : "bo");
    }
    host.lobby->set_lobby_data("map", "harbour");
    host.lobby->set_game_session_host(host.id);
    ASSERT_TRUE(run(players, 3, [&] {
        for (Player &p : players) {
            if (p.lobby->state_code() != LanLobby::JOINED || p.lobby->members.size() != 3) return false;
            if (p.lobby->game_session_host != host.id) return false;
            for (Player &q : players) {
                // The host sets no name, and a player's own name proves nothing about the
                // exchange, so both are skipped.
                if (&q == &players[0] || &q == &p) continue;
                const char *name = p.lobby->member_data(q.id, "name");
                if (!name || !*name) return false;
            }
        }
        return players[1].lobby->lobby_data("map") != nullptr;
    })) << log.text;
    EXPECT_STREQ(players[2].lobby->member_data(players[1].id, "name"), "ada");
    EXPECT_STREQ(players[1].lobby->lobby_data("map"), "harbour");

    for (Player &p : players)
        p.network->create_game_session();
    host.network->session->make_game_session_host();
    // Peers are added by id alone; their addresses must already be in the transport, which is why
    // the lobby phase comes first.
    host.network->session->add_peer(players[1].id);
    host.network->session->add_peer(players[2].id);
    ASSERT_TRUE(run(players, 3, [&] {
        for (Player &p : players)
            if (!p.network->session->in_session() || p.network->session->num_peers() != 3) return false;
        return true;
    })) << log.text;
    for (u32 i = 1; i < 3; ++i) {
        // Message index 0 fills the low message_id_bits and the value sits above it, matching the
        // order on_message reads. Players 1 and 2 get 7 + 1 = 8 and 7 + 2 = 9, so a message
        // delivered to the wrong player would show.
        const u8 body[2] = {u8(0 | (7 + i) << loaded.config.message_id_bits), 0xFF};
        host.network->session->send_message(players[i].id, body, 1 + (loaded.config.message_id_bits > 0),
                                            true, 1);
    }
    ASSERT_TRUE(run(players, 3, [&] { return !players[1].calls.empty() && !players[2].calls.empty(); }));
    // Comparing the whole list also shows that the message arrived exactly once and names the host
    // as sender.
    EXPECT_EQ(players[1].calls, (std::vector<std::pair<PeerId, u32>>{{host.id, 8}}));
    EXPECT_EQ(players[2].calls, (std::vector<std::pair<PeerId, u32>>{{host.id, 9}}));

    // A member whose session host's connection broke gives the lobby up.
    players[1].network->manager->set_broken(host.id);
    players[1].frame();
    EXPECT_EQ(players[1].lobby->state_code(), LanLobby::FAILED);
    for (Player &p : players) {
        // The network was started with the client, so it is shut down before the client is
        // deleted; the Network object itself must still exist because its allocator frees the
        // client.
        p.network->shutdown();
        make_delete(p.network->allocator, p.client);
    }
}

} // namespace
