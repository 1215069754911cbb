/*
 * Runs whole connection managers against each other over an in-memory network and checks endpoint
 * life, delivery, timeouts, rate limits and parallel sending. The fixture owns the clock, the
 * network and two managers, and frame() moves them all on by one step. Received streams go to
 * ManagerDelivery, which keeps reliable bodies per peer and hands connection sections back to its
 * manager. Where the plain network does not serve, a recording transport or a lossy shim stands
 * between or replaces it.
 */
#include "connection_test_kit.h"

#include "application/network/bandwidth.h"
#include "application/network/connection_manager_impl.h"
#include "application/network/lan_transport.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "support/network/shim_transport.h"

#include <atomic>
#include <chrono>
#include <map>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// What a manager delivered, per peer, decoded like a session's stream reader: sections go back to
// the manager.
struct ManagerDelivery {
    // Must be set before the first receive: sections in the stream are handed back through it.
    ConnectionManager *manager = nullptr;
    std::map<PeerId, std::vector<std::string>> reliable;
    u32 broken_streams = 0;

    // Carries a raw pointer to this object, which therefore has to stay where it is while the
    // handler is in use.
    StreamHandler handler() { return {&ManagerDelivery::on_stream, this}; }
    static void on_stream(void *context, PeerId peer, u32, const u8 *bytes, u32 size, float) {
        ManagerDelivery &d = *static_cast<ManagerDelivery *>(context);
        BitReader r(bytes, size);
        // The failed() test is needed to end the loop: a read that fails consumes nothing, so
        // remaining() alone could stay above zero for good.
        while (r.remaining() && !r.failed()) {
            const u32 kind = r.read_bits(8);
            if (kind >= 250) {
                // handle_section moves r past the section's own fields, so the loop goes on at the
                // next kind byte.
                d.manager->handle_section(peer, kind, r, nullptr);
                continue;
            }
            const u32 n = r.read_u16();
            // A length beyond the rest of the stream leaves no way to find the next message, so
            // the remainder is dropped and counted as broken.
            if (r.failed() || n > r.remaining()) {
                ++d.broken_streams;
                break;
            }
            if (kind == RELIABLE_KIND)
                d.reliable[peer].emplace_back(reinterpret_cast<const char *>(r.current), n);
            r.skip_bytes(n);
        }
    }
};

using ManagerPtr = std::unique_ptr<ConnectionManager, void (*)(ConnectionManager *)>;

// Without jobs the manager transmits on the calling thread. One size serves for both buffer
// arguments of create.
ManagerPtr make_manager(Transport &t, JobManager *jobs = nullptr, u8 explicit_connections = 0,
                        u32 buffer = 16384) {
    return ManagerPtr(ConnectionManager::create(t, jobs, buffer, buffer, explicit_connections, nullptr, 0, 0),
                      ConnectionManager::destroy);
}

// An unchecked downcast, for tests that look at or change state behind the interface; it relies on
// create() returning a ConnectionManagerImpl.
ConnectionManagerImpl &impl(ManagerPtr &m) {
    return static_cast<ConnectionManagerImpl &>(*m);
}

class ConnectionManagerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Managers of peers 1 and 2 on one in-memory network.
    void pair() {
        m1 = make_manager(net.transport(1));
        m2 = make_manager(net.transport(2));
        d1.manager = m1.get();
        d2.manager = m2.get();
    }
    void frame(float dt = 0.05f) {
        clock.advance_ms(u64(dt * 1000));
        for (ConnectionManager *m : {m1.get(), m2.get()})
            m->update(dt);
        // Both receive before either transmits, so the two peers are treated alike and a message
        // takes two frames from send to delivery: the first transmits it, the second reads it.
        m1->receive(d1.handler(), nullptr);
        m2->receive(d2.handler(), nullptr);
        m1->transmit(nullptr);
        m2->transmit(nullptr);
    }
    void establish() {
        m1->ensure_endpoint(2);
        // find(1) on the second manager is null until a first datagram arrives, hence the checks
        // before each established. The limit of 60 frames, six seconds of test time, ends the loop
        // if the handshake never completes.
        for (int i = 0; i < 60 && !(impl(m1).find(2) && impl(m1).find(2)->established && impl(m2).find(1) &&
                                    impl(m2).find(1)->established);
             ++i)
            frame(0.1f);
        ASSERT_TRUE(impl(m1).find(2)->established);
    }
    u32 send(ManagerPtr &m, PeerId to, const std::string &body) {
        const std::string s = test_message(RELIABLE_KIND, body);
        return m->send_reliable(to, s.data(), u32(s.size()));
    }

    LogCapture quiet;
    TestClock clock;
    SimNetwork net;
    // Declared after net, so destroyed before it and its transports.
    ManagerPtr m1{nullptr, ConnectionManager::destroy}, m2{nullptr, ConnectionManager::destroy};
    ManagerDelivery d1, d2;
};

