/*
 * Gives scripts access to a unit's camera, which each function takes as its first argument.
 * Setters write into the camera's projection and then reflect it, while the conversions combine
 * the camera with a screen size in pixels. That size comes from one application pointer shared by
 * the whole process, which the load function stores before it registers anything. With no
 * application a fixed size stands in, so the conversions still work.
 */
#include "application/application/application.h"
#include "application/script/interface/if_scene_node.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "engine/scene/camera.h"
#include "foundation/utility/log.h"

#include <lua.hpp>

// The `Camera` module: a unit camera's projection, its script data and conversions between the
// screen and the world. Every projection setter mirrors the whole projection to the render side.
namespace tarrowen {

namespace {

// The application whose main window gives the screen size.
Application *camera_application = nullptr;

// The reference points at the engine's camera itself, so what the setters write through it takes
// effect on that camera.
Camera &camera_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *s.get_camera(1);
}

// The main window's client size, each side at least 8; 1280 x 720 without graphics.
void screen_size(u32 &width, u32 &height) {
    if (camera_application) {
        camera_application->window_size(width, height);
    } else {
        width = 1280;
        height = 720;
    }
}

int near_range(lua_State *L) {
    lua_pushnumber(L, camera_of(L).projection.near_range);
    return 1;
}

int far_range(lua_State *L) {
    lua_pushnumber(L, camera_of(L).projection.far_range);
    return 1;
}

int vertical_fov(lua_State *L) {
    lua_pushnumber(L, camera_of(L).projection.vertical_fov);
    return 1;
}

int projection_type(lua_State *L) {
    lua_pushinteger(L, lua_Integer(i32(camera_of(L).projection.projection_type)));
    return 1;
}

// The smallest range the projection can divide by.
const float MIN_RANGE = 0.000001f;

// Shared by the near and far setters. It raises before they assign anything, so a refused value
// leaves the projection as it was.
float checked_range(lua_State *L, const char *message) {
    LuaStack s = stack_of(L);
    const float range = s.get_float(2);
    // Written as a negated >= so that NaN, for which every comparison is false, is refused as
    // well. A range equal to MIN_RANGE passes.
    if (!(range >= MIN_RANGE)) luaL_error(L, "%s", message);
    return range;
}

int set_near_range(lua_State *L) {
    Camera &c = camera_of(L);
    c.projection.near_range = checked_range(L, "Near range must be greater than 0.000001");
    // Needed after any write to `projection`: the assignment alone changes only this side's copy.
    c.reflect_projection();
    return 0;
}

int set_far_range(lua_State *L) {
    Camera &c = camera_of(L);
    c.projection.far_range = checked_range(L, "Far range must be greater than 0.000001");
    c.reflect_projection();
    return 0;
}

int set_vertical_fov(lua_State *L) {
    Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    const float angle = s.get_float(2);
    if (angle == 0.0f) return luaL_error(L, "Vertical field of view cannot be 0");
    c.projection.vertical_fov = angle;
    // The mode goes back to the angle here, since an earlier set_frustum or
    // set_frustum_half_angles call has left it on one of the bounds modes.
    c.projection.frustum_mode = CameraProjection::FROM_FOV;
    c.reflect_projection();
    return 0;
}

int set_projection_type(lua_State *L) {
    Camera &c = camera_of(L);
    // Scripts are expected to pass one of the constants registered below, PERSPECTIVE or
    // ORTHOGRAPHIC.
    c.projection.projection_type = u32(luaL_checkinteger(L, 2));
    c.reflect_projection();
    return 0;
}

// The four view values, read from the last argument to the first; a mode of -1 keeps the camera's.
template <i32 Mode> int set_view(lua_State *L) {
    Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    // The script passes left, right, bottom, top as arguments 2 to 5. All four are read before the
    // first is stored, so an argument error cannot leave a half-written view. Separate declarators
    // are evaluated in order, so with several bad arguments the last one is met first.
    const float top = s.get_float(5), bottom = s.get_float(4), right = s.get_float(3), left = s.get_float(2);
    CameraProjection &p = c.projection;
    p.left = left;
    p.right = right;
    p.bottom = bottom;
    p.top = top;
    // set_orthographic_view is the -1 case: it stores the four sides and leaves the mode alone.
    if (Mode >= 0) p.frustum_mode = u32(Mode);
    c.reflect_projection();
    return 0;
}

// Adapts a script_data function to the Lua signature by handing it this camera's own data. F's
// return value is passed on as the number of Lua results.
template <int (*F)(DynamicData &, LuaStack &)> int data_function(lua_State *L) {
    Camera &c = camera_of(L);
    LuaStack s = {L, 1, 0};
    return F(c.data, s);
}

int set_post_projection_transform(lua_State *L) {
    Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    // The matrix goes through the camera's own setter, not through `projection`, so no
    // reflect_projection call follows here.
    c.set_post_projection_transform(*s.get_matrix4x4(2));
    return 0;
}

int screen_to_world(lua_State *L) {
    const Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    const Vector3 position = *s.get_vector3(2);
    float x = position.x, y = position.y, depth;
    // Only a real number selects the new form; a numeric string such as "5" counts as no depth.
    // Both forms lead to the same call: the old position (100, 5, 200) and the new position (100,
    // 200, 0) with depth 5 each give x 100, y 200, depth 5.
    if (lua_gettop(L) < 3 || lua_type(L, 3) != LUA_TNUMBER) {
        logging::log(LOG_WARNING, "Lua",
                     "tarrowen.Camera.screen_to_world(camera, position) is deprecated. Use "
                     "tarrowen.Camera.screen_to_world(camera, position, depth). Position should be "
                     "(screen_x, screen_y, 0)");
        y = position.z;
        depth = position.y;
    } else {
        depth = s.get_float(3);
    }
    u32 width, height;
    screen_size(width, height);
    s.push_vector3(Camera::screen_to_world(c, x, y, depth, width, height));
    return 1;
}

// The screen y is returned twice, so scripts that read the old (x, z) form get it too.
int world_to_screen(lua_State *L) {
    const Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    const Vector3 position = *s.get_vector3(2);
    u32 width, height;
    screen_size(width, height);
    float depth;
    const Vector2 screen = Camera::world_to_screen(c, position, width, height, depth);
    // Screen point (100, 200) is returned as (100, 200, 200), with the depth as a second result.
    s.push_vector3({screen.x, screen.y, screen.y});
    lua_pushnumber(L, depth);
    return 2;
}

int inside_frustum(lua_State *L) {
    const Camera &c = camera_of(L);
    LuaStack s = stack_of(L);
    const Vector3 position = *s.get_vector3(2);
    u32 width, height;
    screen_size(width, height);
    float distance;
    // Scripts get the distance as a number, not a yes or no; this function passes on only what the
    // call writes to `distance`.
    Camera::inside_frustum(c, position, width, height, distance);
    lua_pushnumber(L, distance);
    return 1;
}

// Three of the names share set_view and differ only in the frustum mode they select.
const ScriptFunction camera_functions[] = {
    {"near_range", near_range},
    {"set_near_range", set_near_range},
    {"far_range", far_range},
    {"set_far_range", set_far_range},
    {"vertical_fov", vertical_fov},
    {"set_vertical_fov", set_vertical_fov},
    {"projection_type", projection_type},
    {"set_projection_type", set_projection_type},
    {"set_orthographic_view", set_view<-1>},
    {"set_frustum", set_view<CameraProjection::NEAR_BOUNDS>},
    {"set_frustum_half_angles", set_view<CameraProjection::TANGENT_BOUNDS>},
    {"set_data", data_function<script_data::set_data>},
    {"get_data", data_function<script_data::get_data>},
    {"has_data", data_function<script_data::has_data>},
    {"set_post_projection_transform", set_post_projection_transform},
};

const ScriptConstant camera_constants[] = {
    {"PERSPECTIVE", CameraProjection::PERSPECTIVE},
    {"ORTHOGRAPHIC", CameraProjection::ORTHOGRAPHIC},
};

const ScriptFunction conversions[] = {
    {"screen_to_world", screen_to_world},
    {"world_to_screen", world_to_screen},
    {"inside_frustum", inside_frustum},
};

} // namespace

void load_camera_api(LuaEnvironment &env, Application *application, Allocator &) {
    // The pointer is kept, not owned, so the application must outlive every script call that needs
    // the screen size. A later load replaces it for all environments, and null selects the fixed
    // size.
    camera_application = application;
    load_scene_node_functions<Camera>(env);
    register_functions(env, "Camera", camera_functions);
    register_constants(env, "Camera", camera_constants);
    register_functions(env, "Camera", conversions);
}

} // namespace tarrowen
