/*
 * Sweeps a sphere, capsule or box along a straight line for Lua and answers with nil or an array
 * of hit tables. The sweep functions read the segment, fill a `SweepDesc`, apply the trailing
 * keyword options and call `run_linear_sweep`, which queries the world and turns the hits into
 * tables. Those tables come from `next_sweep_table`, which draws on one file-wide pool between a
 * start and a stop. The stop empties every table it lent, so a script must be done with its
 * results, or have copied them, by then.
 */
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <math.h>

#include <lua.hpp>

// Linear sweeps of the `PhysicsWorld` module, with a pool of tables that code sweeping often can
// reuse between a start and a stop instead of building new ones.
namespace tarrowen {

namespace physics_world_script {

namespace {

enum : u32 { SWEEP_POOL_SIZE = 50 };

// Table 0 is never handed out. Past the pool a span gets fresh tables.
struct SweepPool {
    // Registry references, not the tables themselves; they keep the tables from being collected
    // between spans.
    int tables[SWEEP_POOL_SIZE];
    u8 created;
    u8 reusing;
    // Both a count and the index of the last table lent. It only grows until a stop or shutdown,
    // so two sweeps in one span never share a table.
    u32 handed_out;
};
SweepPool sweep_pool = {{}, 0, 0, 0};

const float SWEEP_SAME_POINT = 1e-5f;

// Leaves one table on the stack; `size` only presizes a fresh one. A sweep with one hit takes two
// tables, so 24 of them use 48. The 25th gets pooled table 49 for its array and a fresh one for
// its hit, as 49 + 1 is not below 50.
void next_sweep_table(lua_State *L, int size) {
    if (sweep_pool.reusing && sweep_pool.handed_out + 1 < SWEEP_POOL_SIZE) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, sweep_pool.tables[++sweep_pool.handed_out]);
        return;
    }
    lua_createtable(L, size, 0);
}

struct SweepSegment {
    Vector3 from;
    Vector3 direction;
    float distance;
};

// False when the ends are so close that the sweep answers with a new empty table.
bool read_segment(LuaStack &s, SweepSegment &g) {
    g.from = *s.get_vector3(2);
    const Vector3 to = *s.get_vector3(3);
    const Vector3 d = {to.x - g.from.x, to.y - g.from.y, to.z - g.from.z};
    g.distance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (g.distance < SWEEP_SAME_POINT) {
        lua_newtable(s.L);
        return false;
    }
    // The length check above keeps this from dividing by zero. From (0, 0, 0) to (3, 0, 4) the
    // distance is 5 and the direction (0.6, 0, 0.8).
    g.direction = {d.x / g.distance, d.y / g.distance, d.z / g.distance};
    return true;
}

// Reads keyword and value pairs from index `first` to the top of the stack. Each branch steps `i`
// onto the value, so the loop's own step lands on the next keyword.
void read_sweep_options(lua_State *L, int first, PhysicsQueryFilter &filter, SweepDesc &desc) {
    filter = default_filter();
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        const char *word = luaL_checkstring(L, i);
        if (!strcmp(word, "types")) {
            read_query_types(L, ++i, "Unknown sweep types %s", filter);
        } else if (!strcmp(word, "collision_filter")) {
            const char *name = luaL_checkstring(L, ++i);
            if (!find_collision_filter(name, filter)) luaL_error(L, UNKNOWN_FILTER, name);
        } else if (!strcmp(word, "report_initial_overlap")) {
            ++i; // its value is not read
            desc.report_initial_overlap = 1;
        } else {
            luaL_error(L, "Unknown sweep parameter %s", word);
        }
    }
}

// Fills what the shapes share and leaves the rest zero; the caller then sets the radius, extents
// or pose of its own shape.
SweepDesc new_sweep_desc(u32 type, const SweepSegment &g, lua_Integer max_hits) {
    SweepDesc d;
    memset(static_cast<void *>(&d), 0, sizeof d);
    d.type = type;
    d.start = g.from;
    d.direction = g.direction;
    d.distance = g.distance;
    d.all_hits = max_hits > 1;
    // A limit of 5 asks for all hits, at most 5; a limit of 1, 0 or -3 asks for a single hit.
    d.max_hits = max_hits > 1 ? u32(max_hits) : 1;
    d.rotation = {0, 0, 0, 1};
    return d;
}

