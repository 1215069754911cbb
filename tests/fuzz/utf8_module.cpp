// Arbitrary bytes through the script Utf8 module, as text fetched from the web or typed by a player
// reaches it. Broken UTF-8 may only end in a Lua error; well-formed text must stay well-formed
// through the case changes, and every location must name a character that holds its byte.
#include "application/script/if_utf8.h"
#include "application/script/lua_environment.h"
#include "application/script/script_utf8.h"
#include "support/bounded_allocator.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>

using namespace tarrowen;

namespace {

LuaEnvironment *env = nullptr;

// Utf8.<name>(text, ...) under a protected call; false when it raised an error.
bool call(const char *name, const char *text, size_t size, int extra, int results) {
    lua_State *L = env->L;
    lua_getfield(L, LUA_REGISTRYINDEX, "Utf8");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_pushlstring(L, text, size);
    if (extra) lua_pushinteger(L, extra);
    return lua_pcall(L, extra ? 2 : 1, results, 0) == 0;
}

void check_case_change(const char *name, const char *text, size_t size, bool valid) {
    lua_State *L = env->L;
    if (call(name, text, size, 0, 1)) {
        size_t n;
        const char *changed = lua_tolstring(L, -1, &n);
        if (valid && !utf8::is_valid(changed, u32(n))) abort();
    } else if (!strstr(lua_tostring(L, -1), "invalid UTF-8")) {
        abort();
    }
    lua_settop(L, 0);
}

// Frees what the input left and keeps the collector from running inside the next one. Its steps
// sweep the string table, whose hash is seeded at random, so how much a step frees would differ
// from run to run; a full collection frees the same blocks either way.
void collect() {
    lua_gc(env->L, LUA_GCCOLLECT, 0);
    lua_gc(env->L, LUA_GCSTOP, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static test::BoundedAllocator allocator;
    env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
    script_interface_utf8::load(*env);
    lua_settop(env->L, 0);
    collect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 16)) return 0;
    lua_State *L = env->L;
    const char *text = reinterpret_cast<const char *>(data);
    const bool valid = utf8::is_valid(text, u32(size));

    if (!call("valid", text, size, 0, 1) || bool(lua_toboolean(L, -1)) != valid) abort();
    lua_settop(L, 0);
    check_case_change("upper", text, size, valid);
    check_case_change("lower", text, size, valid);

    for (size_t i = 1; i <= size && i <= 64; ++i) {
        if (call("location", text, size, int(i), 2)) {
            const lua_Integer first = lua_tointeger(L, -2), past = lua_tointeger(L, -1);
            if (first < 1 || first > lua_Integer(i) || past <= first || past > first + 4) abort();
        } else if (!strstr(lua_tostring(L, -1), "invalid UTF-8")) {
            abort();
        }
        lua_settop(L, 0);
    }
    collect();
    return 0;
}
