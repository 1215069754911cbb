/*
 * Binds the Steam client, game server reservations and ping threads to Lua. init_steam_client
 * makes the client and starts the network with it; reservations then need that client as the
 * current backend and become services owned by the network. Ping threads are owned by their Lua
 * values instead, with a list of the live ones so that stop_ping_threads can end those not yet
 * collected. In each case values are cleared before or together with the object they point to.
 */
#include "steam/network/if_steam_network.h"

#include "application/application/application.h"
#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_values.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "steam/network/if_steam_lobby.h"
#include "steam/network/password_key.h"
#include "steam/network/steam_client.h"
#include "steam/network/steam_game_server_lobby.h"
#include "steam/network/steam_ping_thread.h"
#include "steam/steam_script.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace tarrowen::steam_network_script {

namespace {

using script_values::clear_values;
using script_values::live_object;
using script_values::push_value;
using steam_lobby_script::network_of;

// Sizes the peer array in reserve_steam_server; read_peers enforces it before writing.
enum : u32 { MAX_RESERVED_PEERS = 63 };

// Filled by register_ping_thread and needed by the ping thread functions. `live` is null before
// that and again after stop_ping_threads, and new_ping_thread reads null as "make no more
// threads".
struct Registration {
    Application *application;
    Allocator *allocator;
    Array<SteamPingThread **> *live; // the values' blocks of the running ping threads
};
Registration registration = {};

// The client `init_steam_client` made; the network object's backend while it lives.
SteamClient *steam_client = nullptr;

// --- SteamPingThread

const char *const PING_THREAD = "SteamPingThread";

// Returns the slot inside the userdata rather than the thread, so that destruction can empty the
// slot. Lua does not move userdata, which lets `live` hold the slot's address.
SteamPingThread **ping_block(lua_State *L) {
    return static_cast<SteamPingThread **>(check_script_udata(L, 1, PING_THREAD));
}

SteamPingThread &ping_thread_of(lua_State *L) {
    SteamPingThread *p = *ping_block(L);
    if (!p) luaL_error(L, "SteamPingThread object has been destroyed");
    return *p;
}

// Expects a slot that still holds a thread. The last entry takes the removed one's place, so order
// is not kept: destroying A in [A, B, C] leaves [C, B]. The slot is emptied at the end, which
// makes later method calls raise and the finalizer do nothing.
void destroy_ping_thread(SteamPingThread **block) {
    Array<SteamPingThread **> &live = *registration.live;
    for (u32 i = 0; i < live.size(); ++i)
        if (live[i] == block) {
            live[i] = live[live.size() - 1];
            live.pop_back();
            break;
        }
    make_delete(*registration.allocator, *block);
    *block = nullptr;
}

bool is_client_value(lua_State *L, int index) {
    return is_script_udata(L, index, "SteamClient");
}

// Called as the module table: argument 1 is the table, 2 the client.
int new_ping_thread(lua_State *L) {
    SteamPingThread *thread = nullptr;
    // None once the layer has stopped them.
    if (is_client_value(L, 2) && registration.live && registration.application->thread_manager)
        thread = make_new<SteamPingThread>(*registration.allocator, *registration.application->thread_manager,
                                           SteamNetworking());
    // A value is pushed even when no thread was made. Its slot is empty, so the script sees the
    // error on the first method call, not here.
    push_userdata(L, thread, PING_THREAD);
    // Only slots with a thread are listed, and each leaves the list when its thread is destroyed.
    // An entry therefore never outlives its userdata.
    if (thread) registration.live->push_back(static_cast<SteamPingThread **>(lua_touserdata(L, -1)));
    return 1;
}

int ping_add_peer(lua_State *L) {
    SteamPingThread &p = ping_thread_of(L);
    p.add_peer(steam::id_text(L, 2));
    return 0;
}

int ping_remove_peer(lua_State *L) {
    SteamPingThread &p = ping_thread_of(L);
    p.remove_peer(steam::id_text(L, 2));
    return 0;
}

int ping_ping(lua_State *L) {
    SteamPingThread &p = ping_thread_of(L);
    lua_pushnumber(L, p.ping(steam::id_text(L, 2)));
    return 1;
}

int ping_destroy(lua_State *L) {
    // Called only for its check: destroying a second time raises the "has been destroyed" error
    // instead of deleting null.
    ping_thread_of(L);
    destroy_ping_thread(ping_block(L));
    return 0;
}

// A collected value's thread would run on after the Steam layer is gone.
int ping_gc(lua_State *L) {
    SteamPingThread **block = ping_block(L);
    // Values already destroyed by the script or by stop_ping_threads still reach the finalizer.
    // The test also keeps destroy_ping_thread from using `live` after it was released.
    if (*block) destroy_ping_thread(block);
    return 0;
}

// --- Network

SteamClient &current_client(lua_State *L) {
    Network &n = network_of(L);
    if (!steam_client || n.backend != steam_client) luaL_error(L, "Network backend has not been set");
    return *steam_client;
}

// The key must be the base class address, because shutdown_steam_client clears values while
// walking the services as OwnedNetworkService pointers.
const void *service_key(SteamGameServerLobby *lobby) {
    return static_cast<const OwnedNetworkService *>(lobby);
}

// A reservation left, or destroyed with the network's services, is gone even where a value was
// missed.
SteamGameServerLobby &server_lobby_of(lua_State *L) {
    auto *lobby = static_cast<SteamGameServerLobby *>(live_object(L, 1, "SteamGameServerLobby"));
    if (!steam_lobby_script::is_owned(lobby)) luaL_error(L, "SteamGameServerLobby does not exist.");
    return *lobby;
}

int init_steam_client(lua_State *L) {
    const IdString64 config_name = stack_of(L).get_id64(1);
    Network &n = network_of(L);
    // Tested before the client is made, so the usual double call costs no allocation.
    if (n.backend) return luaL_error(L, "Network backend already set");
    Application &app = *registration.application;
    const auto *config = static_cast<const NetworkConfig *>(
        app.resource_manager->get_void_ptr(IdString64("network_config"), config_name));
    SteamClient *client = make_new<SteamClient>(n.allocator);
    if (!n.start(client, *config, app.job_manager)) {
        // The client must be deleted before the error is raised, as luaL_error does not return.
        make_delete(n.allocator, client);
        return luaL_error(L, "Network backend already set");
    }
    // Remembered only after a successful start, so steam_client never points to a client the
    // network refused.
    steam_client = client;
    push_value(L, client, client, "SteamClient");
    return 1;
}

// The order matters: the values of the services and browsers are cleared while those objects still
// exist, then the network shuts down, and the client is deleted last because the network uses it
// as its backend until then.
int shutdown_steam_client(lua_State *L) {
    SteamClient *client = static_cast<SteamClient *>(live_object(L, 1, "SteamClient"));
    Network &n = network_of(L);
    for (OwnedNetworkService *service : n.services)
        clear_values(L, service);
    steam_lobby_script::clear_client_values(L, *client);
    if (n.backend == client) n.shutdown();
    if (client == steam_client) steam_client = nullptr;
    make_delete(n.allocator, client);
    return 0;
}

// The address has its first number in the highest byte. `next` exists because the address takes up
// one or two arguments, depending on its form.
struct ServerAddress {
    u32 address;
    u16 port;
    int next; // the argument after the address (and port)
};

ServerAddress read_address(lua_State *L, int index) {
    const char *text = luaL_checkstring(L, index);
    int a = 0, b = 0, c = 0, d = 0, port = 0;
    ServerAddress out = {};
    if (sscanf(text, "%i.%i.%i.%i:%i", &a, &b, &c, &d, &port) == 5) {
        out.next = index + 1;
    } else if (sscanf(text, "%i.%i.%i.%i", &a, &b, &c, &d) == 4) {
        port = int(luaL_checkinteger(L, index + 1));
        out.next = index + 2;
    } else {
        luaL_error(L, "Wrong server address format.");
    }
    out.address = u32(a) << 24 | u32(b & 0xFF) << 16 | u32(c & 0xFF) << 8 | u32(d & 0xFF);
    out.port = u16(port);
    return out;
}

// The password's digest; the text itself is not kept.
PasswordKey read_password(lua_State *L, int index) {
    // Absent or nil means no password: an empty key that needed no allocation.
    if (lua_isnoneornil(L, index)) return {{nullptr, 0}, 0};
    size_t length = 0;
    const char *text = luaL_checklstring(L, index, &length);
    // An empty string is passed on as null, the same as having no text. The key comes from the
    // default allocator and the caller has to free it there.
    return make_password_key(memory_globals::default_allocator(), length ? text : nullptr);
}

// Every value of the table is a peer, whatever its key.
u32 read_peers(lua_State *L, int index, PeerId *peers) {
    if (!lua_istable(L, index)) luaL_error(L, "Peers argument must be a table");
    u32 count = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // Pops the value but leaves the key, which lua_next needs to find the following entry.
        lua_pop(L, 1);
        ++count;
    }
    if (count < 1) luaL_error(L, "Peers table cannot be empty");
    if (count > MAX_RESERVED_PEERS) luaL_error(L, "Too many peers to reserve");
    u32 i = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // Numbers are refused rather than converted: a double cannot hold a 64-bit id exactly, so
        // the peer could end up as someone else.
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "Provided peer is not a string");
        const char *text = lua_tostring(L, -1);
        u64 id = 0;
        if (!steam::parse_id_text(text, id)) luaL_error(L, "Provided peer '%s' is not a valid peer ID", text);
        peers[i++] = PeerId(id);
        lua_pop(L, 1);
    }
    return i;
}

