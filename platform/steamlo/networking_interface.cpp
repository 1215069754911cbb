#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

bool ISteamNetworking::SendP2PPacket(uint64_t remote, const void *data, uint32_t size, EP2PSend type,
                                     int32_t channel) {
    if (size > MAX_DATAGRAM || (size && !data)) return false;
    Reply reply;
    Request r(OP_SEND_P2P);
    r.u64_(remote);
    r.u32_(u32(type));
    r.i32_(channel);
    r.bytes(data, size);
    if (!context->call(r, reply)) return false;
    const u8 sent = reply.fields.u8_();
    return reply.fields.done() && sent;
}

namespace {

// The channel's waiting datagrams into the user's local queue; false when none came.
bool fetch_batch(UserContext &user, int32_t channel) {
    Reply reply;
    Request r(OP_READ_P2P_BATCH);
    r.i32_(channel);
    if (!user.call(r, reply)) return false;
    const u32 n = reply.fields.u32_();
    for (u32 i = 0; i < n && !reply.fields.failed; ++i) {
        LocalDatagram d;
        d.sender = reply.fields.u64_();
        d.channel = channel;
        const u8 *bytes = reply.fields.bytes(MAX_DATAGRAM, d.size);
        if (reply.fields.failed) break;
        if (d.size) memcpy(d.bytes, bytes, d.size);
        user.received.push_back(d);
    }
    return n > 0 && reply.fields.done();
}

bool read_batched(UserContext &user, void *destination, uint32_t capacity, uint32_t *size, uint64_t *remote,
                  int32_t channel) {
    ScopedLock guard(user.received_lock);
    for (int pass = 0; pass < 2; ++pass) {
        for (u32 i = 0; i < user.received.size();) {
            LocalDatagram &d = user.received[i];
            if (d.channel != channel) {
                ++i;
                continue;
            }
            if (d.size > capacity) { // dropped, as the core drops them
                user.received.erase(&d);
                continue;
            }
            if (d.size) memcpy(destination, d.bytes, d.size);
            if (size) *size = d.size;
            if (remote) *remote = d.sender;
            user.received.erase(&d);
            return true;
        }
        if (pass == 0 && !fetch_batch(user, channel)) return false;
    }
    return false;
}

} // namespace

bool ISteamNetworking::ReadP2PPacket(void *destination, uint32_t capacity, uint32_t *size, uint64_t *remote,
                                     int32_t channel) {
    if (size) *size = 0;
    if (!destination && capacity) return false;
    if (context->client->batched_reads)
        return read_batched(*context, destination, capacity, size, remote, channel);
    Reply reply;
    Request r(OP_READ_P2P);
    r.u32_(capacity);
    r.i32_(channel);
    if (!context->call(r, reply)) return false;
    const bool got = reply.fields.u8_() != 0;
    const u64 sender = reply.fields.u64_();
    u32 n;
    const u8 *bytes = reply.fields.bytes(MAX_DATAGRAM, n);
    if (!reply.fields.done() || !got || n > capacity) return false;
    if (n) memcpy(destination, bytes, n);
    if (size) *size = n;
    if (remote) *remote = sender;
    return true;
}

namespace {

bool session_op(UserContext &user, u16 op, uint64_t remote) {
    Reply reply;
    Request r(op);
    r.u64_(remote);
    if (!user.call(r, reply)) return false;
    const u8 ok = reply.fields.u8_();
    return reply.fields.done() && ok;
}

} // namespace

bool ISteamNetworking::AcceptP2PSessionWithUser(uint64_t remote) {
    return session_op(*context, OP_ACCEPT_P2P, remote);
}

bool ISteamNetworking::CloseP2PSessionWithUser(uint64_t remote) {
    if (context->client->batched_reads) { // what was taken ahead goes as the core's does
        ScopedLock guard(context->received_lock);
        for (u32 i = 0; i < context->received.size();)
            if (context->received[i].sender == remote)
                context->received.erase(&context->received[i]);
            else
                ++i;
    }
    return session_op(*context, OP_CLOSE_P2P, remote);
}

bool ISteamNetworking::GetP2PSessionState(uint64_t remote, P2PSessionState_t *state) {
    if (!state) return false;
    Reply reply;
    Request r(OP_P2P_STATE);
    r.u64_(remote);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const bool exists = in.u8_() != 0;
    P2PSessionState_t s;
    s.connection_active = in.u8_();
    s.m_eP2PSessionError = in.u8_();
    s.remote_ip = in.u32_();
    s.remote_port = in.u16_();
    if (!in.done() || !exists) return false;
    *state = s;
    return true;
}
