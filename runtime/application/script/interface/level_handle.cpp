/*
 * Pushes levels to Lua and takes them back, accepting a handle only if a search through the
 * application's worlds still finds its address.
 */
#include "application/script/interface/level_handle.h"

#include "application/application/application.h"
#include "application/level/level.h"
#include "application/script/interface/if_application.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

// Depth first through nested levels; the sought pointer is only compared, so it may be stale.
bool in_tree(const Array<Level *> &levels, const Level *level) {
    for (const Level *l : levels)
        if (l == level || in_tree(l->nested, level)) return true;
    return false;
}

} // namespace

bool is_live_level(const Level *level) {
    // With no application there are no worlds to search, so no level counts as live.
    const Application *application = script_interface_application::application();
    if (!application || !level) return false;
    for (const World *world : application->worlds)
        if (in_tree(world->levels, level)) return true;
    return false;
}

Level *get_level(LuaStack &stack, int i) {
    auto *level = static_cast<Level *>(stack.get_script_object(i, "Level"));
    if (!is_live_level(level)) script_type_error(stack.L, i, "Level");
    return level;
}

void push_level(lua_State *L, Level *level) {
    push_script_object(L, level, "Level", level ? level->world : nullptr);
}

} // namespace tarrowen
