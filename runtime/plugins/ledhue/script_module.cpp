#include "ledhue/script_module.h"

#include "application/plugin/lua_api.h"
#include "ledhue/color_worker.h"
#include "ledhue/cue_library.h"
#include "ledhue/ledhue_plugin.h"
#include "ledhue/plugin_api_allocator.h"
#include "ledhue/sdk_errors.h"

#include <limits.h>

namespace ledhue_plugin {

namespace {

const char *const MODULE = "CorsairCUE";
const int ACCESS_MODE = 0;

// Toward zero, not clamped to colour range; values beyond an int saturate and NaN gives 0, which
// a plain conversion would leave undefined.
int32_t truncate(double value) {
    if (!(value == value)) return 0;
    if (value <= double(INT_MIN)) return INT_MIN;
    if (value >= double(INT_MAX)) return INT_MAX;
    return int32_t(value);
}

int num_devices(lua_State *L) {
    if (!state.worker) return 0;
    const int count = cue.CorsairGetDeviceCount();
    check_sdk_error("CorsairGetDeviceCount");
    state.lua->lua_pushinteger(L, count);
    return 1;
}

int request_control(lua_State *L) {
    if (!state.worker) return 0;
    const bool granted = cue.CorsairRequestControl(ACCESS_MODE);
    check_sdk_error("CorsairRequestControl");
    state.lua->lua_pushinteger(L, granted ? 1 : 0);
    return 1;
}

int release_control(lua_State *L) {
    if (!state.worker) return 0;
    const bool released = cue.CorsairReleaseControl(ACCESS_MODE);
    check_sdk_error("CorsairReleaseControl");
    state.lua->lua_pushinteger(L, released ? 1 : 0);
    return 1;
}

// { [led id] = Color(alpha, red, green, blue), ... } in the table's traversal order. A value that
// is not a Vector4 raises the Lua error of get_vector4; the list is freed as the error unwinds.
int set_colors(lua_State *L) {
    if (!state.worker) return 0;
    const LuaApi &lua = *state.lua;
    LedColorList colors(plugin_api_allocator);
    if (lua.is_table(L, 1)) {
        lua.lua_pushnil(L);
        while (lua.lua_next(L, 1)) {
            const float *value = lua.get_vector4(L, -1);
            const LedColor color = {truncate(double(lua.lua_tointeger(L, -2))), truncate(value[1]),
                                    truncate(value[2]), truncate(value[3])};
            colors.append(&color, 1);
            lua.pop(L);
        }
    }
    if (colors.size) state.worker->enqueue(colors);
    return 0;
}

// { {led_id =, left =, top =, width =, height =}, ... } of device `index`, or of the default device.
int get_led_ids(lua_State *L) {
    if (!state.worker) return 0;
    const LuaApi &lua = *state.lua;
    const CueLedPositions *positions =
        lua.lua_isnumber(L, 1) ? cue.CorsairGetLedPositionsByDeviceIndex(int(lua.lua_tointeger(L, 1)))
                               : cue.CorsairGetLedPositions();
    if (!positions) return 0;
    lua.lua_createtable(L, positions->led_count > 0 ? positions->led_count : 0, 0);
    for (int i = 0; i < positions->led_count; ++i) {
        const CueLedPosition &led = positions->positions[i];
        lua.lua_pushinteger(L, i + 1);
        lua.lua_createtable(L, 0, 5);
        lua.lua_pushinteger(L, led.led_id);
        lua.lua_setfield(L, -2, "led_id");
        lua.lua_pushinteger(L, truncate(led.left));
        lua.lua_setfield(L, -2, "left");
        lua.lua_pushinteger(L, truncate(led.top));
        lua.lua_setfield(L, -2, "top");
        lua.lua_pushinteger(L, truncate(led.width));
        lua.lua_setfield(L, -2, "width");
        lua.lua_pushinteger(L, truncate(led.height));
        lua.lua_setfield(L, -2, "height");
        lua.lua_settable(L, -3);
    }
    return 1;
}

// The SDK looks keys up by their first character; a non-string key gives nothing.
int led_id(lua_State *L) {
    if (!state.worker) return 0;
    const char *key = state.lua->lua_tolstring(L, 1, nullptr);
    if (!key) return 0;
    const int id = cue.CorsairGetLedIdForKeyName(key[0]);
    check_sdk_error("CorsairGetLedIdForKeyName");
    state.lua->lua_pushinteger(L, id);
    return 1;
}

} // namespace

void register_script_module() {
    const LuaApi *lua = state.lua;
    if (!lua) return;
    lua->add_module_function(MODULE, "num_devices", num_devices);
    lua->add_module_function(MODULE, "request_control", request_control);
    lua->add_module_function(MODULE, "release_control", release_control);
    lua->add_module_function(MODULE, "set_colors", set_colors);
    lua->add_module_function(MODULE, "get_led_ids", get_led_ids);
    lua->add_module_function(MODULE, "led_id", led_id);
}

} // namespace ledhue_plugin
