/*
 * Exposes a network game session to Lua: hosting, peers, and the game objects whose fields the
 * peers share. Bindings resolve the session from the handle at argument 1, then check ids,
 * ownership and field names before they ask the session to change anything. Object records are
 * byte blocks laid out by the session's NetworkConfig, and fields are found by the id of their
 * name and reached by an offset summed from the fields before them. Calls that can produce object
 * events take a Lua callback, which is held in the registry only while the call runs.
 */
#include "application/network/game_session.h"
#include "application/script/if_rpc.h"
#include "application/script/interface/game_session_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/script_game_session.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

using script_network::get_peer_id;
using script_network::push_peer_id;

// Records are built on the stack; larger object types are refused.
const u32 MAX_GAME_OBJECT_SIZE = 256;

// luaL_error does not return, so callers can use the reference without a test of their own. The
// handle is resolved again on every call, which is why a script may keep it after the session is
// gone and get an error instead of a stale pointer.
GameSession &session_of(lua_State *L) {
    GameSession *session = game_session_of_handle(L, 1);
    if (!session) luaL_error(L, "GameSession does not exist.");
    return *session;
}

int make_game_session_host(lua_State *L) {
    session_of(L).make_game_session_host();
    return 0;
}

int shutdown_game_session_host(lua_State *L) {
    session_of(L).shutdown_game_session_host();
    return 0;
}

int host_error(lua_State *L) {
    lua_pushboolean(L, session_of(L).host_error());
    return 1;
}

int migrate_game_session_host(lua_State *L) {
    session_of(L).migrate_game_session_host();
    return 0;
}

int disconnect_from_host(lua_State *L) {
    session_of(L).disconnect_from_host();
    return 0;
}

int add_peer(lua_State *L) {
    GameSession &session = session_of(L);
    session.add_peer(get_peer_id(L, 2));
    return 0;
}

// The callback object at `index`, held in the registry for the length of one session call.
struct HeldCallback {
    // The comma expression pushes a copy of the callback and luaL_ref pops it again, so the Lua
    // stack is left as it was and the argument positions stay valid.
    HeldCallback(lua_State *L, int index)
        : dispatch{L, (lua_pushvalue(L, index), luaL_ref(L, LUA_REGISTRYINDEX))} {}
    ~HeldCallback() { luaL_unref(dispatch.L, LUA_REGISTRYINDEX, dispatch.reference); }
    // The handler points at the dispatch member of this object, so it must not be used after the
    // object is destroyed.
    ObjectEventHandler handler() { return {callback::game_object_callback, &dispatch}; }
    callback::GameObjectDispatch dispatch;
};

// The peer is read before the callback is held, so a bad peer argument raises before a registry
// reference exists.
int remove_peer(lua_State *L) {
    GameSession &session = session_of(L);
    const PeerId peer = get_peer_id(L, 2);
    HeldCallback events(L, 3);
    session.remove_peer(peer, events.handler());
    return 0;
}

int leave(lua_State *L) {
    session_of(L).leave();
    return 0;
}

// Every filter except ALL_PEERS also leaves out this peer. With peers A (this one), B (still
// synchronizing) and C, the four lists are A B C, then B C, then B, then C.
enum PeerFilter { ALL_PEERS, OTHER_PEERS, SYNCHRONIZING_PEERS, SYNCHRONIZED_PEERS };

// The session's peers that pass the filter, in session order.
template <PeerFilter filter> int peer_list(lua_State *L) {
    const GameSession &session = session_of(L);
    TempAllocator2048 scratch;
    Array<PeerId> peers(scratch);
    for (u32 i = 0; i < session.num_peers(); ++i) {
        const PeerId p = session.peer(i);
        if (filter != ALL_PEERS && p == session.own_peer_id()) continue;
        if (filter == SYNCHRONIZING_PEERS && !session.is_synchronizing(p)) continue;
        if (filter == SYNCHRONIZED_PEERS && session.is_synchronizing(p)) continue;
        peers.push_back(p);
    }
    script_network::push_peer_list(L, peers.begin(), peers.size());
    return 1;
}

// With a peer: whether it is one of the session's; without: whether this peer is, under a host.
int in_session(lua_State *L) {
    const GameSession &session = session_of(L);
    // The form is chosen by argument count and not by value: an explicit nil as second argument
    // still goes to get_peer_id.
    lua_pushboolean(L, lua_gettop(L) >= 2 ? session.in_session(get_peer_id(L, 2)) : session.in_session());
    return 1;
}