// Common end of reserving and joining; joining passes no peers. The values and the network own
// nothing until add_service, after which the network owns the lobby.
int add_server_lobby(lua_State *L, const ServerAddress &at, int password_index, const PeerId *peers,
                     u32 peer_count) {
    SteamClient &client = current_client(L);
    Network &n = network_of(L);
    // The checks for client and manager come before the password is read, because an error raised
    // later would skip freeing the key.
    if (!n.manager) return luaL_error(L, "Network backend has not been set");
    PasswordKey key = read_password(L, password_index);
    auto *lobby = make_new<SteamGameServerLobby>(n.allocator, n.allocator, *n.manager, client.steam_transport,
                                                 at.address, at.port, key, peers, peer_count);
    // The key is freed right after construction, so the lobby must hold its own copy of anything
    // it needs from it. The same goes for `peers`, which is a local array of the caller.
    free_password_key(memory_globals::default_allocator(), key);
    n.add_service(lobby);
    push_value(L, lobby, service_key(lobby), "SteamGameServerLobby");
    return 1;
}

int reserve_steam_server(lua_State *L) {
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    // Peers and address are both parsed before anything is allocated, so a bad argument raises
    // with nothing to undo.
    PeerId peers[MAX_RESERVED_PEERS];
    const u32 count = read_peers(L, 2, peers);
    const ServerAddress at = read_address(L, 3);
    return add_server_lobby(L, at, at.next, peers, count);
}

