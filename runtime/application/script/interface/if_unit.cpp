/*
 * Binds the functions scripts use on units: nodes and poses, actors, movers and joints, materials,
 * visibility, script data, Flow and properties. A typical function wraps the Lua state in a
 * LuaStack, turns argument 1 into a live unit reference, reads the rest and pushes the result of a
 * call into the plugin API's unit functions; a few work on the Unit itself. Families that differ
 * in one callee or one type are templates, instantiated in the tables of names. The load function
 * at the end registers those tables, along with the deprecated names, under the Lua module "Unit".
 */
#include "application/flow/flow_data.h"
#include "application/plugin/c_api/c_api_unit.h"
#include "application/script/interface/if_unit_animation.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/interface/world_script_call.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/script/script_interface.h"
#include "application/unit/unit.h"
#include "application/unit/unit_physics_records.h"
#include "application/unit/unit_properties.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/scene/light.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <lua.hpp>
#include <math.h>

// The `Unit` module: each function reads all its arguments, then calls the unit C function that
// resolves the unit and does the work.
namespace tarrowen {

// Context bits by name; "occluder" is the occluder bit of the meshes' own flags (16), not
// OCCLUDER_CONTEXT.
u8 visibility_context_from_name(IdString32 name);
u8 visibility_context_from_name(IdString32 name) {
    // The three ids are hashed once, on the first call, and names are then compared by id. A name
    // that is none of the three gives 0, which is a context without any bits, not an error.
    static const u32 names[3] = {IdString32("default").id(), IdString32("shadow_caster").id(),
                                 IdString32("occluder").id()};
    if (name.id() == names[0]) return 1;
    if (name.id() == names[1]) return 2;
    if (name.id() == names[2]) return 16;
    return 0;
}

namespace {

namespace unit_api = plugin_api::unit;

int has_node(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const IdString32 name = s.get_id32(2);
    lua_pushboolean(L, unit_api::has_node(unit, name));
    return 1;
}

int unit_node(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const IdString32 name = s.get_id32(2);
    s.push_index(i32(unit_api::node(unit, name)));
    return 1;
}

const LocalTransform &local_of(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    // The result refers to the storage local_pose points at, not to a copy, so callers read it
    // straight away, before anything can change the unit.
    return *unit_api::local_pose(unit, index);
}

int unit_local_position(lua_State *L) {
    const LocalTransform &t = local_of(L);
    stack_of(L).push_vector3(t.pos);
    return 1;
}

int unit_local_rotation(lua_State *L) {
    const LocalTransform &t = local_of(L);
    const Quaternion q = math::quaternion_from_matrix3x3(t.rot);
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int local_scale(lua_State *L) {
    const LocalTransform &t = local_of(L);
    stack_of(L).push_vector3(t.scale);
    return 1;
}

int unit_local_pose(lua_State *L) {
    const LocalTransform &t = local_of(L);
    stack_of(L).push_matrix4x4(matrix4x4_from_local_transform(t));
    return 1;
}

int local_rotation_and_scale(lua_State *L) {
    const LocalTransform &t = local_of(L);
    LuaStack s = stack_of(L);
    const Quaternion q = math::quaternion_from_matrix3x3(t.rot);
    // Two results: the rotation first, then the scale.
    s.push_vector4({q.x, q.y, q.z, q.w});
    s.push_vector3(t.scale);
    return 2;
}

// The set and teleport families: which parts of the local transform the arguments replace.
enum Parts : u32 { POSITION = 1, ROTATION = 2, SCALE = 4, POSE = 8 };

// Quaternions carry the Vector4 tag and are taken as they are.
const Quaternion &quaternion_argument(LuaStack &s, int i) {
    // Reads the Vector4 in place as a Quaternion, which needs both types to hold x, y, z, w in the
    // same layout.
    return *reinterpret_cast<const Quaternion *>(s.get_vector4(i));
}

// One body for the whole set and teleport family. P is a mask of Parts fixed at compile time, and
// Teleport picks the API call at the end. ROTATION | SCALE is 6, so that instance reads a
// quaternion at argument 3 and a scale at argument 4 and leaves the position alone.
template <u32 P, bool Teleport> int write_local(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    const Vector3 *position = nullptr, *scale = nullptr;
    const Quaternion *rotation = nullptr;
    const Matrix4x4 *pose = nullptr;
    // The parts are packed from argument 3 on in the order position, rotation, scale, pose; a part
    // that P leaves out takes no argument.
    int next = 3;
    if (P & POSITION) position = s.get_vector3(next++);
    if (P & ROTATION) rotation = &quaternion_argument(s, next++);
    if (P & SCALE) scale = s.get_vector3(next++);
    if (P & POSE) pose = s.get_matrix4x4(next++);

    // A pose replaces the whole transform. Otherwise the current local transform is copied, so
    // that the parts not given keep their values when the result is written back.
    LocalTransform t = pose ? LocalTransform::from_matrix4x4(*pose) : *unit_api::local_pose(unit, index);
    if (position) t.pos = *position;
    if (rotation) math::matrix3x3_from_quaternion(&t.rot, *rotation);
    if (scale) t.scale = *scale;
    if (Teleport)
        unit_api::teleport_local(unit, index, &t);
    else
        unit_api::set_local(unit, index, &t);
    return 0;
}

int level(lua_State *L) {
    LuaStack s = stack_of(L);
    Level *l = unit_api::level(s.get_live_unit_reference(1));
    // A unit that belongs to no level gives nil, as a pushed null level would be an object to
    // scripts.
    if (l)
        push_level(L, l);
    else
        lua_pushnil(L);
    return 1;
}

int world(lua_State *L) {
    LuaStack s = stack_of(L);
    push_world(L, unit_api::world(s.get_live_unit_reference(1)));
    return 1;
}

// World poses read the index before they check the unit.
const Matrix4x4 &unit_world_pose_of(lua_State *L) {
    LuaStack s = stack_of(L);
    const u32 index = s.get_index(2);
    // The handle is checked once: the unit it gives is the one whose pose is read.
    return *unit_api::world_pose(*s.get_unit(1), index);
}

void push_position(LuaStack &s, const Matrix4x4 &m) {
    // The fourth row of the matrix holds the translation.
    s.push_vector3({m.m[3][0], m.m[3][1], m.m[3][2]});
}

void push_rotation(LuaStack &s, const Matrix4x4 &m) {
    // The matrix may contain scale, so the conversion for scaled matrices is used.
    const Quaternion q = math::quaternion_from_scaled_matrix4x4(m);
    s.push_vector4({q.x, q.y, q.z, q.w});
}

int unit_world_position(lua_State *L) {
    const Matrix4x4 &m = unit_world_pose_of(L);
    LuaStack s = stack_of(L);
    push_position(s, m);
    return 1;
}

int unit_world_rotation(lua_State *L) {
    const Matrix4x4 &m = unit_world_pose_of(L);
    LuaStack s = stack_of(L);
    push_rotation(s, m);
    return 1;
}

int unit_world_pose(lua_State *L) {
    const Matrix4x4 &m = unit_world_pose_of(L);
    stack_of(L).push_matrix4x4(m);
    return 1;
}

// Returns the matrix by value, because delta_pose fills a local variable; there is no stored
// matrix to refer to, unlike for the world pose.
Matrix4x4 delta_of(lua_State *L) {
    LuaStack s = stack_of(L);
    const u32 index = s.get_index(2);
    Matrix4x4 m;
    unit_api::delta_pose(s.get_live_unit_reference(1), index, m);
    return m;
}

int delta_position(lua_State *L) {
    const Matrix4x4 m = delta_of(L);
    LuaStack s = stack_of(L);
    push_position(s, m);
    return 1;
}

int delta_rotation(lua_State *L) {
    const Matrix4x4 m = delta_of(L);
    LuaStack s = stack_of(L);
    push_rotation(s, m);
    return 1;
}

int delta_pose(lua_State *L) {
    stack_of(L).push_matrix4x4(delta_of(L));
    return 1;
}

// A count the unit C function gives.
template <u32 (*F)(UnitReference)> int unit_count(lua_State *L) {
    // The callee is a template argument, so each count in the tables is its own plain Lua function
    // without any lookup at run time.
    LuaStack s = stack_of(L);
    lua_pushinteger(L, F(s.get_live_unit_reference(1)));
    return 1;
}

int scene_graph_parent(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Tells a missing argument from nil: leaving it out raises an error, while an explicit nil
    // asks about node 0.
    luaL_checkany(L, 2);
    const u32 index = lua_isnil(L, 2) ? 0 : s.get_index(2);
    const i32 parent = unit_api::scene_graph_parent(unit, index);
    // A negative parent means that the node has none, and scripts see nil.
    if (parent < 0)
        lua_pushnil(L);
    else
        s.push_index(parent);
    return 1;
}

int scene_graph_link(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = s.get_index(2);
    // Only an explicit nil unlinks: a missing parent is the standard number error.
    const i32 parent = lua_isnil(L, 3) ? -1 : i32(s.get_index(3));
    // A parent of -1 stands for the unlinking.
    unit_api::scene_graph_link(unit, index, parent);
    return 0;
}

int bones(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // The list of pointers lives in temporary memory until the function returns. lua_pushstring
    // copies the text, so the table does not depend on that memory.
    TempAllocator2048 temp;
    Array<const char *> names(temp);
    unit_api::bones(unit, names);
    lua_createtable(L, int(names.size()), 0);
    for (u32 i = 0; i < names.size(); ++i) {
        lua_pushstring(L, names[i]);
        // Lua arrays start at 1, so names[0] goes to entry 1.
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int copy_scene_graph_local_from(lua_State *L) {
    LuaStack s = stack_of(L);
    // The source, argument 2, is checked before the target, argument 1. The API call takes them
    // the other way round, target first.
    const UnitReference source = s.get_live_unit_reference(2);
    const UnitReference unit = s.get_live_unit_reference(1);
    unit_api::copy_scene_graph_local_from(unit, source);
    return 0;
}

// The forms that set rotation and scale together are not listed here; the load function registers
// them as deprecated.
const ScriptFunction nodes_and_poses[] = {
    {"has_node", has_node},
    {"node", unit_node},
    {"local_position", unit_local_position},
    {"local_rotation", unit_local_rotation},
    {"local_scale", local_scale},
    {"local_pose", unit_local_pose},
    {"set_local_position", write_local<POSITION, false>},
    {"set_local_rotation", write_local<ROTATION, false>},
    {"set_local_scale", write_local<SCALE, false>},
    {"set_local_pose", write_local<POSE, false>},
};

const ScriptFunction teleports[] = {
    {"teleport_local_position", write_local<POSITION, true>},
    {"teleport_local_rotation", write_local<ROTATION, true>},
    {"teleport_local_scale", write_local<SCALE, true>},
    {"teleport_local_pose", write_local<POSE, true>},
};

const ScriptFunction world_and_scene_graph[] = {
    {"level", level},
    {"world", world},
    {"world_position", unit_world_position},
    {"world_rotation", unit_world_rotation},
    {"world_pose", unit_world_pose},
    {"delta_position", delta_position},
    {"delta_rotation", delta_rotation},
    {"delta_pose", delta_pose},
    {"num_scene_graph_items", unit_count<unit_api::num_scene_graph_items>},
    {"scene_graph_parent", scene_graph_parent},
    {"scene_graph_link", scene_graph_link},
    {"bones", bones},
    {"copy_scene_graph_local_from", copy_scene_graph_local_from},
};

// --- Actors, physics and life state ---

// A slot by script index (a number) or by name (anything else).
u32 actor_slot(LuaStack &s, UnitReference unit, int i) {
    // The test is on the type and not on convertibility, so the string "2" is looked up as an
    // actor name. A name that is not found gives UINT32_MAX, which the caller passes on as the
    // slot.
    if (lua_type(s.L, i) == LUA_TNUMBER) return s.get_index(i);
    return unit_api::find_actor(unit, s.get_id32(i));
}

int find_actor(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = unit_api::find_actor(unit, s.get_id32(2));
    // UINT32_MAX marks an unknown name. It must not be pushed as an index, so the script gets no
    // result, which reads as nil.
    if (index == UINT32_MAX) return 0;
    s.push_index(i32(index));
    return 1;
}

int actor(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    Actor *found = unit_api::actor(unit, actor_slot(s, unit, 2));
    // A slot without an actor at the moment gives no result rather than an error.
    if (!found) return 0;
    physics_world_script::push_live_actor(L, found);
    return 1;
}

int create_actor(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index = actor_slot(s, unit, 2);
    // Any third argument that is not a number, including none at all, counts as 0.
    const float inherit = lua_type(L, 3) == LUA_TNUMBER ? s.get_float(3) : 0.0f;
    physics_world_script::push_live_actor(L, unit_api::create_actor(unit, index, inherit));
    return 1;
}

int destroy_actor(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    unit_api::destroy_actor(unit, actor_slot(s, unit, 2));
    return 0;
}

// For unit functions that take nothing but the unit and return nothing, such as enabling physics
// or removing a reference.
template <void (*F)(UnitReference)> int unit_operation(lua_State *L) {
    LuaStack s = stack_of(L);
    F(s.get_live_unit_reference(1));
    return 0;
}

int apply_initial_actor_velocities(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Leaving the argument out means true. An explicit nil counts as given and goes through
    // get_bool, so it does not select the default.
    const bool autowake = lua_gettop(L) >= 2 ? s.get_bool(2) : true;
    unit_api::apply_initial_actor_velocities(unit, autowake);
    return 0;
}

// Nil is false; any other value must be a unit handle.
template <bool FROZEN_COUNTS> int is_alive(lua_State *L) {
    LuaStack s = stack_of(L);
    if (lua_isnil(L, 1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Takes the reference without demanding a live unit, since the purpose is to answer for units
    // that are gone.
    const UnitReference unit = s.get_unit_reference(1);
    const bool exists = unit_reference::dereference(unit) != nullptr;
    // With FROZEN_COUNTS, as in alive, a frozen unit gives false; is_valid uses the other instance
    // and gives true for it. The test for existence comes first, so is_frozen is not asked about a
    // unit that no longer exists.
    lua_pushboolean(L, exists && !(FROZEN_COUNTS && unit_api::is_frozen(unit)));
    return 1;
}

// Nil names no unit: setting does nothing and the answer is false.
int set_frozen(lua_State *L) {
    LuaStack s = stack_of(L);
    const bool none = lua_isnil(L, 1);
    const UnitReference unit = none ? 0 : s.get_live_unit_reference(1);
    // The flag is read even when argument 1 is nil, so a wrong second argument is treated the same
    // with or without a unit.
    const bool frozen = s.get_bool(2);
    if (!none) unit_api::set_frozen(unit, frozen);
    return 0;
}

int is_frozen(lua_State *L) {
    LuaStack s = stack_of(L);
    lua_pushboolean(L, !lua_isnil(L, 1) && unit_api::is_frozen(s.get_live_unit_reference(1)));
    return 1;
}

// --- Render objects ---

// The type names the parts are handed to scripts as.
constexpr char CAMERA[] = "Camera", LOD_OBJECT[] = "LODObject", LIGHT[] = "Light",
               TERRAIN[] = "TerrainObject";

// By script index (a number) or by name (anything else), read before the unit.
template <typename T, T *(*BY_NAME)(UnitReference, IdString32), T *(*BY_INDEX)(UnitReference, u32),
          const char *TYPE>
int component(lua_State *L) {
    LuaStack s = stack_of(L);
    // Index and name are alternatives: the unused one gets a dummy value, and the matching
    // BY_INDEX or BY_NAME overload is called below. The unit's world is passed along as the owner
    // of the pushed object.
    const bool by_index = lua_type(L, 2) == LUA_TNUMBER;
    const u32 index = by_index ? s.get_index(2) : 0;
    const IdString32 name = by_index ? IdString32(0u) : s.get_id32(2);
    const UnitReference unit = s.get_live_unit_reference(1);
    push_script_object(L, by_index ? BY_INDEX(unit, index) : BY_NAME(unit, name), TYPE,
                       unit_api::world(unit));
    return 1;
}

template <bool (*F)(UnitReference, IdString32)> int has_component(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 name = s.get_id32(2);
    lua_pushboolean(L, F(s.get_live_unit_reference(1), name));
    return 1;
}

int has_mesh(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // UINT32_MAX is the answer of find_mesh for a name the unit does not have.
    lua_pushboolean(L, unit_api::find_mesh(unit, s.get_id32(2)) != UINT32_MAX);
    return 1;
}

int mesh(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index =
        lua_type(L, 2) == LUA_TNUMBER ? s.get_index(2) : unit_api::find_mesh(unit, s.get_id32(2));
    push_script_object(L, unit_api::mesh(unit, index), "MeshObject", unit_api::world(unit));
    return 1;
}

// The heights of a `rows` x `columns` field from argument `arg`: a table of rows, each a table
// of that many numbers (metres), read row by row into `out`.
void read_height_rows(lua_State *L, int arg, const ActorHeightFieldSize &size, const char *actor,
                      float *out) {
    // The caller must pass an absolute index as arg, because rows and values are pushed while it
    // is in use. Row and column counts are compared with the field before their entries are read,
    // so out needs room for exactly rows x columns numbers.
    const u32 rows = u32(lua_objlen(L, arg));
    if (rows != size.rows)
        luaL_argerror(
            L, arg,
            temp_printf("the height field of actor `%s` takes %u rows of %u heights; the table has %u", actor,
                        size.rows, size.columns, rows));
    for (u32 r = 0; r < rows; ++r) {
        lua_rawgeti(L, arg, int(r + 1));
        if (!lua_istable(L, -1))
            luaL_argerror(L, arg,
                          temp_printf("row %u is a %s, a table of %u heights expected", r + 1,
                                      luaL_typename(L, -1), size.columns));
        const u32 columns = u32(lua_objlen(L, -1));
        if (columns != size.columns)
            luaL_argerror(
                L, arg,
                temp_printf("the height field of actor `%s` takes %u rows of %u heights; row %u has %u",
                            actor, size.rows, size.columns, r + 1, columns));
        for (u32 c = 0; c < columns; ++c) {
            lua_rawgeti(L, -1, int(c + 1));
            // Strings that look like numbers are refused too, as the test is on the type.
            if (lua_type(L, -1) != LUA_TNUMBER)
                luaL_argerror(L, arg,
                              temp_printf("row %u, column %u is a %s, a height in metres expected", r + 1,
                                          c + 1, luaL_typename(L, -1)));
            // The heights are stored row by row. With 3 columns, r = 1 and c = 2 give element 5,
            // which the error messages would call row 2, column 3.
            out[r * columns + c] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        // Pops the row table, so the stack is level again before the next row is fetched.
        lua_pop(L, 1);
    }
}

// Every height must round to a step of the field's 16-bit heights.
void check_height_range(lua_State *L, int arg, const float *heights, const ActorHeightFieldSize &size,
                        const char *actor) {
    // The limits are those of a signed 16-bit number times the step. With a step of 0.5 m the
    // field holds -16384 m to 16383.5 m.
    const float low = -32768.0f * size.height_step, high = 32767.0f * size.height_step;
    for (u32 i = 0; i < size.rows * size.columns; ++i) {
        const float steps = heights[i] / size.height_step;
        // The limits lie half a step outside the 16-bit range, as values there still round to a
        // valid step. The comparison is written as a negation so that NaN, for which both tests
        // are false, is refused as well.
        if (!(steps >= -32768.5f && steps < 32767.5f))
            luaL_argerror(L, arg,
                          temp_printf("row %u, column %u: %g m is outside the %g to %g m the height "
                                      "field of actor `%s` holds",
                                      i / size.columns + 1, i % size.columns + 1, double(heights[i]),
                                      double(low), double(high), actor));
    }
}

// New heights for every height field of the unit, in metres above the field's base: a table of
// the field's rows, each a table of its columns. The whole table is checked against every field
// before any field changes; a unit without height fields keeps its shapes.
int terrain_update_height_field(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit &unit = *s.get_unit(1);
    s.get_table(2);
    TempAllocator scratch;
    float *heights = nullptr;
    ActorHeightFieldSize read = {};
    // The first pass checks and changes nothing. An error leaves the function from inside this
    // loop, so the fields are either all updated or all left as they were.
    for (const Actor *actor : unit.actors) {
        ActorHeightFieldSize size;
        if (!actor || !actor->height_field_size(size)) continue;
        const char *name = id_names::text(IdString32(actor->name_id));
        // A null pointer marks the first height field found. The table is read once, at that
        // field's size, and later fields must have the same size because they share the buffer.
        if (!heights) {
            // Widening to 64 bits before multiplying keeps a large field's byte count from
            // wrapping at 32 bits.
            heights = static_cast<float *>(
                scratch.allocate(u64(size.rows) * size.columns * sizeof(float), 4).pointer);
            read_height_rows(L, 2, size, name, heights);
            read = size;
        } else if (size.rows != read.rows || size.columns != read.columns) {
            luaL_argerror(
                L, 2,
                temp_printf(
                    "the height field of actor `%s` takes %u rows of %u heights; the table has %u of %u",
                    name, size.rows, size.columns, read.rows, read.columns));
        }
        // Repeated for every field although the heights are shared, because the range depends on
        // the field's own step.
        check_height_range(L, 2, heights, size, name);
    }
    // The second pass hands the same metres to each field. Without any height field heights is
    // still null, and the loop does nothing.
    for (Actor *actor : unit.actors)
        if (actor && heights) actor->replace_height_field_heights(heights);
    return 0;
}

// The camera, light, terrain and LOD entries name the same API function twice: the parameter types
// select the overload by name for the first and by index for the second. The type names are arrays
// because a string literal cannot be a template argument.
const ScriptFunction render_objects[] = {
    {"num_cameras", unit_count<unit_api::num_camera>},
    {"has_camera", has_component<unit_api::has_camera>},
    {"camera", component<Camera, unit_api::camera, unit_api::camera, CAMERA>},
    {"num_meshes", unit_count<unit_api::num_meshes>},
    {"has_mesh", has_mesh},
    {"mesh", mesh},
    {"num_lod_objects", unit_count<unit_api::num_lod_objects>},
    {"has_lod_object", has_component<unit_api::has_lod_objects>},
    {"lod_object", component<LODObject, unit_api::lod_objects, unit_api::lod_objects, LOD_OBJECT>},
    {"num_lights", unit_count<unit_api::num_lights>},
    {"has_light", has_component<unit_api::has_light>},
    {"light", component<Light, unit_api::light, unit_api::light, LIGHT>},
    {"num_terrains", unit_count<unit_api::num_terrains>},
    {"has_terrain", has_component<unit_api::has_terrain>},
    {"terrain", component<void, unit_api::terrain, unit_api::terrain, TERRAIN>},
    {"terrain_update_height_field", terrain_update_height_field},
};

// --- Movers and joints ---

int find_mover(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    s.push_index(i32(unit_api::find_mover(unit, s.get_id32(2))));
    return 1;
}

// Returns the number of Lua results, so callers can return its value directly: 0 without a mover,
// which scripts see as nil, and 1 with one.
int push_mover(lua_State *L, UnitReference unit, Mover *mover) {
    if (!mover) return 0;
    push_script_object(L, mover, "Mover", unit_api::world(unit));
    return 1;
}

// Nil selects no mover, a string a mover by name, a number by script index.
int set_mover(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // UINT32_MAX selects no mover. A missing argument has the type none, not nil, so it does not
    // switch the mover off but falls through to the read of a name.
    if (lua_type(L, 2) == LUA_TNIL) return push_mover(L, unit, unit_api::set_mover(unit, UINT32_MAX));
    if (lua_type(L, 2) == LUA_TNUMBER) return push_mover(L, unit, unit_api::set_mover(unit, s.get_index(2)));
    return push_mover(L, unit, unit_api::set_mover(unit, s.get_id32(2)));
}

int mover_fits_at(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 index =
        lua_type(L, 2) == LUA_TNUMBER ? s.get_index(2) : unit_api::find_mover(unit, s.get_id32(2));
    const Vector3 position = *s.get_vector3(3);
    // The distance is optional and defaults to 0.
    const float distance = lua_gettop(L) >= 4 ? s.get_float(4) : 0.0f;
    Vector3 fit = position;
    // No fit gives no results. On success there are two: true and the position that fits, which
    // starts out as the requested position before the call may change it.
    if (!unit_api::mover_fits_at(unit, index, position, distance, fit)) return 0;
    lua_pushboolean(L, 1);
    s.push_vector3(fit);
    return 2;
}

int mover(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    return push_mover(L, unit, unit_api::mover(unit));
}

int create_joint(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    push_script_object(L, unit_api::create_joint(unit, s.get_id32(2)), "Joint", unit_api::world(unit));
    return 1;
}

int destroy_joint(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    unit_api::destroy_joint(unit, s.get_id32(2));
    return 0;
}

// The record's frame of one side moved so that it holds the world-space point or axis: an actor's
// side is relative to its body, the world's side to the unit's root node.
void side_local(const Unit &unit, const Actor *actor, const Vector3 &v, bool point, float out[3]) {
    Matrix4x4 pose = unit.scene_graph.node_count ? unit.scene_graph.world[0] : Matrix4x4{};
    if (actor) {
        Quaternion q;
        Vector3 p;
        actor->world_pose(q, p);
        Matrix3x3 r;
        math::matrix3x3_from_quaternion(&r, q);
        // Builds the body's pose from rotation and translation alone, in the row layout of the
        // other matrices, with the position in the fourth row.
        pose = {{{r.m[0][0], r.m[0][1], r.m[0][2], 0},
                 {r.m[1][0], r.m[1][1], r.m[1][2], 0},
                 {r.m[2][0], r.m[2][1], r.m[2][2], 0},
                 {p.x, p.y, p.z, 1}}};
    }
    // The inverse takes world space into the side's own space. A point is moved and rotated, an
    // axis is rotated without the translation. For a body at (10, 0, 0) without rotation, the
    // point (12, 0, 0) becomes (2, 0, 0), while the axis (0, 0, 1) stays as it is.
    const Matrix4x4 inverse = math::inverse(pose);
    const Vector3 local = point ? math::transform_point(inverse, v) : math::transform_vector(inverse, v);
    out[0] = local.x, out[1] = local.y, out[2] = local.z;
}

// A joint from the unit resource's record of that name, with its actors, anchors, global anchor
// and global axis replaced by the option pairs that follow.
int create_custom_joint(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit &unit = *s.get_unit(1);
    // Refused before anything is read from the physics objects, as another thread may be updating
    // them.
    if (unit.world->is_thread_locked())
        return luaL_error(L, "Trying to access physics for a unit whose physics is being updated.");
    const char *name = luaL_checkstring(L, 2);
    const u32 id = IdString32(name).id();
    const JointDesc *record = nullptr;
    // If several records share a name, the first one is used.
    for (const JointDesc &j : unit.resource->joints)
        if (!record && j.name == id) record = &j;
    if (!record) return luaL_error(L, "Joint not found in unit %s", name);
    // The options are written into this copy, so the unit resource, and with it later joints made
    // from the same record, stays unchanged.
    JointDesc desc = *record;

    Actor *sides[2] = {nullptr, nullptr};
    const u32 actor_names[2] = {desc.first_actor, desc.second_actor};
    for (u32 side = 0; side < 2; ++side) {
        // A name of 0 means that this side has no actor: it stays null and is attached to the
        // world.
        if (!actor_names[side]) continue;
        const u32 index = unit.find_actor(actor_names[side]);
        // A record may name an actor the unit does not have: that is an error, not a slot.
        if (index >= unit.actors.size())
            return luaL_error(L, "Joint %s names actor %s, which the unit does not have", name,
                              IdString32(actor_names[side]).to_string());
        sides[side] = unit.actors[index];
    }

    bool has_anchor = false, has_axis = false;
    Vector3 anchor = {}, axis = {};
    // Options come as key and value pairs from argument 3. With six arguments the pairs are (3, 4)
    // and (5, 6); with five, the last one has no partner and is ignored.
    for (int i = 3; i + 1 <= lua_gettop(L); i += 2) {
        // A key that is not a string becomes the empty string, which matches none of the options,
        // so the pair is skipped like an unknown key.
        const char *key = lua_type(L, i) == LUA_TSTRING ? lua_tostring(L, i) : "";
        if (!strcmp(key, "actor_1") || !strcmp(key, "actor_2")) {
            // The seventh character is the digit: "actor_1" gives 0 and "actor_2" gives 1.
            sides[key[6] - '1'] = s.get_actor(i + 1);
        } else if (!strcmp(key, "anchor_1")) {
            // This anchor is already in the space of its side and is stored as given, unlike the
            // global anchor.
            memcpy(desc.first_position, s.get_vector3(i + 1), sizeof desc.first_position);
        } else if (!strcmp(key, "anchor_2")) {
            memcpy(desc.second_position, s.get_vector3(i + 1), sizeof desc.second_position);
        } else if (!strcmp(key, "global_anchor")) {
            // Kept for later, because a following actor option may still change the side that it
            // has to be converted for.
            anchor = *s.get_vector3(i + 1);
            has_anchor = true;
        } else if (!strcmp(key, "global_axis")) {
            axis = *s.get_vector3(i + 1);
            has_axis = true;
        }
    }
    float *positions[2] = {desc.first_position, desc.second_position};
    float *x_axes[2] = {desc.first_x_axis, desc.second_x_axis};
    float *y_axes[2] = {desc.first_y_axis, desc.second_y_axis};
    // Runs after all options are known. The order of the options therefore does not matter here: a
    // global anchor replaces both sides' anchors even if anchor_1 or anchor_2 came after it.
    for (u32 side = 0; side < 2; ++side) {
        if (has_anchor) side_local(unit, sides[side], anchor, true, positions[side]);
        if (!has_axis) continue;
        // The axis becomes the x axis of the side's frame.
        side_local(unit, sides[side], axis, false, x_axes[side]);
        Vector3 y, z;
        // A new x axis needs a matching y axis, or the record's old one would no longer be
        // perpendicular. The z axis is computed too but has no field in the record.
        math::perpendicular_axes({x_axes[side][0], x_axes[side][1], x_axes[side][2]}, y, z);
        y_axes[side][0] = y.x, y_axes[side][1] = y.y, y_axes[side][2] = y.z;
    }
    push_script_object(L, unit.create_joint(desc, sides[0], sides[1]), "Joint", unit.world);
    return 1;
}

// --- Vehicle ---

// No vehicle is nil: a null handle would test true in scripts.
int create_vehicle(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    if (Vehicle *v = unit_api::create_vehicle(unit))
        push_script_object(L, v, "Vehicle", unit_api::world(unit));
    else
        lua_pushnil(L);
    return 1;
}

int vehicle(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    Vehicle *v = unit_api::vehicle(unit);
    // Without a vehicle there is no result, so a script that assigns the call sees nil.
    if (!v) return 0;
    push_script_object(L, v, "Vehicle", unit_api::world(unit));
    return 1;
}

int destroy_vehicle(lua_State *L) {
    LuaStack s = stack_of(L);
    unit_api::destroy_vehicle(s.get_live_unit_reference(1));
    return 0;
}

const ScriptFunction vehicles[] = {
    {"create_vehicle", create_vehicle},
    {"destroy_vehicle", destroy_vehicle},
    {"vehicle", vehicle},
};

const ScriptFunction movers_and_joints[] = {
    {"num_movers", unit_count<unit_api::num_movers>},
    {"find_mover", find_mover},
    {"set_mover", set_mover},
    {"mover_fits_at", mover_fits_at},
    {"mover", mover},
    {"create_joint", create_joint},
    {"destroy_joint", destroy_joint},
    {"create_custom_joint", create_custom_joint},
};

// --- Script data ---

// The unit's script data; the key path starts at argument 2.
template <int (*F)(DynamicData &, LuaStack &)> int data_function(lua_State *L) {
    // F is a script_data function or data_table_size below; all share this way of finding the
    // store and the keys, and F's return value is the number of Lua results.
    LuaStack s = stack_of(L);
    DynamicData &data = *unit_api::get_data(s.get_live_unit_reference(1));
    LuaStack keys = {L, 1, 0};
    return F(data, keys);
}

// Unlike the store's own table_size, a path whose last key has no entry is nil here, as it is for a
// missing table on the way; a value that is not a table still raises.
int data_table_size(DynamicData &store, LuaStack &stack) {
    // has_data leaves its answer on the stack. It is popped before table_size runs, which needs
    // the stack to hold nothing but the original arguments.
    script_data::has_data(store, stack);
    const bool present = lua_toboolean(stack.L, -1);
    lua_pop(stack.L, 1);
    if (!present) {
        lua_pushnil(stack.L);
        return 1;
    }
    return script_data::table_size(store, stack);
}

const ScriptFunction script_data_functions[] = {
    {"set_data", data_function<script_data::set_data>},
    {"get_data", data_function<script_data::get_data>},
    {"has_data", data_function<script_data::has_data>},
    {"data_table_size", data_function<data_table_size>},
};

// --- Names, ids and references ---

int set_moving(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Without a second argument the unit counts as moving for 1 frame.
    const u32 frames = lua_gettop(L) >= 2 ? u32(luaL_checkinteger(L, 2)) : 1;
    unit_api::set_moving(unit, frames);
    return 0;
}

template <const char *(*F)(UnitReference)> int unit_text(lua_State *L) {
    LuaStack s = stack_of(L);
    // lua_pushstring copies the text, so the script's string does not depend on the unit's
    // lifetime.
    lua_pushstring(L, F(s.get_live_unit_reference(1)));
    return 1;
}

// Eight bytes, least significant first, that hash to the unit's type name.
int name_hash(lua_State *L) {
    LuaStack s = stack_of(L);
    const u64 value = unit_api::name_hash(s.get_live_unit_reference(1));
    // For the value 0x0102030405060708 the bytes are 08, 07 and so on down to 01, whatever the
    // byte order of the machine.
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = char(value >> (8 * i));
    // The length is passed explicitly because any of the bytes may be zero, where lua_pushstring
    // would stop.
    lua_pushlstring(L, bytes, 8);
    return 1;
}

int create_new_reference(lua_State *L) {
    LuaStack s = stack_of(L);
    push_unit(L, unit_api::create_new_reference(s.get_live_unit_reference(1)));
    return 1;
}

template <double (*F)(UnitReference)> int unit_id(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // A unit without an id gives nil, so scripts can tell it from a unit whose id is a small
    // number.
    if (!unit_api::has_id(unit))
        lua_pushnil(L);
    else
        lua_pushnumber(L, F(unit));
    return 1;
}

int id_string(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // Here a unit without an id gives the text of the zero id, not nil as the numeric forms do, so
    // the result is a string in both cases.
    lua_pushstring(L, unit_api::has_id(unit) ? unit_api::id_as_hex_string(unit)
                                             : IdString64(u64(0)).to_string());
    return 1;
}

int is_a(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    lua_pushboolean(L, unit_api::is_a(unit, s.get_id64(2)));
    return 1;
}

// --- Materials and shader variables ---

// The material resource of argument i, or the placeholder for nil; the argument must be present.
template <void (*WITHOUT)(UnitReference, IdString32), void (*WITH)(UnitReference, IdString32, IdString64)>
int set_slot_material(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const IdString32 slot = s.get_id32(2);
    // An explicit nil takes the call without a material. A missing argument goes on to get_id64
    // instead, so forgetting the material is not the same as clearing it.
    if (lua_isnil(L, 3) && lua_gettop(L) >= 3)
        WITHOUT(unit, slot);
    else
        WITH(unit, slot, s.get_id64(3));
    return 0;
}

int set_all_materials(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    if (lua_isnil(L, 2) && lua_gettop(L) >= 2)
        unit_api::set_all_materials(unit);
    else
        unit_api::set_all_materials(unit, s.get_id64(2));
    return 0;
}

// A unit C function of one further argument, read after the unit.
template <typename A, A (LuaStack::*GET)(int), void (*F)(UnitReference, A)> int unit_with(lua_State *L) {
    // GET is a member function of LuaStack that reads argument 2, for example as a bool or as a
    // 64-bit id, and its result type is the parameter type of F.
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    F(unit, (s.*GET)(2));
    return 0;
}

// A unit call that runs the unit's Flow, and so maybe scripts, before it returns.
template <typename Call> int unit_script_call(lua_State *L, UnitReference unit, Call call) {
    // The Flow may run scripts that release the world. A true result from unit_world_call is
    // turned into a Lua error, and nothing here touches the unit after the call.
    return unit_world_call(*unit_reference::dereference(unit), call) ? released_world_error(L) : 0;
}

template <void (*F)(UnitReference)> int unit_flow_operation(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    return unit_script_call(L, unit, [&] { F(unit); });
}

int unit_flow_event(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // The event name is read before the call starts, so a bad argument raises its error outside
    // the Flow run.
    const IdString32 event = s.get_id32(2);
    return unit_script_call(L, unit, [&] { unit_api::flow_event(unit, event); });
}

// The unit is checked before the light is looked at.
int set_light_material(lua_State *L) {
    LuaStack s = stack_of(L);
    // Works on the Unit itself, whose member function takes the light as a reference.
    Unit *unit = s.get_unit(1);
    Light *light = static_cast<Light *>(s.get_script_object(2, "Light"));
    unit->set_light_material(*light, s.get_id64(3).id());
    return 0;
}

int query_material(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // The end points are copied, as the stack functions return pointers.
    const Vector3 from = *s.get_vector3(2);
    const Vector3 to = *s.get_vector3(3);
    const u32 n = s.get_table(4);
    TempAllocator2048 temp;
    Array<u32> keys(temp), results(temp);
    // Hashes the names in list order into keys. The length comes from get_table, and a value that
    // is not a string or a number raises an error.
    for (u32 i = 1; i <= n; ++i) {
        lua_rawgeti(L, s.slot(4), int(i));
        keys.push_back(IdString32(luaL_checkstring(L, -1)).id());
        lua_pop(L, 1);
    }
    unit_api::query_material(unit, from, to, keys, results);
    lua_createtable(L, int(results.size()), 0);
    for (u32 i = 0; i < results.size(); ++i) {
        // Pushed as a number, since a double holds any 32-bit unsigned value exactly.
        lua_pushnumber(L, results[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int material_id(lua_State *L) {
    const u32 id = IdString32(luaL_checkstring(L, 1)).id();
    // Brings the id into the range 0 to 2147483646, so it fits a positive 32-bit integer. The
    // mapping is not unique: 0x80000000 and 0xFFFFFFFF both give 1.
    lua_pushnumber(L, id % 0x7FFFFFFFu);
    return 1;
}

// Readers of the variable kinds.
struct ScalarKind {
    using Type = float;
    static float read(LuaStack &s, int i) { return s.get_float(i); }
};
// Like the other kinds, pairs the C++ type of a variable with the way to read it from the stack.
// The setter templates below take a kind as parameter and need nothing more to handle a new type.
struct Vector2Kind {
    using Type = Vector2;
    static const Vector2 &read(LuaStack &s, int i) { return *s.get_vector2(i); }
};
struct Vector3Kind {
    using Type = Vector3;
    static const Vector3 &read(LuaStack &s, int i) { return *s.get_vector3(i); }
};
struct Vector4Kind {
    using Type = Vector4;
    static const Vector4 &read(LuaStack &s, int i) { return *s.get_vector4(i); }
};
struct Matrix4x4Kind {
    using Type = Matrix4x4;
    static const Matrix4x4 &read(LuaStack &s, int i) { return *s.get_matrix4x4(i); }
};
// (alpha, red, green, blue) in 0 to 255 becomes (red, green, blue, alpha) in 0 to 1.
struct ColorKind {
    using Type = Vector4;
    // Returns by value, since the components are reordered into a new vector. The factor is about
    // 1/255: (255, 128, 0, 0) becomes roughly (0.5, 0, 0, 1). Values outside 0 to 255 are not
    // clamped.
    static Vector4 read(LuaStack &s, int i) {
        const Vector4 &c = *s.get_vector4(i);
        const float k = 0.003921569f;
        return {c.y * k, c.z * k, c.w * k, c.x * k};
    }
};

// Lets the signature of a setter, given as a template argument, follow from the kind in front of
// it.
template <typename K> using Value = typename K::Type;

template <typename K, void (*F)(UnitReference, IdString32, IdString32, const Value<K> &)>
int for_material(lua_State *L) {
    LuaStack s = stack_of(L);
    // The arguments are read from last to first and the unit is resolved at the end. A wrong value
    // is therefore reported before a released unit is. The value is copied, so it does not depend
    // on the stack's storage.
    const Value<K> value = K::read(s, 4);
    const IdString32 variable = s.get_id32(3);
    const IdString32 slot = s.get_id32(2);
    F(s.get_live_unit_reference(1), slot, variable, value);
    return 0;
}

// Any second argument but a table is an empty list.
template <typename K, void (*F)(UnitReference, const Array<IdString32> &, IdString32, const Value<K> &)>
int for_material_table(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 variable = s.get_id32(3);
    const Value<K> value = K::read(s, 4);
    TempAllocator2048 temp;
    Array<IdString32> slots(temp);
    // The keys of the table are ignored, so the slots arrive in the order of lua_next, which Lua
    // does not define. Callers must not rely on it.
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, s.slot(2))) {
            slots.push_back(IdString32(luaL_checkstring(L, -1)));
            // Pops the value and leaves the key, which lua_next needs to find the following entry.
            lua_pop(L, 1);
        }
    }
    F(s.get_live_unit_reference(1), slots, variable, value);
    return 0;
}

// The handle is checked once: the unit it gives is the one written.
template <typename K, void (*F)(const Unit &, IdString32, const Value<K> &, bool), bool CHILDREN>
int for_materials(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 variable = s.get_id32(2);
    const Value<K> value = K::read(s, 3);
    // The instances for a unit and its children ignore argument 4 and always recurse. The others
    // recurse if a fourth argument is given and true; left out, it means this unit alone.
    const bool recurse = CHILDREN || (lua_gettop(L) > 3 && s.get_bool(4));
    F(*s.get_unit(1), variable, value, recurse);
    return 0;
}

// Scalars go by value to the C functions.
void scalar_for_material(UnitReference u, IdString32 slot, IdString32 variable, const float &v) {
    unit_api::set_scalar_for_material(u, slot, variable, v);
}
// Needed because the templates expect a setter that takes a const reference, and a function taking
// a float by value has a different type.
void scalar_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                               const float &v) {
    unit_api::set_scalar_for_material_array(u, slots, variable, v);
}

template <bool CHILDREN> int shader_pass_flag_for_meshes(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 flag(luaL_checkstring(L, 2));
    const bool enabled = s.get_bool(3);
    // The same rule as in for_materials: CHILDREN forces the recursion, otherwise the optional
    // argument 4 decides.
    const bool recurse = CHILDREN || (lua_gettop(L) > 3 && s.get_bool(4));
    unit_api::set_shader_pass_flag_for_meshes(s.get_live_unit_reference(1), flag, enabled, recurse);
    return 0;
}

// set_material appears twice in its entry because the two overloads, without and with a resource,
// are told apart by the parameter types of the template.
const ScriptFunction material_assignment[] = {
    {"set_material", set_slot_material<unit_api::set_material, unit_api::set_material>},
    {"set_all_materials", set_all_materials},
    {"set_material_variation", unit_with<IdString64, &LuaStack::get_id64, unit_api::set_material_variation>},
    {"set_light_material", set_light_material},
};

// --- Visibility, box and Flow events ---

int has_visibility_group(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 group = s.get_id32(2);
    lua_pushboolean(L, unit_api::has_visibility_group(s.get_live_unit_reference(1), group));
    return 1;
}

int set_visibility(lua_State *L) {
    LuaStack s = stack_of(L);
    const IdString32 group(luaL_checkstring(L, 2));
    const bool visible = s.get_bool(3);
    unit_api::set_visibility(s.get_live_unit_reference(1), group, visible);
    return 0;
}

// A mesh by script index or by name.
u32 mesh_argument(LuaStack &s, UnitReference unit, int i) {
    // A number is used as an index without a search; anything else is looked up by name.
    if (lua_type(s.L, i) == LUA_TNUMBER) return s.get_index(i);
    return unit_api::find_mesh(unit, s.get_id32(i));
}

int set_mesh_visibility(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 mesh = mesh_argument(s, unit, 2);
    const bool visible = s.get_bool(3);
    // Without a fourth argument all eight context bits are affected.
    u8 context = 255;
    // A string is translated by name, anything else must be an integer and keeps its low 8 bits,
    // so 257 acts as 1. An explicit nil counts as given here and raises an error in
    // luaL_checkinteger.
    if (lua_gettop(L) > 3) {
        if (lua_type(L, 4) == LUA_TSTRING)
            context = visibility_context_from_name(IdString32(lua_tostring(L, 4)));
        else
            context = u8(luaL_checkinteger(L, 4));
    }
    unit_api::set_mesh_visibility(unit, mesh, visible, &context);
    return 0;
}

int set_mesh_ssm_visibility(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const u32 mesh = mesh_argument(s, unit, 2);
    unit_api::set_mesh_ssm_visibility(unit, mesh, s.get_bool(3));
    return 0;
}

int set_unit_visibility(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    const bool visible = s.get_bool(2);
    // Unlike for a single mesh, nil stands for all contexts, so a script can skip the context and
    // still give the recursion flag at argument 4. Context names are not understood here: the
    // value must be a number.
    const u8 context = lua_gettop(L) > 2 && !lua_isnil(L, 3) ? u8(luaL_checkinteger(L, 3)) : u8(255);
    const bool recurse = lua_gettop(L) > 3 && s.get_bool(4);
    unit_api::set_unit_visibility(unit, visible, &context, recurse);
    return 0;
}

int set_unit_and_children_visibility(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // The short form of set_unit_visibility: all contexts, children included.
    const u8 context = 255;
    unit_api::set_unit_visibility(unit, s.get_bool(2), &context, true);
    return 0;
}

// The optional flag has no effect.
int box(lua_State *L) {
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_live_unit_reference(1);
    // The flag is still read when given, so its type goes through the same check as other
    // booleans.
    if (lua_gettop(L) > 1) s.get_bool(2);
    Matrix4x4 pose;
    Vector3 half_extents;
    unit_api::box(unit, pose, half_extents);
    // Two results: the pose of the box, then its half extents along the axes of that pose.
    s.push_matrix4x4(pose);
    s.push_vector3(half_extents);
    return 2;
}

const ScriptFunction visibility[] = {
    {"has_visibility_group", has_visibility_group},
    {"set_visibility", set_visibility},
    {"set_mesh_visibility", set_mesh_visibility},
    {"set_mesh_ssm_visibility", set_mesh_ssm_visibility},
    {"set_unit_visibility", set_unit_visibility},
    {"set_unit_culling", unit_with<bool, &LuaStack::get_bool, unit_api::set_unit_culling>},
    {"set_unit_and_children_visibility", set_unit_and_children_visibility},
};

const ScriptFunction box_and_flow_events[] = {
    {"box", box},
    {"flow_event", unit_flow_event},
};

const ScriptFunction flow_calls[] = {
    {"trigger_flow_unit_spawned", unit_flow_operation<unit_api::trigger_flow_unit_spawned>},
    {"reload_flow", unit_flow_operation<unit_api::reload_flow>},
    {"query_material", query_material},
    {"material_id", material_id},
};

// Three families, by which materials they reach: one slot, a table of slots, or all materials of
// the unit, the last with a form that includes child units. The colour entries use the Vector4
// setter and differ from the Vector4 entries only in how the argument is read.
const ScriptFunction shader_variables[] = {
    {"set_scalar_for_material", for_material<ScalarKind, scalar_for_material>},
    {"set_vector2_for_material", for_material<Vector2Kind, unit_api::set_vector2_for_material>},
    {"set_vector3_for_material", for_material<Vector3Kind, unit_api::set_vector3_for_material>},
    {"set_vector4_for_material", for_material<Vector4Kind, unit_api::set_vector4_for_material>},
    {"set_matrix4x4_for_material", for_material<Matrix4x4Kind, unit_api::set_matrix4x4_for_material>},
    {"set_scalar_for_material_table", for_material_table<ScalarKind, scalar_for_material_array>},
    {"set_vector2_for_material_table",
     for_material_table<Vector2Kind, unit_api::set_vector2_for_material_array>},
    {"set_vector3_for_material_table",
     for_material_table<Vector3Kind, unit_api::set_vector3_for_material_array>},
    {"set_vector4_for_material_table",
     for_material_table<Vector4Kind, unit_api::set_vector4_for_material_array>},
    {"set_matrix4x4_for_material_table",
     for_material_table<Matrix4x4Kind, unit_api::set_matrix4x4_for_material_array>},
    {"set_scalar_for_materials", for_materials<ScalarKind, unit_api::set_for_all_materials<float>, false>},
    {"set_vector2_for_materials",
     for_materials<Vector2Kind, unit_api::set_for_all_materials<Vector2>, false>},
    {"set_vector3_for_materials",
     for_materials<Vector3Kind, unit_api::set_for_all_materials<Vector3>, false>},
    {"set_vector4_for_materials",
     for_materials<Vector4Kind, unit_api::set_for_all_materials<Vector4>, false>},
    {"set_matrix4x4_for_materials",
     for_materials<Matrix4x4Kind, unit_api::set_for_all_materials<Matrix4x4>, false>},
    {"set_color_for_materials", for_materials<ColorKind, unit_api::set_for_all_materials<Vector4>, false>},
    {"set_shader_pass_flag_for_meshes", shader_pass_flag_for_meshes<false>},
    {"set_scalar_for_materials_in_unit_and_childs",
     for_materials<ScalarKind, unit_api::set_for_all_materials<float>, true>},
    {"set_vector2_for_materials_in_unit_and_childs",
     for_materials<Vector2Kind, unit_api::set_for_all_materials<Vector2>, true>},
    {"set_vector3_for_materials_in_unit_and_childs",
     for_materials<Vector3Kind, unit_api::set_for_all_materials<Vector3>, true>},
    {"set_vector4_for_materials_in_unit_and_childs",
     for_materials<Vector4Kind, unit_api::set_for_all_materials<Vector4>, true>},
    {"set_matrix4x4_for_materials_in_unit_and_childs",
     for_materials<Matrix4x4Kind, unit_api::set_for_all_materials<Matrix4x4>, true>},
    {"set_color_for_materials_in_unit_and_childs",
     for_materials<ColorKind, unit_api::set_for_all_materials<Vector4>, true>},
    {"set_shader_pass_flag_for_meshes_in_unit_and_childs", shader_pass_flag_for_meshes<true>},
};

// --- Flow variables and unit properties ---

// The unit's Flow variable of argument 2's name; null without Flow data or such a variable.
u8 *flow_variable_of(lua_State *L, u32 &type) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    const IdString32 name = s.get_id32(2);
    // A unit without Flow data has no variables to search, and find_variable must not be called
    // with a null pointer.
    if (!unit->flow.data) return nullptr;
    const flow::FlowVariable *v = flow::find_variable(unit->flow.data, name.id());
    if (!v) return nullptr;
    // The type is written on success alone, so callers have to test the returned pointer before
    // they use it.
    type = v->type;
    // The variable list describes type and offset; the value itself lies in the unit's own
    // instance memory. The pointer goes straight there, which is how set_flow_variable can write
    // through it.
    return unit->flow.instance + v->offset;
}

int flow_variable(lua_State *L) {
    u32 type = 0;
    const u8 *value = flow_variable_of(L, type);
    if (!value) return 0;
    LuaStack s = stack_of(L);
    // The type decides how the bytes are turned into a Lua value.
    script_interface::push_c_variable_to_lua(s, type, value);
    return 1;
}

int set_flow_variable(lua_State *L) {
    u32 type = 0;
    u8 *value = flow_variable_of(L, type);
    // Setting a variable that does not exist is ignored without an error.
    if (!value) return 0;
    LuaStack s = stack_of(L);
    script_interface::copy_lua_variable_to_c(s, 3, type, value);
    return 0;
}

// The keys between the unit and the `trailing` last arguments.
unit_properties::PropertyKeyPath property_keys(lua_State *L, u32 trailing) {
    // For set_property(unit, "a", "b", 0.5) the top is 4 and trailing is 1, which leaves 2 keys,
    // at arguments 2 and 3. The subtraction is unsigned: with the unit alone it wraps to
    // 4294967295 and ends in the error below.
    const u32 count = u32(lua_gettop(L)) - 1 - trailing;
    if (count > unit_properties::MAX_PROPERTY_KEYS) luaL_error(L, "Too many property keys");
    // Keys that are not given stay 0, so paths of different length differ in their unused places.
    unit_properties::PropertyKeyPath path = {};
    for (u32 i = 0; i < count; ++i) {
        size_t length = 0;
        const char *key = luaL_checklstring(L, int(i + 2), &length);
        // The length is passed along, so a key with a zero byte inside is hashed as a whole.
        path.keys[i] = IdString32(key, u32(length)).id();
    }
    return path;
}

int set_property(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    const unit_properties::PropertyKeyPath path = property_keys(L, 1);
    // The value is the last argument, wherever the number of keys puts it; the 1 passed above
    // keeps it out of the path.
    unit_properties::set_property(*unit, path, s.get_float(lua_gettop(L)));
    return 0;
}

int get_property(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    const float value = unit_properties::get_property(*unit, property_keys(L, 0));
    // A property that is not set, or whose value is NaN, gives no result, which scripts see as
    // nil.
    if (value == unit_properties::NO_PROPERTY || isnan(value)) return 0;
    lua_pushnumber(L, value);
    return 1;
}

const ScriptFunction flow_variables[] = {
    {"flow_variable", flow_variable},
    {"set_flow_variable", set_flow_variable},
};

const ScriptFunction properties[] = {
    {"set_property", set_property},
    {"get_property", get_property},
};

const ScriptFunction actors[] = {
    {"num_actors", unit_count<unit_api::num_actors>},
    {"find_actor", find_actor},
    {"actor", actor},
    {"create_actor", create_actor},
    {"destroy_actor", destroy_actor},
};

const ScriptFunction names_and_references[] = {
    {"debug_name", unit_text<unit_api::debug_name>},
    {"name_hash", name_hash},
    {"alive", is_alive<true>},
    {"is_valid", is_alive<false>},
    {"set_frozen", set_frozen},
    {"is_frozen", is_frozen},
    {"create_new_reference", create_new_reference},
    {"remove_reference", unit_operation<unit_api::remove_reference>},
    {"assign_reference", unit_operation<unit_api::assign_reference>},
};

const ScriptFunction ids[] = {
    {"id32", unit_id<unit_api::id32>},
    {"id_string", id_string},
    {"is_a", is_a},
    {"level_id_string", unit_text<unit_api::level_id_as_hex_string>},
};

const ScriptFunction physics_switches[] = {
    {"disable_physics", unit_operation<unit_api::disable_physics>},
    {"enable_physics", unit_operation<unit_api::enable_physics>},
    {"apply_initial_actor_velocities", apply_initial_actor_velocities},
    {"enable_proximity_unit", unit_operation<unit_api::enable_proximity_unit>},
    {"disable_proximity_unit", unit_operation<unit_api::disable_proximity_unit>},
};

// The first three are separate bits that scripts can add up, so 1 + 2 covers default and shadow
// caster. The value 255 has all bits set and is also the default of the visibility functions.
const ScriptConstant visibility_contexts[] = {
    {"DEFAULT_CONTEXT", 1},
    {"SHADOW_CASTER_CONTEXT", 2},
    {"OCCLUDER_CONTEXT", 4},
    {"ALL_CONTEXTS", 255},
};

const ScriptConstant constraints[] = {
    {"POSITION_CONSTRAINT", 0}, {"AIM_CONSTRAINT", 1},    {"PENDULUM_CONSTRAINT", 2},
    {"CHAIN_CONSTRAINT", 3},    {"SPRING_CONSTRAINT", 4}, {"ROTATION_CONSTRAINT", 5},
    {"IK_CONSTRAINT", 6},
};

} // namespace

// Fills the Lua module from the tables above. Deprecated names are added one by one, as each needs
// a message for scripts that still call it, and they share their code with the current functions:
// "landscape", for instance, is the same template instance as "terrain".
void load_unit_api(LuaEnvironment &env, Application *, Allocator &) {
    const char *const unit = "Unit";
    register_functions(env, unit, nodes_and_poses);
    env.add_deprecated_function(unit, "local_rotation_and_scale", local_rotation_and_scale,
                                "2012-08-16: Use local_rotation() and local_scale() instead of "
                                "local_rotation_and_scale().");
    env.add_deprecated_function(unit, "set_local_rotation_and_scale", write_local<ROTATION | SCALE, false>,
                                "2012-08-16: Use set_local_rotation() and set_local_scale() instead of "
                                "set_local_rotation_and_scale().");
    register_functions(env, unit, teleports);
    env.add_deprecated_function(
        unit, "teleport_local_rotation_and_scale", write_local<ROTATION | SCALE, true>,
        "2012-10-19: Use teleport_local_rotation() and teleport_local_scale() instead "
        "of teleport_local_rotation_and_scale().");
    register_functions(env, unit, world_and_scene_graph);
    register_functions(env, unit, render_objects);
    env.add_deprecated_function(
        unit, "num_landscapes", unit_count<unit_api::num_terrains>,
        "Landscape has changed name to Terrain. Please use Unit.num_terrains instead.");
    env.add_deprecated_function(unit, "landscape",
                                component<void, unit_api::terrain, unit_api::terrain, TERRAIN>,
                                "Landscape has changed name to Terrain. Please use Unit.terrain instead.");
    register_functions(env, unit, vehicles);
    register_functions(env, unit, script_data_functions);
    register_functions(env, unit, actors);
    register_functions(env, unit, movers_and_joints);
    register_functions(env, unit, {{"set_moving", set_moving}});
    add_inert_function(env, unit, "draw_tree");
    register_functions(env, unit, material_assignment);
    register_functions(env, unit, unit_animation_script::simple_animations_and_events);
    register_functions(env, unit, names_and_references);
    // Uses the same template as id32, so it too gives nil for a unit without an id.
    env.add_deprecated_function(unit, "id", unit_id<unit_api::id>,
                                "Broken 31 bit value. Use id32() or id_string() instead.");
    register_functions(env, unit, ids);
    register_constants(env, unit, {{"ANIMATION_OVERRIDE_PERCENT_SYNC", 0}});
    register_functions(env, unit, unit_animation_script::state_machines);
    register_functions(env, unit, visibility);
    register_functions(env, unit, physics_switches);
    // These constants go into a module of their own and not into "Unit".
    register_constants(env, "VisibilityContexts", visibility_contexts);
    register_functions(env, unit, box_and_flow_events);
    register_functions(env, unit, flow_variables);
    register_functions(env, unit, flow_calls);
    register_functions(env, unit, properties);
    register_functions(env, unit, shader_variables);
    register_constants(env, unit, constraints);
    register_functions(env, unit, unit_animation_script::constraint_enable);
}

} // namespace tarrowen
