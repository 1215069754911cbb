// Arbitrary bytes as traffic from two peers to a connection manager: datagrams and sections to a
// peer the manager has only just met and to one established by a scripted handshake. Memory must
// stay bounded (a single allocation above the bound traps), no read or write may leave a buffer, and
// the manager must give back everything it took.
#include "application/network/bit_stream.h"
#include "application/network/connection_format.h"
#include "application/network/connection_manager_impl.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"

#include <deque>
#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

namespace {

// Hands the manager whatever the harness queued; what it sends is dropped.
struct FuzzTransport : Transport {
    struct Datagram {
        PeerId from;
        std::vector<u8> bytes;
    };
    std::deque<Datagram> inbox;
    std::vector<u8> current;
    u64 sent = 0;

    bool can_talk_to(PeerId peer) override { return peer == 1 || peer == 2; }
    bool send(PeerId, const u8 *bytes, u32 size) override {
        sent += size;
        return size <= mtu();
    }
    bool receive(const u8 *&bytes, u32 &size, PeerId &peer) override {
        if (inbox.empty()) return false;
        current = std::move(inbox.front().bytes);
        peer = inbox.front().from;
        inbox.pop_front();
        bytes = current.data();
        size = u32(current.size());
        return true;
    }
    void set_send_buffer_size(u32) override {}
    u32 mtu() override { return 1200; }
};

struct Harness {
    ConnectionManager *manager;

    static void on_stream(void *context, PeerId peer, u32, const u8 *bytes, u32 size, float) {
        ConnectionManager *m = static_cast<Harness *>(context)->manager;
        test::walk_fuzzed_stream(
            bytes, size, [m, peer](u32 type, BitReader &r) { m->handle_section(peer, type, r, nullptr); });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static test::DroppedLog quiet;
    logging::set_sink(&quiet);
    test::BoundedAllocator allocator(1u << 20);
    {
        FuzzTransport transport;
        ConnectionManager *m =
            ConnectionManager::create(transport, nullptr, 4096, 4096, 0, nullptr, 0, 0, &allocator);
        ConnectionManagerImpl &impl = *static_cast<ConnectionManagerImpl *>(m);
        m->settings()->max_transmit_rate = 0;
        impl.fixed_seed = 1; // the same session ids every run
        Harness harness{m};
        const StreamHandler handler = {Harness::on_stream, &harness};
        const StreamReport report = {test::read_report, nullptr};

        // Peer 2 goes through the handshake: a request with its id, then an empty data datagram.
        m->ensure_endpoint(1);
        m->ensure_endpoint(2);
        const u8 own2 = impl.find(2)->own_session_id;
        transport.inbox.push_back({2, {0, 62}});
        std::vector<u8> first(connection_format::DATAGRAM_HEADER_SIZE, 0);
        first[0] = own2;
        transport.inbox.push_back({2, first});
        m->receive(handler, &report);

        // Records: [control][u16 length][bytes]. Control: bit 0 the peer (1 or 2), bit 1 a section
        // instead of a datagram, bit 2 update and transmit afterwards, bit 3 address the datagram to
        // the connection's own session id, bits 4-7 the time step.
        size_t at = 0;
        while (at + 3 <= size) {
            const u8 control = data[at];
            u32 n = u32(data[at + 1]) << 8 | data[at + 2];
            at += 3;
            if (n > size - at) n = u32(size - at);
            const PeerId peer = control & 1 ? 2 : 1;
            std::vector<u8> bytes(data + at, data + at + n);
            at += n;
            Connection *c = impl.find(peer);
            if (control & 2) {
                if (!bytes.empty()) {
                    BitReader r(bytes.data() + 1, u32(bytes.size() - 1));
                    m->handle_section(peer, bytes[0], r, &report);
                }
            } else {
                if (c && !bytes.empty() && bytes[0] >= 2) {
                    // The own id is drawn: either use it, or make sure the datagram misses it.
                    if (control & 8)
                        bytes[0] = c->own_session_id;
                    else if (bytes[0] == c->own_session_id)
                        bytes[0] = u8(bytes[0] == 255 ? 2 : bytes[0] + 1);
                }
                transport.inbox.push_back({peer, std::move(bytes)});
                m->receive(handler, &report);
            }
            if (control & 4) {
                m->update(float(control >> 4) * 0.05f);
                m->transmit(&report);
            }
            for (Connection *e : impl.endpoints)
                if (e->pending.size() > Connection::WINDOW) __builtin_trap();
        }
        m->flush();
        ConnectionManager::destroy(m);
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap(); // everything given back
    return 0;
}
