/*
 * Connects scripts to the network: sessions, the per-frame update, connection settings and
 * statistics, explicit connections and reads of the loaded network config. Small accessors at the
 * top fetch the shared network object and raise a Lua error when the part a binding needs
 * (backend, connection manager or config) is absent. An update feeds received RPCs and object
 * events to a script object and may then transmit; the two halves can also be called separately.
 * Sessions need a backend, and explicit connections need their mode switched on first.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/network.h"
#include "application/script/if_rpc.h"
#include "application/script/interface/game_session_handle.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/script_game_session.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

using script_network::get_peer_id;
using script_network::network;
using script_network::push_peer_id;

const char *const EXPLICIT_CREATE =
    "create_connection() can only be called when explicit connections are used.";
const char *const EXPLICIT_DESTROY =
    "destroy_connection() can only be called when explicit connections are used.";
// The endpoint lookup gives this value for a peer without a connection. Id 0 is therefore a valid
// endpoint, and tests must compare with this constant instead of with zero.
const u32 NO_ENDPOINT = 0xFFFFFFFF;

// The error call does not return, so callers receive a reference to a network whose backend is
// set.
Network &with_backend(lua_State *L) {
    Network *n = network();
    if (!n || !n->backend) luaL_error(L, "Network backend has not been set");
    return *n;
}

// The message can be replaced because create_connection reports the same condition with slightly
// different text.
ConnectionManager &manager(lua_State *L, const char *message = "Network must be initialized") {
    Network *n = network();
    if (!n || !n->manager) luaL_error(L, "%s", message);
    return *n->manager;
}

const NetworkConfig &loaded_config(lua_State *L) {
    Network *n = network();
    if (!n || !n->config) luaL_error(L, "Network config not loaded");
    return *n->config;
}

// Without a network the answer is false, so the create and destroy bindings report the missing
// mode before they look for a manager.
bool explicit_connections() {
    const Network *n = network();
    return n && n->explicit_connections;
}

int create_game_session(lua_State *L) {
    Network &n = with_backend(L);
    // The old session would stay registered with the connection manager, unreachable.
    n.shutdown_game_session();
    GameSession *session = n.create_game_session();
    // The previous session is gone by now even if no new one was made, so the serial is renewed
    // before the null check.
    new_game_session_serial();
    if (!session) return 0;
    push_game_session(L, session);
    return 1;
}

int shutdown_game_session(lua_State *L) {
    with_backend(L).shutdown_game_session();
    return 0;
}

int game_session(lua_State *L) {
    Network &n = with_backend(L);
    // No running session is a normal state here, so the script gets no value instead of an error.
    if (!n.session) return 0;
    push_game_session(L, n.session);
    return 1;
}

int peer_id(lua_State *L) {
    Network &n = with_backend(L);
    const PeerId id = n.backend->peer_id();
    // The backend has its own value for an invalid id, and it is turned into no result so that a
    // script cannot take it for a real peer.
    if (id == n.backend->invalid_peer_id()) return 0;
    push_peer_id(L, id);
    return 1;
}

// A running session does the transmitting; without one the manager transmits alone, so connections
// still send before a session exists and after it is shut down. With neither, nothing happens.
void transmit(Network &n) {
    if (n.session)
        n.session->update_transmit();
    else if (n.manager)
        n.manager->transmit(nullptr);
}

// Received RPCs become method calls on the object at argument 2, held for the length of the call.
void receive(lua_State *L, bool and_transmit) {
    // Read before the registry reference is taken, so an error on a bad time step leaves no
    // reference behind. The same holds for the return without a network.
    const float dt = LuaStack{L, 0, 0}.get_float(1);
    Network *n = network();
    if (!n) return;
    lua_pushvalue(L, 2);
    // Taking the reference pops the copy pushed above. RPCs and object events share this one
    // reference, so it is released once, after both are done.
    script_network::RpcDispatch dispatch{L, luaL_ref(L, LUA_REGISTRYINDEX), n};
    callback::GameObjectDispatch events{L, dispatch.reference};
    n->update(dt, MessageHandler{script_network::receive_rpc, &dispatch},
              ObjectEventHandler{callback::game_object_callback, &events});
    if (and_transmit) transmit(*n);
    luaL_unref(L, LUA_REGISTRYINDEX, dispatch.reference);
}

int update(lua_State *L) {
    receive(L, true);
    return 0;
}

int update_receive(lua_State *L) {
    receive(L, false);
    return 0;
}

int update_transmit(lua_State *) {
    if (Network *n = network()) transmit(*n);
    return 0;
}

// A number the manager keeps for the peer in argument 1.
template <auto query> int peer_number(lua_State *L) {
    ConnectionManager &m = manager(L);
    lua_pushnumber(L, double((m.*query)(get_peer_id(L, 1))));
    return 1;
}

template <bool (ConnectionManager::*query)(PeerId)> int peer_flag(lua_State *L) {
    ConnectionManager &m = manager(L);
    lua_pushboolean(L, (m.*query)(get_peer_id(L, 1)));
    return 1;
}

// Replaces one field of the manager's settings record with argument 1.
template <float ConnectionSettings::*field> int set_setting(lua_State *L) {
    ConnectionManager &m = manager(L);
    const float value = LuaStack{L, 0, 0}.get_float(1);
    // The settings are copied, changed in one field and set as a whole, so the other fields keep
    // their current values.
    ConnectionSettings settings = *m.settings();
    settings.*field = value;
    m.set_settings(settings);
    return 0;
}

int enable_qos(lua_State *L) {
    ConnectionManager &m = manager(L);
    LuaStack stack{L, 0, 0};
    const float minimum = stack.get_float(1), initial = stack.get_float(2), total = stack.get_float(3);
    m.enable_qos(minimum, initial, total);
    return 0;
}

int limit_mtu(lua_State *L) {
    ConnectionManager &m = manager(L);
    const u32 limit = u32(luaL_checkinteger(L, 1));
    logging::log(LOG_INFO, "Network", temp_printf("Setting artificial MTU limit to %u", limit));
    m.limit_mtu(limit);
    return 0;
}

int config_hash(lua_State *L) {
    const IdString64 name = LuaStack{L, 0, 0}.get_id64(1);
    Application *application = script_interface_application::application();
    // The config is looked up as a resource by name, so the hash can be had without a config
    // loaded into the network.
    const auto *config = static_cast<const NetworkConfig *>(
        get_script_resource(L, *application->resource_manager, IdString64("network_config"), name));
    // Room for 16 hexadecimal digits and the terminating null. Leading zeros are kept, so a hash
    // of 0xAB becomes fourteen zeros followed by ab. It is passed as text because a Lua number,
    // being a double, cannot hold every 64-bit value.
    char text[17];
    snprintf(text, sizeof(text), "%016llx", (unsigned long long)network_config_hash(*config));
    lua_pushstring(L, text);
    return 1;
}

void set_number(lua_State *L, const char *key, double value) {
    lua_pushnumber(L, value);
    // The value is on top of the stack, so the table to fill is at -2. The call pops the value and
    // leaves the table on top for the next field.
    lua_setfield(L, -2, key);
}

void set_integer(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void set_boolean(lua_State *L, const char *key, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

// Leaves one new table on the stack. Which keys it has depends on the type, so scripts should look
// at "type" before they read the others.
void push_type_table(lua_State *L, const NetworkTypeDef &type) {
    lua_newtable(L);
    set_integer(L, "type", type.type);
    switch (type.type) {
    case BOOL:
    case STRING:
    case RESOURCE_ID:
    case UINT64:
        // These four types get no entry but "type", since the packing fields below are not
        // reported for them.
        return;
    default:
        break;
    }
    set_integer(L, "bits", type.bits);
    set_number(L, "tolerance", type.tolerance);
    set_boolean(L, "interpolated", type.interpolated != 0);
    switch (type.type) {
    case INT:
        set_integer(L, "min", type.int_min());
        // The largest value that the bits can reach from the minimum: min -5 with 4 bits gives -5
        // + 16 - 1 = 10. The sum is done in doubles because it can exceed a 32-bit integer.
        set_number(L, "max", double(type.int_min()) + double(u64(1) << type.bits) - 1);
        break;
    case FLOAT:
    case VECTOR3:
        set_number(L, "min", type.min());
        set_number(L, "max", type.max());
        break;
    case PURE:
    case VECTOR3PURE:
        set_integer(L, "exp_bits", type.exp_bits());
        break;
    case ARRAY:
        set_integer(L, "element", type.element());
        set_integer(L, "max_size", type.max_size());
        break;
    // The remaining types, such as QUATERNION, have only the common fields set above.
    default:
        break;
    }
}

// The position of the type named by argument 1; -1 for none.
i32 find_type(lua_State *L, const NetworkConfig &config) {
    const u32 id = LuaStack{L, 0, 0}.get_id32(1).id();
    // A linear search that returns the first match. The position counts from zero.
    for (u32 i = 0; i < config.types.size(); ++i)
        if (config.types[i].name_id == id) return i32(i);
    return -1;
}

int type_info(lua_State *L) {
    const NetworkConfig &config = loaded_config(L);
    const i32 at = find_type(L, config);
    if (at < 0) return luaL_error(L, "Unknown network type \"%s\"", lua_tostring(L, 1));
    push_type_table(L, config.types[u32(at)]);
    return 1;
}

// Unlike type_info, an unknown name gives no result instead of an error. The index counts from
// zero and is the one that pack_unpack expects.
int type_index(lua_State *L) {
    const NetworkConfig &config = loaded_config(L);
    const i32 at = find_type(L, config);
    if (at < 0) return 0;
    lua_pushinteger(L, at);
    return 1;
}

// An array of the listed types' tables at key `key` of the table on top.
void set_type_list(lua_State *L, const NetworkConfig &config, const char *key, const u32 *types, u32 n,
                   const u32 *ids = nullptr) {
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        // Each entry is an index into the config's type list, so every element gets its own full
        // table, even when a type occurs more than once.
        push_type_table(L, config.types[types[i]]);
        if (ids) {
            // Eight hexadecimal digits at most and the terminating null. The id is not padded, so
            // 0x1F is written as 1f; a script comparing ids must use the same form.
            char text[9];
            snprintf(text, sizeof(text), "%x", ids[i]);
            lua_pushstring(L, text);
            lua_setfield(L, -2, "id");
        }
        lua_rawseti(L, -2, int(i + 1));
    }
    lua_setfield(L, -2, key);
}

int message_info(lua_State *L) {
    const NetworkConfig &config = loaded_config(L);
    const char *name = luaL_checkstring(L, 1);
    for (const NetworkMessageDef &m : config.messages) {
        // Messages are matched by their full name, while types and objects are matched by the id
        // of the name.
        if (strcmp(m.name, name) != 0) continue;
        lua_newtable(L);
        set_boolean(L, "reliable", m.reliable != 0);
        // Priority is reported only for unreliable messages, so a script finds nil for a reliable
        // one.
        if (!m.reliable) set_number(L, "priority", m.priority);
        set_boolean(L, "session_bound", m.session_bound != 0);
        set_type_list(L, config, "arguments", m.arguments, m.argument_count);
        return 1;
    }
    return luaL_error(L, "Unknown network message \"%s\"", name);
}

int object_info(lua_State *L) {
    const NetworkConfig &config = loaded_config(L);
    const u32 id = LuaStack{L, 0, 0}.get_id32(1).id();
    for (const NetworkObjectDef &o : config.objects) {
        if (o.name_id != id) continue;
        lua_newtable(L);
        set_number(L, "priority", o.priority);
        set_number(L, "update_rate", o.update_rate);
        set_type_list(L, config, "fields", o.fields, o.field_count, o.field_ids);
        return 1;
    }
    return luaL_error(L, "Unknown network object \"%s\"", lua_tostring(L, 1));
}

// Packs the last argument as a value of the type and reads it back: the value and the bits taken.
int pack_unpack(lua_State *L) {
    const NetworkConfig &config = loaded_config(L);
    const lua_Integer index = luaL_checkinteger(L, 1);
    // An index outside the type list gives no result; both ends are checked before the value is
    // narrowed to 32 bits.
    if (index < 0 || index >= lua_Integer(config.types.size())) return 0;
    const NetworkTypeDef &type = config.types[u32(index)];
    u8 buffer[script_network::MESSAGE_BUFFER_SIZE];
    BitWriter writer(buffer, sizeof(buffer));
    // The stack view starts just below the last argument, so parameter 0 is that argument: with
    // two arguments the offset is 1.
    script_network::pack_parameter(LuaStack{L, u32(lua_gettop(L) - 1), 0}, 0, config, type, writer);
    // Whole bytes plus the bits still pending, counted before the flush: 2 bytes and 3 pending
    // bits make 19. After the flush the size describes the bytes the reader may use.
    const u32 bits = writer.size() * 8 + writer.bit_count;
    writer.flush();
    if (writer.failed()) return 0;
    BitReader reader(buffer, writer.size());
    const int top = lua_gettop(L);
    if (!script_network::unpack_parameter(LuaStack{L, 0, 0}, config, type, reader)) {
        // A failed read may have left partial values on the stack, so it is cut back to its former
        // height.
        lua_settop(L, top);
        return 0;
    }
    lua_pushinteger(L, lua_Integer(bits));
    // The unpacked value already lies on the stack beneath the bit count, and the two are returned
    // in that order.
    return 2;
}

int default_network_address(lua_State *L) {
    const Application *application = script_interface_application::application();
    // Without an application or options the address is 0 and prints as four zeros. The highest
    // byte comes first, so 0x0A000001 starts with 10 and ends with 1.
    const u32 a = application && application->options ? application->options->network_address : 0;
    lua_pushfstring(L, "%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF),
                    int(a & 0xFF));
    return 1;
}

int fatal_error(lua_State *L) {
    const Network *n = network();
    // Without a network or backend the answer is false, so scripts may ask at any time.
    lua_pushboolean(L, n && n->backend && n->backend->fatal_error());
    return 1;
}

// Only checks that the tag is a string and writes nothing.
int write_dump_tag(lua_State *L) {
    luaL_checkstring(L, 1);
    return 0;
}

int set_explicit_connections(lua_State *) {
    // Switches the mode on; no binding here switches it off. Without a network the call has no
    // effect.
    if (Network *n = network()) n->explicit_connections = 1;
    return 0;
}

int create_connection(lua_State *L) {
    if (!explicit_connections()) return luaL_error(L, "%s", EXPLICIT_CREATE);
    ConnectionManager &m = manager(L, "Network must be initialized.");
    const PeerId peer = get_peer_id(L, 1);
    // One connection per peer: an existing endpoint is reported as an error and left untouched.
    if (m.endpoint_id(peer) != NO_ENDPOINT)
        return luaL_error(L, "Cannot create connection to peer when one already exists.");
    m.create_endpoint(peer);
    // The id is looked up after creation, so an endpoint that could not be made shows up as
    // NO_ENDPOINT and gives no result.
    const u32 id = m.endpoint_id(peer);
    if (id == NO_ENDPOINT) return 0;
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

int destroy_connection(lua_State *L) {
    if (!explicit_connections()) return luaL_error(L, "%s", EXPLICIT_DESTROY);
    ConnectionManager &m = manager(L);
    const PeerId peer = get_peer_id(L, 1);
    if (m.endpoint_id(peer) == NO_ENDPOINT)
        return luaL_error(L, "Trying to destroy an endpoint that doesn't exist.");
    // Asked only once the endpoint is known to exist. A connection in use is refused, so whatever
    // uses it does not lose it.
    if (m.is_used(peer)) return luaL_error(L, "Cannot destroy a used connection.");
    m.destroy_endpoint(peer);
    return 0;
}

// Returns the endpoint id, not a boolean. Lua counts 0 as true, so the result still works as a
// condition.
int has_connection(lua_State *L) {
    ConnectionManager &m = manager(L);
    const u32 id = m.endpoint_id(get_peer_id(L, 1));
    if (id == NO_ENDPOINT) return 0;
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

int connections(lua_State *L) {
    ConnectionManager &m = manager(L);
    // The list lives in scratch memory for this call only and is copied to a Lua value before it
    // goes away.
    TempAllocator2048 scratch;
    Array<PeerId> peers(scratch);
    m.peers(peers);
    script_network::push_peer_list(L, peers.begin(), peers.size());
    return 1;
}

} // namespace

void load_network_api(LuaEnvironment &env, Application *, Allocator &) {
    static const ScriptFunction functions[] = {
        {"create_game_session", create_game_session},
        {"shutdown_game_session", shutdown_game_session},
        {"game_session", game_session},
        {"peer_id", peer_id},
        {"update", update},
        {"update_transmit", update_transmit},
        {"update_receive", update_receive},
        {"log", inert_function},
        {"ignore_rpc_log", inert_function},
        {"ping", peer_number<&ConnectionManager::ping>},
        {"time_since_receive", peer_number<&ConnectionManager::time_since_receive>},
        {"set_resend_time", set_setting<&ConnectionSettings::resend_time>},
        {"set_max_transmit_rate", set_setting<&ConnectionSettings::max_transmit_rate>},
        {"set_pong_timeout", set_setting<&ConnectionSettings::pong_timeout>},
        {"set_ping_send_time", set_setting<&ConnectionSettings::ping_send_time>},
        {"set_ping_resend_time", set_setting<&ConnectionSettings::ping_resend_time>},
        {"reliable_send_buffer_left", peer_number<&ConnectionManager::reliable_send_buffer_left>},
        {"enable_qos", enable_qos},
        {"limit_mtu", limit_mtu},
        {"config_hash", config_hash},
        {"type_info", type_info},
        {"message_info", message_info},
        {"object_info", object_info},
        {"type_index", type_index},
        {"pack_unpack", pack_unpack},
        {"default_network_address", default_network_address},
    };
    register_functions(env, "Network", functions);
    static const ScriptConstant constants[] = {
        {"BOOL", BOOL},
        {"INT", INT},
        {"FLOAT", FLOAT},
        {"PURE", PURE},
        {"VECTOR3", VECTOR3},
        {"VECTOR3PURE", VECTOR3PURE},
        {"QUATERNION", QUATERNION},
        {"STRING", STRING},
        {"RESOURCE_ID", RESOURCE_ID},
        {"UINT64", UINT64},
        {"ARRAY", ARRAY},
        {"SILENT", 0},
        {"WARNINGS", 1},
        {"MESSAGES", 2},
        {"SPEW", 3},
    };
    register_constants(env, "Network", constants);
    // Registered under the same module name as the first table, so scripts see one set of
    // functions.
    static const ScriptFunction more[] = {
        {"fatal_error", fatal_error},
        {"write_dump_tag", write_dump_tag},
        {"set_explicit_connections", set_explicit_connections},
        {"create_connection", create_connection},
        {"destroy_connection", destroy_connection},
        {"has_connection", has_connection},
        {"connections", connections},
        {"is_used", peer_flag<&ConnectionManager::is_used>},
        {"is_broken", peer_flag<&ConnectionManager::is_broken>},
    };
    register_functions(env, "Network", more);
}

} // namespace tarrowen
