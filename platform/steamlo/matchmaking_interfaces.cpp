// ISteamMatchmaking (favorites) and ISteamMatchmakingServers (queries of one server).
#include "steamlo/op_calls.h"
#include "steamlo/server_layouts.h"

using namespace steamlo;

int32_t ISteamMatchmaking::AddFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port,
                                           uint16_t query_port, uint32_t flags, uint32_t time_last_played) {
    ValueReply<i32> index;
    const AddFavoriteRequest request{{app_id, ip, connection_port, query_port, flags}, time_last_played};
    return ask_op(*context, request, index) ? index.value : -1;
}

bool ISteamMatchmaking::RemoveFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port,
                                           uint16_t query_port, uint32_t flags) {
    return reply_value<u8>(*context,
                           RemoveFavoriteRequest{{app_id, ip, connection_port, query_port, flags}}) != 0;
}

int32_t ISteamMatchmaking::GetFavoriteGameCount() {
    return reply_value<i32>(*context, FavoriteCountRequest{});
}

bool ISteamMatchmaking::GetFavoriteGame(int32_t index, AppId_t *app_id, uint32_t *ip,
                                        uint16_t *connection_port, uint16_t *query_port, uint32_t *flags,
                                        uint32_t *time_last_played) {
    FavoriteReply answer;
    if (!ask_op(*context, GetFavoriteRequest{index}, answer) || !answer.ok) return false;
    const FavoriteKey &game = answer.game;
    if (app_id) *app_id = game.app;
    if (ip) *ip = game.ip;
    if (connection_port) *connection_port = game.connection_port;
    if (query_port) *query_port = game.query_port;
    if (flags) *flags = game.flags;
    if (time_last_played) *time_last_played = answer.time;
    return true;
}

namespace {

// The answers reach `response` from this user's SteamAPI_RunCallbacks, which runs on the thread
// that starts the query, so none is pulled before the registration below.
template <typename Op>
HServerQuery start_query(UserContext &user, QueryKind kind, uint32_t ip, uint16_t port, void *response) {
    ValueReply<u32> query;
    if (!response || !ask_op(user, Op{ip, port}, query)) return HSERVERQUERY_INVALID;
    Client &c = *user.client;
    ScopedLock lock(c.mutex);
    c.queries.push_back({HServerQuery(query.value), kind, response, &user});
    return HServerQuery(query.value);
}

} // namespace

HServerQuery ISteamMatchmakingServers::PingServer(uint32_t ip, uint16_t query_port,
                                                  ISteamMatchmakingPingResponse *response) {
    return start_query<PingServerRequest>(*context, QUERY_PING, ip, query_port, response);
}

HServerQuery ISteamMatchmakingServers::ServerRules(uint32_t ip, uint16_t query_port,
                                                   ISteamMatchmakingRulesResponse *response) {
    return start_query<ServerRulesRequest>(*context, QUERY_RULES, ip, query_port, response);
}

HServerQuery ISteamMatchmakingServers::PlayerDetails(uint32_t ip, uint16_t query_port,
                                                     ISteamMatchmakingPlayersResponse *response) {
    return start_query<PlayerDetailsRequest>(*context, QUERY_PLAYERS, ip, query_port, response);
}

void ISteamMatchmakingServers::CancelServerQuery(HServerQuery query) {
    Client &c = *context->client;
    {
        ScopedLock lock(c.mutex);
        for (QueryEntry &e : c.queries)
            if (e.query == query && e.user == context) {
                c.queries.erase(&e);
                break;
            }
    }
    send_op(*context, CancelQueryRequest{u32(query)});
}
