#include "application/script/lua_environment.h"

#include "foundation/utility/error_handler.h"

#include <cstring>
#include <limits>
#include <lua.hpp>

namespace tarrowen {

namespace {

// Vector3 first: most of a frame's temporaries are positions.
u32 record_size(u32 tag) {
    if (tag == LUA_TEMP_VECTOR3) [[likely]]
        return LUA_TEMP_VECTOR3_SIZE;
    if (tag == LUA_TEMP_VECTOR4) return LUA_TEMP_VECTOR4_SIZE;
    if (tag == LUA_TEMP_MATRIX4X4) return LUA_TEMP_MATRIX4X4_SIZE;
    if (tag == LUA_TEMP_VECTOR2) return LUA_TEMP_VECTOR2_SIZE;
    return 0;
}

void write_word(char *p, u32 word) {
    memcpy(p, &word, 4);
}

} // namespace

LuaTempValue *LuaEnvironment::reserve_temp_at_limit(lua_State *state, u32 size, u32 tag) {
    char *const start = temp_ring;
    char *const end = temp_ring + TEMP_RING_SIZE;
    char *at = write_position;
    // The values since the last clear lie from the clear mark to the write position, wrapping at
    // the end. A new value must not reach the clear mark, or the live values would be overwritten
    // and the next clear would walk garbage; equal marks mean no live value.
    if (at < clear_mark) {
        if (at + size >= clear_mark) luaL_error(state, "temporary value ring exhausted");
    } else if (at + size > end) {
        if (start + size >= clear_mark) luaL_error(state, "temporary value ring exhausted");
        if (at != end) write_word(at, LUA_TEMP_WRAP_MARKER);
        at = start;
    }
    write_position = at + size;
    auto *value = reinterpret_cast<LuaTempValue *>(at);
    value->tag = tag;
    return value;
}

LuaTempValue *LuaEnvironment::new_temp_vector4(lua_State *state) {
    return reserve_temp(state, LUA_TEMP_VECTOR4_SIZE, LUA_TEMP_VECTOR4);
}

LuaTempValue *LuaEnvironment::new_temp_matrix4x4(lua_State *state) {
    return reserve_temp(state, LUA_TEMP_MATRIX4X4_SIZE, LUA_TEMP_MATRIX4X4);
}

void LuaEnvironment::clear_temp_variables() {
    char *const end = temp_ring + TEMP_RING_SIZE;
    const float infinity = std::numeric_limits<float>::infinity();
    // In a local: the marks written below could alias the member for the compiler.
    char *const stop = write_position;
    char *p = clear_mark;
    while (p != stop) {
        if (p == end) {
            p = temp_ring;
            continue;
        }
        u32 tag;
        memcpy(&tag, p, 4);
        const u32 size = record_size(tag);
        if (size == 0) [[unlikely]] {
            if (tag == LUA_TEMP_WRAP_MARKER) {
                p = temp_ring;
                continue;
            }
            error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/script/lua_environment", __LINE__,
                                 __PRETTY_FUNCTION__,
                                 "Invalid temporary variable marker `%#x` (%p, %p, %p, %p)", tag,
                                 (void *)temp_ring, (void *)clear_mark, (void *)write_position, (void *)p);
        }
        // A stale value fails every tag test, and code that skips the test reads +infinity.
        write_word(p, tag + 1);
        memcpy(p + 4, &infinity, 4);
        p += size;
    }
    clear_mark = stop;
}

} // namespace tarrowen
