#pragma once

#include "application/network/transport.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/network/socket.h"

namespace tarrowen {

// The transport of LAN sessions: UDP over IPv4, one non-blocking socket, peers known by the address
// the lobby told us. It holds one received datagram at a time and hands it out in place; datagrams
// from addresses it does not know are dropped as they are read.
//
// `send` is called from the transmit jobs inside the connection layer's global lock, everything
// else from the main thread; the transport itself takes no lock.
class LanTransport : public Transport {
public:
    enum : u32 { RECEIVE_BUFFER_SIZE = 1200, MAX_DROPPED_PER_RECEIVE = 4096 };

    struct PeerEntry {
        PeerId peer;
        NetworkAddress address;
    };

    // Address in host byte order; port 0 lets the system choose. Usable whatever the system
    // refuses: a transport that could not bind receives nothing.
    LanTransport(u32 bind_address, u16 port);
    ~LanTransport() override;
    LanTransport(const LanTransport &) = delete;
    LanTransport &operator=(const LanTransport &) = delete;

    bool can_talk_to(PeerId peer) override;
    bool send(PeerId peer, const u8 *bytes, u32 size) override;
    bool receive(const u8 *&bytes, u32 &size, PeerId &peer) override;
    void remove_peer(PeerId peer) override;
    void set_send_buffer_size(u32 bytes) override;
    u32 mtu() override { return socket.max_message_size; }

    // Stores the peer's address, replacing the one it had.
    void set_peer_address(PeerId peer, const NetworkAddress &address);
    // The port bound to (the chosen one when asked for 0).
    u32 bound_port() const { return port; }
    bool is_bound() const { return bound != 0; }
    u32 send_buffer_size() const { return send_buffer_bytes; }
    const Array<PeerEntry> &peers() const { return peer_table; }
    const Socket &udp_socket() const { return socket; }

private:
    void poll();
    PeerEntry *find(PeerId peer);

    ChildAllocator allocator;
    u32 port;
    Socket socket;
    Array<PeerEntry> peer_table;
    u8 receive_buffer[RECEIVE_BUFFER_SIZE];
    u32 received_size;
    PeerId received_peer;
    u32 pending;
    u32 bound;
    u32 send_buffer_bytes;
};

} // namespace tarrowen
