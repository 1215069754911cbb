// Peer-to-peer datagrams. A receiver reads a sender's datagrams only over an accepted session;
// until then they wait (capped) and the receiver hears one 1202 for the sender.
#include "steamlo/core.h"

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
        const u64 to = c.in.u64_();
        const u32 type = c.in.u32_();
        const i32 channel = c.in.i32_();
        u32 n;
        const u8 *bytes = c.in.bytes(MAX_DATAGRAM, n);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (type > k_EP2PSendReliable || channel < 0 || channel > 255) {
            c.out.u8_(0);
            return STATUS_OK;
        }
        CoreUser *receiver = find_user(to);
        if (!receiver) {
            // The session keeps the error until it is closed, so that a sender that asks the
            // session's state stops sending to a user who is gone.
            session_with(u, to).error = P2P_ERROR_NO_SUCH_USER;
            const P2PSessionConnectFail_t fail{to, P2P_ERROR_NO_SUCH_USER};
            post_callback(u, P2PSessionConnectFail_t::callback_id, &fail, sizeof fail);
            c.out.u8_(1);
            return STATUS_OK;
        }
        // Sending opens the sender's side: the answers come back without a request.
        session_with(u, to).accepted = 1;
        P2PSession &theirs = session_with(*receiver, u.id);
        const bool full = receiver->inbox.size() >= MAX_INBOX ||
                          (!theirs.accepted && unaccepted_count(*receiver) >= MAX_UNACCEPTED);
        if (full) {
            c.out.u8_(0);
            return STATUS_OK;
        }
        Datagram d;
        d.sender = u.id;
        d.channel = u32(channel);
        d.size = n;
        if (n) memcpy(d.bytes, bytes, n);
        receiver->inbox.push_back(d);
        if (!theirs.accepted && !theirs.requested) {
            theirs.requested = 1;
            const P2PSessionRequest_t request{u.id};
            post_callback(*receiver, P2PSessionRequest_t::callback_id, &request, sizeof request);
        }
        c.out.u8_(1);
        return STATUS_OK;
    }
    case OP_READ_P2P: {
        const u32 capacity = c.in.u32_();
        const i32 channel = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        for (u32 i = 0; i < u.inbox.size();) {
            Datagram &d = u.inbox[i];
            if (i32(d.channel) != channel || !accepted_from(u, d.sender)) {
                ++i;
                continue;
            }
            if (d.size > capacity) { // dropped: no caller gets more than its buffer holds
                u.inbox.erase(&d);
                continue;
            }
            c.out.u8_(1);
            c.out.u64_(d.sender);
            c.out.bytes(d.bytes, d.size);
            u.inbox.erase(&d);
            return STATUS_OK;
        }
        c.out.u8_(0);
        c.out.u64_(0);
        c.out.bytes(nullptr, 0);
        return STATUS_OK;
    }
    case OP_READ_P2P_BATCH: {
        const i32 channel = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const u32 count_at = c.out.size;
        c.out.u32_(0);
        u32 n = 0;
        for (u32 i = 0; i < u.inbox.size();) {
            Datagram &d = u.inbox[i];
            if (i32(d.channel) != channel || !accepted_from(u, d.sender)) {
                ++i;
                continue;
            }
            if (c.out.size + 12 + d.size > c.out.capacity) break; // the rest waits for the next batch
            c.out.u64_(d.sender);
            c.out.bytes(d.bytes, d.size);
            u.inbox.erase(&d);
            ++n;
        }
        memcpy(c.out.data + count_at, &n, 4);
        return STATUS_OK;
    }
    case OP_ACCEPT_P2P: {
        const u64 remote = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!find_user(remote)) {
            c.out.u8_(0);
            return STATUS_OK;
        }
        P2PSession &s = session_with(u, remote);
        s.accepted = 1;
        s.requested = 0;
        c.out.u8_(1);
        return STATUS_OK;
    }
    case OP_CLOSE_P2P: {
        const u64 remote = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        P2PSession *s = find_session(u, remote);
        if (s) u.sessions.erase(s);
        for (u32 i = 0; i < u.inbox.size();)
            if (u.inbox[i].sender == remote)
                u.inbox.erase(&u.inbox[i]);
            else
                ++i;
        c.out.u8_(s != nullptr);
        return STATUS_OK;
    }
    default: { // OP_P2P_STATE
        const u64 remote = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const P2PSession *s = find_session(u, remote);
        const CoreUser *other = find_user(remote);
        c.out.u8_(s != nullptr);
        c.out.u8_(s ? s->accepted : 0);
        c.out.u8_(s ? s->error : 0);
        c.out.u32_(other ? other->server.address.ip : 0);
        c.out.u16_(other ? other->server.address.connection_port : 0);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
