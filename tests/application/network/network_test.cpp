/*
 * Runs Network objects against one another in memory: a SimNetwork carries the datagrams, a
 * TestClock stands for time and a TestBackend takes the place of the lobby. A test starts a
 * Network on a transport, creates its session, lets one side become host and add peers, and then
 * steps frames of update, transmit and clock advance. The backend stays the test's own: it is
 * deleted through the network's allocator, and only after shutdown has let go of it. The two
 * exchange tests put a ShimTransport between Network and SimNetwork to lose, repeat, reorder or
 * delay what is sent.
 */
#include "application/network/network.h"

#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/shim_transport.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <map>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// What endpoint_id is expected to return for a peer whose endpoint has been collected.
const u32 NO_ENDPOINT = 0xFFFFFFFF;

// Filled from the destructor of TestService, so it has to be declared before the Network and
// outlive it.
struct Trace {
    std::vector<std::string> lines;
};

// A backend with no lobby behind it: update only counts its calls, and the peers to hold on to are
// set by the test. Whatever add_peers_in_use reports keeps its endpoint through Network::update.
class TestBackend : public NetworkBackend {
public:
    TestBackend(Transport &t, PeerId id) : t(t), id(id) {}
    Transport &transport() override { return t; }
    PeerId peer_id() override { return id; }
    // All bits set, so it differs from the 0 that keeps uses for "nobody".
    PeerId invalid_peer_id() override { return ~PeerId(0); }
    void update(float, const MessageHandler &, const ObjectEventHandler &) override { ++updates; }
    bool fatal_error() override { return false; }
    void add_peers_in_use(PeerSet &peers) override {
        // Zero means no single peer is kept, so it must not be pushed as if it were an id. The
        // list in also_keeps is pushed as it is.
        if (keeps) peers.push_back(keeps);
        for (PeerId p : also_keeps)
            peers.push_back(p);
    }
    Transport &t;
    PeerId id;
    PeerId keeps = 0;
    std::vector<PeerId> also_keeps;
    u32 updates = 0;
};

// A service that names one peer as in use and, on destruction, records which parts of the network
// still existed. It holds references to both, so the Network and the Trace must outlive it.
class TestService : public OwnedNetworkService {
public:
    TestService(Network &network, Trace &trace, PeerId keeps)
        : network(network), trace(trace), keeps(keeps) {}
    // Reads the network's pointers at the moment of destruction. The text therefore shows the
    // order of the shutdown: "alive" for the session means the service went before it.
    ~TestService() override {
        trace.lines.push_back(std::string("service gone; session ") + (network.session ? "alive" : "gone") +
                              ", manager " + (network.manager ? "alive" : "gone"));
    }
    void update(float) override { ++updates; }
    // Unlike the backend this pushes the id without a check, so a test passing 0 reports peer 0 as
    // in use.
    void add_peers_in_use(PeerSet &peers) override { peers.push_back(keeps); }
    Network &network;
    Trace &trace;
    PeerId keeps;
    u32 updates = 0;
};

// The smallest game data that covers the cases here: one 8-bit integer type, two object types with
// one and two fields, and one message of three fields. The messages written by hand below depend
// on it: after the message index come 8 + 16 bits, which fill the three fields.
ConfigLayout layout(u32 topology = NETWORK_TOPOLOGY_MESH) {
    ConfigLayout l;
    l.topology = topology;
    l.send_buffer = 8192;
    l.receive_buffer = 32768; // room for parts delivered out of the middle under loss
    l.types = {int_type(0, 8)};
    l.objects = {{{0}}, {{0, 0}}};
    l.messages = {{"five", {0, 0, 0}}};
    return l;
}

