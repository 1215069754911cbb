// Favorites and server queries of fake game servers. A query is answered at once into the
// caller's events, so cancelling it takes back whatever it had not yet delivered.
#include "steamlo/core.h"

#include <cstring>

namespace steamlo {

namespace {

bool same_favorite(const Favorite &f, u32 app, u32 ip, u16 connection_port, u16 query_port, u32 flags) {
    return f.app_id == app && f.ip == ip && f.connection_port == connection_port &&
           f.query_port == query_port && f.flags == flags;
}

void put_text_pair(WireWriter &w, const char *a, u32 a_limit, const char *b, u32 b_limit) {
    w.text(a, a_limit);
    w.text(b, b_limit);
}

} // namespace

u32 Core::op_servers(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_ADD_FAVORITE:
    case OP_REMOVE_FAVORITE: {
        const u32 app = c.in.u32_(), ip = c.in.u32_();
        const u16 connection_port = c.in.u16_(), query_port = c.in.u16_();
        const u32 flags = c.in.u32_();
        const u32 time = op == OP_ADD_FAVORITE ? c.in.u32_() : 0;
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        for (u32 i = 0; i < u.favorites.size(); ++i) {
            Favorite &f = u.favorites[i];
            if (!same_favorite(f, app, ip, connection_port, query_port, flags)) continue;
            if (op == OP_ADD_FAVORITE) {
                f.time = time;
                c.out.i32_(i32(i));
            } else {
                u.favorites.erase(&f);
                c.out.u8_(1);
            }
            return STATUS_OK;
        }
        if (op == OP_REMOVE_FAVORITE) {
            c.out.u8_(0);
        } else if (u.favorites.size() >= MAX_FAVORITES) {
            c.out.i32_(-1);
        } else {
            u.favorites.push_back({app, ip, connection_port, query_port, flags, time});
            c.out.i32_(i32(u.favorites.size() - 1));
        }
        return STATUS_OK;
    }
    case OP_FAVORITE_COUNT:
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.i32_(i32(u.favorites.size()));
        return STATUS_OK;
    case OP_GET_FAVORITE: {
        const i32 index = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const bool ok = index >= 0 && u32(index) < u.favorites.size();
        const Favorite f = ok ? u.favorites[u32(index)] : Favorite{};
        c.out.u8_(ok);
        c.out.u32_(f.app_id);
        c.out.u32_(f.ip);
        c.out.u16_(f.connection_port);
        c.out.u16_(f.query_port);
        c.out.u32_(f.flags);
        c.out.u32_(f.time);
        return STATUS_OK;
    }
    case OP_CANCEL_QUERY: {
        const u32 query = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        Queue<Event> &events = u.events;
        for (u32 n = events.size(); n; --n) {
            const Event e = events.front();
            events.pop_front();
            if (e.kind != EVENT_QUERY || e.handle != query) events.push_back(e);
        }
        return STATUS_OK;
    }
    default: { // OP_PING_SERVER, OP_SERVER_RULES, OP_PLAYER_DETAILS
        const u32 ip = c.in.u32_();
        const u16 port = c.in.u16_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const u32 query = next_query;
        next_query = next_query >= 0x7FFFFFFF ? 1 : next_query + 1;
        const CoreUser *server = find_server(ip, port);
        u8 payload[EVENT_PAYLOAD];
        if (op == OP_PING_SERVER) {
            if (server) {
                SteamServerDetails details = server->server;
                details.steam_id = server->id;
                post(u, EVENT_QUERY, ANSWER_SERVER_RESPONDED, query, &details, sizeof details);
            } else {
                post(u, EVENT_QUERY, ANSWER_SERVER_FAILED, query, nullptr, 0);
            }
        } else if (op == OP_SERVER_RULES) {
            if (server) {
                for (const ServerRule &r : server->rules) {
                    WireWriter w(payload, sizeof payload, 0);
                    put_text_pair(w, r.key, RULE_TEXT_LIMIT, r.value, RULE_TEXT_LIMIT);
                    post(u, EVENT_QUERY, ANSWER_RULE, query, payload, w.size);
                }
            }
            post(u, EVENT_QUERY, server ? ANSWER_RULES_COMPLETE : ANSWER_RULES_FAILED, query, nullptr, 0);
        } else {
            if (server) {
                for (const ServerPlayer &p : server->players) {
                    WireWriter w(payload, sizeof payload, 0);
                    w.text(p.name, NAME_LIMIT);
                    w.i32_(p.score);
                    w.f32_(p.seconds);
                    post(u, EVENT_QUERY, ANSWER_PLAYER, query, payload, w.size);
                }
            }
            post(u, EVENT_QUERY, server ? ANSWER_PLAYERS_COMPLETE : ANSWER_PLAYERS_FAILED, query, nullptr, 0);
        }
        c.out.u32_(query);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
