// ISteamMatchmakingServers' server lists: every method one request of the calling user.
#include "steamlo/op_calls.h"
#include "steamlo/server_layouts.h"

#include <cstring>

using namespace steamlo;

namespace {

HServerListRequest request_list(UserContext &user, u32 type, AppId_t app, MatchMakingKeyValuePair_t **filters,
                                uint32_t count, ISteamMatchmakingServerListResponse *response) {
    // The core takes at most MAX_LIST_FILTERS.
    if (!response || (count && !filters) || count > MAX_LIST_FILTERS) return 0;
    RequestServerListRequest r{type, app, {}};
    r.filters.count = count;
    for (u32 i = 0; i < count; ++i) {
        if (!filters[i]) return 0;
        // Fixed fields of the caller: read no further than they reach.
        r.filters.items[i] = {{filters[i]->key[sizeof filters[i]->key - 1] ? "" : filters[i]->key},
                              {filters[i]->value[sizeof filters[i]->value - 1] ? "" : filters[i]->value}};
    }
    ValueReply<u32> request;
    if (!ask_op(user, r, request)) return 0;
    Client &c = *user.client;
    ScopedLock lock(c.mutex);
    c.queries.push_back({HServerQuery(request.value), QUERY_LIST, response, &user});
    return request.value;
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
    send_op(*context, ReleaseServerListRequest{request});
}

SteamServerDetails *ISteamMatchmakingServers::GetServerDetails(HServerListRequest request, int32_t server) {
    Reply reply;
    ServerListDetailsReply answer;
    if (!ask_op(*context, ServerListDetailsRequest{request, server}, reply, answer) || !answer.ok ||
        answer.details.size != sizeof(SteamServerDetails))
        return nullptr;
    Client &c = *context->client;
    ScopedLock lock(c.mutex);
    SteamServerDetails &slot = context->list_details[context->next_list_details];
    context->next_list_details = (context->next_list_details + 1) % LOBBY_TEXT_SLOTS;
    memcpy(&slot, answer.details.data, sizeof slot);
    // The texts end inside their fields whatever the backend carried.
    slot.map[sizeof slot.map - 1] = 0;
    slot.game_description[sizeof slot.game_description - 1] = 0;
    slot.server_name[sizeof slot.server_name - 1] = 0;
    slot.tags[sizeof slot.tags - 1] = 0;
    return &slot;
}

void ISteamMatchmakingServers::CancelQuery(HServerListRequest request) {
    send_op(*context, CancelServerListRequest{request});
}

void ISteamMatchmakingServers::RefreshServer(HServerListRequest request, int32_t server) {
    send_op(*context, RefreshListServerRequest{request, server});
}
