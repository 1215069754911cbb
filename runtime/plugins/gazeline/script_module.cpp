#include "gazeline/script_module.h"

#include "application/plugin/lua_api.h"
#include "gazeline/gaze_library.h"
#include "gazeline/tracker_state.h"

#include <float.h>

namespace gazeline_plugin {

namespace {

const char *const MODULE = "Tobii";

const LuaApi *lua = nullptr;
TrackerState *tracker = nullptr;

int push_pair(lua_State *L, float first, float second) {
    lua->lua_pushnumber(L, first);
    lua->lua_pushnumber(L, second);
    return 2;
}

int get_gaze_point(lua_State *L) {
    if (!tracker) return 0;
    return push_pair(L, tracker->latest.x, tracker->latest.y);
}

int get_aim_at_gaze_point(lua_State *L) {
    if (!tracker) return 0;
    return push_pair(L, tracker->aim.x, tracker->aim.y);
}

int get_extended_view(lua_State *L) {
    if (!tracker) return 0;
    return push_pair(L, tracker->angles.first,
                     tracker->angles.second * (tracker->head_tracking ? 0.5f : 0.6f));
}

// A number greater than the lowest float; NaN and minus infinity are refused.
float get_float(lua_State *L, int index) {
    const float value = float(lua->luaL_checknumber(L, index));
    if (!(value > -FLT_MAX)) lua->luaL_error(L, "Invalid float in get_float.");
    return value;
}

int set_extended_view_responsiveness(lua_State *L) {
    if (!tracker) return 0;
    set_responsiveness(*tracker, get_float(L, 1));
    return 0;
}

int set_extended_view_use_head_tracking(lua_State *L) {
    if (!tracker) return 0;
    lua->luaL_checktype(L, 1, LUA_TBOOLEAN);
    tracker->head_tracking = lua->lua_toboolean(L, 1) != 0;
    gaze.UpdateInfiniteScreenSettings(tracker->head_tracking ? &tracker->head_tracking_settings
                                                             : &tracker->gaze_only_settings);
    return 0;
}

int get_time_since_last_gaze_point(lua_State *L) {
    if (!tracker) return 0;
    lua->lua_pushnumber(L, gaze.TimeSinceLastGazePacket());
    return 1;
}

int get_is_connected(lua_State *L) {
    if (!tracker) return 0;
    lua->lua_pushboolean(L, gaze.IsConnected());
    return 1;
}

} // namespace

void register_script_module(const LuaApi &lua_api, TrackerState &state) {
    lua = &lua_api;
    tracker = &state;
    lua_api.add_module_function(MODULE, "get_gaze_point", get_gaze_point);
    lua_api.add_module_function(MODULE, "get_aim_at_gaze_point", get_aim_at_gaze_point);
    lua_api.add_module_function(MODULE, "get_extended_view", get_extended_view);
    lua_api.add_module_function(MODULE, "set_extended_view_responsiveness", set_extended_view_responsiveness);
    lua_api.add_module_function(MODULE, "set_extended_view_use_head_tracking",
                                set_extended_view_use_head_tracking);
    lua_api.add_module_function(MODULE, "get_time_since_last_gaze_point", get_time_since_last_gaze_point);
    lua_api.add_module_function(MODULE, "get_is_connected", get_is_connected);
}

void forget_script_state() {
    lua = nullptr;
    tracker = nullptr;
}

} // namespace gazeline_plugin
