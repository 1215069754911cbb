// Rays from a LuaJIT loop through `PhysicsWorld.immediate_raycast` beside raw lua_CFunctions
// registered the plain way, which call the same physics-world query and push its results
// unchecked: the nearest of 1000 boxes, and every hit of a ray through 20 boxes (ours into the
// pooled tables, the raw one into fresh tables). The same for an immediate overlap of a sphere
// round 20 boxes and a sphere swept through them (ours between a start and a stop of the sweep
// table pool; the raw one's start and stop do nothing).
#include "bench_ratio.h"
#include "engine_physics_world.h"
#include "lua_result.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/memory_globals.h"

#include <algorithm>
#include <cstring>
#include <math.h>

#include <lua.hpp>

using namespace tarrowen;

namespace {

// Each benchmark runs a Lua function `loop` that calls a global `cast` 100 times, and `run`
// decides whether `cast` is the engine's binding or one of the raw C functions here. The loop text
// is built the same way for both, so the difference in time lies in what is called. The raw
// functions find the world through the_world, which `run` sets before it creates the Lua state,
// and they share one filter. After the timed part of the single-hit case, the scripted result is
// compared with a direct query of the world.
enum { CALLS_PER_RUN = 100 };

const PhysicsQueryFilter EVERY_SHAPE = {PhysicsQueryFilter::BOTH, FILTER_GROUP_BITS, 0};

// Set anew by each `run` and valid only until its inner block ends. The raw functions use it in
// place of the `pw` argument, which they skip.
PhysxPhysicsWorld *the_world;

void add_box(PhysxPhysicsWorld &world, Allocator &a, float x, float y, float z) {
    world.add_script_actor(physics_bench::create_box(world, a, {x, y, z}, physics_properties::DEFAULT_ACTOR,
                                                     {0, 0, FILTER_GROUP_BITS}));
}

// Index 1 is the world, so the ray starts at index 2. The caller must pass two temporary vectors
// and a number, as no type is checked.
PhysicsRay raw_ray(lua_State *L) {
    // A temporary Vector3 is light userdata: a tag word, then the components.
    const float *from = static_cast<const float *>(lua_touserdata(L, 2)) + 1;
    const float *dir = static_cast<const float *>(lua_touserdata(L, 3)) + 1;
    return {{from[0], from[1], from[2]}, {dir[0], dir[1], dir[2]}, float(lua_tonumber(L, 4))};
}

// Pushes exactly four values, in the order position, distance, normal, actor. closest_raw's result
// count and all_raw's field numbers both depend on that number and order.
void push_hit_fields(LuaStack &s, const PhysicsHit &hit) {
    s.push_vector3(hit.position);
    lua_pushnumber(s.L, hit.distance);
    s.push_vector3(hit.normal);
    lua_pushlightuserdata(s.L, hit.actor.actor);
}

int closest_raw(lua_State *L) {
    RaycastResult result(memory_globals::default_allocator());
    if (!the_world->raycast(raw_ray(L), EVERY_SHAPE, nullptr, result)) {
        // A miss returns the single value false, and Lua sets the caller's other locals to nil.
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    LuaStack s = {L, 0, 0};
    push_hit_fields(s, result.closest);
    // The hit flag plus the four values of push_hit_fields.
    return 5;
}

int all_raw(lua_State *L) {
    RaycastResult result(memory_globals::default_allocator());
    the_world->raycast_all(raw_ray(L), EVERY_SHAPE, nullptr, result, 64);
    // Orders the hits nearest first, so that index 1 of the Lua table is the closest.
    std::sort(result.hits.begin(), result.hits.end(),
              [](const PhysicsHit &a, const PhysicsHit &b) { return a.distance < b.distance; });
    LuaStack s = {L, 0, 0};
    lua_createtable(L, int(result.hits.size()), 0);
    for (u32 i = 0; i < result.hits.size(); ++i) {
        lua_createtable(L, 4, 0);
        push_hit_fields(s, result.hits[i]);
        // The four values lie above the hit's table, the last one on top. Field 4 is stored first,
        // with the table at -5; each store pops one value, so field 3 finds it at -4, and so on
        // down to field 1 at -2.
        for (int field = 4; field >= 1; --field)
            lua_rawseti(L, -1 - field, field);
        // Lua arrays count from 1, hence i + 1. The store pops the hit's table and leaves the
        // outer one on top for the next round.
        lua_rawseti(L, -2, int(i + 1));
    }
    lua_pushinteger(L, int(result.hits.size()));
    return 2;
}

int overlap_raw(lua_State *L) {
    // Arguments: pw, "position", Vector3, "size", number.
    const float *at = static_cast<const float *>(lua_touserdata(L, 3)) + 1;
    const float size = float(lua_tonumber(L, 5));
    // The pose is a matrix with identity axes and the translation in its last row. The one size
    // fills all three components.
    OverlapShape shape = {OverlapShape::SPHERE,
                          {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at[0], at[1], at[2], 1}}},
                          {size, size, size}};
    OverlapResult result(memory_globals::default_allocator());
    the_world->overlap(shape, EVERY_SHAPE, result);
    lua_createtable(L, int(result.actors.size()), 0);
    for (u32 i = 0; i < result.actors.size(); ++i) {
        lua_pushlightuserdata(L, result.actors[i].actor);
        lua_rawseti(L, -2, int(i + 1));
    }
    lua_pushinteger(L, int(result.actors.size()));
    return 2;
}

