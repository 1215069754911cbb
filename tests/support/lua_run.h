#pragma once

#include "application/script/lua_environment.h"

#include <lua.hpp>
#include <string>

namespace tarrowen::test {

// Runs a chunk: "" when it succeeds, its `results` left on the stack; else the compiler's message
// or the `error` field of the handler's table, with the stack as it was.
inline std::string run_chunk(LuaEnvironment &env, const char *code, int results = 0) {
    lua_State *L = env.L;
    LuaStack chunk = env.load_string(code);
    if (chunk.failed) {
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
        lua_pop(L, 1);
        return text;
    }
    LuaStack r = env.call(L, LuaEnvironment::IGNORE_ERROR, 0, results);
    if (!r.failed) return "";
    lua_getfield(L, -1, "error");
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
    lua_settop(L, int(r.base));
    return text;
}

// Runs a chunk with one result: its text as `tostring` gives it, or "error: " and the error text.
inline std::string run_chunk_for_text(LuaEnvironment &env, const char *code) {
    lua_State *L = env.L;
    const int top = lua_gettop(L);
    const std::string error = run_chunk(env, code, 1);
    if (!error.empty()) return "error: " + error;
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    std::string out = lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
}

} // namespace tarrowen::test