// Nil on a miss, else the nearest hits up to `max_hits` as tables, nearest first.
int push_sweep_result(LuaStack &s, SweepResult &r, lua_Integer max_hits) {
    lua_State *L = s.L;
    if (!r.hit) {
        lua_pushnil(L);
        return 1;
    }
    std::sort(r.hits.begin(), r.hits.end(),
              [](const PhysicsHit &a, const PhysicsHit &b) { return a.distance < b.distance; });
    // Capped by the hits found, so the loop cannot read past them: a limit of 3 with 2 hits gives
    // 2. A limit of zero or less gives an empty table even on a hit.
    const u32 n = max_hits < 0 ? 0 : u32(std::min<lua_Integer>(max_hits, lua_Integer(r.hits.size())));
    next_sweep_table(L, int(n));
    for (u32 i = 0; i < n; ++i) {
        const PhysicsHit &hit = r.hits[i];
        error_context::push("Position:", hit.position.x, hit.position.y, hit.position.z);
        error_context::push("Normal:", hit.normal.x, hit.normal.y, hit.normal.z);
        error_context::push("Distance:", hit.distance);
        next_sweep_table(L, 0);
        s.push_vector3(hit.position);
        lua_setfield(L, -2, "position");
        s.push_vector3(hit.normal);
        lua_setfield(L, -2, "normal");
        lua_pushnumber(L, hit.distance);
        lua_setfield(L, -2, "distance");
        push_actor(L, hit.actor);
        lua_setfield(L, -2, "actor");
        // Stores the finished hit table under its 1-based index and pops it, which leaves the
        // result array on top for the next round.
        lua_rawseti(L, -2, int(i + 1));
        error_context::pop();
        error_context::pop();
        error_context::pop();
    }
    return 1;
}

// The error context entries go in once every argument is read: a Lua error must not leave them.
int run_linear_sweep(LuaStack &s, PhysxPhysicsWorld *world, const SweepDesc &desc,
                     const PhysicsQueryFilter &filter, lua_Integer max_hits) {
    // The result is built on this scratch memory, which ends with the call, so the hits must
    // become Lua values before returning.
    TempAllocator scratch;
    SweepResult result(scratch);
    world->sweep(desc, filter, result);
    return push_sweep_result(s, result, max_hits);
}

int sphere_sweep(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    SweepSegment g;
    // The empty table is already on the stack as the return value; the arguments after the ends
    // are not checked in this case.
    if (!read_segment(s, g)) return 1;
    const float radius = s.get_float(4);
    if (radius == 0.0f) return luaL_error(L, "Sphere can't have a zero radius.");
    const lua_Integer max_hits = luaL_checkinteger(L, 5);
    SweepDesc desc = new_sweep_desc(SweepDesc::SPHERE, g, max_hits);
    desc.radius = radius;
    PhysicsQueryFilter filter;
    read_sweep_options(L, 6, filter, desc);
    // The segment keeps no end point, so it is worked out again, for the error context alone.
    const Vector3 to = {g.from.x + g.direction.x * g.distance, g.from.y + g.direction.y * g.distance,
                        g.from.z + g.direction.z * g.distance};
    error_context::push("from", g.from.x, g.from.y, g.from.z);
    error_context::push("to", to.x, to.y, to.z);
    error_context::push("dir", g.direction.x, g.direction.y, g.direction.z);
    error_context::push("distance", g.distance);
    error_context::push("radius", radius);
    const int pushed = run_linear_sweep(s, world, desc, filter, max_hits);
    // One pop for each of the five entries pushed above; the two counts must change together.
    for (int i = 0; i < 5; ++i)
        error_context::pop();
    return pushed;
}

Quaternion read_sweep_rotation(LuaStack &s, int i) {
    const Vector4 q = *s.get_vector4(i);
    return {q.x, q.y, q.z, q.w};
}

} // namespace

int linear_sphere_sweep(lua_State *L) {
    return sphere_sweep(L);
}