int join_steam_server(lua_State *L) {
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    const ServerAddress at = read_address(L, 2);
    return add_server_lobby(L, at, at.next, nullptr, 0);
}

int leave_steam_server(lua_State *L) {
    SteamGameServerLobby &lobby = server_lobby_of(L);
    // Cleared first, so that no value can reach the lobby once destroy_service has freed it.
    clear_values(L, service_key(&lobby));
    network_of(L).destroy_service(&lobby);
    return 0;
}

// --- SteamGameServerLobby

int server_join(lua_State *L) {
    lua_pushboolean(L, server_lobby_of(L).join());
    return 1;
}

int server_state(lua_State *L) {
    lua_pushinteger(L, server_lobby_of(L).state);
    return 1;
}

int server_fail_reason(lua_State *L) {
    lua_pushinteger(L, server_lobby_of(L).fail_reason);
    return 1;
}

int server_game_session_host(lua_State *L) {
    steam::push_id_text(L, server_lobby_of(L).server_id);
    return 1;
}

int server_members(lua_State *L) {
    const SteamGameServerLobby &lobby = server_lobby_of(L);
    script_network::push_peer_list(L, lobby.server_peers.begin(), lobby.server_peers.size());
    return 1;
}

int server_auto_update_data(lua_State *L) {
    // Only switches the flag on; no function in this module's table switches it off again.
    server_lobby_of(L).auto_update_data = 1;
    return 0;
}

int server_request_data(lua_State *L) {
    server_lobby_of(L).request_data();
    return 0;
}

