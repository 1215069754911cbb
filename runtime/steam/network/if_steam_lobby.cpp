/*
 * Binds platform lobbies, the lobby browser and server lookups to Lua. Each binding turns its
 * first argument back into a C++ object or a 64-bit id, then calls the object or Steam matchmaking
 * directly. Lobbies belong to the network object, browsers to the Steam client, and lookups to
 * their Lua value, which decides who destroys them and when their values must be cleared. The
 * function and constant tables near the end are gathered into lists that register_all walks.
 */
#include "steam/network/if_steam_lobby.h"

#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_values.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "steam/network/steam_client.h"
#include "steam/network/steam_lobby.h"
#include "steam/network/steam_server_lookup.h"
#include "steam/steam_script.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace tarrowen::steam_lobby_script {

// luaL_error does not return, so the last line is reached only with 0 <= i < n. For n = 3 the
// indices 0, 1 and 2 pass and 3 raises with a maximum of 2; for an empty list even 0 raises, with
// a maximum of -1.
u32 zero_based_index(lua_State *L, int argument, u32 n) {
    const lua_Integer i = luaL_checkinteger(L, argument);
    if (i < 0) luaL_error(L, "%s => index %d is less than minimal index value %d", "", int(i), 0);
    if (i >= lua_Integer(n))
        luaL_error(L, "%s => index %d is greater than maximal index value %d", "", int(i), int(n) - 1);
    return u32(i);
}

Network &network_of(lua_State *L) {
    Network *n = script_network::network();
    if (!n) luaL_error(L, "Network backend has not been set");
    return *n;
}

// Compares addresses only and never reads through `service`, so it can be asked about a pointer
// whose object may already be destroyed. Without a network object nothing is owned.
bool is_owned(const OwnedNetworkService *service) {
    Network *n = script_network::network();
    if (n)
        for (OwnedNetworkService *s : n->services)
            if (s == service) return true;
    return false;
}

