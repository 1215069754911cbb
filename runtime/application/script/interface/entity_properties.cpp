/*
 * Turns script arguments into 32-bit property keys and typed value records, and turns records back
 * into Lua results. `read_key` chains a hash over the parts of a name. `read_value` stores numbers
 * and booleans in the caller's scratch allocator but points straight into Lua for strings, so a
 * record must not outlive either. `push_value` is the reverse direction, except that a float list
 * comes back as separate results and not as a table.
 */
#include "application/entity/property_value.h"
#include "application/script/interface/entity_script.h"
#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"
#include "application/script/script_temp_tag.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/murmur_hash.h"

#include <cfloat>
#include <cstring>
#include <lua.hpp>

// Property keys and values as the generic component functions and the tag module read them.
namespace tarrowen {
namespace entity_script {

namespace {

// The key so far seeds the hash of the next part, so the order of parts matters. Only the upper 32
// bits of each hash are kept.
u32 chain(u32 key, const char *bytes, size_t n) {
    return u32(murmur_hash_64(bytes, i32(n), key) >> 32);
}

} // namespace

u32 read_key(lua_State *L, int arg) {
    u32 key = 0;
    if (lua_type(L, arg) == LUA_TSTRING) {
        size_t n;
        const char *s = lua_tolstring(L, arg, &n);
        const char *end = s + n;
        // "a.b" is hashed as "a" and then "b", giving the same key as the list {"a", "b"}. An
        // empty part still counts as a link, as in "a..b".
        for (;;) {
            const char *dot = static_cast<const char *>(memchr(s, '.', size_t(end - s)));
            const char *stop = dot ? dot : end;
            key = chain(key, s, size_t(stop - s));
            if (!dot) return key;
            s = dot + 1;
        }
    }
    if (lua_type(L, arg) != LUA_TTABLE) luaL_error(L, "Expected string or string array");
    const int n = int(lua_objlen(L, arg));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, arg, i);
        size_t length;
        // List entries are not split at dots: {"a.b"} is a single part. A number is accepted here
        // and converted on the stack copy, leaving the table unchanged. An empty list gives key 0.
        const char *s = luaL_checklstring(L, -1, &length);
        key = chain(key, s, length);
        lua_pop(L, 1);
    }
    return key;
}

PropertyValue read_value(lua_State *L, int arg, Allocator &scratch) {
    LuaStack s{L, 0, 0};
    switch (lua_type(L, arg)) {
    case LUA_TNIL:
        return {PropertyValue::NONE, nullptr, 0};
    case LUA_TBOOLEAN: {
        u8 *b = static_cast<u8 *>(scratch.allocate(1, 1).pointer);
        *b = lua_toboolean(L, arg) ? 1 : 0;
        return {PropertyValue::BOOL, b, 1};
    }
    case LUA_TNUMBER: {
        float *f = static_cast<float *>(scratch.allocate(4, 4).pointer);
        *f = s.get_float(arg);
        return {PropertyValue::FLOAT, f, 4};
    }
    case LUA_TSTRING: {
        const char *text = lua_tostring(L, arg);
        // The size includes the terminator, so "ab" takes 3 bytes. The text ends at the first zero
        // byte, even if the Lua string goes on.
        return {PropertyValue::STRING, text, strlen(text) + 1};
    }
    case LUA_TLIGHTUSERDATA: {
        const bool vector3 = has_temp_tag(L, arg, LUA_TEMP_VECTOR3);
        // Other light userdata, such as an entity handle, leaves the switch and gets the
        // unsupported data error.
        if (!vector3 && !has_temp_tag(L, arg, LUA_TEMP_VECTOR4)) break;
        const u32 n = vector3 ? 3 : 4;
        float *f = static_cast<float *>(scratch.allocate(4 * n, 4).pointer);
        memcpy(f, vector3 ? static_cast<const void *>(s.get_vector3(arg)) : s.get_vector4(arg), 4 * n);
        return {PropertyValue::FLOATS, f, 4u * n};
    }
    case LUA_TTABLE: {
        const u32 n = u32(lua_objlen(L, arg));
        // Never null, even for no floats: the block copies from it.
        float *f = static_cast<float *>(scratch.allocate(4ull * (n ? n : 1), 4).pointer);
        for (u32 i = 0; i < n; ++i) {
            lua_rawgeti(L, arg, int(i + 1));
            const float v = float(luaL_checknumber(L, -1));
            // Written as a negated comparison so that NaN is refused along with -infinity and
            // -FLT_MAX. The test is skipped while `float_check_guard` is set.
            if (!float_check_guard && !(v > -FLT_MAX)) luaL_error(L, "Invalid float in get_float.");
            f[i] = v;
            lua_pop(L, 1);
        }
        return {PropertyValue::FLOATS, f, 4ull * n};
    }
    default:
        break;
    }
    luaL_error(L, "Unsupported property data");
    // Not reached, since `luaL_error` does not return; it satisfies the return type.
    return {PropertyValue::NONE, nullptr, 0};
}

int push_value(lua_State *L, const PropertyValue &value) {
    switch (value.type) {
    case PropertyValue::BOOL:
        lua_pushboolean(L, *static_cast<const u8 *>(value.data) != 0);
        return 1;
    case PropertyValue::FLOAT: {
        float f;
        // Copying the bytes makes no demand on the alignment of the record's data.
        memcpy(&f, value.data, 4);
        lua_pushnumber(L, f);
        return 1;
    }
    case PropertyValue::STRING:
        lua_pushstring(L, static_cast<const char *>(value.data));
        return 1;
    case PropertyValue::FLOATS: {
        const int n = int(value.size / 4);
        // Lua guarantees a C function only a small number of free stack slots, and a list may need
        // more. A size of 12 pushes three numbers.
        luaL_checkstack(L, n, "Too many values in property");
        for (int i = 0; i < n; ++i) {
            float f;
            memcpy(&f, static_cast<const u8 *>(value.data) + 4 * i, 4);
            lua_pushnumber(L, f);
        }
        return n;
    }
    default:
        return 0;
    }
}

} // namespace entity_script
} // namespace tarrowen
