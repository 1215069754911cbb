// The WendralWorld script module over C API family 1.
#include "if_navigation_plugin.h"

namespace wendral_plugin {

namespace {
// Gives scripts control of a navigation world: its creation and destruction, its updates, its nav
// data, crowd dispersion, smart-object rules, budgets and debug views. The wrappers read their
// arguments by position, nearly all with the world at 1, and forward them to the world function
// table. The synchronous update and the three asynchronous steps (init, kick, join) are forwarded
// as separate calls, so their order is up to the script. Lookups that find nothing push no value,
// which a script sees as nil.
const char *const NAVDATA_NULL = "Passed nav data is null";

NavWorld *world_arg(lua_State *L, int arg = 1) {
    return read_world(L, arg);
}

// This table is kept already typed in script.world, so no cast from the families array is needed
// as in the other modules.
const NavWorldApi &world_api() {
    return *script.world;
}

int create_world(lua_State *L) {
    // The identity matrix, used when the script passes no transform: the world then gets no
    // rotation, offset or scale.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (has_argument(L, 1)) read_matrix(L, 1, matrix);
    push_created_handle(L, world_api().create(matrix));
    return 1;
}

int destroy_world(lua_State *L) {
    world_api().destroy(world_arg(L));
    return 0;
}

int init_visual_debug_server(lua_State *L) {
    NavWorld *world = world_arg(L);
    world_api().init_visual_debug_server(world, read_integer(L, 2));
    return 0;
}

int update(lua_State *L) {
    // The world is read in a statement of its own because the order of evaluation inside a call is
    // open; a bad world is thus reported before a bad number.
    NavWorld *world = world_arg(L);
    world_api().update(world, read_finite_number(L, 2));
    return 0;
}

int init_async_update(lua_State *L) {
    world_api().init_async_update(world_arg(L));
    return 0;
}

int kick_async_update(lua_State *L) {
    NavWorld *world = world_arg(L);
    world_api().kick_async_update(world, read_number(L, 2));
    return 0;
}

int join_async_update(lua_State *L) {
    world_api().join_async_update(world_arg(L));
    return 0;
}

int add_navdata(lua_State *L) {
    NavWorld *world = world_arg(L);
    Ostra::NavData *navdata = world_api().add_navdata(world, read_string(L, 2));
    // When nothing was added the script gets no value and can test for nil. Otherwise it gets a
    // bare pointer, the handle that remove_navdata takes as its argument 2.
    if (!navdata) return 0;
    script.lua->lua_pushlightuserdata(L, navdata);
    return 1;
}

int enable_crowd_dispersion(lua_State *L) {
    world_api().enable_crowd_dispersion(world_arg(L));
    return 0;
}

int register_tagvolume_for_crowd_dispersion(lua_State *L) {
    NavWorld *world = world_arg(L);
    auto *volume = static_cast<Ostra::TagVolume *>(
        read_handle(L, 2, HandleType::TagVolume, "Passed tag volume is null"));
    const float a = read_number(L, 3);
    // The number at 3 is required, while 4 and 5 fall back separately. A call with world, volume
    // and 2 passes 2, 1 and 0.5.
    const int32_t b = has_argument(L, 4) ? read_integer(L, 4) : 1;
    const float c = has_argument(L, 5) ? read_number(L, 5) : 0.5f;
    world_api().register_tagvolume_for_crowd_dispersion(world, volume, a, b, c);
    return 0;
}

int register_all_navgraphedges_for_crowd_dispersion(lua_State *L) {
    NavWorld *world = world_arg(L);
    auto *navdata = static_cast<Ostra::NavData *>(read_handle(L, 2, HandleType::NavData, NAVDATA_NULL));
    // There is no required number here, so the optional ones start at 3, one place earlier than
    // for a tag volume. A call with only world and nav data passes 1 and 0.5.
    const int32_t a = has_argument(L, 3) ? read_integer(L, 3) : 1;
    const float b = has_argument(L, 4) ? read_number(L, 4) : 0.5f;
    world_api().register_all_navgraphedges_for_crowd_dispersion(world, navdata, a, b);
    return 0;
}

int set_smartobject_cost_multiplier(lua_State *L) {
    NavWorld *world = world_arg(L);
    const int32_t id = read_integer(L, 2);
    world_api().set_smartobject_cost_multiplier(world, id, read_number(L, 3));
    return 0;
}

template <void (*NavWorldApi::*Slot)(NavWorld *, int32_t)> int smartobject_call(lua_State *L) {
    // unset, allow and forbid share this body: a world, a smart-object id and no result. Only the
    // table member differs.
    NavWorld *world = world_arg(L);
    (world_api().*Slot)(world, read_integer(L, 2));
    return 0;
}

int remove_navdata(lua_State *L) {
    // The nav data is at argument 2, where scripts put it after the world. Argument 1 is never
    // read, and the table call takes the nav data alone.
    world_api().remove_navdata(
        static_cast<Ostra::NavData *>(read_handle(L, 2, HandleType::NavData, NAVDATA_NULL)));
    return 0;
}

int build_database_visual_representation(lua_State *L) {
    world_api().build_database_visual_representation(world_arg(L));
    return 0;
}

// The three positions are read from the last to the first.
int set_visual_debug_camera_transform(lua_State *L) {
    NavWorld *world = world_arg(L);
    float position[3], target[3], up[3];
    read_vector3(L, 4, up);
    read_vector3(L, 3, target);
    read_vector3(L, 2, position);
    // Passed in script order, whatever order they were read in.
    world_api().set_visual_debug_camera_transform(world, position, target, up);
    return 0;
}

int database_tile_count(lua_State *L) {
    script.lua->lua_pushinteger(L, world_api().database_tile_count(world_arg(L)));
    return 1;
}

int database_tile_triangle_count(lua_State *L) {
    NavWorld *world = world_arg(L);
    // The tile index goes through read_index, as in database_triangle, so both functions number
    // tiles the same way.
    script.lua->lua_pushinteger(L, world_api().database_tile_triangle_count(world, read_index(L, 2)));
    return 1;
}

int database_triangle(lua_State *L) {
    NavWorld *world = world_arg(L);
    const uint32_t tile = read_index(L, 2);
    const uint32_t triangle = read_index(L, 3);
    float a[3], b[3], c[3], colour[4];
    // The function reports whether the tile and triangle gave a result. On false nothing is pushed
    // and the unset arrays are not read; on true four values follow.
    if (!world_api().database_triangle(world, tile, triangle, a, b, c, colour)) return 0;
    push_vector3(L, a);
    push_vector3(L, b);
    push_vector3(L, c);
    // The colour has four floats, so it travels to the script as a quaternion; its components are
    // colour channels, not a rotation.
    push_quaternion(L, colour);
    return 4;
}

template <void (*NavWorldApi::*Slot)(NavWorld *, float)> int budget_call(lua_State *L) {
    // Shared by both budget setters. The value is read with the finite-number reader, as the time
    // step of update is.
    NavWorld *world = world_arg(L);
    (world_api().*Slot)(world, read_finite_number(L, 2));
    return 0;
}

// Scripts find these functions by the strings, so renaming one breaks the scripts that call it,
// while the C++ names may change freely.
const ScriptFunction WORLD_FUNCTIONS[] = {
    {"create", create_world},
    {"destroy", destroy_world},
    {"init_visual_debug_server", init_visual_debug_server},
    {"update", update},
    {"init_async_update", init_async_update},
    {"kick_async_update", kick_async_update},
    {"join_async_update", join_async_update},
    {"add_navdata", add_navdata},
    {"enable_crowd_dispersion", enable_crowd_dispersion},
    {"register_tagvolume_for_crowd_dispersion", register_tagvolume_for_crowd_dispersion},
    {"register_all_navgraphedges_for_crowd_dispersion", register_all_navgraphedges_for_crowd_dispersion},
    {"set_smartobject_cost_multiplier", set_smartobject_cost_multiplier},
    {"unset_smartobject", smartobject_call<&NavWorldApi::unset_smartobject>},
    {"allow_smartobject", smartobject_call<&NavWorldApi::allow_smartobject>},
    {"forbid_smartobject", smartobject_call<&NavWorldApi::forbid_smartobject>},
    {"remove_navdata", remove_navdata},
    {"build_database_visual_representation", build_database_visual_representation},
    {"set_visual_debug_camera_transform", set_visual_debug_camera_transform},
    {"database_tile_count", database_tile_count},
    {"database_tile_triangle_count", database_tile_triangle_count},
    {"database_triangle", database_triangle},
    {"set_dynamicnavmesh_budget", budget_call<&NavWorldApi::set_dynamicnavmesh_budget>},
    {"set_pathfinder_budget", budget_call<&NavWorldApi::set_pathfinder_budget>},
};
// Adding or removing an entry means changing this number too, or the build stops.
static_assert(sizeof(WORLD_FUNCTIONS) / sizeof(WORLD_FUNCTIONS[0]) == 23);
} // namespace

void register_world_module(const LuaApi &lua) {
    register_module(lua, "WendralWorld", WORLD_FUNCTIONS);
}

} // namespace wendral_plugin
