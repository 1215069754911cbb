#include "connection_test_kit.h"

#include "application/network/connection_manager_impl.h"
#include "application/network/lan_transport.h"
#include "support/network/shim_transport.h"

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// The body of message n: its number, then 1 to 600 bytes in all, made from n.
std::string soak_body(u32 n) {
    u64 z = (n + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    const u32 size = 1 + u32(z % 600);
    std::string s(size, '\0');
    for (u32 i = 0; i < size; ++i)
        s[i] = char((z >> (8 * (i % 8))) + i);
    for (u32 i = 0; i < 4 && i < size; ++i)
        s[i] = char(n >> (8 * i));
    return s;
}

// One direction's bookkeeping: what left, what arrived, which statuses were confirmed.
struct Flow {
    Flow(PeerId to, u32 total) : to(to), total(total) {}
    PeerId to;
    u32 total;
    u32 queued = 0, arrived = 0, delivered_status = 0;
    u32 first_id = 0;
    std::vector<u32> ids;
    std::string fault;

    // Message bodies travel with a 2-byte length, as test messages do; the record is at most 603.
    void pace(ConnectionManager &m) {
        while (queued < total) {
            const std::string s = test_message(RELIABLE_KIND, soak_body(queued));
            if (m.reliable_send_buffer_left(to) < s.size() + ReliableSendBuffer::RECORD_HEADER) break;
            ids.push_back(m.send_reliable(to, s.data(), u32(s.size())));
            ++queued;
        }
    }
    void arrive(const u8 *bytes, u32 size) {
        if (!fault.empty()) return;
        const std::string expected = soak_body(arrived);
        if (std::string(reinterpret_cast<const char *>(bytes), size) != expected)
            fault = "message " + std::to_string(arrived) + " arrived wrong, duplicated or out of order";
        ++arrived;
    }
    // Statuses reach 2 in order: acknowledgements are cumulative.
    void confirm(ConnectionManager &m, PeerId peer) {
        while (delivered_status < queued) {
            const u32 s = m.message_status(peer, ids[delivered_status]);
            if (s == MESSAGE_OUT_OF_WINDOW) fault = "message status left the window before reaching 2";
            if (s != MESSAGE_DELIVERED) break;
            ++delivered_status;
        }
    }
};

struct Side {
    ConnectionManager *manager;
    Flow *incoming;
    Flow outgoing;

    static void on_stream(void *context, PeerId peer, u32, const u8 *bytes, u32 size, float) {
        Side &s = *static_cast<Side *>(context);
        BitReader r(bytes, size);
        while (r.remaining() && !r.failed()) {
            const u32 kind = r.read_bits(8);
            if (kind >= 250) {
                s.manager->handle_section(peer, kind, r, nullptr);
                continue;
            }
            const u32 n = r.read_u16();
            if (r.failed() || n > r.remaining()) {
                s.incoming->fault = "a broken stream";
                return;
            }
            s.incoming->arrive(r.current, n);
            r.skip_bytes(n);
        }
    }
};

using ManagerPtr = std::unique_ptr<ConnectionManager, void (*)(ConnectionManager *)>;

class ConnectionSoak : public testing::Test {
protected:
    enum : u32 { SEND_BUFFER = 16384, RECEIVE_BUFFER = 4 * SEND_BUFFER };

    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Runs both managers until every message arrived and was confirmed, or the frame bound is hit
    // (a count, so that a busy machine checks the same as an idle one).
    void soak(Transport &t1, Transport &t2, u32 messages, u32 max_frames,
              const std::function<void()> &between = {}) {
        // Reliable parts delivered out of the middle of the receive buffer keep their room until the
        // ones before them go: under heavy loss the receiver needs more than the sender's window.
        ManagerPtr m1(ConnectionManager::create(t1, nullptr, SEND_BUFFER, RECEIVE_BUFFER, 0, nullptr, 0, 0),
                      ConnectionManager::destroy);
        ManagerPtr m2(ConnectionManager::create(t2, nullptr, SEND_BUFFER, RECEIVE_BUFFER, 0, nullptr, 0, 0),
                      ConnectionManager::destroy);
        Side s1{m1.get(), nullptr, Flow(2, messages)}, s2{m2.get(), nullptr, Flow(1, messages)};
        s1.incoming = &s2.outgoing;
        s2.incoming = &s1.outgoing;
        m1->ensure_endpoint(2); // pacing asks the endpoint for its room
        m2->ensure_endpoint(1);
        const auto start = std::chrono::steady_clock::now();
        const float dt = 0.02f;
        for (frames = 0;; ++frames) {
            ASSERT_LT(frames, max_frames) << "not done after " << frames << " frames: " << s1.outgoing.arrived
                                          << " and " << s2.outgoing.arrived << " arrived";
            clock.advance_ms(20);
            m1->update(dt);
            m2->update(dt);
            m1->receive({Side::on_stream, &s1}, nullptr);
            m2->receive({Side::on_stream, &s2}, nullptr);
            s1.outgoing.pace(*m1);
            s2.outgoing.pace(*m2);
            m1->transmit(nullptr);
            m2->transmit(nullptr);
            if (between) between();
            s1.outgoing.confirm(*m1, 2);
            s2.outgoing.confirm(*m2, 1);
            for (Side *s : {&s1, &s2})
                ASSERT_EQ(s->outgoing.fault, "") << "towards " << s->outgoing.to;
            if (m1->is_broken(2) || m2->is_broken(1)) {
                std::string lines;
                for (const std::string &l : connection_lines(quiet))
                    lines += l + "\n";
                FAIL() << "broken after " << frames << " frames:\n" << lines;
            }
            if (s1.outgoing.delivered_status == messages && s2.outgoing.delivered_status == messages) break;
        }
        EXPECT_EQ(s1.outgoing.arrived, messages);
        EXPECT_EQ(s2.outgoing.arrived, messages);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    LogCapture quiet;
    TestClock clock;
    u32 frames = 0;
    double seconds = 0;
};

TEST_F(ConnectionSoak, ImpairedLinkDeliversEveryMessageOnceAndInOrder) {
    SimNetwork net;
    Impairment bad;
    bad.loss = 0.2;
    bad.duplicate = 0.1;
    bad.reorder_window = 8;
    bad.delay_ms = 30;
    ShimTransport t1(net.transport(1), 11, bad, bad), t2(net.transport(2), 12, bad, bad);
    soak(t1, t2, 5000, 100000);
    RecordProperty("frames", int(frames));
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_GT(t1.sent_counters().lost, 0u);
    EXPECT_GT(t2.received_counters().duplicated, 0u);
}

TEST_F(ConnectionSoak, UdpLoopback) {
    LanTransport l1(0x7F000001, 0), l2(0x7F000001, 0);
    ASSERT_TRUE(l1.is_bound() && l2.is_bound());
    l1.set_peer_address(2, {0x7F000001, u16(l2.bound_port())});
    l2.set_peer_address(1, {0x7F000001, u16(l1.bound_port())});
    Impairment some;
    some.loss = 0.05;
    some.reorder_window = 4;
    ShimTransport t1(l1, 21, some, {}), t2(l2, 22, some, {});
    // Loopback delivery is quick but not instant: each frame gives it a moment.
    soak(t1, t2, 1000, 50000, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}

} // namespace
