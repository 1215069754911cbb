/*
 * Lets Lua scripts use the Steam server browser: each function takes the client or browser as
 * argument 1, a server index as argument 2 where one entry is meant, and turns the browser's lists
 * and query results into Lua values. A script gets the browser from its client, starts a refresh
 * and reads entries by index. Rules and players come from separate queries per server, which one
 * function requests, another polls and a third reads. No state is kept here; it all lives in the
 * browser object.
 */
#include "application/script/script_values.h"
#include "steam/network/if_steam_lobby.h"
#include "steam/network/steam_client.h"
#include "steam/steam_script.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen::steam_lobby_script {

// Named apart from the lobby functions of the same names, which share a unity batch with these.
namespace server_browser_functions_impl {

using script_values::live_object;

SteamServerBrowser &server_browser_of(lua_State *L) {
    return *static_cast<SteamServerBrowser *>(live_object(L, 1, "SteamServerBrowser"));
}

u32 server_index(lua_State *L, SteamServerBrowser &browser) {
    return zero_based_index(L, 2, browser.servers.size());
}

void push_address(lua_State *L, u32 a) {
    char text[16];
    snprintf(text, sizeof text, "%i.%i.%i.%i", int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF),
             int(a & 0xFF));
    lua_pushstring(L, text);
}

// "a.b.c.d" with four numbers, else "%s is not a valid ip address".
u32 address_argument(lua_State *L, int index) {
    const char *text = luaL_checkstring(L, index);
    int a, b, c, d;
    char extra;
    if (sscanf(text, "%i.%i.%i.%i%c", &a, &b, &c, &d, &extra) != 4)
        luaL_error(L, "%s is not a valid ip address", text);
    return u32(a) << 24 | u32(b & 0xFF) << 16 | u32(c & 0xFF) << 8 | u32(d & 0xFF);
}

int server_browser(lua_State *L) {
    SteamClient *client = static_cast<SteamClient *>(live_object(L, 1, "SteamClient"));
    // The browser is part of the client, so its address is good only while that client exists.
    script_values::push_value(L, &client->server_browser, &client->server_browser, "SteamServerBrowser");
    return 1;
}

int refresh(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const lua_Integer type = luaL_checkinteger(L, 2);
    if (b.refreshing)
        return luaL_error(L, "Cannot refresh twice. Abort request or wait for the request to finish first.");
    // The range is tested before the cast, because -1 as a u32 would become a huge number. Only a
    // type in range reaches refresh, and a false from it raises the same error.
    if (type < 0 || type > SteamServerBrowser::HISTORY || !b.refresh(u32(type)))
        return luaL_error(L, "%d is not a server list type (0 to 4)", int(type));
    return 0;
}

int abort_refresh(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    if (!b.refreshing) return luaL_error(L, "Cannot abort refresh without a pending request.");
    b.abort_refresh();
    return 0;
}

int is_refreshing(lua_State *L) {
    lua_pushboolean(L, server_browser_of(L).refreshing);
    return 1;
}

int refresh_server(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    b.refresh_server(server_index(L, b));
    return 0;
}

int num_servers(lua_State *L) {
    lua_pushinteger(L, server_browser_of(L).servers.size());
    return 1;
}

// This and the two helpers below need the target table on top of the stack: the push moves it to
// -2, and lua_setfield pops the value again.
void set_text(lua_State *L, const char *key, const char *value) {
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
}
void set_number(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}
void set_flag(lua_State *L, const char *key, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

// Builds a new table on each call, so what a script holds is a snapshot that later refreshes do
// not change.
int server(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const SteamServerBrowser::ServerEntry &e = b.servers[server_index(L, b)];
    lua_newtable(L);
    push_address(L, e.address);
    lua_setfield(L, -2, "ip_address");
    set_number(L, "connection_port", e.connection_port);
    set_number(L, "query_port", e.query_port);
    set_number(L, "ping", e.ping);
    set_text(L, "map", e.map);
    set_text(L, "game_description", e.game_description);
    set_number(L, "num_players", e.players);
    set_number(L, "max_players", e.max_players);
    set_number(L, "num_bots", e.bots);
    set_flag(L, "password", e.password);
    set_flag(L, "secure", e.secure);
    set_flag(L, "favorite", e.favorite);
    set_number(L, "server_version", e.server_version);
    set_text(L, "server_name", e.server_name);
    set_text(L, "server_string", e.server_string);
    set_text(L, "tags", e.tags);
    steam::push_id_text(L, e.steam_id);
    lua_setfield(L, -2, "steam_id");
    return 1;
}

int clear_filters(lua_State *L) {
    server_browser_of(L).clear_filters();
    return 0;
}

// Takes either a table of pairs or a single key and value. A table entry whose key or value is
// neither string nor number is skipped, while the two-argument form raises an error for it.
int add_filter(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            lua_pushvalue(L, -2); // a copy of the key, so that tostring leaves the walk's key alone
            const char *key = lua_tostring(L, -1);
            const char *value = lua_tostring(L, -2);
            if (key && value) b.add_filter(key, value);
            // Drops the key copy and the value but leaves the original key, from which lua_next
            // finds the next pair.
            lua_pop(L, 2);
        }
        return 0;
    }
    const char *key = luaL_checkstring(L, 2);
    b.add_filter(key, luaL_checkstring(L, 3));
    return 0;
}

