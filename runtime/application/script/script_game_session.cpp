/*
 * Moves typed values between the Lua stack and the raw byte slots of network fields, and passes
 * game session events on to a Lua callback object. The network configuration's type definitions
 * drive both directions, with set_parameter writing a slot and push_parameter reading one, and the
 * two must agree on the byte layout. Both recurse for arrays, whose slot is a count followed by
 * the elements. The event side finds a method by status, calls it with the object as first
 * argument and restores the Lua stack afterwards.
 */
#include "application/script/script_game_session.h"

#include "application/network/game_session_config.h"
#include "application/network/network_backend.h"
#include "application/script/if_rpc.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace script_game_session {

namespace {

// With 5 slots in use, -1 becomes 5; pseudo-indices such as the registry are left alone.
int absolute(lua_State *L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Copies bytes instead of casting the pointer, because a slot may be unaligned: the elements of an
// array start 4 bytes into it, even when each is a u64.
template <class T> void store(u8 *slot, const T &value) {
    memcpy(slot, &value, sizeof(T));
}
template <class T> T load(const u8 *slot) {
    T value;
    memcpy(&value, slot, sizeof(T));
    return value;
}

} // namespace

// A binary search, so config.objects must be sorted by ascending name_id. The range excludes high,
// and an empty list returns -1 at once.
i32 find_object_type(const NetworkConfig &config, u32 name_id) {
    u32 low = 0, high = config.objects.size();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        const u32 id = config.objects[middle].name_id;
        if (id == name_id) return i32(middle);
        if (id < name_id)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

// Raises for an unknown name, so a caller that gets a result back holds a valid index into
// config.objects.
u32 check_object_type(lua_State *L, int argument, const NetworkConfig &config) {
    const char *name = luaL_checkstring(L, argument);
    const i32 type = find_object_type(config, IdString32(name).id());
    if (type < 0) luaL_error(L, "Unknown game object %s", name);
    return u32(type);
}

void set_parameter(lua_State *L, int index, const NetworkConfig &config, const NetworkTypeDef &type,
                   u8 *slot) {
    // Array elements arrive here as index -1, and a nested array pushes its own elements on top,
    // which would shift a relative index.
    index = absolute(L, index);
    // A window with base 0 makes its indices equal to plain stack indices.
    LuaStack stack{L, 0, 0};
    switch (type.type) {
    case BOOL:
        luaL_checktype(L, index, LUA_TBOOLEAN);
        slot[0] = lua_toboolean(L, index) ? 1 : 0; // the other three bytes keep the default
        return;
    case INT:
        store(slot, i32(luaL_checkinteger(L, index)));
        return;
    case FLOAT:
    case PURE:
        store(slot, stack.get_float(index));
        return;
    case VECTOR3:
    case VECTOR3PURE:
        store(slot, *stack.get_vector3(index));
        return;
    case QUATERNION:
        store(slot, *stack.get_vector4(index));
        return;
    case RESOURCE_ID:
        // The name is hashed to its id and cannot be recovered from the slot.
        store(slot, IdString64(luaL_checkstring(L, index)).id());
        return;
    case UINT64: {
        // Reads hexadecimal text, so "ff" stores 255. The initial 0 is what gets stored when the
        // text holds no hexadecimal number.
        unsigned long long value = 0;
        sscanf(luaL_checkstring(L, index), "%llx", &value);
        store(slot, u64(value));
        return;
    }
    case ARRAY: {
        const NetworkTypeDef &element = config.types[type.element()];
        const u32 element_size = field_size(config, element);
        luaL_checktype(L, index, LUA_TTABLE);
        const u32 n = u32(lua_objlen(L, index));
        // Checked before anything is written, so a table that is too long leaves the slot
        // unchanged and no element lands beyond it.
        if (n > u32(type.max_size()))
            luaL_error(L, "Too many elemenents %d in array with max size %d", int(n), type.max_size());
        // The count takes the first 4 bytes and the elements follow at a fixed stride: with
        // 12-byte elements the third starts at 4 + 2 * 12 = 28. Bytes after the last element
        // written keep what they held.
        store(slot, n);
        luaL_checkstack(L, 2, "nested arrays");
        for (u32 i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, int(i));
            set_parameter(L, -1, config, element, slot + 4 + (i - 1) * element_size);
            lua_pop(L, 1);
        }
        return;
    }
    default:
        luaL_error(L, "Unknown type.");
    }
}

void game_object_data(lua_State *L, int argument, const NetworkConfig &config, const NetworkTypeDef &type,
                      u8 *slot) {
    set_parameter(L, argument, config, type, slot);
}

// Leaves exactly one new value on the stack, which the array case depends on when it stores each
// element with lua_rawseti.
void push_parameter(lua_State *L, const NetworkConfig &config, const NetworkTypeDef &type, const u8 *slot) {
    LuaStack stack{L, 0, 0};
    switch (type.type) {
    case BOOL:
        lua_pushboolean(L, slot[0] != 0);
        return;
    case INT:
        lua_pushinteger(L, load<i32>(slot));
        return;
    case FLOAT:
    case PURE:
        lua_pushnumber(L, load<float>(slot));
        return;
    case VECTOR3:
    case VECTOR3PURE:
        stack.push_vector3(load<Vector3>(slot));
        return;
    case QUATERNION:
        stack.push_vector4(load<Vector4>(slot));
        return;
    case RESOURCE_ID:
    case UINT64: {
        // A resource name travels as its id only; its text form is the id in hexadecimal.
        char text[24];
        // A UINT64 of 255 gives "ff", which set_parameter reads back as 255. A resource id is
        // padded to 16 digits and does not make that round trip, as set_parameter would hash the
        // digits as if they were a name.
        snprintf(text, sizeof(text), type.type == RESOURCE_ID ? "%016llx" : "%llx",
                 (unsigned long long)load<u64>(slot));
        lua_pushstring(L, text);
        return;
    }
    case ARRAY: {
        const NetworkTypeDef &element = config.types[type.element()];
        const u32 element_size = field_size(config, element);
        // A remote record holds the count it was sent with; never read past the slot.
        const u32 n = load<u32>(slot) < u32(type.max_size()) ? load<u32>(slot) : u32(type.max_size());
        luaL_checkstack(L, 2, "nested arrays");
        lua_createtable(L, int(n), 0);
        for (u32 i = 1; i <= n; ++i) {
            push_parameter(L, config, element, slot + 4 + (i - 1) * element_size);
            lua_rawseti(L, -2, int(i));
        }
        return;
    }
    default:
        luaL_error(L, "Unknown type.");
    }
}

} // namespace script_game_session

