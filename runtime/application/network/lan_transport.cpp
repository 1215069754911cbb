#include "application/network/lan_transport.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {
const char *const TRANSPORT_CHANNEL = "LanTransport";
}

LanTransport::LanTransport(u32 bind_address, u16 bind_port)
    : allocator("lan_transport", memory_globals::default_allocator()), port(bind_port),
      socket(Socket::create(Socket::DATAGRAM)), peer_table(allocator), received_size(0), received_peer(0),
      pending(0), bound(0), send_buffer_bytes(0) {
    // A failed call on a socket of none fails again here; each step is taken anyway, as the
    // transport stays usable.
    const os::Socket s = socket.descriptor();
    os::set_socket_blocking(s, false);
    bound = os::bind_ipv4(s, bind_address, bind_port) ? 1 : 0;
    if (bound) {
        os::set_socket_broadcast(s, true);
        u16 chosen;
        if (bind_port == 0 && os::local_port(s, chosen)) port = chosen;
    }
    if (!os::get_send_buffer_size(s, send_buffer_bytes)) {
        send_buffer_bytes = 0;
        logging::log(LOG_WARNING, TRANSPORT_CHANNEL,
                     temp_printf("Failed to get socket buffer size. Error %d", int(os::last_socket_error())));
    }
}

LanTransport::~LanTransport() {
    Socket::close(socket);
}

LanTransport::PeerEntry *LanTransport::find(PeerId peer) {
    for (PeerEntry &e : peer_table)
        if (e.peer == peer) return &e;
    return nullptr;
}

bool LanTransport::can_talk_to(PeerId peer) {
    return find(peer) != nullptr;
}

bool LanTransport::send(PeerId peer, const u8 *bytes, u32 size) {
    PeerEntry *e = find(peer);
    if (!e) return false;
    // Full buffers and unreachable hosts are not reported: the connection's time-outs judge the link.
    Socket::send_to(socket, bytes, size, e->address);
    return true;
}

void LanTransport::poll() {
    // What no peer sent, and what cannot be read whole, is dropped on the way: junk must not end an
    // update's reading while the peers' datagrams wait behind it. Bounded, so that a flood cannot hold
    // the main thread; the next update reads on.
    for (u32 i = 0; !pending && i < MAX_DROPPED_PER_RECEIVE; ++i) {
        NetworkAddress from;
        // A datagram above the buffer's size fails whole: a cut one would pass for a shorter datagram.
        const i64 n = Socket::receive_from(socket, receive_buffer, RECEIVE_BUFFER_SIZE, from);
        if (n < 0 && os::last_socket_error() != os::SOCKET_ERROR_MESSAGE_SIZE) return; // none waits
        if (n <= 0) continue;
        for (const PeerEntry &e : peer_table) {
            if (e.address != from) continue;
            received_size = u32(n);
            received_peer = e.peer;
            pending = 1;
            break;
        }
    }
}

bool LanTransport::receive(const u8 *&bytes, u32 &size, PeerId &peer) {
    poll();
    if (!pending) return false;
    pending = 0;
    bytes = receive_buffer;
    size = received_size;
    peer = received_peer;
    return true;
}

void LanTransport::remove_peer(PeerId peer) {
    if (PeerEntry *e = find(peer)) peer_table.erase(e);
}

void LanTransport::set_send_buffer_size(u32 bytes) {
    if (bytes == send_buffer_bytes) return;
    // The kernel reports back twice the size set; keep what was asked so the next call compares alike.
    if (os::set_send_buffer_size(socket.descriptor(), bytes))
        send_buffer_bytes = bytes;
    else
        logging::log(LOG_WARNING, TRANSPORT_CHANNEL,
                     temp_printf("Failed to set socket send buffer size to %d. Error %d", int(bytes),
                                 int(os::last_socket_error())));
}

void LanTransport::set_peer_address(PeerId peer, const NetworkAddress &address) {
    if (PeerEntry *e = find(peer))
        e->address = address;
    else
        peer_table.push_back({peer, address});
}

} // namespace tarrowen