int game_session_host(lua_State *L) {
    push_peer_id(L, session_of(L).game_session_host());
    return 1;
}

// The first peer of a question the session answers with a list.
template <auto list> int first_peer(lua_State *L) {
    GameSession &session = session_of(L);
    PeerId peers[GameSession::MAX_PEER_INDICES];
    // An empty list returns no Lua value at all, which a script sees as nil when it assigns the
    // result. The list is a template argument so that each question becomes a plain function Lua
    // can register.
    if ((session.*list)(peers, GameSession::MAX_PEER_INDICES) == 0) return 0;
    push_peer_id(L, peers[0]);
    return 1;
}

// The conversion wraps modulo 2^32, so -1 becomes 4294967295. The number is not checked against
// the session here; existing_object does that.
u32 object_id(lua_State *L, int index) {
    return u32(luaL_checkinteger(L, index));
}

// The id at argument 2 of an object the session holds.
u32 existing_object(lua_State *L, const GameSession &session) {
    const u32 id = object_id(L, 2);
    if (!session.game_object_exists(id)) luaL_error(L, "Game object not found %d", int(id));
    return id;
}

// The same for an object this peer owns.
u32 owned_object(lua_State *L, const GameSession &session) {
    // Existence is tested first, so a missing object is reported as not found and not as owned by
    // someone else.
    const u32 id = existing_object(L, session);
    if (!session.game_object_owned(id)) luaL_error(L, "Game object owned by someone else");
    return id;
}

// Returns the field's position in the object type, or -1 when no field id matches. Names are
// compared only by their 32-bit ids.
i32 find_field(const NetworkObjectDef &object, u32 name_id) {
    for (u32 i = 0; i < object.field_count; ++i)
        if (object.field_ids[i] == name_id) return i32(i);
    return -1;
}

// Fields lie one after another in declaration order, so the offset of field n is the combined size
// of the n fields before it.
u32 field_offset(const NetworkConfig &config, const NetworkObjectDef &object, u32 field) {
    return fields_size(config, object.fields, field);
}

// Fields named in the table at argument 3 over the record's defaults.
void set_fields(lua_State *L, const NetworkConfig &config, const NetworkObjectDef &object, u8 *record) {
    // lua_next starts from a nil key and then needs the previous key on top of the stack. During
    // the loop the key is at -2 and the value at -1.
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        // Reading a number key as text would change it in place and break the walk.
        if (lua_type(L, -2) != LUA_TSTRING) {
            // The text is made from a copy, so the copy is at -1 and the original key moves to -3,
            // where luaL_typename finds it.
            lua_pushvalue(L, -2);
            const char *text = lua_tostring(L, -1);
            luaL_error(L, "Unknown object field %s", text ? text : luaL_typename(L, -3));
        }
        const char *key = lua_tostring(L, -2);
        const i32 field = find_field(object, IdString32(key).id());
        if (field < 0) luaL_error(L, "Unknown object field %s", key);
        script_game_session::set_parameter(L, -1, config, config.types[object.fields[field]],
                                           record + field_offset(config, object, u32(field)));
        // Removes only the value; the key must stay for the next lua_next.
        lua_pop(L, 1);
    }
}

// Builds a complete record locally and passes it to the session in one call. An unknown field or a
// bad value therefore raises before an object has been created.
int create_game_object(lua_State *L) {
    GameSession &session = session_of(L);
    const NetworkConfig &config = session.config();
    const u32 type = script_game_session::check_object_type(L, 2, config);
    const NetworkObjectDef &object = config.objects[type];
    // Must come before the copy below, which writes data_size bytes into a fixed buffer. An object
    // of exactly 256 bytes still fits.
    if (object.data_size > MAX_GAME_OBJECT_SIZE)
        luaL_error(L, "Game object too big. The maximum size of game objects is %d bytes.",
                   int(MAX_GAME_OBJECT_SIZE));
    u8 record[MAX_GAME_OBJECT_SIZE];
    // The config keeps the defaults of all object types in one array, and defaults_offset marks
    // where this type's begin. Fields the script does not name keep these values.
    memcpy(record, config.object_defaults.begin() + object.defaults_offset, object.data_size);
    // If argument 3 is not a table it is ignored, and the object is created from the defaults
    // alone.
    if (lua_istable(L, 3)) set_fields(L, config, object, record);
    const u32 id = session.create_game_object(type, record);
    if (id == GAME_OBJECT_INVALID_ID) luaL_error(L, "Cannot create game object %s", lua_tostring(L, 2));
    lua_pushinteger(L, id);
    return 1;
}

