#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "foundation/utility/console.h"

#include <lua.hpp>

namespace tarrowen {

namespace command_window_module {
namespace {

// Without the process's console (a tool that made none) the functions do nothing.
bool have_console() {
    return console::command_window() != nullptr;
}

// Each value through the global `tostring`; one that fails is reported and written as nothing, and
// the rest still print.
int print(lua_State *L) {
    const int n = lua_gettop(L);
    LuaEnvironment *env = LuaEnvironment::from_state(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) CommandWindow::print("\t");
        lua_pushstring(L, "tostring");
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, i);
        const LuaStack result = env->call(L, LuaEnvironment::REPORT_ERROR, 1, 1);
        if (!result.failed && lua_type(L, -1) == LUA_TSTRING) CommandWindow::print(lua_tostring(L, -1));
        lua_settop(L, n);
    }
    CommandWindow::print("\n");
    return 0;
}

int open(lua_State *L) {
    const char *title = luaL_checkstring(L, 1);
    if (have_console()) CommandWindow::open(title);
    return 0;
}

int close(lua_State *) {
    if (have_console()) CommandWindow::close();
    return 0;
}

int read_line(lua_State *L) {
    if (!have_console()) return 0;
    char line[COMMAND_WINDOW_LINE_SIZE];
    const u32 size = CommandWindow::read_line(line);
    if (!size) return 0;
    lua_pushlstring(L, line, size);
    return 1;
}

int update(lua_State *) {
    if (have_console()) CommandWindow::update();
    return 0;
}

const ScriptFunction functions[] = {
    {"print", print}, {"open", open}, {"close", close}, {"read_line", read_line}, {"update", update},
};

} // namespace
} // namespace command_window_module

void load_command_window_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "CommandWindow", command_window_module::functions);
}

} // namespace tarrowen
