// Favorites and server queries of fake game servers. A query is answered at once into the
// caller's events, so cancelling it takes back whatever it had not yet delivered.
#include "steamlo/core.h"
#include "steamlo/server_layouts.h"

#include <cstring>

namespace steamlo {

namespace {

bool same_favorite(const Favorite &f, const FavoriteKey &k) {
    return f.app_id == k.app && f.ip == k.ip && f.connection_port == k.connection_port &&
           f.query_port == k.query_port && f.flags == k.flags;
}

} // namespace

u32 Core::op_servers(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_ADD_FAVORITE:
    case OP_REMOVE_FAVORITE: {
        AddFavoriteRequest add;
        RemoveFavoriteRequest remove;
        if (!(op == OP_ADD_FAVORITE ? read_fields(c.in, add) : read_fields(c.in, remove)))
            return STATUS_BAD_REQUEST;
        const FavoriteKey &key = op == OP_ADD_FAVORITE ? add.game : remove.game;
        for (u32 i = 0; i < u.favorites.size(); ++i) {
            Favorite &f = u.favorites[i];
            if (!same_favorite(f, key)) continue;
            if (op == OP_ADD_FAVORITE) {
                f.time = add.time;
                write_fields(c.out, ValueReply<i32>{i32(i)});
            } else {
                u.favorites.erase(&f);
                write_fields(c.out, ValueReply<u8>{1});
            }
            return STATUS_OK;
        }
        if (op == OP_REMOVE_FAVORITE) {
            write_fields(c.out, ValueReply<u8>{0});
        } else if (u.favorites.size() >= MAX_FAVORITES) {
            write_fields(c.out, ValueReply<i32>{-1});
        } else {
            u.favorites.push_back(
                {key.app, key.ip, key.connection_port, key.query_port, key.flags, add.time});
            write_fields(c.out, ValueReply<i32>{i32(u.favorites.size() - 1)});
        }
        return STATUS_OK;
    }
    case OP_FAVORITE_COUNT: {
        FavoriteCountRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, ValueReply<i32>{i32(u.favorites.size())});
        return STATUS_OK;
    }
    case OP_GET_FAVORITE: {
        GetFavoriteRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const bool ok = r.index >= 0 && u32(r.index) < u.favorites.size();
        const Favorite f = ok ? u.favorites[u32(r.index)] : Favorite{};
        write_fields(c.out,
                     FavoriteReply{ok, {f.app_id, f.ip, f.connection_port, f.query_port, f.flags}, f.time});
        return STATUS_OK;
    }
    case OP_CANCEL_QUERY: {
        CancelQueryRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        drop_answers(u, r.query);
        return STATUS_OK;
    }
    default: { // OP_PING_SERVER, OP_SERVER_RULES, OP_PLAYER_DETAILS: one layout
        PingServerRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const u32 query = next_query;
        next_query = next_query >= 0x7FFFFFFF ? 1 : next_query + 1;
        const CoreUser *server = find_server(r.ip, r.port);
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
                for (const ServerRule &rule : server->rules)
                    post_answer(u, ANSWER_RULE, query, RuleAnswer{{rule.key}, {rule.value}});
            }
            post(u, EVENT_QUERY, server ? ANSWER_RULES_COMPLETE : ANSWER_RULES_FAILED, query, nullptr, 0);
        } else {
            if (server) {
                for (const ServerPlayer &p : server->players)
                    post_answer(u, ANSWER_PLAYER, query, PlayerAnswer{{p.name}, p.score, p.seconds});
            }
            post(u, EVENT_QUERY, server ? ANSWER_PLAYERS_COMPLETE : ANSWER_PLAYERS_FAILED, query, nullptr, 0);
        }
        write_fields(c.out, ValueReply<u32>{query});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
