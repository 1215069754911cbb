// Reliable messages through two connection managers on the in-memory network (no impairment, no
// transmit pacing, a hand-stepped clock), one way per frame: update, transmit, receive, and the
// acknowledgements back. The reference moves the same bytes as raw datagrams of the same sizes
// through the same network, copied in and out.
#include "bench_ratio.h"

#include "../tests/support/network/sim_network.h"
#include "../tests/support/network/test_clock.h"
#include "application/network/bit_stream.h"
#include "application/network/connection_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// The load of one frame: how many messages are sent and the bytes in each. SMALL gives 64 x 64 =
// 4096 payload bytes a frame and LARGE 8 x 1100 = 8800.
struct Case {
    u32 messages, size;
};
const Case SMALL = {64, 64}, LARGE = {8, 1100};

// The receive callback's context for one side of a Link. It totals the bytes handed up and passes
// connection sections back to the manager that received them.
struct Counter {
    ConnectionManager *manager;
    u64 bytes = 0;
    static void on_stream(void *context, PeerId peer, u32, const u8 *data, u32 size, float) {
        Counter &c = *static_cast<Counter *>(context);
        // Counts section payloads as well as messages, so the total is an upper bound on message
        // bytes; ours() therefore tests it with "less than" and not for equality.
        c.bytes += size;
        // A payload made only of connection sections goes back to the manager.
        if (size && data[0] >= 250) {
            BitReader r(data, size);
            // Sections lie one after another, each behind an 8-bit kind. The loop relies on
            // handle_section leaving the reader at the next kind, and it stops at the end, on a
            // failed read or at a kind below 250.
            while (r.remaining() && !r.failed()) {
                const u32 kind = r.read_bits(8);
                if (kind < 250) break;
                c.manager->handle_section(peer, kind, r, nullptr);
            }
        }
    }
};

// Two managers, peers 1 and 2, joined by one simulated network. The constructor returns with the
// handshake done, so its cost stays out of the timed loops.
struct Link {
    Link() : net(1500) {
        m1 = ConnectionManager::create(net.transport(1), nullptr, 1 << 20, 1 << 20, 0, nullptr, 0, 0);
        m2 = ConnectionManager::create(net.transport(2), nullptr, 1 << 20, 1 << 20, 0, nullptr, 0, 0);
        for (ConnectionManager *m : {m1, m2})
            m->settings()->max_transmit_rate = 0;
        // The counters need their managers before the first frame, since on_stream may call into
        // them during the handshake.
        c1.manager = m1;
        c2.manager = m2;
        m1->ensure_endpoint(2);
        // Forty frames of 16 ms step the clock through 640 ms without any messages.
        for (int i = 0; i < 40; ++i) // handshake and the first pings
            frame(nullptr, nullptr);
    }
    ~Link() {
        // The managers were given transports that belong to net, so they go here, before the
        // members are destroyed.
        ConnectionManager::destroy(m1);
        ConnectionManager::destroy(m2);
    }
    // Runs one 16 ms step of both sides. A null case sends no messages, and the message pointer is
    // then not used.
    void frame(const u8 *message, const Case *c) {
        clock.advance_ms(16);
        m1->update(0.016f);
        m2->update(0.016f);
        if (c)
            for (u32 i = 0; i < c->messages; ++i)
                m1->send_reliable(2, message, c->size);
        m1->transmit(nullptr);
        // m2 receives before it transmits, so its acknowledgements reach m1 within the same frame;
        // the other order would hold them back by one.
        m2->receive({Counter::on_stream, &c2}, nullptr);
        m2->transmit(nullptr);
        m1->receive({Counter::on_stream, &c1}, nullptr);
    }

    test::TestClock clock;
    test::SimNetwork net;
    ConnectionManager *m1, *m2;
    Counter c1, c2;
};

void ours(benchmark::State &state, Case c) {
    Link link;
    std::vector<u8> message(c.size, 0x42);
    for (auto _ : state)
        link.frame(message.data(), &c);
    // Widening to u64 first keeps the product from wrapping at 32 bits on a long run.
    if (link.m1->is_broken(2) || link.c2.bytes < u64(state.iterations()) * c.messages * c.size)
        state.SkipWithError("messages did not all arrive");
    state.SetBytesProcessed(i64(state.iterations()) * c.messages * c.size);
}

// The datagram sizes one frame of the case gives on the wire.
std::vector<u32> datagram_sizes(Case c) {
    Link link;
    std::vector<u8> message(c.size, 0x42);
    // Five complete frames bring the link to its running state before the frame that is measured.
    for (int i = 0; i < 5; ++i)
        link.frame(message.data(), &c);
    std::vector<u32> sizes;
    const u8 *bytes;
    u32 size;
    PeerId from;
    link.clock.advance_ms(16);
    link.m1->update(0.016f);
    link.m2->update(0.016f);
    for (u32 i = 0; i < c.messages; ++i)
        link.m1->send_reliable(2, message.data(), c.size);
    link.m1->transmit(nullptr);
    // Repeats the first half of Link::frame but drains peer 2's transport directly, so the sizes
    // are those of whole datagrams. m2 does not see them, and the link is discarded afterwards.
    while (link.net.transport(2).receive(bytes, size, from))
        sizes.push_back(size);
    return sizes;
}

void raw(benchmark::State &state, Case c) {
    test::SimNetwork net(1500);
    test::SimNetwork::Endpoint &t1 = net.transport(1), &t2 = net.transport(2);
    const std::vector<u32> sizes = datagram_sizes(c);
    std::vector<u8> source(c.messages * c.size, 0x42), datagram(1500), sink(c.messages * c.size + 1500);
    u64 arrived = 0;
    for (auto _ : state) {
        u32 at = 0;
        for (u32 size : sizes) {
            // The modulo keeps the read inside source: with 4096 bytes and a datagram of 1200 the
            // offset stays below 2896. It needs each datagram to be smaller than source, which the
            // 1500-byte buffer and the 4096-byte minimum payload ensure.
            memcpy(datagram.data(), source.data() + at % (source.size() - size), size);
            at += size;
            t1.send(2, datagram.data(), size);
        }
        const u8 *bytes;
        u32 size, out = 0;
        PeerId from;
        while (t2.receive(bytes, size, from)) {
            // The offset stays below c.size, and the 1500 spare bytes of sink leave room for a
            // full datagram there.
            memcpy(sink.data() + (out % c.size), bytes, size);
            out += size;
        }
        benchmark::DoNotOptimize(sink.data());
        arrived += out;
    }
    u64 sent = 0;
    for (u32 size : sizes)
        sent += size;
    if (arrived != sent * u64(state.iterations())) state.SkipWithError("datagrams did not all arrive");
    // Reports message bytes, not datagram bytes, so that the rate compares directly with ours().
    state.SetBytesProcessed(i64(state.iterations()) * c.messages * c.size);
}

struct DroppedLog : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
};

} // namespace

int main(int argc, char **argv) {
    memory_globals::init();
    // Static, because the log keeps being used through this address until the benchmarks end.
    static DroppedLog quiet;
    logging::set_sink(&quiet);
    benchmark::RegisterBenchmark("small/ours", ours, SMALL);
    benchmark::RegisterBenchmark("small/raw", raw, SMALL);
    benchmark::RegisterBenchmark("large/ours", ours, LARGE);
    benchmark::RegisterBenchmark("large/raw", raw, LARGE);
    return bench_ratio::main(argc, argv);
}