int sweep_raw(lua_State *L) {
    // Arguments: pw, from, to, radius, max_hits.
    const float *from = static_cast<const float *>(lua_touserdata(L, 2)) + 1;
    const float *to = static_cast<const float *>(lua_touserdata(L, 3)) + 1;
    SweepDesc d;
    // Clears the fields that are not set below, so none reaches the query with a stray value. The
    // cast to void pointer keeps compilers from warning about memset on a class type.
    memset(static_cast<void *>(&d), 0, sizeof d);
    const Vector3 v = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    d.type = SweepDesc::SPHERE;
    d.start = {from[0], from[1], from[2]};
    // The sweep wants a unit direction and a length, derived from the two end points: from (-5, 0,
    // 0) to (45, 0, 0) gives distance 50 and direction (1, 0, 0). The points must differ, since
    // the length is the divisor on the next line.
    d.distance = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    d.direction = {v.x / d.distance, v.y / d.distance, v.z / d.distance};
    d.radius = float(lua_tonumber(L, 4));
    d.max_hits = u32(lua_tointeger(L, 5));
    // A limit of 1 asks for a single hit; the benchmark's 32 asks for all of them.
    d.all_hits = d.max_hits > 1;
    SweepResult result(memory_globals::default_allocator());
    the_world->sweep(d, EVERY_SHAPE, result);
    std::sort(result.hits.begin(), result.hits.end(),
              [](const PhysicsHit &a, const PhysicsHit &b) { return a.distance < b.distance; });
    LuaStack s = {L, 0, 0};
    lua_createtable(L, int(result.hits.size()), 0);
    for (u32 i = 0; i < result.hits.size(); ++i) {
        const PhysicsHit &hit = result.hits[i];
        // Makes room for four named fields rather than four array slots, as this result is keyed
        // by name.
        lua_createtable(L, 0, 4);
        s.push_vector3(hit.position);
        lua_setfield(L, -2, "position");
        s.push_vector3(hit.normal);
        lua_setfield(L, -2, "normal");
        lua_pushnumber(L, hit.distance);
        lua_setfield(L, -2, "distance");
        lua_pushlightuserdata(L, hit.actor.actor);
        lua_setfield(L, -2, "actor");
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// Takes the place of `start` and `stop` for the raw functions, so that both sides can run the same
// loop body, calls included.
int nothing(lua_State *) {
    return 0;
}

// Becomes the script's `Vector3`. A missing argument reads as 0, because lua_tonumber gives 0 for
// what is not a number.
int make_vector3(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector3(
        {float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))});
    return 1;
}

