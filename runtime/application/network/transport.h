#pragma once

#include "foundation/network/network_address.h"
#include "foundation/types.h"

namespace tarrowen {

class Allocator;

// A network peer: over LAN an id the lobby hands out, over the platform's peer-to-peer service its
// account id. Printed and parsed as "%llx".
using PeerId = u64;

// The optional per-connection authenticator a transport may hand out. The transport's own protocol
// runs inside it; the connection only drives it and holds back game traffic until it accepts.
class PacketAuthenticator {
public:
    enum State : u32 { PENDING = 0, AUTHENTICATED = 1, FAILED = 2 };

    virtual ~PacketAuthenticator() {}
    virtual u32 state() = 0;
    virtual void update(float dt) = 0;
    // A message of the peer that came over the transport's direct channel.
    virtual void on_direct_message(const u8 *bytes, u32 size) = 0;
};

// Whole datagrams between this machine and peers named by `PeerId`, with an optional second,
// reliable direct channel. The slot order is part of the interface: other transports are built
// against it.
//
// What the connection layer relies on: `can_talk_to` is asked before an endpoint is made and
// `open_peer` called once after; `remove_peer` once when it goes. `send` carries at most `mtu()`
// bytes and false is final for that connection. `receive` hands out the next datagram, whose bytes
// stay valid until the next `receive`; false ends the reading for that update, also when more
// datagrams wait.
class Transport {
public:
    virtual ~Transport() {}
    virtual bool can_talk_to(PeerId peer) = 0;
    virtual bool send(PeerId peer, const u8 *bytes, u32 size) = 0;
    virtual bool receive(const u8 *&bytes, u32 &size, PeerId &peer) = 0;
    virtual void open_peer(PeerId peer) {}
    virtual void remove_peer(PeerId peer) {}
    // Owned by the caller: destroyed through its destructor and freed to `allocator`.
    virtual PacketAuthenticator *create_packet_authenticator(Allocator &allocator, PeerId peer) {
        return nullptr;
    }
    virtual bool send_direct(PeerId peer, const u8 *bytes, u32 size) { return false; }
    virtual bool receive_direct(const u8 *&bytes, u32 &size, PeerId &peer) { return false; }
    virtual void set_send_buffer_size(u32 bytes) = 0;
    virtual u32 mtu() = 0;
};

} // namespace tarrowen
