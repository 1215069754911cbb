// Peer-to-peer datagrams. A receiver reads a sender's datagrams only over an accepted session;
// until then they wait (capped) and the receiver hears one 1202 for the sender.
#include "steamlo/core.h"

#include "steamlo/p2p_layouts.h"
#include "steamlo/steam_callbacks.h"

#include <cstring>

namespace steamlo {

namespace {

P2PSession *find_session(CoreUser &u, u64 remote) {
    for (P2PSession &s : u.sessions)
        if (s.remote == remote) return &s;
    return nullptr;
}

P2PSession &session_with(CoreUser &u, u64 remote) {
    if (P2PSession *s = find_session(u, remote)) return *s;
    u.sessions.push_back({remote, u8(remote == u.id), 0, 0});
    return u.sessions.back();
}

bool accepted_from(CoreUser &u, u64 sender) {
    const P2PSession *s = find_session(u, sender);
    return s && s->accepted;
}

u32 unaccepted_count(CoreUser &u) {
    u32 n = 0;
    for (const Datagram &d : u.inbox)
        if (!accepted_from(u, d.sender)) ++n;
    return n;
}

} // namespace

u32 Core::op_p2p(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_SEND_P2P: {
        SendP2PRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const u64 to = r.remote;
        if (r.type > k_EP2PSendReliable || r.channel < 0 || r.channel > 255) {
            write_fields(c.out, ValueReply<u8>{0});
            return STATUS_OK;
        }
        CoreUser *receiver = find_user(to);
        if (!receiver) {
            // The session keeps the error until it is closed, so that a sender that asks the
            // session's state stops sending to a user who is gone.
            session_with(u, to).error = P2P_ERROR_NO_SUCH_USER;
            const P2PSessionConnectFail_t fail{to, P2P_ERROR_NO_SUCH_USER};
            post_callback(u, P2PSessionConnectFail_t::callback_id, &fail, sizeof fail);
            write_fields(c.out, ValueReply<u8>{1});
            return STATUS_OK;
        }
        // Sending opens the sender's side: the answers come back without a request.
        session_with(u, to).accepted = 1;
        P2PSession &theirs = session_with(*receiver, u.id);
        const bool full = receiver->inbox.size() >= MAX_INBOX ||
                          (!theirs.accepted && unaccepted_count(*receiver) >= MAX_UNACCEPTED);
        if (full) {
            write_fields(c.out, ValueReply<u8>{0});
            return STATUS_OK;
        }
        Datagram d;
        d.sender = u.id;
        d.channel = u32(r.channel);
        d.size = r.data.size;
        if (d.size) memcpy(d.bytes, r.data.data, d.size);
        receiver->inbox.push_back(d);
        if (!theirs.accepted && !theirs.requested) {
            theirs.requested = 1;
            const P2PSessionRequest_t request{u.id};
            post_callback(*receiver, P2PSessionRequest_t::callback_id, &request, sizeof request);
        }
        write_fields(c.out, ValueReply<u8>{1});
        return STATUS_OK;
    }
    case OP_READ_P2P: {
        ReadP2PRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        for (u32 i = 0; i < u.inbox.size();) {
            Datagram &d = u.inbox[i];
            if (i32(d.channel) != r.channel || !accepted_from(u, d.sender)) {
                ++i;
                continue;
            }
            if (d.size > r.capacity) { // dropped: no caller gets more than its buffer holds
                u.inbox.erase(&d);
                continue;
            }
            write_fields(c.out, ReadP2PReply{1, d.sender, {d.bytes, d.size}});
            u.inbox.erase(&d);
            return STATUS_OK;
        }
        write_fields(c.out, ReadP2PReply{});
        return STATUS_OK;
    }
    case OP_READ_P2P_BATCH: {
        ReadP2PBatchRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const u32 count_at = c.out.size;
        ValueReply<u32> count;
        write_fields(c.out, count);
        for (u32 i = 0; i < u.inbox.size();) {
            Datagram &d = u.inbox[i];
            if (i32(d.channel) != r.channel || !accepted_from(u, d.sender)) {
                ++i;
                continue;
            }
            const BatchedDatagram batched{d.sender, {d.bytes, d.size}};
            if (wire_size(batched) > c.out.capacity - c.out.size) break; // the rest waits for the next batch
            write_fields(c.out, batched);
            u.inbox.erase(&d);
            ++count.value;
        }
        rewrite_fields(c.out, count_at, count);
        return STATUS_OK;
    }
    case OP_ACCEPT_P2P: {
        AcceptP2PRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        if (!find_user(r.id)) {
            write_fields(c.out, ValueReply<u8>{0});
            return STATUS_OK;
        }
        P2PSession &s = session_with(u, r.id);
        s.accepted = 1;
        s.requested = 0;
        write_fields(c.out, ValueReply<u8>{1});
        return STATUS_OK;
    }
    case OP_CLOSE_P2P: {
        CloseP2PRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        P2PSession *s = find_session(u, r.id);
        if (s) u.sessions.erase(s);
        for (u32 i = 0; i < u.inbox.size();)
            if (u.inbox[i].sender == r.id)
                u.inbox.erase(&u.inbox[i]);
            else
                ++i;
        write_fields(c.out, ValueReply<u8>{s != nullptr});
        return STATUS_OK;
    }
    default: { // OP_P2P_STATE
        P2PStateRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const P2PSession *s = find_session(u, r.id);
        const CoreUser *other = find_user(r.id);
        write_fields(c.out, P2PStateReply{s != nullptr, s ? s->accepted : u8(0), s ? s->error : u8(0),
                                          other ? other->server.address.ip : 0,
                                          other ? other->server.address.connection_port : u16(0)});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