TEST_F(ConnectionManagerTest, DefaultsMtuLimitAndEndpointIds) {
    net.mtu = 1500;
    pair();
    const ConnectionSettings &s = *m1->settings();
    EXPECT_EQ(s.resend_time, 0.2f);
    EXPECT_EQ(s.max_transmit_rate, 0.03f);
    EXPECT_EQ(s.pong_timeout, 60.0f);
    EXPECT_EQ(s.ping_send_time, 1.0f);
    EXPECT_EQ(s.ping_resend_time, 0.5f);
    EXPECT_EQ(s.going_down_timeout, 1.0f);

    // The counter is shared between connections rather than kept per manager; without the reset
    // the ids below would depend on the tests run before.
    Connection::reset_endpoint_counter();
    m1->ensure_endpoint(2);
    EXPECT_EQ(m1->endpoint_id(2), 1u);
    EXPECT_EQ(m1->endpoint_id(3), 0xFFFFFFFFu);
    EXPECT_TRUE(m1->peer_of_endpoint(1).found);
    EXPECT_EQ(m1->peer_of_endpoint(1).peer, 2u);
    EXPECT_FALSE(m1->peer_of_endpoint(2).found);
    EXPECT_EQ(impl(m1).find(2)->payload_limit, 1200u);
    m1->limit_mtu(500);
    EXPECT_EQ(impl(m1).find(2)->payload_limit, 516u);
    // Raising the cap undoes a lower one: after 500 gave 516, 1400 brings back the full 1200.
    m1->limit_mtu(1400);
    EXPECT_EQ(impl(m1).find(2)->payload_limit, 1200u);
    // Puts peer 3 on the network, which makes it reachable; peer 9 in the next test never gets a
    // transport.
    net.transport(3);
    m1->ensure_endpoint(3); // a new endpoint takes the cap as well
    m1->limit_mtu(700);
    EXPECT_EQ(impl(m1).find(3)->payload_limit, 640u);

    ConnectionSettings shorter = s;
    shorter.pong_timeout = 2;
    m1->set_settings(shorter);
    // The endpoint was made before the change and sees it through its settings pointer.
    EXPECT_EQ(impl(m1).find(3)->settings->pong_timeout, 2.0f);
}

TEST_F(ConnectionManagerTest, UnreachablePeersGetNoEndpoint) {
    pair();
    LogCapture log;
    // The second send tries again from the start: a failed creation is not remembered, hence the
    // same two log lines twice.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(send(m1, 9, "nobody"), 0u);
    const std::vector<std::string> expected = {"Creating endpoint 9 - reliable message sent",
                                               "Endpoint not created, transport layer cannot talk to peer.",
                                               "Creating endpoint 9 - reliable message sent",
                                               "Endpoint not created, transport layer cannot talk to peer."};
    EXPECT_EQ(connection_lines(log), expected);
    // Queries about an unknown peer give neutral answers and create no endpoint, as the empty peer
    // list below confirms.
    EXPECT_EQ(m1->message_status(9, 0), MESSAGE_NO_CONNECTION);
    EXPECT_EQ(m1->packet_status(9, 0), PACKET_OUT_OF_WINDOW);
    EXPECT_EQ(m1->ping(9), 0.0f);
    EXPECT_EQ(m1->time_since_receive(9), 0.0f);
    EXPECT_EQ(m1->send_buffer_fill(9), 0.0f);
    EXPECT_EQ(m1->reliable_send_buffer_left(9), 0u);
    EXPECT_EQ(m1->authenticator(9), nullptr);
    EXPECT_FALSE(m1->is_used(9));
    EXPECT_FALSE(m1->is_broken(9));
    Array<PeerId> peers(memory_globals::default_allocator());
    m1->peers(peers);
    EXPECT_EQ(peers.size(), 0u);
}