int server_data(lua_State *L) {
    const SteamGameServerLobby &lobby = server_lobby_of(L);
    const char *value = lobby.rule(luaL_checkstring(L, 2));
    // A rule the lobby does not have gives no value, so scripts can tell it from one that is set
    // but empty.
    if (!value) return 0;
    lua_pushstring(L, value);
    return 1;
}

int server_game_description(lua_State *L) {
    lua_pushstring(L, server_lobby_of(L).game_description);
    return 1;
}

int server_name(lua_State *L) {
    lua_pushstring(L, server_lobby_of(L).server_name);
    return 1;
}

int server_version(lua_State *L) {
    lua_pushstring(L, server_lobby_of(L).server_version);
    return 1;
}

const ScriptFunction ping_functions[] = {
    {"add_peer", ping_add_peer}, {"remove_peer", ping_remove_peer},
    {"ping", ping_ping},         {"destroy", ping_destroy},
    {"__gc", ping_gc},
};
const ScriptFunction network_functions[] = {
    {"reserve_steam_server", reserve_steam_server},   {"join_steam_server", join_steam_server},
    {"leave_steam_server", leave_steam_server},       {"init_steam_client", init_steam_client},
    {"shutdown_steam_client", shutdown_steam_client},
};
const ScriptFunction server_lobby_functions[] = {
    {"join", server_join},
    {"state", server_state},
    {"fail_reason", server_fail_reason},
    {"game_session_host", server_game_session_host},
    {"auto_update_data", server_auto_update_data},
    {"request_data", server_request_data},
    {"game_description", server_game_description},
    {"server_name", server_name},
    {"server_version", server_version},
    {"members", server_members},
    {"data", server_data},
};
const ScriptConstant server_lobby_constants[] = {
    {"RESERVING", SteamGameServerLobby::RESERVING},
    {"RESERVED", SteamGameServerLobby::RESERVED},
    {"JOINING", SteamGameServerLobby::JOINING},
    {"JOINED", SteamGameServerLobby::JOINED},
    {"FAILED", SteamGameServerLobby::FAILED},
    {"TIMEOUT", SteamGameServerLobby::TIMEOUT},
    {"SERVER_IS_FULL", SteamGameServerLobby::SERVER_IS_FULL},
    {"REJECTED", SteamGameServerLobby::REJECTED},
    {"INVALID", SteamGameServerLobby::INVALID},
};

} // namespace

void register_ping_thread(LuaEnvironment &env, Application &application, Allocator &allocator) {
    registration.application = &application;
    registration.allocator = &allocator;
    // Made only if there is none, so registering again while ping threads run keeps the list of
    // them.
    if (!registration.live)
        registration.live = make_new<Array<SteamPingThread **>>(memory_globals::default_allocator(),
                                                                memory_globals::default_allocator());
    push_module_metatable(env, PING_THREAD);
    lua_getfield(env.L, -1, "__call");
    // Keeps a `__call` that is already there. Otherwise the constructor is installed: with the
    // function on top and the nil below it, index -3 is the metatable.
    if (lua_isnil(env.L, -1)) {
        lua_pushcfunction(env.L, new_ping_thread);
        lua_setfield(env.L, -3, "__call");
    }
    // Removes the `__call` result and the two values that push_module_metatable left, so the stack
    // is back at its old height.
    lua_pop(env.L, 3);
    register_functions(env, PING_THREAD, ping_functions);
}

void register_network(LuaEnvironment &env) {
    register_functions(env, "Network", network_functions);
    steam_lobby_script::register_all(env);
    register_functions(env, "SteamGameServerLobby", server_lobby_functions);
    register_constants(env, "SteamGameServerLobby", server_lobby_constants);
}

// The counterpart of current_client for C++ callers: it answers null instead of raising and needs
// no Lua state.
SteamClient *current_steam_client() {
    Network *n = script_network::network();
    return n && steam_client && n->backend == steam_client ? steam_client : nullptr;
}

void stop_ping_threads() {
    if (!registration.live) return;
    // Each call removes the entry it is given, so taking the first one until the list is empty
    // visits them all despite the reordering.
    while (registration.live->size())
        destroy_ping_thread((*registration.live)[0]);
    make_delete(memory_globals::default_allocator(), registration.live);
    // Null makes a second call return at once and makes new_ping_thread hand out empty values from
    // now on.
    registration.live = nullptr;
}

} // namespace tarrowen::steam_network_script
