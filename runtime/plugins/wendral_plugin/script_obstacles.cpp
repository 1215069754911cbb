// The WendralBoxObstacle and WendralCylinderObstacle script modules over C API family 5: moving
// obstacles that cut the navmesh, or tag it, once the world integrates them.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navobstacle {

// Exposes box and cylinder obstacles to scripts as two modules over one function table. Most
// entries are instances of a few small templates, one for each call shape, given an argument
// reader and a pointer to the table member to call. The obstacle type ties the two together, so
// pairing a box reader with a cylinder member does not compile. Creation needs a world at argument
// 1; the later calls take the obstacle there instead.
const NavObstacleApi &api() {
    return *static_cast<const NavObstacleApi *>(script.families[NAV_OBSTACLE_API]);
}

// The cast from an untyped pointer checks nothing itself, so the HandleType given here must always
// name the same type as the cast.
Ostra::BoxObstacle *box_arg(lua_State *L) {
    return static_cast<Ostra::BoxObstacle *>(
        read_handle(L, 1, HandleType::BoxObstacle, "Passed box obstacle is null"));
}

Ostra::CylinderObstacle *cylinder_arg(lua_State *L) {
    return static_cast<Ostra::CylinderObstacle *>(
        read_handle(L, 1, HandleType::CylinderObstacle, "Passed cylinder obstacle is null"));
}

// Box: the world, then three vectors, then the navtag from 5 when `Tagged`; otherwise exclusive.
template <bool Tagged> int create_box(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float a[3], b[3], c[3];
    read_vector3(L, 2, a);
    read_vector3(L, 3, b);
    read_vector3(L, 4, c);
    NavTagData navtag;
    // Tagged is fixed at compile time. For create_exclusive argument 5 is never looked at and a
    // null navtag is passed, which is what makes the obstacle exclusive.
    if (Tagged) read_navtag(L, 5, navtag);
    push_created_handle(L, api().create_box_obstacle(world, a, b, c, Tagged ? &navtag : nullptr));
    return 1;
}

template <bool Tagged> int create_cylinder(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float position[3];
    read_vector3(L, 2, position);
    // One vector and two numbers fill 2 to 4, as the box's three vectors do, so the navtag is at 5
    // for both kinds.
    const float a = read_number(L, 3);
    const float b = read_number(L, 4);
    NavTagData navtag;
    if (Tagged) read_navtag(L, 5, navtag);
    push_created_handle(L, api().create_cylinder_obstacle(world, position, a, b, Tagged ? &navtag : nullptr));
    return 1;
}

// One obstacle argument and nothing else.
template <typename Obstacle, Obstacle *(*Read)(lua_State *), void (*NavObstacleApi::*Slot)(Obstacle *)>
int plain(lua_State *L) {
    (api().*Slot)(Read(L));
    return 0;
}

// Differs from plain in the slot's signature, which also takes a world. That world is passed as
// null, so a script names only the obstacle.
template <typename Obstacle, Obstacle *(*Read)(lua_State *),
          void (*NavObstacleApi::*Slot)(Obstacle *, NavWorld *)>
int remove(lua_State *L) {
    (api().*Slot)(Read(L), nullptr);
    return 0;
}

template <typename Obstacle, Obstacle *(*Read)(lua_State *), void (*NavObstacleApi::*Slot)(Obstacle *, bool)>
int flag(lua_State *L) {
    // Read in its own statement because C++ leaves the order of evaluation of call arguments open.
    // Argument 1 is thus handled before argument 2, and a script with both wrong gets the error
    // for the obstacle.
    Obstacle *obstacle = Read(L);
    (api().*Slot)(obstacle, read_boolean(L, 2));
    return 0;
}

template <typename Obstacle, Obstacle *(*Read)(lua_State *),
          void (*NavObstacleApi::*Slot)(Obstacle *, const float *)>
int vector(lua_State *L) {
    // As in flag, the obstacle is read before the value. The vector stays in this frame, so the
    // slot gets a pointer valid only during the call.
    Obstacle *obstacle = Read(L);
    float v[3];
    read_vector3(L, 2, v);
    (api().*Slot)(obstacle, v);
    return 0;
}

// Written out by hand because it is the one setter that takes a 16-float matrix; cylinders are
// placed with set_position instead.
int set_box_transform(lua_State *L) {
    Ostra::BoxObstacle *box = box_arg(L);
    float matrix[16];
    read_matrix(L, 2, matrix);
    api().set_box_transform(box, matrix);
    return 0;
}

using Box = Ostra::BoxObstacle;
using Cylinder = Ostra::CylinderObstacle;

// The first string is the name scripts call. The add_to_world entry, for example, becomes a
// function that reads argument 1 with box_arg and passes it to add_box_to_world.
const ScriptFunction BOX_FUNCTIONS[] = {
    {"create", create_box<true>},
    {"create_exclusive", create_box<false>},
    {"destroy", plain<Box, box_arg, &NavObstacleApi::destroy_box_obstacle>},
    {"add_to_world", plain<Box, box_arg, &NavObstacleApi::add_box_to_world>},
    {"remove_from_world", remove<Box, box_arg, &NavObstacleApi::remove_box_from_world>},
    {"set_does_trigger_tagvolume", flag<Box, box_arg, &NavObstacleApi::set_box_does_trigger_tagvolume>},
    {"set_rotation_mode_around_yaw_only",
     flag<Box, box_arg, &NavObstacleApi::set_box_rotation_mode_around_yaw_only>},
    {"set_transform", set_box_transform},
    {"set_linear_velocity", vector<Box, box_arg, &NavObstacleApi::set_box_linear_velocity>},
    {"set_angular_velocity", vector<Box, box_arg, &NavObstacleApi::set_box_angular_velocity>},
};

// Cylinders have no rotation mode, full transform or angular velocity here; position and velocity
// both go through the vector template.
const ScriptFunction CYLINDER_FUNCTIONS[] = {
    {"create", create_cylinder<true>},
    {"create_exclusive", create_cylinder<false>},
    {"destroy", plain<Cylinder, cylinder_arg, &NavObstacleApi::destroy_cylinder_obstacle>},
    {"add_to_world", plain<Cylinder, cylinder_arg, &NavObstacleApi::add_cylinder_to_world>},
    {"remove_from_world", remove<Cylinder, cylinder_arg, &NavObstacleApi::remove_cylinder_from_world>},
    {"set_does_trigger_tagvolume",
     flag<Cylinder, cylinder_arg, &NavObstacleApi::set_cylinder_does_trigger_tagvolume>},
    {"set_position", vector<Cylinder, cylinder_arg, &NavObstacleApi::set_cylinder_position>},
    {"set_velocity", vector<Cylinder, cylinder_arg, &NavObstacleApi::set_cylinder_velocity>},
};

} // namespace script_navobstacle

// Registers names only. The function table is looked up at each script call, so it must be in
// place by the first call rather than by this point.
void register_obstacle_modules(const LuaApi &lua) {
    register_module(lua, "WendralBoxObstacle", script_navobstacle::BOX_FUNCTIONS);
    register_module(lua, "WendralCylinderObstacle", script_navobstacle::CYLINDER_FUNCTIONS);
}

} // namespace wendral_plugin
