/*
 * Binds world operations to Lua: a binding converts its stack arguments, calls into the world and
 * pushes what the script gets back. Updates, spawning, destroying and level loading run inside
 * `world_script_call`; results needed by the script are captured by reference and pushed once that
 * call returns. Stack layouts with optional arguments are resolved by small readers that either
 * return the next index or test the argument count. Tables near the end map script names to
 * functions, many of them template instances. `load_world_api` must run before the update
 * bindings, because it stores the application that supplies their time values.
 */
#include "application/application/application.h"
#include "application/level/level.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/interface/world_module.h"
#include "application/script/interface/world_script_call.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/animation_constraint.h"
#include "engine/renderer/render_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>

#include <lua.hpp>

// The `World` module: time, units, levels, script data, the world's occlusion queries and the
// process-wide switches. Each function reads its arguments, then calls the world C function that
// checks and does the work. Render objects and particle effects are in the files beside it.
namespace tarrowen {

namespace {

namespace world_api = plugin_api::world;

// Borrowed pointer, set by `load_world_api` and dereferenced unchecked by the update functions, so
// the application has to outlive the scripts' use of them.
Application *the_application = nullptr;

// Resolves argument 1 only. The result is dereferenced without a test, so this depends on
// `get_world` not returning null.
World &world_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *get_world(s, 1);
}

// Rows 0 to 2 hold the rotation and row 3 the translation, the layout that `set_rotation` and
// `set_position` write into.
Matrix4x4 identity_pose() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// --- Updates and time ---

void run_callback(void *data) {
    (*static_cast<const ScriptCallback *>(data))();
}

// dt from argument 2, the application's game step when the world comes alone.
float step_of(lua_State *L) {
    LuaStack s = stack_of(L);
    // The argument count decides, not the type: `update(world)` takes the game step, while
    // `update(world, nil)` has a count of two and goes to `get_float`.
    return lua_gettop(L) < 2 ? the_application->game_step : s.get_float(2);
}

// Runs both passes in one guarded call, animations before scene. The arguments are read
// beforehand, so a bad one is reported before the world has changed.
int update(lua_State *L) {
    World &world = world_of(L);
    const float dt = step_of(L);
    return world_script_call(L, world, [&] {
        world.update_animations(dt, {nullptr, nullptr});
        // The release flag is tested again between the passes, so a world whose release has been
        // requested by then does not start its scene pass.
        if (!world.release_requested)
            world.update_scene(dt, the_application->measured_frame_time, {nullptr, nullptr});
    });
}

// The animation half of `update` on its own, so that a script can do work before it calls
// `update_scene`.
int update_animations(lua_State *L) {
    World &world = world_of(L);
    const float dt = step_of(L);
    return world_script_call(L, world, [&] { world.update_animations(dt, {nullptr, nullptr}); });
}

// The scene half of `update`. Unlike that function it does not look at `release_requested` first.
// The measured frame time is passed beside dt, so a script that chooses its own step does not
// alter it.
int update_scene(lua_State *L) {
    World &world = world_of(L);
    const float dt = step_of(L);
    return world_script_call(L, world, [&] {
        world.update_scene(dt, the_application->measured_frame_time, {nullptr, nullptr});
    });
}

// `SCENE` selects the pass at compile time. The step has no default here, since the callback sits
// at argument 3 and argument 2 must therefore be given. The pass receives the callback as a
// function and an untyped pointer, which `run_callback` casts back.
template <bool SCENE> int update_with_callback(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const float dt = s.get_float(2);
    ScriptCallback callback = ScriptCallback::take_any(L, 3);
    return world_script_call(L, world, [&] {
        if (SCENE)
            world.update_scene(dt, the_application->measured_frame_time, {run_callback, &callback});
        else
            world.update_animations(dt, {run_callback, &callback});
        // Released only after the pass has returned, because the pass holds a pointer to this
        // local and may call it until then. That pointer must not be kept beyond this function.
        callback.release();
    });
}

// Advances the clock without running either pass. With `time` at 10.0 and a dt of 0.5, the frame
// count rises by one, `time` reads 10.5 and `delta_time` reads 0.5.
int update_timer(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const float dt = s.get_float(2);
    ++world.frame;
    world.animation_dt = dt;
    world.time += dt;
    return 0;
}

// The field is a template argument, so one body serves the four time getters and each table entry
// gets its own plain function pointer.
template <float World::*FIELD> int time_field(lua_State *L) {
    lua_pushnumber(L, world_of(L).*FIELD);
    return 1;
}

// --- Units ---

// Replaces the rotation of the pose with the quaternion's, scaled by 2 over its squared length
// so that it need not be unit length; a zero quaternion leaves the identity.
void set_rotation(Matrix4x4 &pose, const Vector4 &q) {
    // Worked example: q = (0, 0, 2, 2) has a squared length of 8, so s is 0.25. Row 0 becomes (0,
    // 1, 0) and row 1 becomes (-1, 0, 0), a quarter turn about z, the same as for the unit
    // quaternion.
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float s = length2 > 0.0f ? 2.0f / length2 : 0.0f;
    const float r[3][3] = {
        {1 - s * (q.y * q.y + q.z * q.z), s * (q.x * q.y + q.w * q.z), s * (q.x * q.z - q.w * q.y)},
        {s * (q.x * q.y - q.w * q.z), 1 - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z + q.w * q.x)},
        {s * (q.x * q.z + q.w * q.y), s * (q.y * q.z - q.w * q.x), 1 - s * (q.x * q.x + q.y * q.y)},
    };
    // Only the upper 3x3 block is written, so a translation already in row 3 survives, while any
    // scale held in the block is replaced.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            pose.m[i][k] = r[i][k];
}

