// Lobbies: members in join order, the owner (the first member), lobby and member data, the
// member limit and the game server. Only the owner sets lobby data, the limit and the server; a
// member sets only its own data. A lobby goes with its last member.
#include "steamlo/core.h"

#include "steamlo/lobby_layouts.h"
#include "steamlo/steam_callbacks.h"

#include <cstring>

namespace steamlo {

namespace {

bool is_member(const Lobby &l, u64 id) {
    for (u64 m : l.members)
        if (m == id) return true;
    return false;
}

LobbyPair *find_pair(Lobby &l, u64 member, const char *key) {
    for (LobbyPair &p : l.pairs)
        if (p.member == member && strcmp(p.key, key) == 0) return &p;
    return nullptr;
}

u32 pair_count(const Lobby &l, u64 member) {
    u32 n = 0;
    for (const LobbyPair &p : l.pairs)
        n += p.member == member;
    return n;
}

// Sets, replaces or (with "") removes a pair; false when the owner of the pairs has its full count.
bool set_pair(Allocator &a, Lobby &l, u64 member, const char *key, const char *value) {
    LobbyPair *p = find_pair(l, member, key);
    if (!value[0]) {
        if (p) {
            a.deallocate(p->value);
            l.pairs.erase(p);
        }
        return true;
    }
    if (!p && pair_count(l, member) >= MAX_LOBBY_PAIRS) return false;
    const u32 n = u32(strlen(value)) + 1;
    char *copy = static_cast<char *>(a.allocate_pointer(n, 1));
    memcpy(copy, value, n);
    if (p) {
        a.deallocate(p->value);
        p->value = copy;
        return true;
    }
    LobbyPair fresh;
    fresh.member = member;
    memcpy(fresh.key, key, strlen(key) + 1);
    fresh.value = copy;
    l.pairs.push_back(fresh);
    return true;
}

// The i-th pair of the lobby's own data, or null.
const LobbyPair *lobby_pair(const Lobby &l, i32 index) {
    i32 i = 0;
    for (const LobbyPair &p : l.pairs)
        if (p.member == 0 && i++ == index) return &p;
    return nullptr;
}

} // namespace

Lobby *Core::find_lobby(u64 id) {
    for (Lobby *l : lobbies)
        if (l->id == id) return l;
    return nullptr;
}

void Core::post_lobby_update(Lobby &lobby, u64 member) {
    const LobbyDataUpdate_t e{lobby.id, member ? member : lobby.id, 1};
    for (u64 id : lobby.members)
        if (CoreUser *u = find_user(id)) post_callback(*u, LobbyDataUpdate_t::callback_id, &e, sizeof e);
    for (u64 id : lobby.askers)
        if (!is_member(lobby, id))
            if (CoreUser *u = find_user(id)) post_callback(*u, LobbyDataUpdate_t::callback_id, &e, sizeof e);
}

void Core::leave_lobby(Lobby &lobby, u64 member) {
    for (u64 &m : lobby.members)
        if (m == member) {
            lobby.members.erase(&m);
            break;
        }
    for (u32 i = lobby.pairs.size(); i--;)
        if (lobby.pairs[i].member == member) {
            allocator.deallocate(lobby.pairs[i].value);
            lobby.pairs.erase(&lobby.pairs[i]);
        }
    if (!lobby.members.empty()) {
        lobby.owner = lobby.members[0];
        return;
    }
    for (LobbyPair &p : lobby.pairs)
        allocator.deallocate(p.value);
    for (Lobby *&l : lobbies)
        if (l == &lobby) {
            lobbies.erase(&l);
            break;
        }
    make_delete(allocator, &lobby);
}

// Creating, joining and leaving lobbies, and their members.
u32 Core::op_lobbies(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_CREATE_LOBBY: {
        CreateLobbyRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        LobbyCreated_t answer{LobbyCreated_t::RESULT_OK, 0};
        if (u.fail_next_lobby) {
            answer.result = take_fault(u.fail_next_lobby);
        } else if (!u.logged_on || is_game_server_id(u.id) || lobbies.size() >= MAX_LOBBIES) {
            answer.result = LobbyCreated_t::RESULT_FAIL;
        } else if (r.type < 0 || r.type > 3 || r.max_members < 1 || u32(r.max_members) > MAX_LOBBY_MEMBERS) {
            answer.result = LobbyCreated_t::RESULT_INVALID_PARAM;
        } else {
            Lobby *l = make_new<Lobby>(allocator, allocator);
            l->id = make_steam_id(next_lobby++, ACCOUNT_LOBBY, 0);
            l->app_id = u.app_id;
            l->type = r.type;
            l->max_members = u32(r.max_members);
            l->owner = u.id;
            l->members.push_back(u.id);
            lobbies.push_back(l);
            answer.lobby = l->id;
        }
        write_fields(c.out,
                     CallReply{post_call_result(u, LobbyCreated_t::callback_id, &answer, sizeof answer)});
        return STATUS_OK;
    }
    case OP_JOIN_LOBBY: {
        JoinLobbyRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        LobbyEnter_t answer{r.lobby, 0, 0, LobbyEnter_t::RESPONSE_ENTERED};
        if (u.fail_next_lobby) {
            answer.response = u32(take_fault(u.fail_next_lobby));
        } else if (!l || !u.logged_on || is_game_server_id(u.id)) {
            answer.response = LobbyEnter_t::RESPONSE_NO_SUCH_LOBBY;
        } else if (!is_member(*l, u.id)) {
            if (l->members.size() >= l->max_members)
                answer.response = LobbyEnter_t::RESPONSE_FULL;
            else
                l->members.push_back(u.id);
        }
        write_fields(c.out,
                     CallReply{post_call_result(u, LobbyEnter_t::callback_id, &answer, sizeof answer)});
        return STATUS_OK;
    }
    case OP_LEAVE_LOBBY: {
        LeaveLobbyRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        if (l && is_member(*l, u.id)) leave_lobby(*l, u.id);
        return STATUS_OK;
    }
    case OP_LOBBY_MEMBER: {
        LobbyMemberRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const Lobby *l = find_lobby(r.lobby);
        const u32 n = l ? l->members.size() : 0;
        write_fields(
            c.out, LobbyMemberReply{i32(n), r.index >= 0 && u32(r.index) < n ? l->members[u32(r.index)] : 0});
        return STATUS_OK;
    }
    case OP_LOBBY_OWNER: {
        LobbyOwnerRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const Lobby *l = find_lobby(r.lobby);
        write_fields(c.out, ValueReply<u64>{l ? l->owner : 0});
        return STATUS_OK;
    }
    default:
        return op_lobby_data(op, c);
    }
}