// Whether `cast` reports what the world's own ray query finds: a hit or none, and the hit's
// position and distance.
bool closest_as_world(lua_State *L) {
    RaycastResult want(memory_globals::default_allocator());
    const bool hit = the_world->raycast({{9, 9, 50}, {0, 0, -1}, 100}, EVERY_SHAPE, nullptr, want);
    // The three requested results end up at -3 (hit), -2 (position) and -1 (distance); the pop
    // below removes them again. A script that fails counts as a wrong answer.
    if (!lua_result::run(L, "return cast(pw, Vector3(9, 9, 50), Vector3(0, 0, -1), 100)", 3)) return false;
    bool right = lua_toboolean(L, -3) == int(hit);
    if (hit) {
        const float at[3] = {want.closest.position.x, want.closest.position.y, want.closest.position.z};
        // The distance is compared exactly: a float widens to a Lua double without rounding, so
        // the same query must give the same number. On a miss only the flag is compared.
        right = right && lua_result::vector_is(L, -2, at, 3) &&
                lua_tonumber(L, -1) == double(want.closest.distance);
    }
    lua_pop(L, 3);
    return right;
}

// What one benchmark times: the binding (or the raw function in its place), the boxes, and the
// loop body that calls it as `cast`.
struct Query {
    // Read only when no raw function is given.
    const char *binding;
    // Chooses the ray of the loop as well as the boxes.
    bool row; // 20 boxes along x, else 1000 in a grid
    // May use the globals pw, cast, start, stop and Vector3, and the loop's locals from and dir.
    const char *body;
};

// `cast` is ours or the raw function; `loop(n)` makes n calls.
void run(benchmark::State &state, lua_CFunction raw, const Query &query) {
    const bool all = query.row;
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        physics_bench::EnginePhysicsWorld physics(a);
        the_world = physics.world;
        if (all) {
            for (int i = 0; i < 20; ++i)
                add_box(*the_world, a, 2.0f * float(i), 0, 0);
        } else {
            // Ten boxes a side, 2 m apart: box 345 sits at (10, 8, 6).
            for (int i = 0; i < 1000; ++i)
                add_box(*the_world, a, 2.0f * float(i % 10), 2.0f * float(i / 10 % 10),
                        2.0f * float(i / 100));
        }

        LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
        lua_State *L = env->L;
        physics_script_globals::script_allocator = &a;
        load_physics_world_api(*env, nullptr, a);
        push_userdata(L, the_world, "PhysicsWorld");
        lua_setglobal(L, "pw");
        lua_pushcfunction(L, make_vector3);
        lua_setglobal(L, "Vector3");
        if (raw) {
            lua_pushcfunction(L, raw);
        } else {
            // Fetches the binding from the table tarrowen.PhysicsWorld, as a script would; the two
            // tables left on the stack are dropped by the settop below.
            lua_getglobal(L, "tarrowen");
            lua_getfield(L, -1, "PhysicsWorld");
            lua_getfield(L, -1, query.binding);
        }
        lua_setglobal(L, "cast");
        lua_settop(L, 0);
        lua_getglobal(L, "tarrowen");
        lua_getfield(L, -1, "PhysicsWorld");
        const bool pooled = !raw;
        // The binding gets the real pair of pool functions, which the sweep's loop body calls
        // round each cast. The other bodies never call `start` or `stop`.
        if (pooled)
            lua_getfield(L, -1, "start_reusing_sweep_tables");
        else
            lua_pushcfunction(L, nothing);
        lua_setglobal(L, "start");
        if (pooled)
            lua_getfield(L, -1, "stop_reusing_sweep_tables");
        else
            lua_pushcfunction(L, nothing);
        lua_setglobal(L, "stop");
        lua_settop(L, 0);
        // from and dir are locals made once per call of loop, so looking them up costs little
        // inside the `for`. For the row of boxes the text begins "function loop(n) local from, dir
        // = Vector3(-5, 0, 0), Vector3(1, 0, 0) for i = 1, n do".
        const std::string loop =
            std::string("function loop(n) local from, dir = ") +
            (all ? "Vector3(-5, 0, 0), Vector3(1, 0, 0) " : "Vector3(9, 9, 50), Vector3(0, 0, -1) ") +
            "for i = 1, n do " + query.body + " end end";
        luaL_dostring(L, loop.c_str());
        lua_getglobal(L, "loop");
        const int function = lua_gettop(L);
        for (auto _ : state) {
            // lua_call pops the function it runs, so a copy is pushed and the original stays at
            // its index. This also keeps the lookup of the global out of the timed loop.
            lua_pushvalue(L, function);
            lua_pushinteger(L, CALLS_PER_RUN);
            lua_call(L, 1, 0);
            // Gives back the temporary vectors of this batch. No script value is carried across
            // the clear, because loop makes from and dir afresh each time.
            env->clear_temp_variables();
        }
        // One iteration is 100 casts, so the item rate counts single casts.
        state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
        if (!all && !closest_as_world(L)) state.SkipWithError("the closest hit differs from the world's");
        // Teardown stays inside the block: the Lua state closes while the world behind `pw` and
        // the allocator still exist.
        lua_close(L);
        make_delete(a, env);
        physics_world_script::shutdown();
    }
    memory_globals::shutdown();
}

