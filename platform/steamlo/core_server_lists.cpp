// Server lists over the fake game servers: LAN lists every one; internet those of the app that
// pass the key/value filters ("map", "gamedir" the game description, any other key a rule);
// favorites and history the servers of the user's list with that flag; friends none. Each listed
// server answers at once into the caller's events, then the list completes.
#include "steamlo/core.h"
#include "steamlo/server_layouts.h"

#include <cstring>

namespace steamlo {

namespace {

enum : u32 { FAVORITE_FLAG = 1, HISTORY_FLAG = 2 };

bool passes_filters(const CoreUser &server, const List<ServerFilter, MAX_LIST_FILTERS> &filters) {
    for (u32 i = 0; i < filters.count; ++i) {
        const char *key = filters.items[i].key.value, *value = filters.items[i].value.value;
        if (strcmp(key, "map") == 0) {
            if (strcmp(server.server.map, value) != 0) return false;
        } else if (strcmp(key, "gamedir") == 0) {
            if (strcmp(server.server.game_description, value) != 0) return false;
        } else {
            bool found = false;
            for (const ServerRule &r : server.rules)
                found = found || (strcmp(r.key, key) == 0 && strcmp(r.value, value) == 0);
            if (!found) return false;
        }
    }
    return true;
}

bool in_user_list(const CoreUser &u, const CoreUser &server, u32 app, u32 flag) {
    for (const Favorite &f : u.favorites)
        if ((f.flags & flag) && (f.app_id == 0 || f.app_id == app) && f.ip == server.server.address.ip &&
            f.query_port == server.server.address.query_port)
            return true;
    return false;
}

SteamServerDetails details_of(const CoreUser &server) {
    SteamServerDetails d = server.server;
    d.steam_id = server.id;
    return d;
}

ListedServer *listed(CoreUser &u, u32 request, i32 index) {
    i32 i = 0;
    for (ListedServer &s : u.listed_servers)
        if (s.request == request && i++ == index) return &s;
    return nullptr;
}

} // namespace

void Core::drop_answers(CoreUser &u, u32 query) {
    for (u32 n = u.events.size(); n; --n) {
        const Event e = u.events.front();
        u.events.pop_front();
        if (e.kind != EVENT_QUERY || e.handle != query) u.events.push_back(e);
    }
}

u32 Core::op_server_lists(u16 op, Call &c) {
    CoreUser &u = *c.user;
    if (op == OP_REQUEST_SERVER_LIST) {
        RequestServerListRequest r;
        if (!read_fields(c.in, r) || r.type > SERVER_LIST_HISTORY) return STATUS_BAD_REQUEST;
        const u32 type = r.type, app = r.app;
        const u32 request = next_query;
        next_query = next_query >= 0x7FFFFFFF ? 1 : next_query + 1;
        i32 index = 0;
        for (CoreUser *server : users) {
            if (!is_game_server_id(server->id) || u.listed_servers.size() >= MAX_LISTED_SERVERS) continue;
            bool listed_here;
            switch (type) {
            case SERVER_LIST_LAN:
                listed_here = true;
                break;
            case SERVER_LIST_INTERNET:
                listed_here = server->server.app_id == app && passes_filters(*server, r.filters);
                break;
            case SERVER_LIST_FAVORITES:
            case SERVER_LIST_HISTORY:
                listed_here = in_user_list(u, *server, app,
                                           type == SERVER_LIST_FAVORITES ? FAVORITE_FLAG : HISTORY_FLAG) &&
                              passes_filters(*server, r.filters);
                break;
            default:
                listed_here = false;
                break;
            }
            if (!listed_here) continue;
            u.listed_servers.push_back({request, details_of(*server)});
            post_answer(u, ANSWER_LIST_RESPONDED, request, ListAnswer{index});
            ++index;
        }
        post_answer(u, ANSWER_LIST_COMPLETE, request, ListAnswer{index ? 0 : 2});
        write_fields(c.out, ValueReply<u32>{request});
        return STATUS_OK;
    }
    switch (op) {
    case OP_SERVER_LIST_DETAILS: {
        ServerListDetailsRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const ListedServer *s = listed(u, r.request, r.index);
        const SteamServerDetails none = {};
        write_fields(c.out, ServerListDetailsReply{s != nullptr, {s ? &s->details : &none, sizeof none}});
        return STATUS_OK;
    }
    case OP_REFRESH_LIST_SERVER: {
        RefreshListServerRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        ListedServer *s = listed(u, r.request, r.index);
        CoreUser *server = s ? find_user(s->details.steam_id) : nullptr;
        if (server) s->details = details_of(*server);
        if (s)
            post_answer(u, server ? ANSWER_LIST_RESPONDED : ANSWER_LIST_FAILED, r.request,
                        ListAnswer{r.index});
        return STATUS_OK;
    }
    default: { // OP_CANCEL_SERVER_LIST, OP_RELEASE_SERVER_LIST: one layout
        CancelServerListRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        drop_answers(u, r.request);
        if (op == OP_RELEASE_SERVER_LIST)
            for (u32 i = u.listed_servers.size(); i--;)
                if (u.listed_servers[i].request == r.request) u.listed_servers.erase(&u.listed_servers[i]);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
