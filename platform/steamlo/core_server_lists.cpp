// Server lists over the fake game servers: LAN lists every one; internet those of the app that
// pass the key/value filters ("map", "gamedir" the game description, any other key a rule);
// favorites and history the servers of the user's list with that flag; friends none. Each listed
// server answers at once into the caller's events, then the list completes.
#include "steamlo/core.h"

#include <cstring>

namespace steamlo {

namespace {

enum : u32 { FAVORITE_FLAG = 1, HISTORY_FLAG = 2 };

struct ListFilter {
    const char *key;
    const char *value;
};

bool passes_filters(const CoreUser &server, const ListFilter *filters, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const ListFilter &f = filters[i];
        if (strcmp(f.key, "map") == 0) {
            if (strcmp(server.server.map, f.value) != 0) return false;
        } else if (strcmp(f.key, "gamedir") == 0) {
            if (strcmp(server.server.game_description, f.value) != 0) return false;
        } else {
            bool found = false;
            for (const ServerRule &r : server.rules)
                found = found || (strcmp(r.key, f.key) == 0 && strcmp(r.value, f.value) == 0);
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

void drop_answers(CoreUser &u, u32 request) {
    for (u32 n = u.events.size(); n; --n) {
        const Event e = u.events.front();
        u.events.pop_front();
        if (e.kind != EVENT_QUERY || e.handle != request) u.events.push_back(e);
    }
}

} // namespace

u32 Core::op_server_lists(u16 op, Call &c) {
    CoreUser &u = *c.user;
    if (op == OP_REQUEST_SERVER_LIST) {
        const u32 type = c.in.u32_();
        const u32 app = c.in.u32_();
        const u32 n = c.in.u32_();
        if (n > MAX_LIST_FILTERS || type > SERVER_LIST_HISTORY) return STATUS_BAD_REQUEST;
        ListFilter filters[MAX_LIST_FILTERS];
        for (u32 i = 0; i < n; ++i) {
            filters[i].key = c.in.text(RULE_TEXT_LIMIT);
            filters[i].value = c.in.text(RULE_TEXT_LIMIT);
        }
        if (!c.in.done()) return STATUS_BAD_REQUEST;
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
                listed_here = server->server.app_id == app && passes_filters(*server, filters, n);
                break;
            case SERVER_LIST_FAVORITES:
            case SERVER_LIST_HISTORY:
                listed_here = in_user_list(u, *server, app,
                                           type == SERVER_LIST_FAVORITES ? FAVORITE_FLAG : HISTORY_FLAG) &&
                              passes_filters(*server, filters, n);
                break;
            default:
                listed_here = false;
                break;
            }
            if (!listed_here) continue;
            u.listed_servers.push_back({request, details_of(*server)});
            post(u, EVENT_QUERY, ANSWER_LIST_RESPONDED, request, &index, sizeof index);
            ++index;
        }
        const i32 response = index ? 0 : 2;
        post(u, EVENT_QUERY, ANSWER_LIST_COMPLETE, request, &response, sizeof response);
        c.out.u32_(request);
        return STATUS_OK;
    }
    const u32 request = c.in.u32_();
    switch (op) {
    case OP_SERVER_LIST_DETAILS: {
        const i32 index = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const ListedServer *s = listed(u, request, index);
        c.out.u8_(s != nullptr);
        SteamServerDetails none = {};
        c.out.bytes(s ? &s->details : &none, sizeof none);
        return STATUS_OK;
    }
    case OP_REFRESH_LIST_SERVER: {
        i32 index = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        ListedServer *s = listed(u, request, index);
        CoreUser *server = s ? find_user(s->details.steam_id) : nullptr;
        if (server) s->details = details_of(*server);
        if (s)
            post(u, EVENT_QUERY, server ? ANSWER_LIST_RESPONDED : ANSWER_LIST_FAILED, request, &index,
                 sizeof index);
        return STATUS_OK;
    }
    default: // OP_CANCEL_SERVER_LIST, OP_RELEASE_SERVER_LIST
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        drop_answers(u, request);
        if (op == OP_RELEASE_SERVER_LIST)
            for (u32 i = u.listed_servers.size(); i--;)
                if (u.listed_servers[i].request == request) u.listed_servers.erase(&u.listed_servers[i]);
        return STATUS_OK;
    }
}

} // namespace steamlo
