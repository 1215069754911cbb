#pragma once
// The peer-to-peer ops' requests and replies (fields.h): ISteamNetworking (networking_interface.cpp)
// writes them and the core (core_p2p.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

struct SendP2PRequest { // -> ValueReply<u8> sent
    static constexpr u16 op = OP_SEND_P2P;
    u64 remote = 0;
    u32 type = 0; // EP2PSend
    i32 channel = 0;
    Bytes<MAX_DATAGRAM> data;
    template <typename F> void fields(F &&f) { f(remote), f(type), f(channel), f(data); }
};

// The channel's oldest accepted datagram that fits `capacity` (larger ones ahead of it are dropped).
struct ReadP2PRequest {
    static constexpr u16 op = OP_READ_P2P;
    u32 capacity = 0;
    i32 channel = 0;
    template <typename F> void fields(F &&f) { f(capacity), f(channel); }
};
struct ReadP2PReply {
    u8 got = 0;
    u64 sender = 0;
    Bytes<MAX_DATAGRAM> data;
    template <typename F> void fields(F &&f) { f(got), f(sender), f(data); }
};

// The channel's accepted datagrams, oldest first, as many as a reply holds: a ValueReply<u32>
// count, then that many BatchedDatagrams.
struct ReadP2PBatchRequest {
    static constexpr u16 op = OP_READ_P2P_BATCH;
    i32 channel = 0;
    template <typename F> void fields(F &&f) { f(channel); }
};
struct BatchedDatagram {
    u64 sender = 0;
    Bytes<MAX_DATAGRAM> data;
    template <typename F> void fields(F &&f) { f(sender), f(data); }
};

using AcceptP2PRequest = SteamIdRequest<OP_ACCEPT_P2P>; // -> ValueReply<u8> accepted
using CloseP2PRequest = SteamIdRequest<OP_CLOSE_P2P>;   // -> ValueReply<u8> a session was open
using P2PStateRequest = SteamIdRequest<OP_P2P_STATE>;   // -> P2PStateReply

struct P2PStateReply {
    u8 exists = 0;
    u8 active = 0;
    u8 error = 0;
    u32 ip = 0;   // the remote user's
    u16 port = 0; // its game port
    template <typename F> void fields(F &&f) { f(exists), f(active), f(error), f(ip), f(port); }
};

} // namespace steamlo
