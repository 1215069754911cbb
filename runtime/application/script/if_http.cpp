#include "application/script/if_http.h"

#include "application/network/http_get.h"
#include "application/script/lua_environment.h"
#include "foundation/thread/deadlock_detector.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_http {

namespace {

// host, port, path: the received text up to its first zero byte, or nothing when no connection
// was made; a second result "timeout" when a limit ran out (the text is then what had arrived, or
// nil when the connect itself timed out), so that a time-out is not taken for a short answer.
int get_uri(lua_State *L) {
    const char *host = luaL_checkstring(L, 1);
    const lua_Integer port = luaL_checkinteger(L, 2);
    const char *path = luaL_checkstring(L, 3);
    Array<char> response(*LuaEnvironment::from_state(L)->allocator);
    // The exchange may take up to its own 30 s limit, longer than the deadlock time-out: the frame
    // loop is knowingly blocked meanwhile. Ports outside 1..65535 reach the request as 0, which it
    // refuses like any failed connect.
    deadlock_detector::pause();
    bool timed_out = false;
    const bool connected =
        http_get(host, port > 0 && port <= 0xFFFF ? u32(port) : 0, path, response, &timed_out);
    deadlock_detector::resume();
    if (!connected && !timed_out) return 0;
    if (connected)
        lua_pushstring(L, response.data());
    else
        lua_pushnil(L);
    if (!timed_out) return 1;
    lua_pushstring(L, "timeout");
    return 2;
}

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("Http");
    lua_pushcfunction(env.L, get_uri);
    lua_setfield(env.L, -2, "get_uri");
    lua_pop(env.L, 1);
}

} // namespace script_interface_http
} // namespace tarrowen
