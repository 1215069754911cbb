/*
 * Gives Lua scripts a `Curl` module that starts URL requests and polls them. The two add functions
 * hand back a token, which `progress` and `close` turn back into the request pointer after
 * checking its metatable. All of this goes through one borrowed CurlSystem pointer, set by `load`
 * and cleared by `unload`; the functions use it without a test, so scripts may call them only
 * between the two.
 */
#include "application/services/if_curl.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/services/curl_system.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_curl {

namespace {

const char *const TOKEN_METATABLE = "CurlRequestToken";

CurlSystem *curl_system;

// A token is a full userdata holding the request pointer. Collecting it does nothing: the request
// lives until `close` or the system's end.
void push_token(lua_State *L, CurlRequest *request) {
    // luaL_error does not return, so a null request never becomes a token.
    if (!request) luaL_error(L, "Request is null, something went wrong");
    *static_cast<CurlRequest **>(lua_newuserdata(L, sizeof(CurlRequest *))) = request;
    luaL_getmetatable(L, TOKEN_METATABLE);
    lua_setmetatable(L, -2);
}

CurlRequest *token(lua_State *L, int i) {
    return *static_cast<CurlRequest **>(check_script_udata(L, i, TOKEN_METATABLE));
}

// The mode at `i` when it is a number; then, unless it is 0, the two texts after it.
u32 authentication(lua_State *L, int i, const char *&first, const char *&second) {
    // Both texts stay null without authentication. A mode that is missing or not a number counts
    // as none, while a mode other than none without its two texts raises a Lua error.
    first = second = nullptr;
    if (lua_type(L, i) != LUA_TNUMBER) return CURL_AUTH_NONE;
    const u32 mode = u32(lua_tointeger(L, i));
    if (mode != CURL_AUTH_NONE) {
        first = luaL_checkstring(L, i + 1);
        second = luaL_checkstring(L, i + 2);
    }
    return mode;
}

int add_request(lua_State *L) {
    const char *url = luaL_checkstring(L, 1);
    const char *first, *second;
    const u32 mode = authentication(L, 2, first, second);
    push_token(L, curl_system->add_request(url, mode, first, second));
    return 1;
}

int add_send_request(lua_State *L) {
    const char *url = luaL_checkstring(L, 1);
    const char *data = luaL_checkstring(L, 2);
    // Only a real `true` asks for gzip; 1 or "true" counts as false.
    const bool gzip = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    const char *first, *second;
    const u32 mode = authentication(L, 4, first, second);
    push_token(L, curl_system->add_send_request(url, data, gzip, mode, first, second));
    return 1;
}

int progress(lua_State *L) {
    const CurlProgress p = curl_system->progress(token(L, 1));
    lua_createtable(L, 0, 4);
    lua_pushboolean(L, p.done);
    lua_setfield(L, -2, "done");
    // While the request runs the table holds `done` alone, so scripts must test it before they
    // read the other fields.
    if (!p.done) return 1;
    lua_pushboolean(L, p.ok);
    lua_setfield(L, -2, "ok");
    lua_pushinteger(L, p.code);
    lua_setfield(L, -2, "code");
    lua_pushboolean(L, p.timed_out);
    lua_setfield(L, -2, "timed_out");
    // `error` is set only for a text that is not empty, and `data` only when there is some;
    // otherwise scripts read nil.
    if (p.failure[0]) {
        lua_pushstring(L, p.failure);
        lua_setfield(L, -2, "error");
    }
    if (p.data) {
        // The length goes along, so zero bytes in the answer do not cut the string short.
        lua_pushlstring(L, p.data->data(), p.data->size());
        lua_setfield(L, -2, "data");
    }
    return 1;
}

int close(lua_State *L) {
    curl_system->close(token(L, 1));
    return 0;
}

int number_of_requests(lua_State *L) {
    lua_pushinteger(L, lua_Integer(curl_system->number_of_requests()));
    return 1;
}

int update(lua_State *L) {
    curl_system->update();
    return 0;
}

int collect_token(lua_State *L) {
    return 0;
}

const luaL_Reg functions[] = {
    {"add_request", add_request},
    {"add_send_request", add_send_request},
    {"progress", progress},
    {"close", close},
    {"number_of_requests", number_of_requests},
    {"update", update},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env, CurlSystem &system) {
    curl_system = &system;
    lua_State *L = env.L;
    env.get_or_create_module("Curl");
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);

    // luaL_newmetatable leaves the table on the stack even when the name exists already, so a
    // second load sets `__gc` on the same table.
    luaL_newmetatable(L, TOKEN_METATABLE);
    lua_pushcfunction(L, collect_token);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
}

void unload() {
    curl_system = nullptr;
}

} // namespace script_interface_curl
} // namespace tarrowen
