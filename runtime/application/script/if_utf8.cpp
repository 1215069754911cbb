/*
 * Lets Lua scripts locate characters in UTF-8 strings, test the strings and change their case.
 * Positions go in and out as 1-based byte indices, not character counts. `upper` and `lower` share
 * `change_case`, which decodes the whole string, maps each code point through a table and encodes
 * it again.
 */
#include "application/script/if_utf8.h"

#include "application/script/lua_environment.h"
#include "application/script/script_utf8.h"
#include "application/script/unicode_case.h"
#include "foundation/utility/encoding.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_utf8 {

namespace {

bool is_continuation(char c) {
    return (u8(c) & 0xC0) == 0x80;
}

// A byte that cannot open a sequence: a continuation byte or 11111xxx.
bool starts_no_sequence(char c) {
    return is_continuation(c) || u8(c) >= 0xF8;
}

// The 1-based first byte of the character holding byte i, and the index just past it.
int location(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || lua_Integer(length) < i) luaL_error(L, "Index %d out of string %s", int(i), s);
    size_t start = size_t(i - 1);
    // Stops at byte 0 even if that is a continuation byte, which the test below then refuses. In
    // "aé" (61 C3 A9), index 3 steps back to the C3, so the results are 2 and 4.
    while (start > 0 && is_continuation(s[start]))
        --start;
    if (starts_no_sequence(s[start])) luaL_error(L, "invalid UTF-8");
    const size_t bytes = size_t(encoding::utf8_codepoint_bytes(s + start));
    lua_pushinteger(L, lua_Integer(start + 1));
    lua_pushinteger(L, lua_Integer(start + bytes + 1));
    return 2;
}

int valid(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    lua_pushboolean(L, utf8::is_valid(s, u32(length)));
    return 1;
}

// One code point maps to exactly one other, so the character count stays the same while the byte
// length may change.
int change_case(lua_State *L, const UnicodeCaseTable &table) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    Allocator &allocator = *LuaEnvironment::from_state(L)->allocator;
    Array<u32> code_points(allocator);
    utf8::decode(L, s, u32(length), code_points);

    // The buffer may keep pieces on the Lua stack, so the loop must leave the stack balanced
    // between additions.
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    for (const u32 c : code_points) {
        char bytes[4];
        const char *end = encoding::utf8_encode(i32(unicode_map_case(table, c)), bytes);
        luaL_addlstring(&text, bytes, size_t(end - bytes));
    }
    luaL_pushresult(&text);
    return 1;
}

int upper(lua_State *L) {
    return change_case(L, unicode_upper_case);
}

int lower(lua_State *L) {
    return change_case(L, unicode_lower_case);
}

const luaL_Reg functions[] = {
    {"location", location}, {"valid", valid}, {"upper", upper}, {"lower", lower}, {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("Utf8");
    luaL_register(env.L, nullptr, functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_utf8
} // namespace tarrowen