// Shares the clock, the simulated network, the captured log and two loaded configurations, mesh
// and star, between the tests. The memory globals are set up once for the suite because the tests
// take the default allocator from them.
class NetworkTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    NetworkTest() : loaded(allocator, layout()), star(allocator, layout(NETWORK_TOPOLOGY_STAR)) {
        EXPECT_TRUE(loaded.ok) << loaded.problem;
        // The counter is static and would carry on from the test before, making endpoint numbers
        // depend on which tests ran earlier.
        Connection::reset_endpoint_counter();
        // A SimNetwork refuses datagrams to a peer whose transport was never asked for. Asking for
        // it here is enough to let peer 1 send to 2 to 5 even where no Network runs for them.
        for (PeerId p : {1, 2, 3, 4, 5})
            sim.transport(p); // on line
    }

    // Takes the backend from the network's own allocator, and the caller must give it back to that
    // same allocator after shutdown. The returned pointer has to be kept for this, since shutdown
    // clears network.backend.
    TestBackend *start(Network &n, Transport &t, PeerId id, const NetworkConfig &config) {
        TestBackend *b = make_new<TestBackend>(n.allocator, t, id);
        EXPECT_TRUE(n.start(b, config, nullptr));
        return b;
    }

    // The first member, so it is constructed before the others and destroyed after them.
    TestClock clock;
    TestAllocator allocator;
    LoadedConfig loaded, star;
    SimNetwork sim;
    CapturedLog log;
};

// Shutdown has to go from the users to what they use: services, then the session, then the
// manager, which sends what is still queued before it is deleted. The service's destructor shows
// the first step and the transport's send count shows the flush.
TEST_F(NetworkTest, ShutdownReleasesServicesThenTheSessionThenTheFlushedManager) {
    Trace trace;
    Network network(memory_globals::default_allocator()), other(memory_globals::default_allocator());
    TestBackend *backend = start(network, sim.transport(1), 1, loaded.config);
    TestBackend *other_backend = start(other, sim.transport(2), 2, loaded.config);
    // Two object types are told apart by a single bit.
    EXPECT_EQ(network.object_type_bits, 1);
    // Until the session lists peers, nothing but the backends keeps the two endpoints from being
    // collected by update.
    backend->keeps = 2;
    other_backend->keeps = 1;
    // Only this side opens its endpoint by hand; the other gets one from the first datagrams that
    // arrive.
    network.manager->ensure_endpoint(2);
    // Connected before anything is queued, so that only the flush can send what comes next.
    for (int i = 0; i < 10; ++i) {
        // Ten frames of 20 ms give the two sides 200 ms of test time to connect.
        clock.advance_ms(20);
        for (Network *n : {&network, &other}) {
            n->update(0.02f, {nullptr, nullptr}, {nullptr, nullptr});
            n->manager->transmit(nullptr);
        }
    }
    // The network owns the service from here on, so the test doesn't delete it; shutdown does.
    network.add_service(make_new<TestService>(network.allocator, network, trace, 0));
    GameSession *session = network.create_game_session();
    ASSERT_NE(session, nullptr);
    // A second call hands back the existing session instead of replacing it.
    EXPECT_EQ(network.create_game_session(), session);
    session->make_game_session_host();
    session->add_peer(2); // the peers message waits in the connection to 2
    // Taken after the peers message was queued, with no update or transmit before the shutdown.
    // Whatever the count gains can then only come from shutdown itself.
    const u64 before = sim.transport(1).sent;
    network.shutdown();
    // Comparing the whole list also shows that the destructor ran exactly once.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"service gone; session alive, manager alive"}));
    EXPECT_GT(sim.transport(1).sent, before) << "the manager was flushed before it went";
    EXPECT_EQ(network.session, nullptr);
    EXPECT_EQ(network.manager, nullptr);
    EXPECT_EQ(network.backend, nullptr);
    EXPECT_TRUE(network.services.empty());
    // Shutdown dropped its pointer but left the object alive, so deleting it here is not a second
    // delete.
    make_delete(network.allocator, backend);
    other.shutdown();
    make_delete(other.allocator, other_backend);
}

