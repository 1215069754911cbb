// Bytes from a remote-console server, in any connection state and cut into receives of any size:
// messages are taken within their bounds, the receive buffer never holds more than one partial
// message, and everything the connection takes is given back.
#include "foundation/memory/memory_globals.h"
#include "online/rcon/rcon_connection.h"

#include "support/bounded_allocator.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

namespace {

struct CountingSink : RConEventSink {
    void event(const RConEvent &e) override {
        if (e.kind > RCON_DISCONNECT) abort();
        if (e.kind == RCON_REPLY && (!e.text || strlen(e.text) > RCON_MAX_BODY)) abort();
        ++count;
    }
    u32 count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        memory_globals::init();
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    tarrowen::test::BoundedAllocator allocator(1u << 20);
    {
        RConConnection c(allocator);
        c.state = data[0] % 6;
        c.connection_id = 1;
        const size_t piece = 1 + data[1] % 61 * 97;
        CountingSink sink;
        for (size_t at = 2; at < size;) {
            const size_t n = size - at < piece ? size - at : piece;
            const u32 used = c.receive_buffer.size();
            c.receive_buffer.resize(used + u32(n));
            memcpy(c.receive_buffer.data() + used, data + at, n);
            at += n;
            rcon_handle_messages(c, sink);
            if (c.state == RCON_CLOSED) break;
            // What stays is at most one message short of its end (size field, 4 + 10 + body).
            if (c.receive_buffer.size() > 4 + RCON_MIN_MESSAGE_SIZE + RCON_MAX_BODY + piece) abort();
        }
        if (sink.count > 2 * size) abort();
    }
    if (allocator.live != 0) abort();
    return 0;
}
