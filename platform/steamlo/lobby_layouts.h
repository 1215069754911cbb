#pragma once
// The lobby ops' requests and replies (fields.h): ISteamMatchmaking (lobby_interfaces.cpp) writes
// them and the core (core_lobbies.cpp, core_lobby_lists.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

// Ops that name only a lobby.
template <u16 OP> struct LobbyRequest {
    static constexpr u16 op = OP;
    u64 lobby = 0;
    template <typename F> void fields(F &&f) { f(lobby); }
};
using JoinLobbyRequest = LobbyRequest<OP_JOIN_LOBBY>;                // -> CallReply (504)
using LeaveLobbyRequest = LobbyRequest<OP_LEAVE_LOBBY>;              // -> nothing
using LobbyOwnerRequest = LobbyRequest<OP_LOBBY_OWNER>;              // -> ValueReply<u64> owner
using GetLobbyServerRequest = LobbyRequest<OP_GET_LOBBY_SERVER>;     // -> LobbyServerReply
using RequestLobbyDataRequest = LobbyRequest<OP_REQUEST_LOBBY_DATA>; // -> ValueReply<u8> asked (505 follows)

struct CreateLobbyRequest { // -> CallReply (513)
    static constexpr u16 op = OP_CREATE_LOBBY;
    i32 type = 0;
    i32 max_members = 0;
    template <typename F> void fields(F &&f) { f(type), f(max_members); }
};

// The member count, and the member at the index (-1: none).
struct LobbyMemberRequest {
    static constexpr u16 op = OP_LOBBY_MEMBER;
    u64 lobby = 0;
    i32 index = -1;
    template <typename F> void fields(F &&f) { f(lobby), f(index); }
};
struct LobbyMemberReply {
    i32 count = 0;
    u64 member = 0;
    template <typename F> void fields(F &&f) { f(count), f(member); }
};

// A lobby data pair set (OP_SET_LOBBY_DATA -> ValueReply<u8> set) or the caller's member data
// (OP_SET_MEMBER_DATA -> nothing); "" removes it.
template <u16 OP> struct LobbyPairRequest {
    static constexpr u16 op = OP;
    u64 lobby = 0;
    Text<LOBBY_KEY_LIMIT> key;
    Text<LOBBY_VALUE_LIMIT> value;
    template <typename F> void fields(F &&f) { f(lobby), f(key), f(value); }
};
using SetLobbyDataRequest = LobbyPairRequest<OP_SET_LOBBY_DATA>;
using SetMemberDataRequest = LobbyPairRequest<OP_SET_MEMBER_DATA>;

struct GetLobbyDataRequest { // -> LobbyValueReply
    static constexpr u16 op = OP_GET_LOBBY_DATA;
    u64 lobby = 0;
    u64 member = 0; // 0: the lobby's own data
    Text<LOBBY_KEY_LIMIT> key;
    template <typename F> void fields(F &&f) { f(lobby), f(member), f(key); }
};
struct LobbyValueReply {
    Text<LOBBY_VALUE_LIMIT> value;
    template <typename F> void fields(F &&f) { f(value); }
};

struct LobbyDataByIndexRequest {
    static constexpr u16 op = OP_LOBBY_DATA_BY_INDEX;
    u64 lobby = 0;
    i32 index = -1; // -1: the count alone
    template <typename F> void fields(F &&f) { f(lobby), f(index); }
};
struct LobbyDataByIndexReply {
    i32 count = 0;
    u8 ok = 0;
    Text<LOBBY_KEY_LIMIT> key;
    Text<LOBBY_VALUE_LIMIT> value;
    template <typename F> void fields(F &&f) { f(count), f(ok), f(key), f(value); }
};

struct SetLobbyLimitRequest { // -> ValueReply<u8> set
    static constexpr u16 op = OP_SET_LOBBY_LIMIT;
    u64 lobby = 0;
    i32 limit = 0;
    template <typename F> void fields(F &&f) { f(lobby), f(limit); }
};

struct SetLobbyServerRequest {
    static constexpr u16 op = OP_SET_LOBBY_SERVER;
    u64 lobby = 0;
    u32 ip = 0;
    u16 port = 0;
    u64 server = 0;
    template <typename F> void fields(F &&f) { f(lobby), f(ip), f(port), f(server); }
};
struct LobbyServerReply {
    u8 set = 0;
    u32 ip = 0;
    u16 port = 0;
    u64 server = 0;
    template <typename F> void fields(F &&f) { f(set), f(ip), f(port), f(server); }
};

struct AddLobbyFilterRequest {
    static constexpr u16 op = OP_ADD_LOBBY_FILTER;
    u8 kind = 0; // LobbyFilterKind
    Text<LOBBY_KEY_LIMIT> key, value;
    i32 number = 0, comparison = 0;
    template <typename F> void fields(F &&f) { f(kind), f(key), f(value), f(number), f(comparison); }
};

// -> CallReply (510); clears the filters.
using RequestLobbyListRequest = BareRequest<OP_REQUEST_LOBBY_LIST>;

struct LobbyByIndexRequest { // -> ValueReply<u64> lobby of the last list
    static constexpr u16 op = OP_LOBBY_BY_INDEX;
    i32 index = 0;
    template <typename F> void fields(F &&f) { f(index); }
};

} // namespace steamlo