int request_data(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    b.request_data(server_index(L, b));
    return 0;
}

// Pushes two booleans, pending and failed. Without a query both are false, the same pair as for a
// query that finished well.
int push_fetching(lua_State *L, bool exists, bool pending, bool ok) {
    lua_pushboolean(L, exists && pending);
    lua_pushboolean(L, exists && !ok);
    return 2;
}

int is_fetching_data(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const ServerDataQuery *q = b.data_query(server_index(L, b));
    return push_fetching(L, q, q && q->pending, q && q->ok);
}

int data(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const ServerDataQuery *q = b.data_query(server_index(L, b));
    const char *value = q ? q->find(luaL_checkstring(L, 3)) : nullptr;
    // No value, which a script reads as nil, stands both for a server without a query and for a
    // key the query does not have.
    if (!value) return 0;
    lua_pushstring(L, value);
    return 1;
}

int data_all(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const u32 i = server_index(L, b);
    lua_newtable(L);
    set_text(L, "name", b.servers[i].server_name);
    steam::push_id_text(L, b.servers[i].steam_id);
    lua_setfield(L, -2, "id");
    // Name and id come from the list entry, so they are present even without a data query; rules
    // join them in the same table only if one exists.
    if (const ServerDataQuery *q = b.data_query(i))
        for (const ServerDataQuery::Rule *r : q->rules)
            set_text(L, r->key.c_str(), r->value.c_str());
    return 1;
}

int request_players(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    b.request_players(server_index(L, b));
    return 0;
}

int is_fetching_players(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const ServerPlayersQuery *q = b.players_query(server_index(L, b));
    return push_fetching(L, q, q && q->pending, q && q->ok);
}

// Returns nothing while the query is pending, an empty table when there is no query or it failed,
// else one table per player. A script can thus tell "wait" from "nobody to list".
int players(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const ServerPlayersQuery *q = b.players_query(server_index(L, b));
    if (q && q->pending) return 0;
    const u32 n = q && q->ok ? q->players.size() : 0;
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        const ServerPlayersQuery::Player &p = *q->players[i];
        lua_createtable(L, 0, 3);
        set_text(L, "name", p.name.c_str());
        set_number(L, "score", p.score);
        lua_pushnumber(L, p.time_played);
        lua_setfield(L, -2, "play_time");
        // Lua arrays start at 1, so player 0 goes to slot 1. The call also pops the player's
        // table, leaving the list on top for the next turn.
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int add_favorite(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const u32 address = address_argument(L, 2);
    b.add_favorite(address, u16(luaL_checkinteger(L, 3)), u16(luaL_checkinteger(L, 4)));
    return 0;
}

int remove_favorite(lua_State *L) {
    SteamServerBrowser &b = server_browser_of(L);
    const u32 address = address_argument(L, 2);
    luaL_checkinteger(L, 3); // the connection port is not compared
    b.remove_favorite(address, u16(luaL_checkinteger(L, 4)));
    return 0;
}

} // namespace server_browser_functions_impl

namespace impl = server_browser_functions_impl;

// The names scripts call on a browser. The count below is derived from the array's size, so a new
// row needs no other change there.
const ScriptFunction server_browser_functions[] = {
    {"refresh", impl::refresh},
    {"abort_refresh", impl::abort_refresh},
    {"is_refreshing", impl::is_refreshing},
    {"refresh_server", impl::refresh_server},
    {"num_servers", impl::num_servers},
    {"server", impl::server},
    {"clear_filters", impl::clear_filters},
    {"add_filter", impl::add_filter},
    {"request_data", impl::request_data},
    {"is_fetching_data", impl::is_fetching_data},
    {"data", impl::data},
    {"data_all", impl::data_all},
    {"request_players", impl::request_players},
    {"is_fetching_players", impl::is_fetching_players},
    {"players", impl::players},
    {"add_favorite", impl::add_favorite},
    {"remove_favorite", impl::remove_favorite},
};
const u32 server_browser_function_count =
    sizeof server_browser_functions / sizeof server_browser_functions[0];
// Kept out of the table above because it is called on a SteamClient, not on a browser.
const ScriptFunction client_server_browser = {"server_browser", impl::server_browser};

} // namespace tarrowen::steam_lobby_script