// Leaves the rotation block and `m[3][3]` as they were, so position and rotation can be applied in
// either order.
void set_position(Matrix4x4 &pose, const Vector3 &p) {
    pose.m[3][0] = p.x;
    pose.m[3][1] = p.y;
    pose.m[3][2] = p.z;
}

// The pose at argument i: a whole matrix, or an optional position and an optional quaternion.
// Returns the first argument after it.
int read_pose(LuaStack &s, int i, Matrix4x4 &pose) {
    // Starting from the identity gives omitted parts their default and clears whatever the
    // caller's matrix held.
    pose = identity_pose();
    if (s.is_matrix4x4(i)) {
        pose = *s.get_matrix4x4(i);
        return i + 1;
    }
    // The two parts are optional independently, so a quaternion may stand at i without a position
    // before it. From i = 3, a position and a quaternion return 5, and neither returns 3.
    if (s.is_vector3(i)) set_position(pose, *s.get_vector3(i++));
    if (s.is_vector4(i)) set_rotation(pose, *s.get_vector4(i++));
    return i;
}

// Reads a table of slot name to material name into pairs of hashed ids. `index` must be an
// absolute stack position, because the traversal pushes onto the stack and would shift a negative
// one.
void read_slot_materials(lua_State *L, int index, Array<world_api::SlotMaterial> &out) {
    // `lua_next` leaves the key in this position and the value in the one above it, on each turn
    // of the loop.
    const int slot = lua_gettop(L) + 1;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        const char *slot_name = luaL_checkstring(L, slot);
        const char *material = luaL_checkstring(L, slot + 1);
        out.push_back({IdString32(slot_name).id(), IdString64(material).id()});
        // Pops the value alone; the key has to stay for the next `lua_next`.
        lua_pop(L, 1);
    }
}