TEST_F(ConnectionManagerTest, InboundDatagramsMakeEndpointsAndBrokenOnesAreSkipped) {
    pair();
    LogCapture log;
    establish();
    const std::vector<std::string> lines = connection_lines(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Creating endpoint 2 - ensure_endpoint");
    EXPECT_EQ(lines[1], "Creating endpoint 1 - inbound message");

    send(m1, 2, "before");
    frame();
    frame();
    EXPECT_EQ(d2.reliable[1], std::vector<std::string>{"before"});

    m2->set_broken(1);
    EXPECT_TRUE(m2->is_broken(1));
    EXPECT_EQ(m2->send_reliable(1, "x", 1), 0u);
    EXPECT_EQ(m2->message_status(1, 0), MESSAGE_NO_CONNECTION);
    send(m1, 2, "after");
    const u32 received = impl(m2).find(1)->datagrams_received;
    frame();
    frame();
    EXPECT_EQ(impl(m2).find(1)->datagrams_received, received); // receive skips it
    EXPECT_EQ(d2.reliable[1].size(), 1u);
    const u32 sent = impl(m2).find(1)->datagrams_sent;
    // Gives the endpoint something to send; without it an unchanged datagram count would prove
    // nothing.
    impl(m2).find(1)->ack_needed = 1;
    m2->flush();
    frame();
    EXPECT_EQ(impl(m2).find(1)->datagrams_sent, sent); // and so do transmit and flush
    u8 ping[2] = {0, 1};
    BitReader r(ping, 2);
    // Even for a broken peer the section's bytes must be consumed, or the stream reader would take
    // them for the next message.
    m2->handle_section(1, CONNECTION_SECTION_PING, r, nullptr);
    EXPECT_EQ(r.remaining(), 0u); // consumed
    EXPECT_FALSE(impl(m2).find(1)->pong_due);
}

TEST_F(ConnectionManagerTest, GarbageCollection) {
    struct Case {
        const char *name;
        u8 explicit_connections;
        bool queued; // reliable data still waits
        bool broken;
        float wait; // seconds unused before the collection that should destroy it
        bool destroyed_at_first;
    };
    const Case cases[] = {
        {"explicit connections keep everything", 1, false, false, 0, false},
        {"nothing to send", 0, false, false, 0, true},
        {"broken", 0, true, true, 0, true},
        {"queued data waits for the time-out", 0, true, false, 1.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m1 = make_manager(net.transport(1), nullptr, c.explicit_connections);
        m2 = make_manager(net.transport(2));
        d1.manager = m1.get();
        d2.manager = m2.get();
        establish();
        frame();
        frame();
        if (c.queued) send(m1, 2, "pending");
        if (c.broken) m1->set_broken(2);
        // One network serves all the cases, so removals recorded earlier are dropped before the
        // last check.
        net.transport(1).removed.clear();
        LogCapture log;
        Array<PeerId> none(memory_globals::default_allocator());
        // The list names the peers still in use; an empty one leaves peer 2 unused.
        m1->collect_garbage(none);
        EXPECT_FALSE(c.explicit_connections ? m1->is_used(2) : false);
        EXPECT_EQ(m1->endpoint_id(2) == 0xFFFFFFFF, c.destroyed_at_first);
        if (c.explicit_connections || c.destroyed_at_first) continue;
        // Still there just before the time-out.
        m1->update(0.5f);
        m1->collect_garbage(none);
        EXPECT_NE(m1->endpoint_id(2), 0xFFFFFFFFu);
        // 0.5 + 0.5 reaches the default going_down_timeout of 1 second, and reaching it is enough.
        // No frame runs in between, so the pending message cannot be acknowledged meanwhile.
        m1->update(0.5f);
        m1->collect_garbage(none);
        EXPECT_EQ(m1->endpoint_id(2), 0xFFFFFFFFu);
        const std::vector<std::string> expected = {"Endpoint 2 is going down",
                                                   "Endpoint 2 garbage collected -- going down timeout",
                                                   "Destroying endpoint 2 -- garbage collection"};
        EXPECT_EQ(connection_lines(log), expected);
        EXPECT_EQ(net.transport(1).removed, std::vector<PeerId>{2});
    }
}

TEST_F(ConnectionManagerTest, AnEndpointUsedAgainKeepsItsGoingDownTime) {
    pair();
    establish();
    send(m1, 2, "pending");
    Array<PeerId> none(memory_globals::default_allocator()), two(memory_globals::default_allocator());
    two.push_back(2);
    m1->collect_garbage(none);
    // Past the timeout, yet the next collection lists peer 2 as in use and spares it.
    m1->update(1.5f);
    m1->collect_garbage(two);
    EXPECT_TRUE(m1->is_used(2));
    m1->update(0.1f);
    m1->collect_garbage(two);
    EXPECT_NE(m1->endpoint_id(2), 0xFFFFFFFFu);
    // Destroyed at once: the 1.6 seconds since going down were kept, so there is no new wait.
    m1->collect_garbage(none);
    EXPECT_EQ(m1->endpoint_id(2), 0xFFFFFFFFu);
}

// Records every datagram per destination; the connection lock serialises the sends.
struct RecordingTransport : Transport {
    std::map<PeerId, std::vector<std::vector<u8>>> sent;
    bool can_talk_to(PeerId) override { return true; }
    bool send(PeerId peer, const u8 *bytes, u32 size) override {
        sent[peer].emplace_back(bytes, bytes + size);
        return true;
    }
    bool receive(const u8 *&, u32 &, PeerId &) override { return false; }
    void set_send_buffer_size(u32) override {}
    u32 mtu() override { return 1200; }
};

struct CountingProvider : PacketDataProvider {
    // Atomic because job threads may call build_update_list at the same time. Peers 10 to 17 map
    // to slots 0 to 7.
    std::atomic<u32> builds[8] = {};
    PacketUpdateList *build_update_list(Allocator &, PeerId peer) override {
        ++builds[peer - 10];
        return nullptr;
    }
    bool has_data(PacketUpdateList *, PeerId) override { return false; }
    u32 write_packet_data(PeerId, PacketUpdateList *, u32, u8 *, u32) override { return 0; }
    void drop_unreliable(PeerId) override {}
};

TEST_F(ConnectionManagerTest, ParallelTransmitSendsWhatASingleThreadSends) {
    memory_globals::create_thread_arena();
    auto run = [this](JobManager *jobs, RecordingTransport &t, CountingProvider &provider) {
        ManagerPtr m = make_manager(t, jobs);
        m->set_packet_data_provider(&provider);
        m->settings()->max_transmit_rate = 0;
        for (PeerId p = 10; p < 18; ++p) {
            m->ensure_endpoint(p);
            Connection *c = impl(m).find(p);
            c->remote_session_id = u8(100 + p); // as if the peer had answered
        }
        for (int f = 0; f < 6; ++f) {
            // Peer 10 gets one message a frame and peer 17 eight, so the work per peer differs.
            // Peer 17's bodies add up to 960 bytes a frame and 5760 in all, under the 16384 of the
            // buffer.
            for (PeerId p = 10; p < 18; ++p)
                for (u32 i = 0; i < p - 9; ++i) // nothing is acknowledged: stay within the buffers
                    send(m, p, std::string(50 + 20 * i, char('a' + f)));
            clock.advance_ms(50);
            m->update(0.05f);
            m->transmit(nullptr);
        }
    };
    RecordingTransport single, parallel;
    CountingProvider single_provider, parallel_provider;
    run(nullptr, single, single_provider);
    {
        // The inner scope ends the jobs, the pool and the thread manager, in that order, before
        // the thread arena is destroyed below.
        LockedTestAllocator threads;
        ThreadManager manager(threads, "main");
        ThreadPool pool(4, manager);
        JobManager jobs(pool);
        run(&jobs, parallel, parallel_provider);
    }
    memory_globals::destroy_thread_arena();
    for (PeerId p = 10; p < 18; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(parallel_provider.builds[p - 10].load(), 6u);
        EXPECT_EQ(single_provider.builds[p - 10].load(), 6u);
        const auto &a = single.sent[p], &b = parallel.sent[p];
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GE(a.size(), 6u);
        for (size_t i = 0; i < a.size(); ++i) // the session ids are random per run
            EXPECT_TRUE(std::equal(a[i].begin() + 2, a[i].end(), b[i].begin() + 2, b[i].end()));
    }
}

TEST_F(ConnectionManagerTest, FlushBeforeDestructionDeliversTheQueue) {
    pair();
    establish();
    frame();
    for (int i = 0; i < 20; ++i)
        send(m1, 2, std::string(500, char('a' + i)));
    // All 10000 bytes have to leave in this call: once the manager is gone, nothing can be resent.
    m1->flush();
    m1.reset();
    m2->receive(d2.handler(), nullptr);
    ASSERT_EQ(d2.reliable[1].size(), 20u);
    EXPECT_EQ(d2.reliable[1][19], std::string(500, 't'));
}

TEST_F(ConnectionManagerTest, QualityOfServiceBindsEveryEndpoint) {
    pair();
    net.transport(3);
    m1->ensure_endpoint(2);
    m1->enable_qos(32, 256, 1024);
    EXPECT_EQ(net.transport(1).send_buffer_sizes.back(), 19200u);
    Connection *c2 = impl(m1).find(2);
    ASSERT_TRUE(c2->bucket_a);
    // One peer starts at 256 kbps: 32000 bytes per second over two buckets.
    EXPECT_EQ(c2->bucket_a->rate, 16000.0f);
    m1->ensure_endpoint(3); // bound at creation
    Connection *c3 = impl(m1).find(3);
    ASSERT_TRUE(c3->bucket_a);
    EXPECT_EQ(impl(m1).bandwidth_table->records.count, 2u);
    m1->destroy_endpoint(3);
    EXPECT_EQ(impl(m1).bandwidth_table->records.count, 1u);
    m1->enable_qos(32, 64, 1024); // a new table; the buckets keep their capacity
    EXPECT_EQ(c2->bucket_a->rate, 4000.0f);
    EXPECT_EQ(c2->bucket_a->capacity, 16000.0f);
}

TEST_F(ConnectionManagerTest, RefusedMessagesReturnZero) {
    pair();
    establish();
    // As long as a whole payload, which leaves no room for a header. The refusal queues nothing
    // and does not break the connection.
    const std::string big(impl(m1).find(2)->payload_limit, 'x');
    EXPECT_EQ(m1->send_reliable(2, big.data(), u32(big.size())), 0u);
    EXPECT_TRUE(impl(m1).find(2)->send_buffer.queue_empty());
    EXPECT_FALSE(m1->is_broken(2));
}

TEST_F(ConnectionManagerTest, AVanishedPeerTimesOutAndIsCollected) {
    LogCapture log;
    ShimTransport s1(net.transport(1), 1), s2(net.transport(2), 2);
    m1 = make_manager(s1);
    m2 = make_manager(s2);
    d1.manager = m1.get();
    d2.manager = m2.get();
    establish();
    m1->settings()->pong_timeout = 3;
    // Only peer 2's own datagrams are lost; those sent to it are not touched by this setting.
    s2.outgoing.impairment.loss = 1; // peer 2 goes silent
    int frames = 0;
    while (!m1->is_broken(2) && frames < 200) {
        frame(0.1f);
        ++frames;
    }
    ASSERT_TRUE(m1->is_broken(2)) << "not broken after " << frames << " frames";
    // Three seconds are 30 frames; the lower bound of 25 leaves room for silence counted before
    // this loop.
    EXPECT_GE(frames, 25);
    EXPECT_TRUE(logged(log, "Pong timeout for 2"));
    Array<PeerId> none(memory_globals::default_allocator());
    m1->collect_garbage(none);
    EXPECT_EQ(m1->endpoint_id(2), 0xFFFFFFFFu);
    EXPECT_TRUE(logged(log, "Endpoint 2 garbage collected -- is broken"));
}

} // namespace
