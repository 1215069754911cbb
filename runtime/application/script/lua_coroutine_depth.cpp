#include "application/script/lua_coroutine_depth.h"

#include <lua.hpp>

namespace tarrowen::lua_coroutine_depth {

namespace {

const char *const OVERFLOW_TEXT = "C stack overflow";

// Per thread, since the nesting that matters is that of one C stack.
thread_local u32 nested_resumes = 0;

// Lua errors unwind through this frame like C++ exceptions, so the count is given back either way.
struct Nesting {
    Nesting() { ++nested_resumes; }
    ~Nesting() { --nested_resumes; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;
};

// Calls upvalue 1 with every argument and returns all its results.
int call_inner(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// `coroutine.resume`: one level too deep fails like a resume of a broken coroutine.
int resume(lua_State *L) {
    if (nested_resumes >= MAX_NESTED_RESUMES) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, OVERFLOW_TEXT);
        return 2;
    }
    Nesting nesting;
    return call_inner(L);
}

// The function `coroutine.wrap` gives: one level too deep raises.
int wrapped(lua_State *L) {
    if (nested_resumes >= MAX_NESTED_RESUMES) return luaL_error(L, OVERFLOW_TEXT);
    Nesting nesting;
    return call_inner(L);
}

// `coroutine.wrap`: the library's own wrapper inside a counting one. Upvalue 1: the library's wrap.
int wrap(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    lua_pushcclosure(L, wrapped, 1);
    return 1;
}

void replace(lua_State *L, const char *name, lua_CFunction with) {
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, with, 1);
    lua_setfield(L, -2, name);
}

} // namespace

void install(lua_State *L) {
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
        replace(L, "resume", resume);
        replace(L, "wrap", wrap);
    }
    lua_pop(L, 1);
}

} // namespace tarrowen::lua_coroutine_depth
