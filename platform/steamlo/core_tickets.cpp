// Auth tickets and sessions, and the encrypted app ticket. A ticket validates only as the exact
// bytes the core issued to its owner, while the owner has not cancelled it.
#include "steamlo/core.h"

#include "steamlo/steam_callbacks.h"
#include "steamlo/user_layouts.h"

#include <cstring>

namespace steamlo {

namespace {

constexpr u32 TICKET_HEADER = 20;

u64 next_noise(u64 &state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

Ticket *find_ticket(CoreUser &owner, u32 handle) {
    for (Ticket &t : owner.tickets)
        if (t.handle == handle) return &t;
    return nullptr;
}

} // namespace

void Core::answer_ticket(CoreUser &owner, u32 handle, i32 result) {
    const GetAuthSessionTicketResponse_t answer{handle, result};
    post_callback(owner, GetAuthSessionTicketResponse_t::callback_id, &answer, sizeof answer);
}

void Core::cancel_ticket(CoreUser &owner, u32 handle) {
    Ticket *t = find_ticket(owner, handle);
    if (!t) return;
    owner.tickets.erase(t);
    for (u32 i = 0; i < auth_sessions.size();) {
        const AuthSession s = auth_sessions[i];
        if (s.subject != owner.id || s.ticket != handle) {
            ++i;
            continue;
        }
        auth_sessions.erase(&auth_sessions[i]);
        if (CoreUser *validator = find_user(s.validator)) {
            const ValidateAuthTicketResponse_t r{owner.id, AUTH_TICKET_CANCELED, owner.id};
            post_callback(*validator, ValidateAuthTicketResponse_t::callback_id, &r, sizeof r);
        }
    }
}

void Core::remove_user(CoreUser &user) {
    for (u32 i = lobbies.size(); i--;) {
        Lobby &l = *lobbies[i];
        for (u64 m : l.members)
            if (m == user.id) {
                leave_lobby(l, user.id);
                break;
            }
    }
    for (Lobby *l : lobbies)
        for (u32 i = 0; i < l->askers.size(); ++i)
            if (l->askers[i] == user.id) l->askers.erase(&l->askers[i--]);
    while (!user.tickets.empty())
        cancel_ticket(user, user.tickets[user.tickets.size() - 1].handle);
    for (u32 i = 0; i < auth_sessions.size();)
        if (auth_sessions[i].validator == user.id)
            auth_sessions.erase(&auth_sessions[i]);
        else
            ++i;
    for (CoreUser *&u : users)
        if (u == &user) {
            users.erase(&u);
            break;
        }
    make_delete(allocator, &user);
}

u32 Core::op_tickets(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_GET_AUTH_TICKET: {
        AuthTicketRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        u32 size = u.next_ticket_size ? u.next_ticket_size : DEFAULT_TICKET_SIZE;
        u.next_ticket_size = 0;
        if (take_fault(u.fail_next_ticket) || size > r.capacity) {
            write_fields(c.out, AuthTicketReply{});
            return STATUS_OK;
        }
        if (u.tickets.size() >= MAX_TICKETS_PER_USER) cancel_ticket(u, u.tickets[0].handle);
        Ticket t;
        t.handle = next_ticket++;
        if (next_ticket == 0) next_ticket = 1;
        t.size = size;
        memcpy(t.bytes, "SLTK", 4);
        memcpy(t.bytes + 4, &u.id, 8);
        memcpy(t.bytes + 12, &t.handle, 4);
        memcpy(t.bytes + 16, &u.app_id, 4);
        for (u32 i = TICKET_HEADER; i < size; ++i)
            t.bytes[i] = u8(next_noise(ticket_noise));
        u.tickets.push_back(t);
        if (u.hold_ticket_answers)
            u.held_answers.push_back({t.handle});
        else
            answer_ticket(u, t.handle, 1);
        write_fields(c.out, AuthTicketReply{t.handle, {t.bytes, size}});
        return STATUS_OK;
    }
    case OP_CANCEL_AUTH_TICKET: {
        CancelAuthTicketRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        cancel_ticket(u, r.ticket);
        return STATUS_OK;
    }
    case OP_BEGIN_AUTH_SESSION: {
        BeginAuthSessionRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const u64 subject_id = r.steam_id;
        CoreUser *subject = find_user(subject_id);
        Ticket *match = nullptr;
        if (subject)
            for (Ticket &t : subject->tickets)
                if (t.size == r.ticket.size && memcmp(t.bytes, r.ticket.data, t.size) == 0) match = &t;
        if (!match) {
            write_fields(c.out, ValueReply<i32>{1});
            return STATUS_OK;
        }
        bool replaced = false;
        for (AuthSession &s : auth_sessions)
            if (s.validator == u.id && s.subject == subject_id) {
                s.ticket = match->handle;
                replaced = true;
            }
        if (!replaced) auth_sessions.push_back({u.id, subject_id, match->handle});
        const i32 response = subject->logged_on ? AUTH_OK : AUTH_USER_NOT_CONNECTED;
        const ValidateAuthTicketResponse_t answer{subject_id, response, subject_id};
        post_callback(u, ValidateAuthTicketResponse_t::callback_id, &answer, sizeof answer);
        write_fields(c.out, ValueReply<i32>{0});
        return STATUS_OK;
    }
    case OP_END_AUTH_SESSION: {
        EndAuthSessionRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        for (u32 i = 0; i < auth_sessions.size();)
            if (auth_sessions[i].validator == u.id && auth_sessions[i].subject == r.id)
                auth_sessions.erase(&auth_sessions[i]);
            else
                ++i;
        return STATUS_OK;
    }
    case OP_REQUEST_ENCRYPTED_TICKET: {
        RequestEncryptedTicketRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const u32 n = r.data.size;
        if (u.encrypted_result == 1 && !u.encrypted_io_failure) {
            // Not encrypted: a recognisable record of who asked, for the backend stand-ins to read.
            const u32 kept = n < MAX_TICKET - TICKET_HEADER ? n : MAX_TICKET - TICKET_HEADER;
            memcpy(u.encrypted, "SLET", 4);
            memcpy(u.encrypted + 4, &u.id, 8);
            memcpy(u.encrypted + 12, &u.app_id, 4);
            memcpy(u.encrypted + 16, &kept, 4);
            if (kept) memcpy(u.encrypted + TICKET_HEADER, r.data.data, kept);
            u.encrypted_size = TICKET_HEADER + kept;
        }
        const EncryptedAppTicketResponse_t answer{u.encrypted_result};
        write_fields(c.out, CallReply{post_call_result(u, EncryptedAppTicketResponse_t::callback_id, &answer,
                                                       sizeof answer, u.encrypted_io_failure)});
        return STATUS_OK;
    }
    default: { // OP_GET_ENCRYPTED_TICKET
        EncryptedTicketRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const bool ok = u.encrypted_size && u.encrypted_size <= r.capacity;
        write_fields(c.out, EncryptedTicketReply{ok, {u.encrypted, ok ? u.encrypted_size : 0}});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
