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

bool ISteamNetworking::ReadP2PPacket(void *destination, uint32_t capacity, uint32_t *size, uint64_t *remote,
                                     int32_t channel) {
    if (size) *size = 0;
    if (!destination && capacity) return false;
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