// Four endpoints are opened and three of them have one user each: the session keeps 2, the backend
// 3 and the service 4. Nobody names 5, so update must collect that one and leave the rest.
TEST_F(NetworkTest, UpdateCollectsEndpointsNobodyUses) {
    Trace trace;
    Network network(memory_globals::default_allocator());
    TestBackend *backend = start(network, sim.transport(1), 1, loaded.config);
    for (PeerId p : {2, 3, 4, 5})
        network.manager->ensure_endpoint(p);
    backend->keeps = 3;
    TestService *service = make_new<TestService>(network.allocator, network, trace, 4);
    network.add_service(service);
    GameSession *session = network.create_game_session();
    session->make_game_session_host();
    // Being in the session is the only thing that keeps peer 2 in use.
    session->add_peer(2);
    const MessageHandler messages{nullptr, nullptr};
    const ObjectEventHandler events{nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        clock.advance_ms(20);
        network.update(0.02f, messages, events);
    }
    EXPECT_EQ(backend->updates, 3u);
    EXPECT_EQ(service->updates, 3u);
    for (PeerId p : {2, 3, 4})
        EXPECT_NE(network.manager->endpoint_id(p), NO_ENDPOINT) << p;
    EXPECT_EQ(network.manager->endpoint_id(5), NO_ENDPOINT);
    // The first call finds and deletes the service; the second returns false because it is no
    // longer listed. After that the local pointer must not be followed.
    EXPECT_TRUE(network.destroy_service(service));
    EXPECT_FALSE(network.destroy_service(service));
    network.shutdown();
    make_delete(network.allocator, backend);
}

// Without a session, ranges are only stepped over; who breaks what is logged on "Network".
TEST_F(NetworkTest, ThePreSessionWalkSkipsMessagesAndNamesWhatBroke) {
    // Builds a create message for an object of type 0. With whole false the last three bytes are
    // cut off, which reaches into the fields, so a reader runs out of bytes before the message
    // ends.
    auto create = [](u32 type, u32 id, bool whole) {
        u8 b[64];
        BitWriter w(b, sizeof(b));
        w.write_bits(GAME_SESSION_CREATE_GAME_OBJECT, 8);
        // One bit is enough for the type because the layout has two object types; a third one
        // would change this width.
        w.write_bits(type, 1);
        w.write_bits(id, 16);
        w.write_u64(2);
        w.write_u16(1);
        // The value of the single field that type 0 has. Type 1 would need two of them.
        w.write_bits(7, 8);
        w.flush();
        return std::string(reinterpret_cast<char *>(b), whole ? w.size() : w.size() - 3);
    };
    // An update names the object by id but not its type. The walk can therefore tell how long it
    // is only if a create for the same id came before, as 40 has and 42 has not.
    auto update = [](u32 id) {
        u8 b[8];
        BitWriter w(b, sizeof(b));
        w.write_bits(GAME_SESSION_UPDATE_GAME_OBJECT, 8);
        w.write_bits(id, 16);
        w.write_bits(1, 1);
        w.write_bits(9, 8);
        w.flush();
        return std::string(reinterpret_cast<char *>(b), w.size());
    };
    // One received range and what the walk should make of it. A null line means that nothing may
    // be logged on "Network". The literals with zero bytes are given a length, since they would
    // otherwise end at the first zero.
    struct Case {
        const char *what;
        std::string bytes;
        const char *line;
        // Logging and breaking are separate outcomes: the update of an unknown id is reported, yet
        // the connection stays whole.
        bool broken;
    } cases[] = {
        {"create then update", create(0, 40, true) + update(40), nullptr, false},
        {"truncated create", create(0, 41, false), "Got broken create game object message from 2", true},
        {"update of an unknown id", update(42), "Got broken update game object message from 2", false},
        {"RPC without a handler", std::string("\0\0\0\0\0", 5), "Got broken RPC message from 2", true},
        {"peers cut short", std::string("\x01\x05", 2), "Got broken peers message from 2", true},
        {"connection error cut short", std::string("\x09\x01\x02", 3),
         "Got broken connection error message from 2", true},
    };
    for (const Case &c : cases) {
        // Each case gets a new network, so neither a broken connection nor an object id learned in
        // one case reaches the next.
        Network network(memory_globals::default_allocator());
        TestBackend *backend = start(network, sim.transport(1), 1, star.config);
        network.manager->ensure_endpoint(2);
        // Drops what starting the network may have logged, and the lines of the case before, so
        // the checks see only this walk.
        log.text.clear();
        network.receive_pre_session(2, reinterpret_cast<const u8 *>(c.bytes.data()), u32(c.bytes.size()));
        EXPECT_EQ(network.manager->is_broken(2), c.broken) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.contains(std::string("[Network] ") + c.line)) << c.what << "\n" << log.text;
        } else
            EXPECT_FALSE(log.contains("[Network]")) << c.what << "\n" << log.text;
        network.shutdown();
        make_delete(network.allocator, backend);
    }
}

