#pragma once
// The favorites', server queries' and server lists' requests and replies, and the payloads of the
// queries' answers (fields.h): ISteamMatchmaking and ISteamMatchmakingServers
// (matchmaking_interfaces.cpp, server_list_interfaces.cpp) write the requests and read the answers
// (callbacks.cpp); the core (core_servers.cpp, core_server_lists.cpp) reads the requests and
// posts the answers.
#include "steamlo/fields.h"
#include "steamlo/ops.h"
#include "steamlo/steam_server_details.h"

namespace steamlo {

// What names a favorite: adding one that exists updates its time, removing needs all five.
struct FavoriteKey {
    u32 app = 0, ip = 0;
    u16 connection_port = 0, query_port = 0;
    u32 flags = 0;
    template <typename F> void fields(F &&f) { f(app), f(ip), f(connection_port), f(query_port), f(flags); }
};

struct AddFavoriteRequest { // -> ValueReply<i32> index (-1: the list is full)
    static constexpr u16 op = OP_ADD_FAVORITE;
    FavoriteKey game;
    u32 time = 0; // last played
    template <typename F> void fields(F &&f) { f(game), f(time); }
};

struct RemoveFavoriteRequest { // -> ValueReply<u8> removed
    static constexpr u16 op = OP_REMOVE_FAVORITE;
    FavoriteKey game;
    template <typename F> void fields(F &&f) { f(game); }
};

using FavoriteCountRequest = BareRequest<OP_FAVORITE_COUNT>; // -> ValueReply<i32>

struct GetFavoriteRequest { // -> FavoriteReply
    static constexpr u16 op = OP_GET_FAVORITE;
    i32 index = 0;
    template <typename F> void fields(F &&f) { f(index); }
};
struct FavoriteReply {
    u8 ok = 0;
    FavoriteKey game;
    u32 time = 0;
    template <typename F> void fields(F &&f) { f(ok), f(game), f(time); }
};

// A query of one server by its query address (-> ValueReply<u32> query); its answers follow as
// events.
template <u16 OP> struct ServerQueryRequest {
    static constexpr u16 op = OP;
    u32 ip = 0;
    u16 port = 0;
    template <typename F> void fields(F &&f) { f(ip), f(port); }
};
using PingServerRequest = ServerQueryRequest<OP_PING_SERVER>;
using ServerRulesRequest = ServerQueryRequest<OP_SERVER_RULES>;
using PlayerDetailsRequest = ServerQueryRequest<OP_PLAYER_DETAILS>;

struct CancelQueryRequest { // -> nothing: its answers not yet delivered are dropped
    static constexpr u16 op = OP_CANCEL_QUERY;
    u32 query = 0;
    template <typename F> void fields(F &&f) { f(query); }
};

// The answers' payloads: ANSWER_RULE, ANSWER_PLAYER; the list answers carry a ValueReply<i32>
// (the index in the list, or the list's response).
struct RuleAnswer {
    Text<RULE_TEXT_LIMIT> key, value;
    template <typename F> void fields(F &&f) { f(key), f(value); }
};
struct PlayerAnswer {
    Text<NAME_LIMIT> name;
    i32 score = 0;
    float seconds = 0; // played
    template <typename F> void fields(F &&f) { f(name), f(score), f(seconds); }
};
using ListAnswer = ValueReply<i32>;

struct ServerFilter {
    Text<RULE_TEXT_LIMIT> key, value;
    template <typename F> void fields(F &&f) { f(key), f(value); }
};

struct RequestServerListRequest { // -> ValueReply<u32> request
    static constexpr u16 op = OP_REQUEST_SERVER_LIST;
    u32 type = 0; // ServerListType
    u32 app = 0;
    List<ServerFilter, MAX_LIST_FILTERS> filters;
    template <typename F> void fields(F &&f) { f(type), f(app), f(filters); }
};

// Ops on one server of a list.
template <u16 OP> struct ListServerRequest {
    static constexpr u16 op = OP;
    u32 request = 0;
    i32 index = 0;
    template <typename F> void fields(F &&f) { f(request), f(index); }
};
using ServerListDetailsRequest = ListServerRequest<OP_SERVER_LIST_DETAILS>; // -> ServerListDetailsReply
using RefreshListServerRequest = ListServerRequest<OP_REFRESH_LIST_SERVER>; // -> nothing (an answer follows)

struct ServerListDetailsReply {
    u8 ok = 0;
    Bytes<sizeof(SteamServerDetails)> details; // a SteamServerDetails, zeros when not ok
    template <typename F> void fields(F &&f) { f(ok), f(details); }
};

// Ops on a whole list: cancelled (its answers not yet delivered dropped), or released (cancelled
// and forgotten).
template <u16 OP> struct ServerListRequest {
    static constexpr u16 op = OP;
    u32 request = 0;
    template <typename F> void fields(F &&f) { f(request); }
};
using CancelServerListRequest = ServerListRequest<OP_CANCEL_SERVER_LIST>;
using ReleaseServerListRequest = ServerListRequest<OP_RELEASE_SERVER_LIST>;

} // namespace steamlo
