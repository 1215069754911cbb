/*
 * Lets Lua scripts run a LAN client, create or join lobbies through it, exchange lobby and member
 * data, and list lobbies found by the client's browser. `init_lan_client` starts the client as the
 * network object's backend and keeps it in `lan_client`, which creating and joining a lobby then
 * require. Lobbies are handed to the network object as services, while the browser is part of the
 * client. Script handles are filed under an address belonging to their object, so leaving a lobby
 * and shutting down both clear handles before destroying what they refer to.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/network/lan_client.h"
#include "application/network/lan_lobby_data.h"
#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_values.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/random.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen {

namespace {

using script_network::get_peer_id;
using script_network::push_peer_id;
using script_values::clear_values;
using script_values::list_index;
using script_values::live_object;
using script_values::push_value;

// The client that `init_lan_client` made; the network object's backend while it lives.
LanClient *lan_client = nullptr;

Application &application() {
    return *script_interface_application::application();
}

Network &network() {
    return *application().network;
}

// The client and its lobbies bind to this one configured address and differ only in their ports.
u32 bind_address() {
    return application().options->network_address;
}

// A lobby's handle is filed under its `OwnedNetworkService` address because `shutdown_lan_client`
// sees lobbies only through such pointers. A base class pointer can differ from the `LanLobby`
// pointer, and clearing by the wrong one would miss the handle.
const void *lobby_key(LanLobby *lobby) {
    return static_cast<const OwnedNetworkService *>(lobby);
}

LanLobby &lobby_of(lua_State *L) {
    return *static_cast<LanLobby *>(live_object(L, 1, "LanLobby"));
}

// Two things must hold: a client was made here, and the network object still uses that client as
// its backend. `luaL_error` does not return, so callers never continue without a client.
LanClient &current_client(lua_State *L) {
    if (!lan_client || network().backend != lan_client) luaL_error(L, "Network backend has not been set");
    return *lan_client;
}

// Arguments and configuration are read before the client is allocated, since a Lua error jumps out
// of the function and would leave an earlier allocation without an owner.
int init_lan_client(lua_State *L) {
    const IdString64 config_name = LuaStack{L, 0, 0}.get_id64(1);
    // The cast keeps the low 16 bits, so 65537 becomes port 1. A missing port is 0.
    const u16 port = u16(luaL_optinteger(L, 2, 0));
    // A script's id is a signed 32-bit number widened with its sign: -1 is all bits set.
    const PeerId peer = lua_isnoneornil(L, 3) ? random_seed() : PeerId(i64(i32(luaL_checkinteger(L, 3))));
    Network &n = network();
    if (n.backend) return luaL_error(L, "Network backend already set");
    const auto *config = static_cast<const NetworkConfig *>(
        get_script_resource(L, *application().resource_manager, IdString64("network_config"), config_name));
    LanClient *client = make_new<LanClient>(n.allocator, bind_address(), port, peer);
    // A client whose start failed is freed before `luaL_error`, because nothing after that call
    // runs.
    if (!n.start(client, *config, application().job_manager)) {
        make_delete(n.allocator, client);
        return luaL_error(L, "Network backend already set");
    }
    // Recorded only after a successful start, so a client deleted in the failure branch is never
    // remembered.
    lan_client = client;
    push_value(L, client, client, "LanClient");
    return 1;
}

// The order matters: handles to the services, the browser and the client are cleared first, then
// the network object shuts down, and the client goes last because it is the backend until then.
int shutdown_lan_client(lua_State *L) {
    LanClient *client = static_cast<LanClient *>(live_object(L, 1, "LanClient"));
    Network &n = network();
    for (OwnedNetworkService *service : n.services)
        clear_values(L, service);
    clear_values(L, &client->browser);
    clear_values(L, client);
    n.shutdown();
    // The handle decides which client is shut down, so the remembered pointer is reset only when
    // it names that same client.
    if (client == lan_client) lan_client = nullptr;
    make_delete(n.allocator, client);
    return 0;
}

// The network object receives the lobby first and the script gets a handle to it second. The lobby
// later ends through `destroy_service`, not through a delete in this module.
LanLobby *add_lobby(lua_State *L, LanLobby *lobby) {
    network().add_service(lobby);
    push_value(L, lobby, lobby_key(lobby), "LanLobby");
    return lobby;
}

// Hosting passes a member limit to the constructor, where `join_lan_lobby` passes a remote
// address. Both arguments are checked before the lobby is allocated.
int create_lan_lobby(lua_State *L) {
    const u16 port = u16(luaL_checkinteger(L, 1));
    const u32 max_members = u32(luaL_checkinteger(L, 2));
    LanClient &client = current_client(L);
    Network &n = network();
    add_lobby(L, make_new<LanLobby>(n.allocator, client.peer_id(), n.manager, client.lan_transport,
                                    bind_address(), port, max_members));
    return 1;
}

int join_lan_lobby(lua_State *L) {
    const char *text = luaL_checkstring(L, 1);
    const u16 local_port = u16(luaL_optinteger(L, 2, 0));
    int part[5] = {0, 0, 0, 0, 0};
    // `%i` also accepts octal and hexadecimal, so a part written 010 counts as 8. Parsing stops at
    // the first mismatch and the remaining parts stay 0, so a text without a port gives port 0.
    sscanf(text, "%i.%i.%i.%i:%i", &part[0], &part[1], &part[2], &part[3], &part[4]);
    const u32 address =
        u32(part[0]) << 24 | u32(part[1] & 0xFF) << 16 | u32(part[2] & 0xFF) << 8 | u32(part[3] & 0xFF);
    LanClient &client = current_client(L);
    Network &n = network();
    add_lobby(L, make_new<LanLobby>(n.allocator, client.peer_id(), n.manager, client.lan_transport,
                                    bind_address(), local_port, NetworkAddress{address, u32(u16(part[4]))}));
    return 1;
}

// A lobby left before, or destroyed with its client, is neither removed nor destroyed again.
int leave_lan_lobby(lua_State *L) {
    // Reads the pointer slot itself, so that an emptied handle can be told apart and accepted as a
    // repeated leave.
    LanLobby *lobby = *static_cast<LanLobby **>(check_script_udata(L, 1, "LanLobby"));
    if (!lobby) return 0;
    clear_values(L, lobby_key(lobby));
    network().destroy_service(lobby);
    return 0;
}

// The browser lives inside the client, so its handle must not outlast it; `shutdown_lan_client`
// clears it by this same address.
int lobby_browser(lua_State *L) {
    LanClient *client = static_cast<LanClient *>(live_object(L, 1, "LanClient"));
    push_value(L, &client->browser, &client->browser, "LanLobbyBrowser");
    return 1;
}

int state(lua_State *L) {
    lua_pushinteger(L, lobby_of(L).state_code());
    return 1;
}

// Lobby data is writable by the host only, whereas `set_member_data` has no such check here.
int set_data(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    const char *key = luaL_checkstring(L, 2), *value = luaL_checkstring(L, 3);
    if (!lobby.is_host()) return luaL_error(L, "Tried to set lobby data without being host");
    lobby.set_lobby_data(key, value);
    return 0;
}

// The text, or no result for null.
int push_text(lua_State *L, const char *text) {
    if (!text) return 0;
    lua_pushstring(L, text);
    return 1;
}

int data(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    return push_text(L, lobby.lobby_data(luaL_checkstring(L, 2)));
}

int set_game_session_host(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    // An explicit nil passes 0, the value `lan_game_session_host` reports as no host. An omitted
    // argument is not nil to `lua_isnil`, so it goes to `get_peer_id` instead.
    lobby.set_game_session_host(lua_isnil(L, 2) ? 0 : get_peer_id(L, 2));
    return 0;
}

int lan_game_session_host(lua_State *L) {
    const PeerId host = lobby_of(L).game_session_host;
    if (host == 0) return 0;
    push_peer_id(L, host);
    return 1;
}

int lobby_host(lua_State *L) {
    push_peer_id(L, lobby_of(L).lobby_host());
    return 1;
}

int members(lua_State *L) {
    const LanLobby &lobby = lobby_of(L);
    lua_createtable(L, int(lobby.members.size()), 0);
    for (u32 i = 0; i < lobby.members.size(); ++i) {
        push_peer_id(L, lobby.members[i]->id);
        // Lua lists start at 1, so member 0 is stored at position 1.
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int set_max_members(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    lua_pushboolean(L, lobby.set_max_members(u32(luaL_checkinteger(L, 2))));
    return 1;
}

int kick(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    // A number is a position in the current member list and anything else is read as a peer id. A
    // position remembered from an earlier `members` call may name another peer once the list has
    // changed.
    const PeerId peer = lua_type(L, 2) == LUA_TNUMBER
                            ? lobby.members[list_index(L, 2, lobby.members.size())]->id
                            : get_peer_id(L, 2);
    lobby.kick(peer);
    return 0;
}

int set_member_data(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    lobby.set_member_data(luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    return 0;
}

int own_data(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    lua_pushstring(L, lobby.own_data(luaL_checkstring(L, 2)));
    return 1;
}

int member_data(lua_State *L) {
    LanLobby &lobby = lobby_of(L);
    const PeerId peer = get_peer_id(L, 2);
    lua_pushstring(L, lobby.member_data(peer, luaL_checkstring(L, 3)));
    return 1;
}

LanLobbyBrowser &browser_of(lua_State *L) {
    return *static_cast<LanLobbyBrowser *>(live_object(L, 1, "LanLobbyBrowser"));
}

int refresh(lua_State *L) {
    LanLobbyBrowser &browser = browser_of(L);
    browser.refresh(u16(luaL_checkinteger(L, 2)));
    return 0;
}

int num_lobbies(lua_State *L) {
    lua_pushinteger(L, browser_of(L).num_lobbies());
    return 1;
}

// The lobby's data by key, the first value of a repeated key, and its address last.
int lobby(lua_State *L) {
    const LanLobbyBrowser &browser = browser_of(L);
    const LanLobbyBrowser::Lobby &found = browser.lobby(list_index(L, 2, browser.num_lobbies()));
    lua_newtable(L);
    u32 value, end;
    // `pair_at` supplies the start of the next pair in `end`. With pairs a=1, b=2, a=3 the key a
    // is written twice, both times as 1, because `find` looks the key up from the start.
    for (u32 at = 0; at < found.data.size() && lan_lobby::pair_at(found.data, at, value, end); at = end) {
        const char *key = reinterpret_cast<const char *>(found.data.begin() + at);
        lua_pushstring(L, lan_lobby::find(found.data, key));
        lua_setfield(L, -2, key);
    }
    // Written after the pairs, so lobby data with a key named address cannot replace the real one.
    lua_pushstring(L, lan_lobby::address_text(found.address));
    lua_setfield(L, -2, "address");
    return 1;
}

int is_refreshing(lua_State *L) {
    lua_pushboolean(L, browser_of(L).is_refreshing());
    return 1;
}

} // namespace

void load_lan_api(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    lan_client = nullptr; // a new environment starts without the old one's client
    static const ScriptFunction network_functions[] = {
        {"init_lan_client", init_lan_client},   {"shutdown_lan_client", shutdown_lan_client},
        {"create_lan_lobby", create_lan_lobby}, {"join_lan_lobby", join_lan_lobby},
        {"leave_lan_lobby", leave_lan_lobby},
    };
    register_functions(env, "Network", network_functions);
    register_functions(env, "LanClient", {{"lobby_browser", lobby_browser}});
    static const ScriptFunction lobby_functions[] = {
        {"state", state},
        {"set_data", set_data},
        {"data", data},
        {"set_game_session_host", set_game_session_host},
        {"game_session_host", lan_game_session_host},
        {"lobby_host", lobby_host},
        {"members", members},
        {"set_max_members", set_max_members},
        {"kick", kick},
        {"set_member_data", set_member_data},
        {"own_data", own_data},
        {"member_data", member_data},
    };
    register_functions(env, "LanLobby", lobby_functions);
    // Scripts compare the result of `state` with these constants.
    static const ScriptConstant lobby_states[] = {
        {"CREATING", LanLobby::CREATING},
        {"JOINING", LanLobby::JOINING},
        {"JOINED", LanLobby::JOINED},
        {"FAILED", LanLobby::FAILED},
    };
    register_constants(env, "LanLobby", lobby_states);
    static const ScriptFunction browser_functions[] = {
        {"refresh", refresh},
        {"num_lobbies", num_lobbies},
        {"lobby", lobby},
        {"is_refreshing", is_refreshing},
    };
    register_functions(env, "LanLobbyBrowser", browser_functions);
    // Loading the LAN functions also brings in the network, game session and unit synchronizer
    // modules, so the caller gets all four groups from one call.
    load_network_api(env, application, script_allocator);
    load_game_session_api(env, application, script_allocator);
    load_unit_synchronizer_api(env, application, script_allocator);
}

} // namespace tarrowen