// Three peers over lossy, duplicating, reordering links: the host adds two peers, everyone sends
// reliable RPCs to everyone, and each arrives once, in order.
TEST_F(NetworkTest, ThreeSessionsOverLossyLinksDeliverEveryReliableRpcOnce) {
    // Must stay within 256, since the number of an RPC travels in an 8-bit field.
    enum : u32 { RPCS = 30 };
    // One member of the session with its own link and its record of what came from whom. The
    // network uses the shim, and is declared after it so that it is destroyed first.
    struct Peer {
        PeerId id;
        std::unique_ptr<ShimTransport> shim;
        std::unique_ptr<Network> network;
        TestBackend *backend = nullptr;
        GameSession *session = nullptr;
        std::map<PeerId, std::vector<u32>> received;
        std::map<PeerId, u32> sent;
        const NetworkConfig *config = nullptr;

        // Reads one message and returns where the next begins, or null if the bytes ran out.
        // Nothing is recorded before the read is known to be good, so a cut message can't leave a
        // false number in received.
        static const u8 *on_message(void *context, PeerId sender, const u8 *body, u32 left) {
            Peer &p = *static_cast<Peer *>(context);
            BitReader r(body, left);
            // The index itself is not needed, but its bits must be consumed for the value to be
            // read from the right place.
            read_message_index(r, *p.config);
            const u32 value = r.read_bits(8);
            r.read_bits(16);
            // Messages start on whole bytes, so the padding bits are skipped before current is
            // returned.
            r.align();
            if (r.failed()) return nullptr;
            p.received[sender].push_back(value);
            return r.current;
        }
    };
    Impairment bad;
    bad.loss = 0.15;
    bad.duplicate = 0.1;
    bad.reorder_window = 4;
    bad.delay_ms = 30;
    Peer peers[3];
    for (u32 i = 0; i < 3; ++i) {
        Peer &p = peers[i];
        p.id = 0x100 + i;
        p.config = &loaded.config;
        // The impairment applies to what a peer sends and the empty one to what it receives, so a
        // datagram is impaired once per trip. The seeds 7, 8 and 9 give each sender its own
        // sequence of losses.
        p.shim = std::make_unique<ShimTransport>(sim.transport(p.id), 7 + i, bad, Impairment{});
        p.network = std::make_unique<Network>(memory_globals::default_allocator());
        p.backend = start(*p.network, *p.shim, p.id, loaded.config);
        // Every member stays in use, as the lobby they met in keeps them, also before the session lists
        // them (otherwise a member's first datagrams make an endpoint that is collected at once).
        p.backend->also_keeps = {0x100, 0x101, 0x102};
        p.session = p.network->create_game_session();
    }
    peers[0].session->make_game_session_host();
    peers[0].session->add_peer(peers[1].id);
    peers[0].session->add_peer(peers[2].id);
    const ObjectEventHandler events{nullptr, nullptr};
    u32 frame = 0;
    // True once each of the six ordered pairs has its 30 RPCs. It counts only; order and repeats
    // are checked at the end.
    auto done = [&] {
        for (Peer &p : peers)
            for (Peer &q : peers)
                if (&p != &q && p.received[q.id].size() < RPCS) return false;
        return true;
    };
    // The limit turns a stalled exchange into a failed test instead of an endless loop. It stands
    // for 400 s of test time.
    for (; frame < 20000 && !done(); ++frame) {
        for (Peer &p : peers) {
            if (p.session->in_session()) {
                for (Peer &q : peers) {
                    // Sends at most one RPC to each peer per frame, and only once this side's
                    // session lists that peer. Members learn of one another at different times, so
                    // the pairs start in different frames.
                    if (&p == &q || p.sent[q.id] == RPCS || !p.session->in_session(q.id)) continue;
                    u8 body[4];
                    BitWriter w(body, sizeof(body));
                    w.write_bits(0, loaded.config.message_id_bits);
                    // The count doubles as the payload: the first RPC to a peer carries 0 and the
                    // last 29.
                    w.write_bits(p.sent[q.id]++, 8);
                    w.write_bits(0, 16);
                    w.flush();
                    p.session->send_message(q.id, body, w.size(), true, 1);
                }
            }
            // Received messages are handled before update_transmit sends, so this frame's RPCs and
            // what update queued can go out in the same frame.
            p.network->update(0.02f, MessageHandler{&Peer::on_message, &p}, events);
            p.session->update_transmit();
        }
        // Time moves once for the three peers together, after each has had its turn.
        clock.advance_ms(20);
    }
    ASSERT_TRUE(done()) << "not done after " << frame << " frames";
    std::vector<u32> expected;
    for (u32 i = 0; i < RPCS; ++i)
        expected.push_back(i);
    for (Peer &p : peers) {
        EXPECT_EQ(p.session->game_session_host(), peers[0].id);
        EXPECT_EQ(p.session->num_peers(), 3u);
        for (Peer &q : peers) {
            if (&p == &q) continue;
            // Comparing with 0 to 29 in order catches a lost, a repeated and a swapped RPC alike.
            EXPECT_EQ(p.received[q.id], expected) << std::hex << q.id << " -> " << p.id;
            EXPECT_FALSE(p.network->manager->is_broken(q.id));
        }
    }
    for (Peer &p : peers) {
        p.network->shutdown();
        make_delete(p.network->allocator, p.backend);
    }
}

} // namespace