// The field named at argument 3 of the object with that id; the message names the type unless
// `short_message` is set.
u32 check_field(lua_State *L, GameSession &session, u32 id, bool short_message) {
    const char *name = luaL_checkstring(L, 3);
    // Called only for its out parameter: the object's type index, which selects the definition to
    // search.
    u32 type = 0;
    session.game_object_data(id, type);
    const NetworkObjectDef &object = session.config().objects[type];
    const i32 field = find_field(object, IdString32(name).id());
    if (field >= 0) return u32(field);
    // Object types keep only the ids of their names.
    if (short_message) luaL_error(L, "Unknown object field %s", name);
    // Formatted by temp_printf because luaL_error's own formatter does not support a width such as
    // %08x.
    luaL_error(L, "%s", temp_printf("Unknown object field %s in object type %08x", name, object.name_id));
    // Never reached, since luaL_error does not return; it only satisfies the function's return
    // type.
    return 0;
}

// Any peer in the session may read a field, so the object has to exist but need not be owned. The
// field is checked against the object's own type before the offset is computed from it.
int game_object_field(lua_State *L) {
    GameSession &session = session_of(L);
    const u32 id = existing_object(L, session);
    const u32 field = check_field(L, session, id, false);
    u32 type = 0;
    const u8 *record = static_cast<const u8 *>(session.game_object_data(id, type));
    const NetworkConfig &config = session.config();
    const NetworkObjectDef &object = config.objects[type];
    script_game_session::push_parameter(L, config, config.types[object.fields[field]],
                                        record + field_offset(config, object, field));
    return 1;
}

// Compares name ids, so a type name the config does not know gives false and not an error.
int game_object_is_type(lua_State *L) {
    GameSession &session = session_of(L);
    const u32 id = existing_object(L, session);
    u32 type = 0;
    session.game_object_data(id, type);
    lua_pushboolean(L, session.config().objects[type].name_id == IdString32(luaL_checkstring(L, 3)).id());
    return 1;
}

// The new value is prepared in a scratch copy and handed to the session. The record itself is only
// read, so the change passes through set_game_object_field and cannot bypass it.
int set_game_object_field(lua_State *L) {
    GameSession &session = session_of(L);
    const u32 id = owned_object(L, session);
    const u32 field = check_field(L, session, id, true);
    u32 type = 0;
    const u8 *record = static_cast<const u8 *>(session.game_object_data(id, type));
    const NetworkConfig &config = session.config();
    const NetworkObjectDef &object = config.objects[type];
    const NetworkTypeDef &field_type = config.types[object.fields[field]];
    const u32 size = field_size(config, field_type);
    TempAllocator256 scratch;
    u8 *value = static_cast<u8 *>(scratch.allocate(size, 4).pointer);
    // Starts from the current value: a BOOL writes only its first byte.
    memcpy(value, record + field_offset(config, object, field), size);
    script_game_session::game_object_data(L, 4, config, field_type, value);
    session.set_game_object_field(id, field, value);
    return 0;
}

int destroy_game_object(lua_State *L) {
    GameSession &session = session_of(L);
    session.destroy_game_object(owned_object(L, session));
    return 0;
}

// Asks for the host role and not for ownership, so the host can move an object that belongs to
// another peer. This is why the id is tested with game_object_exists and not with owned_object.
int migrate_game_object(lua_State *L) {
    GameSession &session = session_of(L);
    if (session.game_session_host() != session.own_peer_id())
        luaL_error(L, "Only game session host can migrate");
    const u32 id = object_id(L, 2);
    const PeerId owner = get_peer_id(L, 3);
    HeldCallback events(L, 4);
    if (!session.game_object_exists(id)) luaL_error(L, "Game object not found %d", int(id));
    session.migrate_game_object(id, owner, events.handler());
    return 0;
}

