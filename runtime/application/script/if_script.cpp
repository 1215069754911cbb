/*
 * Gives scripts access to the runtime that executes them: the ring of temporary math values, table
 * preallocation, collector tuning, script loading, value serialization and the index offset.
 * Functions find their LuaEnvironment through the lua_State, so they need no upvalues. Reading the
 * temp count and later setting it back releases the temporaries made in between, which works as
 * long as the ring has not been cleared past that point. Bad arguments raise Lua errors before any
 * state is changed.
 */
#include "application/script/if_script.h"

#include "application/script/lua_environment_internal.h"
#include "application/script/lua_stack_report.h"
#include "application/script/script_tostring.h"
#include "application/script/utility/value_serializer.h"
#include "foundation/collection/string_stream.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {
namespace script_interface_script {

namespace {

// The values index the settings array in configure_garbage_collection and are exported to scripts
// under the same names, so the array's initializer must keep this order.
enum GarbageSetting : u32 {
    ACCEPTABLE_GARBAGE = 0,
    MAXIMUM_GARBAGE = 1,
    FORCE_FULL_COLLECT_GARBAGE_LEVEL = 2,
    MINIMUM_COLLECT_TIME_MS = 3,
    MAXIMUM_COLLECT_TIME_MS = 4,
    GARBAGE_SETTING_COUNT = 5,
};

LuaEnvironment &environment(lua_State *L) {
    return *LuaEnvironment::from_state(L);
}

// Bytes of the ring written since the last clear. A ring filled to its very end from its start is
// full, not empty.
u32 temp_bytes_in_use(const LuaEnvironment &env) {
    // The difference turns negative once writing has wrapped behind the mark. In a ring of 1000
    // bytes, with the mark at 900 and writing at 100, -800 + 1000 gives 200 bytes in use.
    ptrdiff_t n = env.write_position - env.clear_mark;
    if (n < 0) n += LuaEnvironment::TEMP_RING_SIZE;
    return u32(n);
}

// The clear walks the ring record by record up to the write position, so the position may only go
// back to where a record began, where the ring wraps, or where writing stood.
bool is_record_start(const LuaEnvironment &env, const char *p) {
    // These two positions are accepted before the tag is read: no record need begin at the write
    // position, and at the ring's end the read would leave the buffer.
    if (p == env.write_position || p == env.temp_ring + LuaEnvironment::TEMP_RING_SIZE) return true;
    u32 tag;
    memcpy(&tag, p, 4);
    switch (tag) {
    case LUA_TEMP_VECTOR2:
    case LUA_TEMP_VECTOR3:
    case LUA_TEMP_VECTOR4:
    case LUA_TEMP_MATRIX4X4:
    case LUA_TEMP_WRAP_MARKER:
        return true;
    default:
        return false;
    }
}

int temp_count(lua_State *L) {
    lua_pushinteger(L, temp_bytes_in_use(environment(L)));
    return 1;
}

int set_temp_count(lua_State *L) {
    LuaEnvironment &env = environment(L);
    const lua_Integer n = luaL_checkinteger(L, 1);
    const u32 in_use = temp_bytes_in_use(env);
    char *target = nullptr;
    if (n >= 0 && n <= lua_Integer(in_use)) {
        u64 offset = u64(env.clear_mark - env.temp_ring) + u64(n);
        // The comparison is > and not >=, so an offset equal to the ring size stays at the very
        // end. In a ring of 1000 bytes with the mark at 900, a count of 100 stays at 1000, while
        // 200 gives 1100 and wraps to 100.
        if (offset > LuaEnvironment::TEMP_RING_SIZE) offset -= LuaEnvironment::TEMP_RING_SIZE;
        target = env.temp_ring + offset;
    }
    // `target` is still null when the count was negative or above the bytes in use. The error
    // leaves the write position untouched.
    if (!target || !is_record_start(env, target))
        luaL_error(L, "Temp count %d does not come from temp_count (%d in use)", int(n), int(in_use));
    env.write_position = target;
    return 0;
}

int type_name(lua_State *L) {
    LuaStack stack{L, 0, 0};
    lua_pushstring(L, stack.type_name());
    return 1;
}

int callstack(lua_State *L) {
    StringStream text(*environment(L).allocator);
    script_state_text(L, text);
    // Lua copies the text, so the stream can be released on return.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Preallocation sizes: negative ones ask for nothing, and the runtime refuses sizes it cannot hold.
int table_size_argument(lua_State *L, int i) {
    const lua_Integer n = luaL_checkinteger(L, i);
    // Clamps before narrowing, so that a large lua_Integer cannot turn into a negative or
    // unrelated int.
    return n < 0 ? 0 : n > 0x7FFFFFFE ? 0x7FFFFFFE : int(n);
}

int new_table(lua_State *L) {
    lua_createtable(L, table_size_argument(L, 1), table_size_argument(L, 2));
    return 1;
}

int new_array(lua_State *L) {
    lua_createtable(L, table_size_argument(L, 1), 0);
    return 1;
}

int new_map(lua_State *L) {
    lua_createtable(L, 0, table_size_argument(L, 1));
    return 1;
}

int configure_garbage_collection(lua_State *L) {
    LuaCollectorState &c = environment(L).collector;
    // Starts from the current values, so settings that are not named keep them. Writing back
    // happens after the whole list was read, and an unknown flag or a bad value therefore changes
    // nothing.
    float settings[GARBAGE_SETTING_COUNT] = {c.acceptable_garbage, c.maximum_garbage,
                                             c.force_full_collect_level, c.minimum_collect_time_ms,
                                             c.maximum_collect_time_ms};
    LuaStack stack{L, 0, 0};
    const int arguments = lua_gettop(L);
    // Arguments come as flag and value pairs. A last flag without a value is ignored: with 3
    // arguments, i = 3 fails the test because 4 > 3. When a flag is repeated, the later value
    // wins.
    for (int i = 1; i + 1 <= arguments; i += 2) {
        const lua_Integer flag = luaL_checkinteger(L, i);
        if (flag < 0 || flag >= GARBAGE_SETTING_COUNT) luaL_error(L, "Unknown flag %d", int(flag));
        settings[flag] = stack.get_float(i + 1);
    }
    c.acceptable_garbage = settings[ACCEPTABLE_GARBAGE];
    c.maximum_garbage = settings[MAXIMUM_GARBAGE];
    c.force_full_collect_level = settings[FORCE_FULL_COLLECT_GARBAGE_LEVEL];
    c.minimum_collect_time_ms = settings[MINIMUM_COLLECT_TIME_MS];
    c.maximum_collect_time_ms = settings[MAXIMUM_COLLECT_TIME_MS];
    return 0;
}

// Compiles the script without running it and returns the function. A missing resource raises an
// error, but a chunk that does not compile returns nil and the message, so the caller can handle
// it.
int load_script(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    u32 size;
    const char *chunk = LuaEnvironment::Internal::find_lua_resource(environment(L), name, &size);
    if (!chunk) luaL_error(L, "Resource not found: %s.lua", name);
    // The leading @ tells Lua that the chunk name is a file name, which it then shows in error
    // messages and tracebacks.
    const char *chunk_name = lua_pushfstring(L, "@%s.lua", name);
    if (luaL_loadbuffer(L, chunk, size, chunk_name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int serialize(lua_State *L) {
    // Leaves exactly one value on the stack: extra arguments are dropped, and a missing one
    // becomes nil.
    lua_settop(L, 1);
    TempAllocator temp;
    LuaStack stack{L, 0, 0};
    u32 length;
    const void *blob = value_serializer::serialize(stack, temp, length);
    // The blob is copied into a Lua string before `temp` goes out of scope.
    lua_pushlstring(L, static_cast<const char *>(blob), length);
    return 1;
}

int deserialize(lua_State *L) {
    using namespace value_serializer;
    size_t length;
    const char *blob = luaL_checklstring(L, 1, &length);
    // Tested first, so that the subtraction in the payload check below cannot wrap around.
    if (length <= HEADER_SIZE) luaL_error(L, "Bad serialized data");
    u32 header[4];
    // Copied out because the bytes of a Lua string need not be aligned for u32 reads.
    memcpy(header, blob, sizeof header);
    if (header[1] != BLOB_TYPE) luaL_error(L, "Bad type for serialized data");
    if (header[2] != BLOB_VERSION) luaL_error(L, "Bad version for serialized data");
    // The first header word is the payload size. Bytes after the payload are tolerated, but a size
    // beyond the end of the string is refused.
    if (header[0] > length - HEADER_SIZE) luaL_error(L, "Bad serialized data");
    // Points into the Lua string itself, which stays alive as argument 1 while the value is
    // rebuilt.
    const u8 *cursor = reinterpret_cast<const u8 *>(blob) + HEADER_SIZE;
    u32 remaining = header[0];
    LuaStack stack{L, 0, 0};
    value_serializer_internal::unserialize_any_internal(cursor, remaining, stack);
    return 1;
}

int set_index_offset(lua_State *L) {
    // Set outside any LuaEnvironment, so the offset is not tied to the state that changes it.
    script_index_offset = i32(luaL_checkinteger(L, 1));
    return 0;
}

int index_offset(lua_State *L) {
    lua_pushinteger(L, script_index_offset);
    return 1;
}

const luaL_Reg functions[] = {
    {"temp_count", temp_count},
    {"temp_byte_count", temp_count},
    {"set_temp_count", set_temp_count},
    {"set_temp_byte_count", set_temp_count},
    {"type_name", type_name},
    {"callstack", callstack},
    {"new_table", new_table},
    {"new_array", new_array},
    {"new_map", new_map},
    {"configure_garbage_collection", configure_garbage_collection},
    {"load", load_script},
    {"serialize", serialize},
    {"deserialize", deserialize},
    {"set_index_offset", set_index_offset},
    {"index_offset", index_offset},
    {nullptr, nullptr},
};

const struct {
    const char *name;
    u32 value;
} constants[] = {
    {"ACCEPTABLE_GARBAGE", ACCEPTABLE_GARBAGE},
    {"MAXIMUM_GARBAGE", MAXIMUM_GARBAGE},
    {"FORCE_FULL_COLLECT_GARBAGE_LEVEL", FORCE_FULL_COLLECT_GARBAGE_LEVEL},
    {"MINIMUM_COLLECT_TIME_MS", MINIMUM_COLLECT_TIME_MS},
    {"MAXIMUM_COLLECT_TIME_MS", MAXIMUM_COLLECT_TIME_MS},
};

} // namespace

void load(LuaEnvironment &env) {
    lua_State *L = env.L;
    env.get_or_create_module("Script");
    // With a null name, luaL_register adds the functions to the table on top of the stack, here
    // the module.
    luaL_register(L, nullptr, functions);
    for (const auto &constant : constants) {
        lua_pushnumber(L, constant.value);
        lua_setfield(L, -2, constant.name);
    }
    lua_pop(L, 1);

    lua_pushcfunction(L, engine_tostring);
    lua_setglobal(L, "tostring");
}

} // namespace script_interface_script
} // namespace tarrowen
