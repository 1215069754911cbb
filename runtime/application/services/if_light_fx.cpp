/*
 * Gives Lua scripts a `LightFX` module that colours cells of a lighting cube and counts devices.
 * Arguments are checked and converted first, and only then is the service looked up, so a wrong
 * call raises its error even when no service exists.
 */
#include "application/services/if_light_fx.h"

#include "application/script/lua_environment.h"
#include "application/services/light_fx_service.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_light_fx {

namespace {

// The mask table lists the cells plane by plane and row by row from the top; the cells count rows
// from the bottom, so rows are mirrored within each plane.
u32 mask_from_table(lua_State *L, int table) {
    u32 mask = 0;
    size_t n = lua_objlen(L, table);
    // Extra elements are ignored, and a short table leaves its remaining cells out of the mask.
    if (n > LightFxCells::CELL_COUNT) n = LightFxCells::CELL_COUNT;
    for (u32 i = 0; i < u32(n); ++i) {
        lua_rawgeti(L, table, int(i) + 1);
        // Numbers are refused because Lua treats 0 as true, so a mask of 0 and 1 would select
        // every cell.
        if (!lua_isboolean(L, -1))
            luaL_error(L, "mask element %d: boolean expected, got %s", int(i) + 1, luaL_typename(L, -1));
        if (lua_toboolean(L, -1)) {
            const u32 plane = i / 9, row = i % 9 / 3, col = i % 3;
            // Element 1 (i = 0) is plane 0, row 0, column 0 and sets bit 3 * 2 = 6; element 27 (i
            // = 26) is plane 2, row 2, column 2 and sets bit 18 + 0 + 2 = 20.
            mask |= 1u << (9 * plane + 3 * (2 - row) + col);
        }
        lua_pop(L, 1);
    }
    return mask;
}

int set_color_in_cube(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    float color[4];
    for (int i = 0; i < 4; ++i)
        color[i] = stack.get_float(i + 1) * 0.003921569f;
    const float time = stack.get_float(5);
    u32 mask = LightFxCells::ALL_CELLS;
    // Leaving the mask out selects all cells, but an explicit nil counts as a sixth argument and
    // raises the error.
    if (lua_gettop(L) >= 6) {
        if (!lua_istable(L, 6)) return luaL_error(L, "mask must be a table");
        mask = mask_from_table(L, 6);
    }
    if (LightFxService::instance) LightFxService::instance->set_color(mask, color, time);
    return 0;
}

int num_devices(lua_State *L) {
    lua_pushinteger(L, LightFxService::instance ? lua_Integer(LightFxService::instance->num_devices()) : 0);
    return 1;
}

const luaL_Reg functions[] = {
    {"set_color_in_cube", set_color_in_cube},
    {"num_devices", num_devices},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("LightFX");
    luaL_register(env.L, nullptr, functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_light_fx
} // namespace tarrowen
