#include "application/script/if_deadlock.h"

#include "application/script/lua_environment.h"
#include "foundation/thread/deadlock_detector.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_deadlock {

namespace {

int pause(lua_State *) {
    deadlock_detector::pause();
    return 0;
}

// The time paused does not count towards a hang: the detector's count starts again.
int unpause(lua_State *) {
    deadlock_detector::resume();
    return 0;
}

const luaL_Reg functions[] = {
    {"pause", pause},
    {"unpause", unpause},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("Deadlock");
    luaL_register(env.L, nullptr, functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_deadlock
} // namespace tarrowen