// Uses the bare id, because existing_object would raise for the very case this function reports as
// false.
int game_object_exists(lua_State *L) {
    const GameSession &session = session_of(L);
    lua_pushboolean(L, session.game_object_exists(object_id(L, 2)));
    return 1;
}

int set_game_object_priority(lua_State *L) {
    GameSession &session = session_of(L);
    const u32 id = existing_object(L, session);
    const PeerId peer = get_peer_id(L, 3);
    const float scale = LuaStack{L, 0, 0}.get_float(4);
    // Only negative scales are refused; zero is passed on to the session.
    if (scale < 0) luaL_error(L, "%s", temp_printf("Priority scale %f must be positive.", double(scale)));
    session.set_game_object_priority(id, peer, scale);
    return 0;
}

// Lua arrays start at 1, so ids[0] is stored at index 1. The table is created with room for all of
// the ids.
int objects_owned_by(lua_State *L) {
    const GameSession &session = session_of(L);
    TempAllocator2048 scratch;
    Array<u32> ids(scratch);
    session.objects_owned_by(get_peer_id(L, 2), ids);
    lua_createtable(L, int(ids.size()), 0);
    for (u32 i = 0; i < ids.size(); ++i) {
        lua_pushinteger(L, ids[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int game_object_owner(lua_State *L) {
    const GameSession &session = session_of(L);
    push_peer_id(L, session.game_object_owner(existing_object(L, session)));
    return 1;
}

int game_object_owned(lua_State *L) {
    const GameSession &session = session_of(L);
    lua_pushboolean(L, session.game_object_owned(existing_object(L, session)));
    return 1;
}

// A light userdata is just the pointer: Lua neither owns nor collects the object behind it.
int unit_synchronizer(lua_State *L) {
    lua_pushlightuserdata(L, session_of(L).unit_synchronizer());
    return 1;
}

// Accepts any arguments, does nothing and returns nothing. It does not look up the session, so it
// works without a live one.
int set_perfhud_pie_update_interval(lua_State *) {
    return 0;
}

int set_interpolation_lag_compensation(lua_State *L) {
    GameSession &session = session_of(L);
    const float seconds = LuaStack{L, 0, 0}.get_float(2);
    // Zero is accepted; a negative time raises before the session is changed.
    if (seconds < 0) luaL_error(L, "%s", temp_printf("Lag compensation must be >= 0 (%f).", double(seconds)));
    session.set_interpolation_lag_compensation(seconds);
    return 0;
}

} // namespace

// Installs the RPC table and then registers the session functions. The application and allocator
// parameters are not used.
void load_game_session_api(LuaEnvironment &env, Application *, Allocator &) {
    script_network::install_rpc_table(env);
    static const ScriptFunction functions[] = {
        {"make_game_session_host", make_game_session_host},
        {"shutdown_game_session_host", shutdown_game_session_host},
        {"host_error", host_error},
        {"migrate_game_session_host", migrate_game_session_host},
        {"disconnect_from_host", disconnect_from_host},
        {"add_peer", add_peer},
        {"remove_peer", remove_peer},
        {"leave", leave},
        {"peers", peer_list<ALL_PEERS>},
        {"other_peers", peer_list<OTHER_PEERS>},
        {"synchronizing_peers", peer_list<SYNCHRONIZING_PEERS>},
        {"synchronized_peers", peer_list<SYNCHRONIZED_PEERS>},
        {"in_session", in_session},
        {"game_session_host", game_session_host},
        {"broken_connection", first_peer<&GameSession::broken_connection>},
        {"wants_to_leave", first_peer<&GameSession::wants_to_leave>},
        {"create_game_object", create_game_object},
        {"game_object_field", game_object_field},
        {"game_object_is_type", game_object_is_type},
        {"set_game_object_field", set_game_object_field},
        {"destroy_game_object", destroy_game_object},
        {"migrate_game_object", migrate_game_object},
        {"game_object_exists", game_object_exists},
        {"set_game_object_priority", set_game_object_priority},
        {"objects_owned_by", objects_owned_by},
        {"game_object_owner", game_object_owner},
        {"game_object_owned", game_object_owned},
        {"unit_synchronizer", unit_synchronizer},
        {"set_perfhud_pie_update_interval", set_perfhud_pie_update_interval},
        {"set_interpolation_lag_compensation", set_interpolation_lag_compensation},
    };
    register_functions(env, "GameSession", functions);
}

} // namespace tarrowen