// Arguments are the world, unit name, optional level name, pose, optional material or slot table,
// and optional flow switch. For a position, a rotation, a material and a switch, the pose starts
// at 3, `at` becomes 5, the material is read there and the switch at 6.
int world_spawn_unit(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 name = s.get_id64(2);
    const int top = lua_gettop(L);
    IdString64 level_name;
    int at = 3;
    // A string in this place is taken as the level name, so a material name can only follow the
    // pose arguments if a level name or some pose part comes first.
    if (top >= 3 && lua_type(L, 3) == LUA_TSTRING) level_name = s.get_id64(at++);
    Matrix4x4 pose;
    at = read_pose(s, at, pose);
    // The level name read at argument 3 is kept even when nothing follows the pose.
    const bool with_pose_only = top < at;
    // Flow is triggered unless a non-nil value after the material says otherwise. The count tests
    // come first so that the later reads touch only arguments that were passed.
    const bool trigger_flow = with_pose_only || top < at + 1 || lua_isnil(L, at + 1) || s.get_bool(at + 1);
    TempAllocator2048 temp;
    Array<world_api::SlotMaterial> materials(temp);
    // Any table selects the slot overload, even an empty one, and then the single material stays
    // at its default.
    const bool with_slots = !with_pose_only && lua_istable(L, at);
    if (with_slots) read_slot_materials(L, at, materials);
    const IdString64 material =
        with_pose_only || with_slots || lua_isnil(L, at) ? IdString64() : s.get_id64(at);
    UnitReference unit = UNIT_REFERENCE_NONE;
    // The result count from the guarded call is dropped, since this function pushes one value
    // itself. The last argument is false here, where `spawn_unit_table` passes its `is_static`
    // field.
    world_script_call(L, world, [&] {
        unit = with_slots
                   ? world_api::spawn_unit(world, name, pose, materials, trigger_flow, level_name, false)
                   : world_api::spawn_unit(world, name, pose, material, trigger_flow, level_name, false);
    });
    push_unit(L, unit);
    return 1;
}

// The same spawn with its options as named fields. Missing fields keep the defaults set here:
// identity pose, flow triggered, not static. Unrecognised keys are ignored.
int spawn_unit_table(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    Matrix4x4 pose = identity_pose();
    IdString64 name, material, level_name;
    bool trigger_flow = true, is_static = false, with_slots = false;
    TempAllocator2048 temp;
    Array<world_api::SlotMaterial> materials(temp);
    lua_pushnil(L);
    // A key that is not a string is replaced by an empty one rather than given to `lua_tostring`,
    // which would convert a number key in place and confuse `lua_next`. The traversal order is
    // unspecified: `position` and `rotation` fill separate parts of the pose and may come in
    // either order, whereas `matrix` replaces all of it.
    while (lua_next(L, 2)) {
        // key at -2, value at -1 (= slot 4)
        const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
        const int v = lua_gettop(L);
        if (!strcmp(key, "unit_name"))
            name = s.get_id64(v);
        else if (!strcmp(key, "position"))
            set_position(pose, *s.get_vector3(v));
        else if (!strcmp(key, "rotation"))
            set_rotation(pose, *s.get_vector4(v));
        else if (!strcmp(key, "matrix"))
            pose = *s.get_matrix4x4(v);
        else if (!strcmp(key, "material"))
            material = s.get_id64(v);
        else if (!strcmp(key, "material_slots")) {
            // Once a slot table has been seen it takes precedence, and a `material` field in the
            // same table is not passed on.
            with_slots = true;
            read_slot_materials(L, v, materials);
        } else if (!strcmp(key, "level_name"))
            level_name = s.get_id64(v);
        else if (!strcmp(key, "trigger_flow"))
            trigger_flow = s.get_bool(v);
        else if (!strcmp(key, "is_static"))
            is_static = s.get_bool(v);
        lua_pop(L, 1);
    }
    UnitReference unit = UNIT_REFERENCE_NONE;
    world_script_call(L, world, [&] {
        unit = with_slots
                   ? world_api::spawn_unit(world, name, pose, materials, trigger_flow, level_name, is_static)
                   : world_api::spawn_unit(world, name, pose, material, trigger_flow, level_name, is_static);
    });
    push_unit(L, unit);
    return 1;
}

int world_destroy_unit(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const UnitReference unit = s.get_live_unit_reference(2);
    // Its unspawned Flow runs scripts.
    return world_script_call(L, world, [&] { world_api::destroy_unit(world, unit); });
}

int num_units(lua_State *L) {
    lua_pushinteger(L, lua_Integer(world_of(L).units.size()));
    return 1;
}

// Copies the references into a temporary array, reserved to the exact count, and builds the
// script's list from that. A script can thus walk the list while units are spawned or destroyed,
// though a reference in it may go stale.
int units(lua_State *L) {
    World &world = world_of(L);
    TempAllocator2048 temp;
    Array<UnitReference> references(temp);
    references.reserve(world.units.size());
    for (const Unit *unit : world.units)
        references.push_back(unit->reference);
    push_unit_list(L, references.begin(), references.size());
    return 1;
}