int linear_capsule_sweep(lua_State *L) {
    // A number where the rotation belongs means the sphere's argument order, with the radius
    // fourth and the hit limit fifth, so the call can be passed on unchanged.
    if (lua_type(L, 4) == LUA_TNUMBER) {
        logging::log(LOG_WARNING, "Lua",
                     "PhysicsWorld.linear_capsule_sweep() called without rotation and half_height. Use "
                     "PhysicsWorld.linear_sphere_sweep() for swept sphere tests.");
        return sphere_sweep(L);
    }
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    SweepSegment g;
    if (!read_segment(s, g)) return 1;
    const Quaternion rotation = read_sweep_rotation(s, 4);
    const float radius = s.get_float(5);
    const float half_height = s.get_float(6);
    const lua_Integer max_hits = luaL_checkinteger(L, 7);
    // Written as negated comparisons so that NaN, which fails every comparison, is rejected too. A
    // half-height equal to the radius is accepted.
    if (!(radius >= 0.0f)) return luaL_error(L, "Radius can't be negative.");
    if (!(half_height >= radius)) return luaL_error(L, "Half-height can't be less than radius.");
    if (max_hits < 1) return luaL_error(L, "Max hits must be greater than zero.");
    SweepDesc desc = new_sweep_desc(SweepDesc::CAPSULE, g, max_hits);
    desc.rotation = rotation;
    desc.radius = radius;
    desc.half_length = half_height;
    PhysicsQueryFilter filter;
    read_sweep_options(L, 8, filter, desc);
    return run_linear_sweep(s, world, desc, filter, max_hits);
}

int linear_obb_sweep(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    SweepSegment g;
    if (!read_segment(s, g)) return 1;
    const Vector3 half_extents = *s.get_vector3(4);
    const Quaternion rotation = read_sweep_rotation(s, 5);
    const lua_Integer max_hits = luaL_checkinteger(L, 6);
    SweepDesc desc = new_sweep_desc(SweepDesc::BOX, g, max_hits);
    desc.half_extents = half_extents;
    desc.rotation = rotation;
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, rotation);
    // The rotation fills the first three rows and the start point the last, so the pose describes
    // the box where the sweep begins.
    desc.box_pose = {{{m.m[0][0], m.m[0][1], m.m[0][2], 0},
                      {m.m[1][0], m.m[1][1], m.m[1][2], 0},
                      {m.m[2][0], m.m[2][1], m.m[2][2], 0},
                      {g.from.x, g.from.y, g.from.z, 1}}};
    PhysicsQueryFilter filter;
    read_sweep_options(L, 7, filter, desc);
    error_context::push("Direction x:", g.direction.x);
    error_context::push("Direction y:", g.direction.y);
    error_context::push("Direction z:", g.direction.z);
    const int pushed = run_linear_sweep(s, world, desc, filter, max_hits);
    for (int i = 0; i < 3; ++i)
        error_context::pop();
    return pushed;
}

int start_reusing_sweep_tables(lua_State *L) {
    if (!sweep_pool.created) {
        // Runs once until a shutdown; later starts only raise the flag. `luaL_ref` pops each new
        // table and returns the number it is stored under.
        for (int &table : sweep_pool.tables) {
            lua_newtable(L);
            table = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        sweep_pool.created = 1;
    }
    sweep_pool.reusing = 1;
    return 0;
}

int stop_reusing_sweep_tables(lua_State *L) {
    // Empties only the tables lent in this span. Without this, a table that held three hits and is
    // next used for one would still show the old second and third.
    for (u32 t = 1; t <= sweep_pool.handed_out && t < SWEEP_POOL_SIZE; ++t) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, sweep_pool.tables[t]);
        for (int i = int(lua_objlen(L, -1)); i >= 1; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
        lua_pushnil(L);
        // Clears the named fields. Lua allows existing fields to be set to nil during a traversal;
        // the key is duplicated because `lua_rawset` pops its copy while `lua_next` needs the
        // other to go on.
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
        lua_pop(L, 1);
    }
    sweep_pool.handed_out = 0;
    sweep_pool.reusing = 0;
    return 0;
}

// Forgets the references without touching Lua. They mean nothing in another Lua state, so clearing
// `created` makes the next start build its tables in the state it is given.
void shutdown_sweeps() {
    for (int &table : sweep_pool.tables)
        table = LUA_NOREF;
    sweep_pool.created = 0;
    sweep_pool.reusing = 0;
    sweep_pool.handed_out = 0;
}

} // namespace physics_world_script

} // namespace tarrowen