namespace {

// The session sample's exchange between a host and a client, in frames of 20 ms of a test clock:
// reliable RPCs in turn, each sent once the other's last has arrived (greeting, reply), then 2 s in
// which the host sends an unreliable update every frame (the moving crate), then four more turns
// (where it stopped, the mirror stands there, destroyed, the mirror is gone).
struct SampleExchange {
    // TURNS counts both sides, so each sends three. STREAM_AFTER is also counted in turns of both,
    // so the updates begin when the host has sent one and got one back.
    enum : u32 { TURNS = 6, STREAM_AFTER = 2, STREAM_FRAMES = 100 };
    // One end of the exchange. The shim is declared before the network that uses it, so it is
    // destroyed after it.
    struct Side {
        std::unique_ptr<ShimTransport> shim;
        std::unique_ptr<Network> network;
        TestBackend *backend = nullptr;
        GameSession *session = nullptr;
        const NetworkConfig *config = nullptr;
        u32 received = 0; // reliable turns
        // The first field is 1 in a reliable turn and 0 in an update, so adding it counts the
        // turns alone, and updates lost or repeated on the way change nothing.
        static const u8 *on_message(void *context, PeerId, const u8 *body, u32 left) {
            Side &s = *static_cast<Side *>(context);
            BitReader r(body, left);
            read_message_index(r, *s.config);
            const u32 reliable = r.read_bits(8);
            r.read_bits(16);
            r.align();
            if (r.failed()) return nullptr;
            s.received += reliable;
            return r.current;
        }
        // The flag goes both into the message, for the receiver to count by, and to the session,
        // which chooses the delivery by it.
        void send(PeerId to, bool reliable) {
            u8 body[4];
            BitWriter w(body, sizeof(body));
            w.write_bits(0, config->message_id_bits);
            w.write_bits(reliable, 8);
            w.write_bits(0, 16);
            w.flush();
            session->send_message(to, body, w.size(), reliable, 1);
        }
    };
};

} // namespace