// A lobby's data, member data, member limit and game server.
u32 Core::op_lobby_data(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_SET_LOBBY_DATA:
    case OP_SET_MEMBER_DATA: {
        // One layout for both.
        static_assert(sizeof(SetLobbyDataRequest) == sizeof(SetMemberDataRequest));
        SetLobbyDataRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        const bool lobby_data = op == OP_SET_LOBBY_DATA;
        bool set = l && r.key.value[0] && (lobby_data ? l->owner == u.id : is_member(*l, u.id));
        if (set) set = set_pair(allocator, *l, lobby_data ? 0 : u.id, r.key.value, r.value.value);
        if (set) post_lobby_update(*l, lobby_data ? 0 : u.id);
        if (lobby_data) write_fields(c.out, ValueReply<u8>{set});
        return STATUS_OK;
    }
    case OP_GET_LOBBY_DATA: {
        GetLobbyDataRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        const LobbyPair *p =
            l && (r.member == 0 || r.member != l->id) ? find_pair(*l, r.member, r.key.value) : nullptr;
        write_fields(c.out, LobbyValueReply{{p ? p->value : ""}});
        return STATUS_OK;
    }
    case OP_LOBBY_DATA_BY_INDEX: {
        LobbyDataByIndexRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const Lobby *l = find_lobby(r.lobby);
        const LobbyPair *p = l ? lobby_pair(*l, r.index) : nullptr;
        write_fields(
            c.out, LobbyDataByIndexReply{
                       l ? i32(pair_count(*l, 0)) : 0, p != nullptr, {p ? p->key : ""}, {p ? p->value : ""}});
        return STATUS_OK;
    }
    case OP_SET_LOBBY_LIMIT: {
        SetLobbyLimitRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        const bool set = l && l->owner == u.id && r.limit >= 1 && u32(r.limit) <= MAX_LOBBY_MEMBERS;
        if (set) l->max_members = u32(r.limit);
        write_fields(c.out, ValueReply<u8>{set});
        return STATUS_OK;
    }
    case OP_SET_LOBBY_SERVER: {
        SetLobbyServerRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        if (l && l->owner == u.id) {
            l->server_ip = r.ip;
            l->server_port = r.port;
            l->server_id = r.server;
            post_lobby_update(*l, 0);
        }
        return STATUS_OK;
    }
    case OP_GET_LOBBY_SERVER: {
        GetLobbyServerRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const Lobby *l = find_lobby(r.lobby);
        LobbyServerReply answer;
        if (l && (l->server_ip || l->server_port || l->server_id))
            answer = {1, l->server_ip, l->server_port, l->server_id};
        write_fields(c.out, answer);
        return STATUS_OK;
    }
    default: { // OP_REQUEST_LOBBY_DATA
        RequestLobbyDataRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        Lobby *l = find_lobby(r.lobby);
        if (l) {
            bool known = is_member(*l, u.id);
            for (u64 a : l->askers)
                known = known || a == u.id;
            if (!known && l->askers.size() < MAX_LOBBY_ASKERS) l->askers.push_back(u.id);
            const LobbyDataUpdate_t e{l->id, l->id, 1};
            post_callback(u, LobbyDataUpdate_t::callback_id, &e, sizeof e);
        }
        write_fields(c.out, ValueReply<u8>{l != nullptr});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
