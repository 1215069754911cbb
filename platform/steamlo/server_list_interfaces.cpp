// ISteamMatchmakingServers' server lists: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

HServerListRequest request_list(UserContext &user, u32 type, AppId_t app, MatchMakingKeyValuePair_t **filters,
                                uint32_t count, ISteamMatchmakingServerListResponse *response) {
    if (!response || (count && !filters)) return 0;
    Reply reply;
    Request r(OP_REQUEST_SERVER_LIST);
    r.u32_(type);
    r.u32_(app);
    r.u32_(count);
    for (u32 i = 0; i < count; ++i) {
        if (!filters[i]) return 0;
        // Fixed fields of the caller: read no further than they reach.
        r.text(filters[i]->key[sizeof filters[i]->key - 1] ? "" : filters[i]->key, RULE_TEXT_LIMIT);
        r.text(filters[i]->value[sizeof filters[i]->value - 1] ? "" : filters[i]->value, RULE_TEXT_LIMIT);
    }
    if (!user.call(r, reply)) return 0;
    const u32 request = reply.fields.u32_();
    if (!reply.fields.done()) return 0;
    Client &c = *user.client;
    ScopedLock lock(c.mutex);
    c.queries.push_back({HServerQuery(request), QUERY_LIST, response, &user});
    return request;
}

void list_request(UserContext &user, u16 op, HServerListRequest request, const i32 *index) {
    Reply reply;
    Request r(op);
    r.u32_(request);
    if (index) r.i32_(*index);
    user.call(r, reply);
}

} // namespace

HServerListRequest
ISteamMatchmakingServers::RequestInternetServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                    uint32_t count,
                                                    ISteamMatchmakingServerListResponse *response) {
    return request_list(*context, SERVER_LIST_INTERNET, app, filters, count, response);
}

HServerListRequest
ISteamMatchmakingServers::RequestLANServerList(AppId_t app, ISteamMatchmakingServerListResponse *response) {
    return request_list(*context, SERVER_LIST_LAN, app, nullptr, 0, response);
}

HServerListRequest
ISteamMatchmakingServers::RequestFriendsServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                   uint32_t count,
                                                   ISteamMatchmakingServerListResponse *response) {
    return request_list(*context, SERVER_LIST_FRIENDS, app, filters, count, response);
}

HServerListRequest
ISteamMatchmakingServers::RequestFavoritesServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                     uint32_t count,
                                                     ISteamMatchmakingServerListResponse *response) {
    return request_list(*context, SERVER_LIST_FAVORITES, app, filters, count, response);
}

HServerListRequest
ISteamMatchmakingServers::RequestHistoryServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                   uint32_t count,
                                                   ISteamMatchmakingServerListResponse *response) {
    return request_list(*context, SERVER_LIST_HISTORY, app, filters, count, response);
}

void ISteamMatchmakingServers::ReleaseRequest(HServerListRequest request) {
    if (!request) return;
    {
        Client &c = *context->client;
        ScopedLock lock(c.mutex);
        for (QueryEntry &e : c.queries)
            if (e.query == HServerQuery(request) && e.user == context && e.kind == QUERY_LIST) {
                c.queries.erase(&e);
                break;
            }
    }
    list_request(*context, OP_RELEASE_SERVER_LIST, request, nullptr);
}

SteamServerDetails *ISteamMatchmakingServers::GetServerDetails(HServerListRequest request, int32_t server) {
    Reply reply;
    Request r(OP_SERVER_LIST_DETAILS);
    r.u32_(request);
    r.i32_(server);
    if (!context->call(r, reply)) return nullptr;
    const bool ok = reply.fields.u8_() != 0;
    u32 n;
    const u8 *bytes = reply.fields.bytes(sizeof(SteamServerDetails), n);
    if (!reply.fields.done() || !ok || n != sizeof(SteamServerDetails)) return nullptr;
    Client &c = *context->client;
    ScopedLock lock(c.mutex);
    SteamServerDetails &slot = context->list_details[context->next_list_details];
    context->next_list_details = (context->next_list_details + 1) % LOBBY_TEXT_SLOTS;
    memcpy(&slot, bytes, sizeof slot);
    // The texts end inside their fields whatever the backend carried.
    slot.map[sizeof slot.map - 1] = 0;
    slot.game_description[sizeof slot.game_description - 1] = 0;
    slot.server_name[sizeof slot.server_name - 1] = 0;
    slot.tags[sizeof slot.tags - 1] = 0;
    return &slot;
}

void ISteamMatchmakingServers::CancelQuery(HServerListRequest request) {
    list_request(*context, OP_CANCEL_SERVER_LIST, request, nullptr);
}

void ISteamMatchmakingServers::RefreshServer(HServerListRequest request, int32_t server) {
    list_request(*context, OP_REFRESH_LIST_SERVER, request, &server);
}