namespace {

using script_values::clear_values;
using script_values::live_object;
using script_values::push_value;

// Values are filed under the address of the OwnedNetworkService base, because the client's
// shutdown clears them while walking the network's services by that type. The base may lie at
// another address than the SteamLobby itself, so push_value and clear_values must both use this
// key.
const void *lobby_key(SteamLobby *lobby) {
    return static_cast<const OwnedNetworkService *>(lobby);
}

// A lobby left, or destroyed with the network's services, is gone even where a value was missed.
SteamLobby &lobby_of(lua_State *L) {
    SteamLobby *lobby = static_cast<SteamLobby *>(live_object(L, 1, "SteamLobby"));
    if (!is_owned(lobby)) luaL_error(L, "SteamLobby does not exist.");
    return *lobby;
}

// Has no ownership test like lobby_of: the browser is a member of the client, and
// clear_client_values has to clear its values before the client goes.
SteamLobbyBrowser &browser_of(lua_State *L) {
    return *static_cast<SteamLobbyBrowser *>(live_object(L, 1, "SteamLobbyBrowser"));
}

SteamServerLookup &lookup_of(lua_State *L) {
    return *static_cast<SteamServerLookup *>(live_object(L, 1, "SteamServerLookup"));
}

ISteamMatchmaking *matchmaking() {
    return SteamMatchmaking();
}

// Folds a missing interface, a null answer and an unset key into one empty string, so callers can
// push or test the result without a null check.
const char *lobby_data(u64 lobby, const char *key) {
    ISteamMatchmaking *mm = matchmaking();
    const char *v = mm ? mm->GetLobbyData(lobby, key) : "";
    return v ? v : "";
}

// Every data pair of the lobby into the table on top.
void set_lobby_pairs(lua_State *L, u64 lobby) {
    ISteamMatchmaking *mm = matchmaking();
    if (!mm) return;
    const i32 n = mm->GetLobbyDataCount(lobby);
    for (i32 i = 0; i < n; ++i) {
        char key[256], value[256];
        // A pair that cannot be read is skipped and the rest still arrive.
        if (!mm->GetLobbyDataByIndex(lobby, i, key, sizeof key, value, sizeof value)) continue;
        lua_pushstring(L, value);
        // Index -2 is the caller's table, below the value just pushed; lua_setfield pops the
        // value, so the table is on top again for the next pair.
        lua_setfield(L, -2, key);
    }
}

// --- Network

SteamLobby *add_lobby(lua_State *L, Network &n, SteamLobby *lobby) {
    // From here on the network owns the lobby and the Lua value only points to it. Collecting the
    // value does not leave the lobby; leave_steam_lobby or the network's shutdown does.
    n.add_service(lobby);
    push_value(L, lobby, lobby_key(lobby), "SteamLobby");
    return lobby;
}

int create_steam_lobby(lua_State *L) {
    // The arguments and the network are checked before anything is allocated, since a raised Lua
    // error would skip any cleanup.
    const i32 type = i32(luaL_checkinteger(L, 1));
    const i32 max_members = i32(luaL_checkinteger(L, 2));
    Network &n = network_of(L);
    add_lobby(L, n,
              make_new<SteamLobby>(n.allocator, memory_globals::default_allocator(), type, max_members));
    return 1;
}

int join_steam_lobby(lua_State *L) {
    const u64 id = steam::id_text(L, 1);
    Network &n = network_of(L);
    add_lobby(L, n, make_new<SteamLobby>(n.allocator, memory_globals::default_allocator(), id));
    return 1;
}

int leave_steam_lobby(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    // The values are cleared while the lobby still exists, so none is left pointing at freed
    // memory after destroy_service.
    clear_values(L, lobby_key(&lobby));
    network_of(L).destroy_service(&lobby);
    return 0;
}

int lookup_steam_server(lua_State *L) {
    const char *text = luaL_checkstring(L, 1);
    int a, b, c, d, port;
    char extra;
    if (sscanf(text, "%i.%i.%i.%i:%i%c", &a, &b, &c, &d, &port, &extra) != 5)
        return luaL_error(L, "Wrong server address format.");
    // Called only for its check: the script error for a missing network is raised before the
    // lookup is allocated.
    network_of(L);
    // The value's collection may come after the network object is gone: the lookup lives in the
    // default allocator.
    SteamServerLookup *lookup = make_new<SteamServerLookup>(memory_globals::default_allocator());
    lookup->start(u32(a) << 24 | u32(b & 0xFF) << 16 | u32(c & 0xFF) << 8 | u32(d & 0xFF), u16(port));
    // The lookup is its own key, as it is no network service; lookup_gc clears by the same
    // pointer.
    push_value(L, lookup, lookup, "SteamServerLookup");
    return 1;
}

// --- SteamLobby

int lobby_state(lua_State *L) {
    lua_pushinteger(L, lobby_of(L).state);
    return 1;
}

int lobby_id(lua_State *L) {
    steam::push_id_text(L, lobby_of(L).lobby_id);
    return 1;
}

int set_data(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    const char *key = luaL_checkstring(L, 2), *value = luaL_checkstring(L, 3);
    if (ISteamMatchmaking *mm = matchmaking()) mm->SetLobbyData(lobby.lobby_id, key, value);
    return 0;
}

int data(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    const char *value = lobby_data(lobby.lobby_id, luaL_checkstring(L, 2));
    // An unset key and an empty value both return nothing here, whereas member data and the
    // browser's `data` return an empty string.
    if (!value[0]) return 0;
    lua_pushstring(L, value);
    return 1;
}

int set_member_data(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    const char *key = luaL_checkstring(L, 2), *value = luaL_checkstring(L, 3);
    if (ISteamMatchmaking *mm = matchmaking()) mm->SetLobbyMemberData(lobby.lobby_id, key, value);
    return 0;
}

// Shared by own_data and member_data, which differ only in whose id they pass. A missing interface
// or value gives an empty string.
int push_member_data(lua_State *L, u64 lobby, u64 member, const char *key) {
    ISteamMatchmaking *mm = matchmaking();
    const char *value = mm ? mm->GetLobbyMemberData(lobby, member, key) : "";
    lua_pushstring(L, value ? value : "");
    return 1;
}

int own_data(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    return push_member_data(L, lobby.lobby_id, lobby.own_id, luaL_checkstring(L, 2));
}

int member_data(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    const u64 member = steam::id_text(L, 2);
    return push_member_data(L, lobby.lobby_id, member, luaL_checkstring(L, 3));
}

int members(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    lua_createtable(L, int(lobby.members.size()), 0);
    // The script gets an ordinary Lua array starting at 1, unlike the lobby browser, whose indices
    // start at 0.
    for (u32 i = 0; i < lobby.members.size(); ++i) {
        steam::push_id_text(L, lobby.members[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int lobby_host(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    ISteamMatchmaking *mm = matchmaking();
    // Without matchmaking the host is id 0, still pushed as text, so the script gets a value in
    // either case.
    steam::push_id_text(L, mm ? mm->GetLobbyOwner(lobby.lobby_id) : 0);
    return 1;
}

int set_game_session_host(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    // The host must be given explicitly: nil sets id 0, but leaving the argument out raises. This
    // keeps a forgotten argument from clearing the host.
    luaL_checkany(L, 2);
    const u64 host = lua_isnil(L, 2) ? 0 : steam::id_text(L, 2);
    // The host is identified by its Steam id alone; address and port are passed as 0.
    if (ISteamMatchmaking *mm = matchmaking()) mm->SetLobbyGameServer(lobby.lobby_id, 0, 0, host);
    return 0;
}

int game_session_host(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    ISteamMatchmaking *mm = matchmaking();
    u64 host = 0;
    // Id 0, which set_game_session_host sends for nil, reads back as no value, the same as a lobby
    // that never had a game server.
    if (!mm || !mm->GetLobbyGameServer(lobby.lobby_id, nullptr, nullptr, &host) || host == 0) return 0;
    steam::push_id_text(L, host);
    return 1;
}

int set_max_members(lua_State *L) {
    SteamLobby &lobby = lobby_of(L);
    const i32 count = i32(luaL_checkinteger(L, 2));
    ISteamMatchmaking *mm = matchmaking();
    // False covers both a missing interface and a limit that Steam did not accept.
    lua_pushboolean(L, mm && mm->SetLobbyMemberLimit(lobby.lobby_id, count));
    return 1;
}

// Takes a lobby id as its first argument, not a `SteamLobby` value, although it is registered in
// that module. It therefore works for lobbies the player has not joined.
int request_lobby_data(lua_State *L) {
    const u64 id = steam::id_text(L, 1);
    if (ISteamMatchmaking *mm = matchmaking()) mm->RequestLobbyData(id);
    return 0;
}

// --- SteamMisc

int get_lobby_data_by_key(lua_State *L) {
    const u64 id = steam::id_text(L, 1);
    lua_pushstring(L, lobby_data(id, luaL_checkstring(L, 2)));
    return 1;
}

int get_lobby_data(lua_State *L) {
    const u64 id = steam::id_text(L, 1);
    // The table is made first because set_lobby_pairs writes into whatever is on top; without
    // matchmaking it stays empty.
    lua_newtable(L);
    set_lobby_pairs(L, id);
    return 1;
}

// --- SteamClient

int lobby_browser(lua_State *L) {
    SteamClient *client = static_cast<SteamClient *>(live_object(L, 1, "SteamClient"));
    // The value points into the client, so it has no lifetime of its own, and the browser's
    // address serves as both object and key.
    push_value(L, &client->lobby_browser, &client->lobby_browser, "SteamLobbyBrowser");
    return 1;
}

// --- SteamLobbyBrowser

int refresh(lua_State *L) {
    browser_of(L).refresh();
    return 0;
}

int is_refreshing(lua_State *L) {
    lua_pushboolean(L, browser_of(L).refreshing);
    return 1;
}

int num_lobbies(lua_State *L) {
    lua_pushinteger(L, browser_of(L).lobbies.size());
    return 1;
}

// Returns a reference into the browser's list, valid only until that list changes. Callers use it
// at once and do not keep it.
const SteamLobbyBrowser::LobbyEntry &listed(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    return browser.lobbies[zero_based_index(L, 2, browser.lobbies.size())];
}

void push_entry(lua_State *L, const SteamLobbyBrowser::LobbyEntry &e) {
    lua_newtable(L);
    lua_pushstring(L, e.name);
    lua_setfield(L, -2, "name");
    steam::push_id_text(L, e.id);
    lua_setfield(L, -2, "id");
}

int lobby(lua_State *L) {
    push_entry(L, listed(L));
    return 1;
}

int browser_data(lua_State *L) {
    const SteamLobbyBrowser::LobbyEntry &e = listed(L);
    // Asks Steam for the key at the time of the call; the listed entry supplies only the lobby's
    // id.
    lua_pushstring(L, lobby_data(e.id, luaL_checkstring(L, 3)));
    return 1;
}

int data_all(lua_State *L) {
    const SteamLobbyBrowser::LobbyEntry &e = listed(L);
    push_entry(L, e);
    // The pairs are written after the entry's own fields, so lobby data stored under "name" or
    // "id" replaces the listed value in this table.
    set_lobby_pairs(L, e.id);
    return 1;
}

int clear_filters(lua_State *L) {
    browser_of(L).clear_filters();
    return 0;
}

int add_filter(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    const char *key = luaL_checkstring(L, 2);
    const i32 comparison = i32(luaL_checkinteger(L, 4));
    // lua_type is used because lua_isstring also accepts numbers. The Lua type alone picks the
    // filter: "5" is compared as text and 5 as a number.
    if (lua_type(L, 3) == LUA_TSTRING)
        browser.add_string_filter(key, lua_tostring(L, 3), comparison);
    else
        browser.add_numeric_filter(key, i32(luaL_checkinteger(L, 3)), comparison);
    return 0;
}

int add_near_filter(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    const char *key = luaL_checkstring(L, 2);
    browser.add_near_filter(key, i32(luaL_checkinteger(L, 3)));
    return 0;
}

int add_slots_filter(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    browser.set_slots_filter(u32(luaL_checkinteger(L, 2)));
    return 0;
}

int add_distance_filter(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    browser.set_distance_filter(u32(luaL_checkinteger(L, 2)));
    return 0;
}

int set_result_count_filter(lua_State *L) {
    SteamLobbyBrowser &browser = browser_of(L);
    browser.set_result_count(u32(luaL_checkinteger(L, 2)));
    return 0;
}

// --- SteamServerLookup

int lookup_status(lua_State *L) {
    lua_pushinteger(L, lookup_of(L).status);
    return 1;
}

int lookup_id(lua_State *L) {
    steam::push_id_text(L, lookup_of(L).found_id);
    return 1;
}

int lookup_close(lua_State *L) {
    // Closing does not free the lookup: the value stays usable, for instance to read its state,
    // until it is collected.
    lookup_of(L).close();
    return 0;
}

int lookup_gc(lua_State *L) {
    void **block = static_cast<void **>(check_script_udata(L, 1, "SteamServerLookup"));
    SteamServerLookup *lookup = static_cast<SteamServerLookup *>(*block);
    // An empty block has nothing left to free, so finalizing the same value again does no harm.
    if (!lookup) return 0;
    *block = nullptr;
    // Clearing comes before the delete so that no value filed under this lookup outlives it.
    clear_values(L, lookup);
    make_delete(memory_globals::default_allocator(), lookup);
    return 0;
}

const ScriptFunction network_functions[] = {
    {"create_steam_lobby", create_steam_lobby},
    {"join_steam_lobby", join_steam_lobby},
    {"leave_steam_lobby", leave_steam_lobby},
    {"lookup_steam_server", lookup_steam_server},
};
const ScriptFunction lobby_functions[] = {
    {"state", lobby_state},
    {"id", lobby_id},
    {"set_data", set_data},
    {"data", data},
    {"set_member_data", set_member_data},
    {"own_data", own_data},
    {"member_data", member_data},
    {"members", members},
    {"lobby_host", lobby_host},
    {"set_game_session_host", set_game_session_host},
    {"game_session_host", game_session_host},
    {"set_max_members", set_max_members},
    {"request_lobby_data", request_lobby_data},
};
const ScriptFunction misc_functions[] = {
    {"get_lobby_data_by_key", get_lobby_data_by_key},
    {"get_lobby_data", get_lobby_data},
};
// client_server_browser is copied from a definition in another source file while the program
// starts. That definition must be constant-initialized, or the copy could be taken while it is
// still zero.
const ScriptFunction client_functions[] = {
    client_server_browser,
    {"lobby_browser", lobby_browser},
};
const ScriptFunction browser_functions[] = {
    {"refresh", refresh},
    {"is_refreshing", is_refreshing},
    {"num_lobbies", num_lobbies},
    {"lobby", lobby},
    {"data", browser_data},
    {"data_all", data_all},
    {"clear_filters", clear_filters},
    {"add_filter", add_filter},
    {"add_near_filter", add_near_filter},
    {"add_slots_filter", add_slots_filter},
    {"add_distance_filter", add_distance_filter},
    {"set_result_count_filter", set_result_count_filter},
};
const ScriptFunction lookup_functions[] = {
    {"status", lookup_status},
    {"id", lookup_id},
    {"close", lookup_close},
    {"__gc", lookup_gc},
};

// The numbers are Steam's ELobbyType values. create_steam_lobby hands them on unchanged, so they
// cannot be renumbered.
const ScriptConstant network_constants[] = {
    {"STEAM_LOBBY_PRIVATE", 0},
    {"STEAM_LOBBY_FRIENDS_ONLY", 1},
    {"STEAM_LOBBY_PUBLIC", 2},
    {"STEAM_LOBBY_INVISIBLE", 3},
};
const ScriptConstant lobby_constants[] = {
    {"CREATING", SteamLobby::CREATING},
    {"JOINING", SteamLobby::JOINING},
    {"JOINED", SteamLobby::JOINED},
    {"FAILED", SteamLobby::FAILED},
};
// Two groups share this table: the comparisons run from -2 to 3 as in ELobbyComparison, the
// distances from 0 to 3 as in ELobbyDistanceFilter. Equal numbers such as EQUAL and CLOSE do not
// clash, as they go to different functions.
const ScriptConstant browser_constants[] = {
    {"LESS_OR_EQUAL", -2}, {"LESS", -1}, {"EQUAL", 0},   {"GREATER", 1}, {"GREATER_OR_EQUAL", 2},
    {"NOT_EQUAL", 3},      {"CLOSE", 0}, {"DEFAULT", 1}, {"FAR", 2},     {"WORLD", 3},
};
const ScriptConstant server_browser_constants[] = {
    {"INTERNET", SteamServerBrowser::INTERNET}, {"LAN", SteamServerBrowser::LAN},
    {"FRIENDS", SteamServerBrowser::FRIENDS},   {"FAVORITES", SteamServerBrowser::FAVORITES},
    {"HISTORY", SteamServerBrowser::HISTORY},
};
const ScriptConstant lookup_constants[] = {
    {"IDLE", SteamServerLookup::IDLE},
    {"CONNECTING", SteamServerLookup::CONNECTING},
    {"DONE", SteamServerLookup::DONE},
    {"FAILED", SteamServerLookup::FAILED},
};

// N is deduced from the array, so adding a row to a table cannot leave its count behind.
template <u32 N> constexpr FunctionList functions(const char *module, const ScriptFunction (&f)[N]) {
    return {module, f, N};
}
template <u32 N> constexpr ConstantList constants(const char *module, const ScriptConstant (&c)[N]) {
    return {module, c, N};
}

} // namespace

// The server browser's entry is written out because its array is declared without a size, from
// which N cannot be deduced. The `extern` declarations in the header are what make these const
// arrays visible to other source files.
const FunctionList function_lists[] = {
    functions("Network", network_functions),
    functions("SteamLobby", lobby_functions),
    functions("SteamMisc", misc_functions),
    functions("SteamClient", client_functions),
    functions("SteamLobbyBrowser", browser_functions),
    {"SteamServerBrowser", server_browser_functions, server_browser_function_count},
    functions("SteamServerLookup", lookup_functions),
};
const u32 function_list_count = sizeof function_lists / sizeof function_lists[0];

const ConstantList constant_lists[] = {
    constants("Network", network_constants),
    constants("SteamLobby", lobby_constants),
    constants("SteamLobbyBrowser", browser_constants),
    constants("SteamServerBrowser", server_browser_constants),
    constants("SteamServerLookup", lookup_constants),
};
const u32 constant_list_count = sizeof constant_lists / sizeof constant_lists[0];

// Reads the block directly instead of through lobby_of: a cleared value gives 0 here, where the
// lobby functions would raise an error.
u64 lobby_value_id(lua_State *L, int index) {
    SteamLobby *lobby = *static_cast<SteamLobby **>(check_script_udata(L, index, "SteamLobby"));
    return lobby ? lobby->lobby_id : 0;
}

// A table added to neither list is not registered by this function. Modules named in both lists
// get their functions first and their constants afterwards.
void register_all(LuaEnvironment &env) {
    for (const FunctionList &l : function_lists)
        register_functions(env, l.module, l.functions, l.count);
    for (const ConstantList &l : constant_lists)
        register_constants(env, l.module, l.constants, l.count);
}

// The browsers are members of the client but are filed under their own addresses, so clearing the
// client alone would leave their values pointing into freed memory. Call this before the client is
// deleted.
void clear_client_values(lua_State *L, SteamClient &client) {
    clear_values(L, &client.lobby_browser);
    clear_values(L, &client.server_browser);
    clear_values(L, &client);
}

} // namespace tarrowen::steam_lobby_script