// Under a fifth of the datagrams lost each way the sample's exchange takes at most twice the frames
// it takes without loss, for each of 40 seeds of the loss: a lost datagram is resent about a
// round trip after it went, and a gap the receiver sees is reported at once, where a fixed 0.2 s
// wait and a report after five more datagrams (which a quiet link never sends) made each loss cost
// several round trips.
TEST_F(NetworkTest, TheSampleExchangeUnderAFifthLostTakesAtMostTwiceTheLosslessFrames) {
    // Every run takes two new ids, because the simulated network is shared by the 80 runs of the
    // test. Datagrams left over from a finished run are addressed to peers that no later run uses.
    PeerId next_id = 0x201;
    auto frames_for = [&](double loss, u64 seed) {
        Impairment line;
        line.loss = loss;
        SampleExchange::Side sides[2];
        const PeerId ids[2] = {next_id, next_id + 1};
        next_id += 2;
        for (u32 i = 0; i < 2; ++i) {
            SampleExchange::Side &s = sides[i];
            s.config = &loaded.config;
            // The two directions get neighbouring seeds, so their losses don't fall on the same
            // datagrams in step.
            s.shim = std::make_unique<ShimTransport>(sim.transport(ids[i]), seed + i, line, Impairment{});
            s.network = std::make_unique<Network>(memory_globals::default_allocator());
            s.backend = start(*s.network, *s.shim, ids[i], loaded.config);
            s.backend->also_keeps = {ids[0], ids[1]};
            s.session = s.network->create_game_session();
        }
        sides[0].session->make_game_session_host();
        sides[0].session->add_peer(ids[1]);
        u32 sent[2] = {0, 0}, streamed = 0, frame = 0;
        const ObjectEventHandler events{nullptr, nullptr};
        // The client sends the last turn, so the exchange is over when the host has its third.
        for (; frame < 20000 && sides[0].received < SampleExchange::TURNS / 2; ++frame) {
            SampleExchange::Side &host = sides[0], &client = sides[1];
            // The host may speak when it has had an answer to each turn it sent: at 0 and 0 it
            // greets, at 1 and 1 it streams. An update leaves sent alone, so the condition holds
            // through the 100 frames, after which the next reliable turn goes out.
            if (host.session->in_session(ids[1]) && sent[0] == host.received) {
                if (sent[0] == SampleExchange::STREAM_AFTER / 2 && streamed < SampleExchange::STREAM_FRAMES) {
                    host.send(ids[1], false);
                    ++streamed;
                } else {
                    host.send(ids[1], true);
                    ++sent[0];
                }
            }
            // The client only answers: it sends while it has received more turns than it has sent.
            if (client.session->in_session(ids[0]) && sent[1] < client.received) {
                client.send(ids[0], true);
                ++sent[1];
            }
            for (SampleExchange::Side &s : sides) {
                s.network->update(0.02f, MessageHandler{&SampleExchange::Side::on_message, &s}, events);
                s.session->update_transmit();
            }
            clock.advance_ms(20);
        }
        // Fails if the loop ran into its frame limit, where the frame count would mean nothing.
        EXPECT_EQ(sides[0].received, u32(SampleExchange::TURNS / 2)) << "loss " << loss << ", seed " << seed;
        for (SampleExchange::Side &s : sides) {
            s.network->shutdown();
            make_delete(s.network->allocator, s.backend);
        }
        return frame;
    };
    for (u64 seed = 1; seed <= 40; ++seed) {
        // The same seed is run without and with loss, and the pair is compared. Both counts
        // include the 100 frames of streaming, so the bound is on the whole exchange and not on
        // the turns alone: 130 frames without loss would allow 260.
        const u32 lossless = frames_for(0, seed), lossy = frames_for(0.2, seed);
        EXPECT_LE(lossy, 2 * lossless) << "seed " << seed << ": " << lossless << " frames without loss";
    }
}