int units_by_resource(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 name = s.get_id64(2);
    TempAllocator2048 temp;
    Array<UnitReference> references(temp);
    world_api::units_by_resource(world, name, references);
    push_unit_list(L, references.begin(), references.size());
    return 1;
}

// Returns no value at all when nothing matches. Assigned to a variable that reads as nil, but as
// the last argument of another call it adds no argument.
int unit_by_name(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 name = s.get_id64(2);
    const UnitReference unit = world_api::unit_by_name(world, name);
    if (unit == UNIT_REFERENCE_NONE) return 0;
    push_unit(L, unit);
    return 1;
}

// Missing and nil both give node 0 directly, without going through `get_index`, which converts
// from script numbering.
u32 node_or_zero(LuaStack &s, int i) {
    return lua_isnoneornil(s.L, i) ? 0 : s.get_index(i);
}

// A number at argument 3 is the child's node and moves the parent along by one. With (world,
// child, parent) the parent is read at 3 and both nodes are 0; with (world, child, 2, parent, 5)
// it is read at 4 and its node at 5.
int link_unit(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const UnitReference child = s.get_live_unit_reference(2);
    int at = 3;
    const u32 child_node = lua_type(L, 3) == LUA_TNUMBER ? s.get_index(at++) : 0;
    const UnitReference parent = s.get_live_unit_reference(at);
    const u32 parent_node = node_or_zero(s, at + 1);
    // No null test is needed, as both references have just come from `get_live_unit_reference`.
    const Unit &c = *unit_reference::dereference(child), &p = *unit_reference::dereference(parent);
    // Nodes are unsigned and count from zero, so an upper bound is enough: with 4 nodes, 3 is the
    // last one accepted. The message adds `script_index_offset` to show the numbers as the script
    // wrote them.
    if (child_node >= c.scene_graph.node_count || parent_node >= p.scene_graph.node_count)
        return luaL_error(L, "link_unit: node %d of unit `%s` (%d nodes) to node %d of unit `%s` (%d nodes)",
                          int(child_node) + script_index_offset, id_names::text(c.resource->name),
                          int(c.scene_graph.node_count), int(parent_node) + script_index_offset,
                          id_names::text(p.resource->name), int(p.scene_graph.node_count));
    // Checked before anything is linked, so a refused call leaves both units as they were.
    if (World::link_makes_loop(&c, &p))
        return luaL_error(
            L, "link_unit: unit `%s` linked to itself or to a unit linked below it would make a loop",
            id_names::text(c.resource->name));
    world_api::link_unit(world, child, child_node, parent, parent_node);
    return 0;
}

// Turns a world function taking a single unit into a binding. It calls the function directly,
// without `world_script_call`, and returns nothing to the script.
template <void (*F)(World &, UnitReference)> int with_unit(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const UnitReference unit = s.get_live_unit_reference(2);
    F(world, unit);
    return 0;
}

// --- Levels ---

// The level pose of a position, quaternion and optional scale starting at argument i.
Matrix4x4 read_level_pose(LuaStack &s, int i) {
    // Presence is judged by argument count, so a later part can only be given along with the ones
    // before it. The defaults are the origin, the identity quaternion and a scale of one.
    const int top = lua_gettop(s.L);
    float position[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    if (top >= i) {
        const Vector3 &p = *s.get_vector3(i);
        position[0] = p.x, position[1] = p.y, position[2] = p.z;
    }
    if (top >= i + 1) {
        const Vector4 &q = *s.get_vector4(i + 1);
        rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
    }
    if (top >= i + 2) {
        const Vector3 &v = *s.get_vector3(i + 2);
        scale[0] = v.x, scale[1] = v.y, scale[2] = v.z;
        // Only a call that passes a scale goes through `compose_level_pose`; the shorter forms
        // build the matrix below from rotation and position alone.
        return compose_level_pose(position, rotation, scale);
    }
    Matrix4x4 pose = identity_pose();
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, {rotation[0], rotation[1], rotation[2], rotation[3]});
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            pose.m[row][k] = r.m[row][k];
    set_position(pose, {position[0], position[1], position[2]});
    return pose;
}