// Names five locals to take all five results: the flag and the four hit values.
const Query CLOSEST = {"immediate_raycast", false,
                       "local hit, p, d, normal, actor = cast(pw, from, dir, 100)"};
const Query ALL = {"immediate_raycast", true, "local t, count = cast(pw, from, dir, 100, 'all')"};
// all_raw reports every hit without being asked, so the 'all' argument is left out.
const Query ALL_RAW = {"immediate_raycast", true, "local t, count = cast(pw, from, dir, 100)"};
// The centre x = 19 is the middle of the row, whose boxes run from 0 to 38. overlap_raw reads its
// values at indices 3 and 5, so the order of these arguments is fixed.
const Query OVERLAP = {"immediate_overlap", true,
                       "local t, count = cast(pw, 'position', Vector3(19, 0, 0), 'size', 20)"};
const Query SWEEP = {"linear_sphere_sweep", true,
                     "start() local t = cast(pw, from, Vector3(45, 0, 0), 0.1, 32) stop()"};

// The benchmark library calls a function of the state alone, so this wrapper and those below each
// bind one raw function, or null for the engine's binding, to one query.
void closest_ours(benchmark::State &state) {
    run(state, nullptr, CLOSEST);
}
void closest_raw_cfunction(benchmark::State &state) {
    run(state, closest_raw, CLOSEST);
}
void all_ours(benchmark::State &state) {
    run(state, nullptr, ALL);
}
void all_raw_cfunction(benchmark::State &state) {
    run(state, all_raw, ALL_RAW);
}
void overlap_ours(benchmark::State &state) {
    run(state, nullptr, OVERLAP);
}
void overlap_raw_cfunction(benchmark::State &state) {
    run(state, overlap_raw, OVERLAP);
}
void sweep_ours(benchmark::State &state) {
    run(state, nullptr, SWEEP);
}
void sweep_raw_cfunction(benchmark::State &state) {
    run(state, sweep_raw, SWEEP);
}

} // namespace

BENCHMARK(closest_ours)->Name("immediate_raycast_closest_1000_boxes/ours");
BENCHMARK(closest_raw_cfunction)->Name("immediate_raycast_closest_1000_boxes/raw_cfunction");
BENCHMARK(all_ours)->Name("immediate_raycast_all_20_hits/ours");
BENCHMARK(all_raw_cfunction)->Name("immediate_raycast_all_20_hits/raw_cfunction");
BENCHMARK(overlap_ours)->Name("immediate_overlap_sphere_20_hits/ours");
BENCHMARK(overlap_raw_cfunction)->Name("immediate_overlap_sphere_20_hits/raw_cfunction");
BENCHMARK(sweep_ours)->Name("linear_sphere_sweep_pooled_20_hits/ours");
BENCHMARK(sweep_raw_cfunction)->Name("linear_sphere_sweep_pooled_20_hits/raw_cfunction");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