namespace callback {

namespace {

// Indexed by the status value, so the order of the names must follow the status numbering.
const char *const EVENT_METHODS[] = {"game_object_created",        "game_object_destroyed",
                                     "game_object_migrated_to_me", "game_object_migrated_away",
                                     "game_object_sync_done",      "game_session_disconnect"};

// Stack: object. The method under a protected call, so that an __index raising stays here.
int method_of(lua_State *L) {
    // The method's name travels as the closure's upvalue, which leaves the object as the one
    // argument.
    lua_getfield(L, 1, lua_tostring(L, lua_upvalueindex(1)));
    return 1;
}

} // namespace

void game_object_callback(void *context, u32 object_id, u32 status, PeerId peer) {
    // The context must point to a GameObjectDispatch that is still alive; it supplies the Lua
    // state and the registry reference of the callback object.
    const GameObjectDispatch &dispatch = *static_cast<const GameObjectDispatch *>(context);
    if (status >= sizeof(EVENT_METHODS) / sizeof(EVENT_METHODS[0])) {
        logging::log(LOG_ERROR, "GameSession", temp_printf("unknown status %u", status));
        return;
    }
    lua_State *L = dispatch.L;
    const char *method = EVENT_METHODS[status];
    const int top = lua_gettop(L);
    // lua_checkstack reports failure instead of raising. Nothing has been pushed yet, so returning
    // needs no cleanup.
    if (!lua_checkstack(L, 8)) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, dispatch.reference);
    lua_pushstring(L, method);
    lua_pushcclosure(L, method_of, 1);
    // The protected call consumes the closure and this copy of the object, leaving the object with
    // the method or an error above it. A lookup that raises and one that finds nil both end in the
    // warning.
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0 || lua_isnil(L, -1)) {
        logging::log(LOG_WARNING, "GameSession",
                     temp_printf("Missing callback \"%s\" in callback object", method));
        lua_settop(L, top);
        return;
    }
    lua_insert(L, -2); // the object becomes the first argument
    int arguments = 1;
    // Sync-done and disconnect concern no single object, so their methods receive the callback
    // object and the peer, 2 arguments; the other events put the object id between them, making 3.
    if (status != GAME_OBJECT_SYNC_DONE && status != GAME_SESSION_DISCONNECT) {
        lua_pushinteger(L, lua_Integer(object_id));
        ++arguments;
    }
    script_network::push_peer_id(L, peer);
    ++arguments;
    {
        ErrorContextScope scope("GameSession", method);
        LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, arguments, 0);
    }
    // Removes whatever is still above the starting level, so the stack is as it was on entry.
    lua_settop(L, top);
}

} // namespace callback

} // namespace tarrowen
