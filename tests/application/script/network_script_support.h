#pragma once

// The script world with a network object over an in-memory network: the script's side is peer 1,
// and a plain network object plays peer 2, so that what the script sends can be read back and
// what peer 2 sends reaches the script's callbacks.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/network.h"
#include "game_data/network_config_writer.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"
#include "support/script_world.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

class SimBackend : public NetworkBackend {
public:
    SimBackend(Transport &t, PeerId id) : t(t), id(id) {}
    Transport &transport() override { return t; }
    PeerId peer_id() override { return id; }
    PeerId invalid_peer_id() override { return ~PeerId(0); }
    void update(float, const MessageHandler &, const ObjectEventHandler &) override {}
    bool fatal_error() override { return false; }
    // Both peers stay in use, as a lobby keeps its members.
    void add_peers_in_use(PeerSet &peers) override {
        peers.push_back(1);
        peers.push_back(2);
    }
    Transport &t;
    PeerId id;
};

// Field types and messages by name; messages sorted by name id as the compiled data has them.
inline ConfigLayout script_network_layout() {
    struct NamedType {
        const char *name;
        TypeRecord record;
    };
    const NamedType types[] = {
        {"bool", bool_type()},
        {"int4", int_type(-8, 4)},
        {"unit_float", float_type(FLOAT, 0, 1, 8)},
        {"string", plain_type(STRING)},
        {"rotation", plain_type(QUATERNION, 32)},
        {"small_array", array_type(1, 4)},
        {"position", float_type(VECTOR3, -100, 100, 16)},
        {"int32", int_type(0, 32)},
        {"id", plain_type(UINT64)},
        {"pure", pure_type(PURE, 16, 6)},
        {"pure_position", pure_type(VECTOR3PURE, 16, 6)},
        {"resource", plain_type(RESOURCE_ID)},
        {"fractions", array_type(2, 3)},
    };
    ConfigLayout layout;
    for (const NamedType &t : types) {
        layout.types.push_back(t.record);
        layout.types.back().name_id = IdString32(t.name).id();
    }
    layout.objects = {{{1, 2}}};
    layout.objects[0].name_id = IdString32("thing").id();
    std::vector<MessageRecord> messages = {
        {"hello", {1, 3}},
        {"bound", {1}},
        {"fast", {2}},
        {"big", {3, 3, 3}},
        {"every", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        {"counted", {5}},
        {"rotated", {4}},
    };
    for (MessageRecord &m : messages)
        m.name_id = IdString32(m.name.c_str()).id();
    messages[1].session_bound = 1;
    messages[2].reliable = 0;
    messages[2].priority = 2;
    std::sort(messages.begin(), messages.end(),
              [](const MessageRecord &a, const MessageRecord &b) { return a.name_id < b.name_id; });
    layout.messages = messages;
    return layout;
}

// A chunk and the text `eval` gives for it.
struct Snippet {
    const char *code;
    std::string expected;
};

class NetworkScriptTest : public ScriptWorldTest {
protected:
    void expect_evals(const std::vector<Snippet> &snippets) {
        for (const Snippet &s : snippets)
            EXPECT_EQ(eval(s.code), s.expected) << s.code;
    }

    explicit NetworkScriptTest(const ConfigLayout &layout = script_network_layout())
        : config(allocator, layout) {
        EXPECT_TRUE(config.ok) << config.problem;
        Connection::reset_endpoint_counter();
        application.network = make_new<Network>(allocator, allocator);
        for (PeerId p : {1, 2, 3})
            sim.transport(p);
    }
    ~NetworkScriptTest() override {
        shut_down();
        make_delete(allocator, application.network);
        application.network = nullptr;
    }

    Network &network() { return *application.network; }

    // Peer 1's network over the in-memory network, and peer 2's beside it.
    void start() {
        for (PeerId p : {1, 2}) // what a network before this one left unread
            sim.transport(p).inbox.clear();
        backend = make_new<SimBackend>(network().allocator, sim.transport(1), 1);
        ASSERT_TRUE(network().start(backend, config.config, nullptr));
        peer = std::make_unique<Network>(allocator);
        peer_backend = make_new<SimBackend>(peer->allocator, sim.transport(2), 2);
        ASSERT_TRUE(peer->start(peer_backend, config.config, nullptr));
    }
    void shut_down() {
        network().shutdown();
        if (backend) make_delete(network().allocator, backend);
        backend = nullptr;
        if (peer) {
            peer->shutdown();
            make_delete(peer->allocator, peer_backend);
            peer.reset();
        }
    }

    // Frames of both peers: the script updates with `receiver` as callback object, peer 2 keeps
    // the RPC bodies it receives.
    void pump(int frames, const char *receiver = "receiver") {
        for (int i = 0; i < frames; ++i) {
            clock.advance_ms(20);
            EXPECT_EQ(run(std::string("tarrowen.Network.update(0.02, ") + receiver + ")"), "");
            peer->update(0.02f, MessageHandler{&NetworkScriptTest::keep_body, this}, {nullptr, nullptr});
            if (peer->session)
                peer->session->update_transmit();
            else
                peer->manager->transmit(nullptr);
        }
    }
    static const u8 *keep_body(void *context, PeerId, const u8 *body, u32 left) {
        NetworkScriptTest &test = *static_cast<NetworkScriptTest *>(context);
        const NetworkConfig &c = test.config.config;
        BitReader reader(body, left);
        const NetworkMessageDef &m = c.messages[read_message_index(reader, c)];
        if (m.session_bound) reader.read_bits(16);
        if (!skip_fields(c, m.arguments, m.argument_count, reader)) return nullptr;
        test.bodies.emplace_back(body, reader.current);
        return reader.current;
    }
    // An RPC body from peer 2 to the script, sent reliably outside any session.
    void send_from_peer(const std::vector<u8> &body) {
        std::vector<u8> message = {GAME_SESSION_MESSAGE};
        message.insert(message.end(), body.begin(), body.end());
        peer->manager->send_reliable(1, message.data(), u32(message.size()));
    }
    u32 message_index(const char *name) const {
        for (u32 i = 0; i < config.config.messages.size(); ++i)
            if (std::string(config.config.messages[i].name) == name) return i;
        return ~0u;
    }

    TestClock clock;
    LoadedConfig config;
    SimNetwork sim;
    SimBackend *backend = nullptr;
    std::unique_ptr<Network> peer;
    SimBackend *peer_backend = nullptr;
    std::vector<std::vector<u8>> bodies;
};

} // namespace tarrowen::test
