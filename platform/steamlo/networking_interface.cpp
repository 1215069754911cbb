#include "steamlo/op_calls.h"
#include "steamlo/p2p_layouts.h"

#include <cstring>

using namespace steamlo;

bool ISteamNetworking::SendP2PPacket(uint64_t remote, const void *data, uint32_t size, EP2PSend type,
                                     int32_t channel) {
    if (size > MAX_DATAGRAM || (size && !data)) return false;
    return reply_value<u8>(*context, SendP2PRequest{remote, u32(type), channel, {data, size}}) != 0;
}

namespace {

// The channel's waiting datagrams into the user's local queue; false when none came.
bool fetch_batch(UserContext &user, int32_t channel) {
    Reply reply;
    if (!call_op(user, ReadP2PBatchRequest{channel}, reply)) return false;
    ValueReply<u32> count;
    read_next(reply.fields, count);
    for (u32 i = 0; i < count.value && !reply.fields.failed; ++i) {
        BatchedDatagram b;
        if (!read_next(reply.fields, b)) break;
        LocalDatagram d;
        d.sender = b.sender;
        d.channel = channel;
        d.size = b.data.size;
        if (d.size) memcpy(d.bytes, b.data.data, d.size);
        user.received.push_back(d);
    }
    return count.value > 0 && reply.fields.done();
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
    ReadP2PReply answer;
    if (!ask_op(*context, ReadP2PRequest{capacity, channel}, reply, answer) || !answer.got ||
        answer.data.size > capacity)
        return false;
    if (answer.data.size) memcpy(destination, answer.data.data, answer.data.size);
    if (size) *size = answer.data.size;
    if (remote) *remote = answer.sender;
    return true;
}

bool ISteamNetworking::AcceptP2PSessionWithUser(uint64_t remote) {
    return reply_value<u8>(*context, AcceptP2PRequest{remote}) != 0;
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
    return reply_value<u8>(*context, CloseP2PRequest{remote}) != 0;
}

bool ISteamNetworking::GetP2PSessionState(uint64_t remote, P2PSessionState_t *state) {
    if (!state) return false;
    P2PStateReply answer;
    if (!ask_op(*context, P2PStateRequest{remote}, answer) || !answer.exists) return false;
    P2PSessionState_t s;
    s.connection_active = answer.active;
    s.m_eP2PSessionError = answer.error;
    s.remote_ip = answer.ip;
    s.remote_port = answer.port;
    *state = s;
    return true;
}