// The level name id and render callback name after the pose.
void read_level_tail(LuaStack &s, int i, IdString64 &level_id, const char *&callback) {
    // An omitted level name leaves `level_id` as the caller initialised it, while `callback` is
    // always assigned. The callback text belongs to Lua and stays valid while its argument is on
    // the stack, which covers the load call.
    const int top = lua_gettop(s.L);
    if (top >= i) level_id = s.get_id64(i);
    callback = top >= i + 1 ? luaL_checkstring(s.L, i + 1) : nullptr;
}

// The pose takes arguments 3 to 5 and the tail starts at a fixed 6. Naming the level therefore
// means passing position, rotation and scale too.
int load_level(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 name = s.get_id64(2);
    // Tested ahead of the pose, so a table here gets this explanation instead of being read as a
    // position.
    if (lua_gettop(L) >= 3 && lua_istable(L, 3))
        return luaL_error(L, "The callback_object parameter to World.load_level has been deprecated. Use "
                             "World.set_flow_callback_object to set a global callback object for the World.");
    const Matrix4x4 pose = read_level_pose(s, 3);
    IdString64 level_id;
    const char *callback = nullptr;
    read_level_tail(s, 6, level_id, callback);
    Level *level = nullptr;
    world_script_call(L, world,
                      [&] { level = world_api::load_level(world, name, pose, level_id, callback); });
    push_level(L, level);
    return 1;
}

// Hashes a list of names, keeping the first occurrence of each: {"a", "b", "a"} gives two ids, for
// a and then b. The duplicate search is linear, which suits short lists.
void read_object_sets(lua_State *L, int index, Array<u32> &out) {
    luaL_checktype(L, index, LUA_TTABLE);
    const int n = int(lua_objlen(L, index));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        // Hashed before the pop, because Lua guarantees the string pointer only while the value is
        // on the stack or otherwise referenced.
        const u32 id = IdString32(luaL_checkstring(L, -1)).id();
        lua_pop(L, 1);
        bool present = false;
        for (u32 existing : out)
            present = present || existing == id;
        if (!present) out.push_back(id);
    }
}

int load_level_with_object_sets(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 name = s.get_id64(2);
    TempAllocator2048 temp;
    Array<u32> requested(temp), ignored(temp);
    read_object_sets(L, 3, requested);
    // A position at argument 4 means the ignored list was left out. Catching it here names the
    // missing parameter, where `read_object_sets` would only report a wrong type. An empty table
    // is accepted as ignoring nothing.
    if (lua_gettop(L) < 4 || lua_isnil(L, 4) || s.is_vector3(4))
        return luaL_error(
            L, "World.load_level_with_object_sets() now takes a mandatory ignored_object_set_names "
               "parameter. Check docs and update your argument list.");
    read_object_sets(L, 4, ignored);
    const Matrix4x4 pose = read_level_pose(s, 5);
    IdString64 level_id;
    const char *callback = nullptr;
    read_level_tail(s, 8, level_id, callback);
    // These are a pointer and a size into the temporary arrays, so the arrays must not grow from
    // here on and must live until the load returns.
    const ObjectSetNames requested_names = {requested.begin(), requested.size()};
    const ObjectSetNames ignored_names = {ignored.begin(), ignored.size()};
    Level *level = nullptr;
    world_script_call(L, world, [&] {
        level = world_api::load_level_with_object_sets(world, name, requested_names, ignored_names, pose,
                                                       level_id, callback);
    });
    push_level(L, level);
    return 1;
}

// The level handle is resolved before the guarded call starts, so an argument error is raised
// outside it.
int destroy_level(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    Level *level = get_level(s, 2);
    return world_script_call(L, world, [&] { world_api::destroy_level(world, level); });
}

int num_levels(lua_State *L) {
    lua_pushinteger(L, lua_Integer(world_of(L).levels.size()));
    return 1;
}

