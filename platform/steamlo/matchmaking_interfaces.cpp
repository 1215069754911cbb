// ISteamMatchmaking (favorites) and ISteamMatchmakingServers (queries of one server).
#include "steamlo/client.h"
#include "steamlo/ops.h"

using namespace steamlo;

int32_t ISteamMatchmaking::AddFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port,
                                           uint16_t query_port, uint32_t flags, uint32_t time_last_played) {
    Reply reply;
    Request r(OP_ADD_FAVORITE);
    r.u32_(app_id);
    r.u32_(ip);
    r.u16_(connection_port);
    r.u16_(query_port);
    r.u32_(flags);
    r.u32_(time_last_played);
    if (!context->call(r, reply)) return -1;
    const i32 index = reply.fields.i32_();
    return reply.fields.done() ? index : -1;
}

bool ISteamMatchmaking::RemoveFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port,
                                           uint16_t query_port, uint32_t flags) {
    Reply reply;
    Request r(OP_REMOVE_FAVORITE);
    r.u32_(app_id);
    r.u32_(ip);
    r.u16_(connection_port);
    r.u16_(query_port);
    r.u32_(flags);
    if (!context->call(r, reply)) return false;
    const u8 removed = reply.fields.u8_();
    return reply.fields.done() && removed;
}

int32_t ISteamMatchmaking::GetFavoriteGameCount() {
    Reply reply;
    Request r(OP_FAVORITE_COUNT);
    if (!context->call(r, reply)) return 0;
    const i32 n = reply.fields.i32_();
    return reply.fields.done() ? n : 0;
}

bool ISteamMatchmaking::GetFavoriteGame(int32_t index, AppId_t *app_id, uint32_t *ip,
                                        uint16_t *connection_port, uint16_t *query_port, uint32_t *flags,
                                        uint32_t *time_last_played) {
    Reply reply;
    Request r(OP_GET_FAVORITE);
    r.i32_(index);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const bool ok = in.u8_() != 0;
    const u32 app = in.u32_(), address = in.u32_();
    const u16 connection = in.u16_(), query = in.u16_();
    const u32 f = in.u32_(), time = in.u32_();
    if (!in.done() || !ok) return false;
    if (app_id) *app_id = app;
    if (ip) *ip = address;
    if (connection_port) *connection_port = connection;
    if (query_port) *query_port = query;
    if (flags) *flags = f;
    if (time_last_played) *time_last_played = time;
    return true;
}

namespace {

// The answers reach `response` from this user's SteamAPI_RunCallbacks, which runs on the thread
// that starts the query, so none is pulled before the registration below.
HServerQuery start_query(UserContext &user, u16 op, QueryKind kind, uint32_t ip, uint16_t port,
                         void *response) {
    if (!response) return HSERVERQUERY_INVALID;
    Reply reply;
    Request r(op);
    r.u32_(ip);
    r.u16_(port);
    if (!user.call(r, reply)) return HSERVERQUERY_INVALID;
    const u32 query = reply.fields.u32_();
    if (!reply.fields.done()) return HSERVERQUERY_INVALID;
    Client &c = *user.client;
    ScopedLock lock(c.mutex);
    c.queries.push_back({HServerQuery(query), kind, response, &user});
    return HServerQuery(query);
}

} // namespace

HServerQuery ISteamMatchmakingServers::PingServer(uint32_t ip, uint16_t query_port,
                                                  ISteamMatchmakingPingResponse *response) {
    return start_query(*context, OP_PING_SERVER, QUERY_PING, ip, query_port, response);
}

HServerQuery ISteamMatchmakingServers::ServerRules(uint32_t ip, uint16_t query_port,
                                                   ISteamMatchmakingRulesResponse *response) {
    return start_query(*context, OP_SERVER_RULES, QUERY_RULES, ip, query_port, response);
}

HServerQuery ISteamMatchmakingServers::PlayerDetails(uint32_t ip, uint16_t query_port,
                                                     ISteamMatchmakingPlayersResponse *response) {
    return start_query(*context, OP_PLAYER_DETAILS, QUERY_PLAYERS, ip, query_port, response);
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
    Reply reply;
    Request r(OP_CANCEL_QUERY);
    r.u32_(u32(query));
    context->call(r, reply);
}
