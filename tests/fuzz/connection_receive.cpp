// Arbitrary bytes as datagrams from one peer, to a connection that has not heard of it and to one
// already established, with the sections of every delivered stream handed back to it: held packets,
// buffers and tables must stay bounded, and no read or write may leave them.
#include "application/network/bit_stream.h"
#include "application/network/connection.h"
#include "application/network/connection_format.h"
#include "foundation/utility/log.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"
#include "support/network/sim_network.h"

using namespace tarrowen;

namespace {

void on_stream(void *context, PeerId, u32, const u8 *bytes, u32 size, float) {
    Connection &c = *static_cast<Connection *>(context);
    test::walk_fuzzed_stream(bytes, size,
                             [&c](u32 type, BitReader &r) { c.handle_section(type, r, nullptr); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static test::DroppedLog quiet;
    logging::set_sink(&quiet);
    test::BoundedAllocator allocator(1u << 20);
    {
        test::SimNetwork net;
        net.transport(2);
        ConnectionSettings settings;
        settings.max_transmit_rate = 0;
        // Small buffers, so that overflows are reached.
        Connection fresh(allocator, 2, net.transport(1), settings, 4096, 2048, nullptr, 0, 0, 0);
        Connection established(allocator, 2, net.transport(1), settings, 4096, 2048, nullptr, 0, 0, 0);
        established.remote_session_id = 62;
        established.established = 1;
        const StreamReport report = {test::read_report, nullptr};
        u8 buffers[3][Connection::TAKE_BUFFER_SIZE];
        u8 *scratch[3] = {buffers[0], buffers[1], buffers[2]};

        // Records: [target and actions][u16 length][bytes].
        size_t at = 0;
        while (at + 3 <= size) {
            const u8 control = data[at];
            u32 n = u32(data[at + 1]) << 8 | data[at + 2];
            at += 3;
            if (n > size - at) n = u32(size - at);
            Connection &c = control & 1 ? established : fresh;
            const StreamHandler handler = {on_stream, &c};
            c.receive_datagram(handler, data + at, n, control & 2 ? &report : nullptr);
            at += n;
            if (control & 4) {
                c.queue_reliable(data + at - n, n < 600 ? n : 600);
            }
            if (control & 8) {
                c.update(float(control >> 4) * 0.05f);
                c.transmit(scratch, allocator, &report);
                const u8 *bytes;
                u32 got;
                PeerId from;
                while (net.transport(2).receive(bytes, got, from)) {
                }
            }
            if (c.pending.size() > Connection::WINDOW) __builtin_trap();
        }
        fresh.dump_receive_buffer(&report);
        established.dump_receive_buffer(&report);
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap(); // everything given back
    return 0;
}