// Each push puts the level above the table, and `lua_rawseti` pops it again, which keeps the table
// at -2. Level 0 of the array lands at Lua index 1.
int levels(lua_State *L) {
    World &world = world_of(L);
    lua_createtable(L, int(world.levels.size()), 0);
    for (u32 i = 0; i < world.levels.size(); ++i) {
        push_level(L, world.levels[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// Compares hashed ids, so no level name text is needed. The first match in the world's order wins
// if several levels share an id, and no match returns no value.
int level_by_name(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const u64 id = s.get_id64(2).id();
    for (Level *level : world.levels)
        if (level->level_id == id) {
            push_level(L, level);
            return 1;
        }
    return 0;
}

// --- Script data ---

// The world's script data; the key path starts at argument 2.
template <int (*F)(DynamicData &, LuaStack &)> int world_data_function(lua_State *L) {
    // F reads its own arguments from the stack and its return value becomes the binding's result
    // count, which lets set, get and has share this wrapper.
    World &world = world_of(L);
    LuaStack s = {L, 1, 0};
    return F(*world.data, s);
}

// Holds the object through a registry reference, so it is not collected while the world uses it.
// An explicit nil is accepted by `luaL_checkany`, but a missing argument is an error.
int set_flow_callback_object(lua_State *L) {
    World &world = world_of(L);
    luaL_checkany(L, 2);
    lua_pushvalue(L, 2);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    // -2 is Lua's `LUA_NOREF`, meaning that none has been set. The earlier reference is freed
    // here, since otherwise each call would leave an entry in the registry for good.
    if (world.flow_callback_reference != -2) luaL_unref(L, LUA_REGISTRYINDEX, world.flow_callback_reference);
    world.flow_callback_reference = reference;
    return 0;
}

// --- Objects the world owns ---

int physics_world(lua_State *L) {
    World &world = world_of(L);
    push_userdata(L, world_api::physics_world(world), "PhysicsWorld", &world);
    return 1;
}

int debug_camera_pose(lua_State *L) {
    stack_of(L).push_matrix4x4(world_of(L).debug_camera_pose);
    return 1;
}

// --- Occlusion culling ---

int umbra_available(lua_State *L) {
    // A null pointer means there is no occlusion data to query, and the script sees false.
    lua_pushboolean(L, world_of(L).umbra() != nullptr);
    return 1;
}

// Adapter for world functions that need no further argument and give no result.
template <void (*F)(World &)> int with_world(lua_State *L) {
    F(world_of(L));
    return 0;
}

int umbra_config(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    // The value is read ahead of the name, so if both arguments are wrong the one at 3 is
    // reported.
    const float value = s.get_float(3);
    const IdString32 name = s.get_id32(2);
    world_api::umbra_config(world, name, value);
    return 0;
}

int umbra_has_line_of_sight(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const Vector3 from = *s.get_vector3(2), to = *s.get_vector3(3);
    lua_pushboolean(L, world_api::umbra_has_line_of_sight(world, from, to));
    return 1;
}

// Collects the table's values whatever their keys are. As in `read_slot_materials`, `index` must
// be absolute because the traversal pushes onto the stack.
void read_points(LuaStack &s, int index, Array<Vector3> &out) {
    luaL_checktype(s.L, index, LUA_TTABLE);
    lua_pushnil(s.L);
    while (lua_next(s.L, index)) {
        out.push_back(*s.get_vector3(lua_gettop(s.L)));
        lua_pop(s.L, 1);
    }
}

// Writes the answers into the caller's table at argument 4 and returns how many there are, so a
// script can reuse one table. Entries past that count are left alone: three results written to a
// table of five replace 1 to 3 and keep 4 and 5, so the script has to go by the count.
int umbra_has_line_of_sight_many(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    TempAllocator8192 temp;
    Array<Vector3> starts(temp), ends(temp);
    Array<u32> results(temp);
    read_points(s, 2, starts);
    read_points(s, 3, ends);
    // Verified before the queries run, since the raw writes below need a real table.
    luaL_checktype(L, 4, LUA_TTABLE);
    world_api::umbra_has_line_of_sight_many(world, starts, ends, results);
    for (u32 i = 0; i < results.size(); ++i) {
        lua_pushboolean(L, results[i] != 0);
        lua_rawseti(L, 4, int(i + 1));
    }
    lua_pushinteger(L, lua_Integer(results.size()));
    return 1;
}

// --- Switches ---

bool sound_occlusion_visualisation = false;

// Flips the renderer's own switch through a reference, so the change applies to the whole process
// and needs no world argument.
int toggle_instance_merger(lua_State *) {
    bool &instance_merger = render_globals::instance_merger_switch();
    // Logged before the flip, as the text is chosen from the old value: true logs "From on => off"
    // and then becomes false.
    logging::log(LOG_INFO, "MT_IM", instance_merger ? "From on => off" : "From off => on");
    instance_merger = !instance_merger;
    return 0;
}

int visualize_sound_occlusion(lua_State *) {
    sound_occlusion_visualisation = !sound_occlusion_visualisation;
    return 0;
}

// Compares the underlying pointers, so two separate handles to one world are equal.
int equals(lua_State *L) {
    LuaStack s = stack_of(L);
    lua_pushboolean(L, s.get_userdata(1, "World") == s.get_userdata(2, "World"));
    return 1;
}

// --- Constraint switches ---

template <void (*SET)(bool)> int set_switch(lua_State *L) {
    // The boolean is argument 1, as there is no world handle in these calls. A missing or nil
    // argument raises an error instead of counting as false.
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    SET(lua_toboolean(L, 1));
    return 0;
}

// `delta_time` is the step last stored by `update_timer`, while `render_delta_time` reads a
// separate field, so the two can differ.
const ScriptFunction world_functions[] = {
    {"update", update},
    {"update_animations", update_animations},
    {"update_animations_with_callback", update_with_callback<false>},
    {"update_scene", update_scene},
    {"update_scene_with_callback", update_with_callback<true>},
    {"update_timer", update_timer},
    {"time", time_field<&World::time>},
    {"delta_time", time_field<&World::animation_dt>},
    {"render_time", time_field<&World::last_render_time>},
    {"render_delta_time", time_field<&World::render_delta>},
    {"spawn_unit", world_spawn_unit},
    {"spawn_unit_table", spawn_unit_table},
    {"destroy_unit", world_destroy_unit},
    {"num_units", num_units},
    {"units", units},
    {"units_by_resource", units_by_resource},
    {"unit_by_name", unit_by_name},
    {"link_unit", link_unit},
    {"unlink_unit", with_unit<world_api::unlink_unit>},
    {"update_unit", with_unit<world_api::update_unit>},
    {"load_level", load_level},
    {"load_level_with_object_sets", load_level_with_object_sets},
    {"destroy_level", destroy_level},
    {"num_levels", num_levels},
    {"levels", levels},
    {"level_by_name", level_by_name},
    {"set_data", world_data_function<script_data::set_data>},
    {"get_data", world_data_function<script_data::get_data>},
    {"has_data", world_data_function<script_data::has_data>},
    {"set_flow_callback_object", set_flow_callback_object},
    {"physics_world", physics_world},
    {"debug_camera_pose", debug_camera_pose},
    {"umbra_available", umbra_available},
    {"umbra_toggle", with_world<world_api::umbra_toggle>},
    {"umbra_toggle_shadow_culling", with_world<world_api::umbra_toggle_shadow_culling>},
    {"umbra_config", umbra_config},
    {"umbra_has_line_of_sight", umbra_has_line_of_sight},
    {"umbra_has_line_of_sight_many", umbra_has_line_of_sight_many},
    {"toggle_instance_merger", toggle_instance_merger},
    {"visualize_sound_occlusion", visualize_sound_occlusion},
    {"__eq", equals},
};

// A table of its own, because `load_world_api` registers it after the particle and render object
// groups. These switches act on the whole process, not on one world.
const ScriptFunction constraint_functions[] = {
    {"enable_chain_constraints", set_switch<animation_constraint::set_chain_constraints_enabled>},
    {"enable_constraint_collisions", set_switch<animation_constraint::set_constraint_collisions_enabled>},
};

} // namespace

// All groups are added to the same `World` module, in this order. The application is stored first
// so that it is in place before a script can reach an update function. The allocator parameter is
// unnamed because nothing here allocates from it.
void load_world_api(LuaEnvironment &env, Application *application, Allocator &) {
    the_application = application;
    register_functions(env, "World", world_functions);
    register_world_particle_functions(env);
    register_world_render_object_functions(env);
    register_functions(env, "World", constraint_functions);
    // This name and `replay` stay registered, so a script that looks them up still finds a
    // function instead of nil.
    env.add_deprecated_function("World", "umbra_set_gate_closed", inert_function,
                                "This function is deprecated and shouldn't be called");
    add_inert_function(env, "World", "replay");
}

} // namespace tarrowen
