// A call from a LuaJIT loop into an engine function through the binding layer (LuaStack getters
// with their type and float checks, a temporary Vector3 result) beside a raw lua_CFunction that
// does the same arithmetic without the checks; and `Unit.world_position` through the Unit module
// beside a raw lua_CFunction that resolves the same unit and pushes its position unchecked; and
// `Unit.set_vector4_for_materials` on a unit of 4 meshes beside a raw lua_CFunction making the same
// Material::set_vector4 calls unchecked; `Broadphase.query` over 1000 objects (20 hits into a
// reused table) beside a raw lua_CFunction making the same query, sort and table writes unchecked;
// `Unit.animation_set_variable` and `Unit.animation_event` on a unit's state machine beside raw
// lua_CFunctions making the same machine calls unchecked; and a frame of 200 `Gui.rect` and 20
// `Gui.slug_text` calls into an immediate GUI beside raw lua_CFunctions making the same `Gui` calls
// unchecked.
#include "bench_ratio.h"
#include "lua_result.h"

#include "../tests/support/archive_over.h"
#include "application/gui/glyph_font.h"
#include "application/gui/gui.h"
#include "application/gui/gui_text.h"
#include "application/rendering/render_interface.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/glyph_font_writer.h"
#include "game_data/state_machine_writer.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/broadphase.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <new>

using namespace tarrowen;

namespace {

// One timed iteration covers this many calls, which spreads the cost of entering Lua and clearing
// the temporaries thinly over them.
enum { CALLS_PER_RUN = 1000 };

// The reference points at the argument's own components, and the product goes into a new
// temporary, so the vector passed in is unchanged.
int scale_binding(lua_State *L) {
    LuaStack stack{L, 0, 0};
    const Vector3 &v = *stack.get_vector3(1);
    const float s = stack.get_float(2);
    stack.push_vector3({v.x * s, v.y * s, v.z * s});
    return 1;
}

// The components sit in slots 1 to 3 because readers skip the first float of a vector's userdata.
// The buffer is shared, so each raw call overwrites the result of the one before; a script must
// use a result before it makes the next call.
float raw_result[4];

// Returns the address of the shared buffer as light userdata, so no Lua object is allocated for
// the result.
int scale_raw(lua_State *L) {
    const float *v = static_cast<const float *>(lua_touserdata(L, 1)) + 1;
    const float s = float(lua_tonumber(L, 2));
    raw_result[1] = v[0] * s;
    raw_result[2] = v[1] * s;
    raw_result[3] = v[2] * s;
    lua_pushlightuserdata(L, raw_result);
    return 1;
}

int make_vector3(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector3({1, 2, 3});
    return 1;
}

// Times the script's global `loop(n)`, CALLS_PER_RUN calls a run, with the frame's temporaries
// cleared after each run as the engine clears them after a frame.
void time_loop(benchmark::State &state, LuaEnvironment &env) {
    lua_State *L = env.L;
    lua_getglobal(L, "loop");
    // The function stays at this index for the whole run, and each iteration pushes a copy for
    // lua_call to consume.
    const int loop = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, loop);
        lua_pushinteger(L, CALLS_PER_RUN);
        lua_call(L, 1, 0);
        env.clear_temp_variables();
    }
    state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
}

// The library may call a benchmark several times while it settles on an iteration count, so each
// call sets up and tears down the memory globals and the Lua state in full.
void run(benchmark::State &state, lua_CFunction scale) {
    memory_globals::init();
    LuaEnvironment *env = make_new<LuaEnvironment>(memory_globals::default_allocator(), nullptr);
    lua_State *L = env->L;
    lua_pushcfunction(L, scale);
    lua_setglobal(L, "scale");
    lua_pushcfunction(L, make_vector3);
    lua_setglobal(L, "Vector3");
    // The vector is made once a run, before the loop, so only the calls to scale are repeated.
    luaL_dostring(L, "function loop(n) local v = Vector3() for i = 1, n do local r = scale(v, 2.0) end end");
    time_loop(state, *env);
    // make_vector3 yields (1, 2, 3), so doubling it must give (2, 4, 6). The check runs after the
    // timed loop and adds nothing to the measurement.
    const float want[3] = {2, 4, 6};
    if (!lua_result::returns_vector3(L, "return scale(Vector3(), 2.0)", want))
        state.SkipWithError("the scaled vector is wrong");
    // The order matters: the environment was allocated from the memory globals, so it has to be
    // deleted before they shut down.
    lua_close(L);
    make_delete(memory_globals::default_allocator(), env);
    memory_globals::shutdown();
}

void call_through_binding(benchmark::State &state) {
    run(state, scale_binding);
}
void call_raw(benchmark::State &state) {
    run(state, scale_raw);
}

// An environment with the Unit module whose function `name` (or `raw` in its place) is the global
// of that name, and the unit's handle the global `u`.
LuaEnvironment *unit_environment(Allocator &a, UnitReference reference, const char *name, lua_CFunction raw) {
    // The caller owns the result and must close its Lua state before deleting it. A null `raw`
    // leaves the module's own function in place.
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    load_unit_api(*env, nullptr, a);
    lua_getglobal(L, "tarrowen");
    lua_getfield(L, -1, "Unit");
    lua_getfield(L, -1, name);
    // Pushed on top of the module's function, so lua_setglobal takes this one; lua_settop clears
    // the rest of the stack.
    if (raw) lua_pushcfunction(L, raw);
    lua_setglobal(L, name);
    lua_settop(L, 0);
    // The handle is the reference shifted left by two with the lowest bit set, carried as light
    // userdata. Reference 5 travels as 21, and the raw functions get it back with 21 >> 2 = 5.
    lua_pushlightuserdata(L, reinterpret_cast<void *>((uintptr_t(reference) << 2) | 1));
    lua_setglobal(L, "u");
    return env;
}

// The memory globals and the unit reference table.
Allocator &start_globals() {
    // The reference table is allocated from the memory globals, so callers must destroy it before
    // they shut the globals down.
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    unit_reference::create_table(a);
    return a;
}

// A unit record of zeros, for a run to construct the fields it reads.
Unit *zeroed_unit() {
    // There is one static buffer, so only one unit can exist at a time and a new call wipes the
    // last one. No constructor or destructor of Unit runs: whoever builds a member in place must
    // also destroy it.
    alignas(Unit) static u8 storage[sizeof(Unit)];
    memset(storage, 0, sizeof storage);
    return reinterpret_cast<Unit *>(storage);
}

// The unit reads only its scene graph: the rest of the unit record stays zero, unconstructed.
int world_position_raw(lua_State *L) {
    const UnitReference reference = u32(uintptr_t(lua_touserdata(L, 1)) >> 2);
    const Unit *unit = unit_reference::dereference(reference);
    // Lua counts nodes from 1, the array from 0. An index outside the graph is not caught here.
    const Matrix4x4 &m = unit->scene_graph.world[lua_tointeger(L, 2) - 1];
    // Row 3 of the matrix holds the translation. It is copied past the unused first float, where a
    // reader expects the x component.
    memcpy(raw_result + 1, m.m[3], 3 * sizeof(float));
    lua_pushlightuserdata(L, raw_result);
    return 1;
}

void run_world_position(benchmark::State &state, bool raw) {
    Allocator &a = start_globals();
    Unit *unit = zeroed_unit();
    // Built in place inside the zeroed record, so its destructor has to be called by hand at the
    // end.
    SceneGraph *graph = new (&unit->scene_graph) SceneGraph(a, 2);
    // Only x is set, on the first node, and the check below expects (4, 0, 0) for Lua's node 1.
    graph->world[0].m[3][0] = 4.0f;
    const UnitReference reference = unit_reference::allocate(unit);

    // A null function selects the binding, so both sides share this setup and the script.
    LuaEnvironment *env =
        unit_environment(a, reference, "world_position", raw ? world_position_raw : nullptr);
    lua_State *L = env->L;
    luaL_dostring(
        L, "function loop(n) local f, u = world_position, u for i = 1, n do local p = f(u, 1) end end");
    time_loop(state, *env);
    const float want[3] = {4, 0, 0};
    if (!lua_result::returns_vector3(L, "return world_position(u, 1)", want))
        state.SkipWithError("the world position is wrong");
    lua_close(L);
    make_delete(a, env);
    // The reference is released while the unit's graph is still intact, and the graph is destroyed
    // before the allocator it took its memory from goes away.
    unit_reference::release(reference);
    graph->~SceneGraph();
    unit_reference::destroy_table(a);
    memory_globals::shutdown();
}

void world_position_through_binding(benchmark::State &state) {
    run_world_position(state, false);
}
void world_position_raw_cfunction(benchmark::State &state) {
    run_world_position(state, true);
}

// The name is hashed once a call, before the loops, and the id is then used for each material.
int set_vector4_raw(lua_State *L) {
    const UnitReference reference = u32(uintptr_t(lua_touserdata(L, 1)) >> 2);
    const Unit *unit = unit_reference::dereference(reference);
    size_t length = 0;
    const char *name = lua_tolstring(L, 2, &length);
    const u32 variable = IdString32(name, u32(length)).id();
    const Vector4 &v =
        *reinterpret_cast<const Vector4 *>(static_cast<const float *>(lua_touserdata(L, 3)) + 1);
    for (MeshObject *mesh : unit->meshes)
        for (Material *m : mesh->materials)
            m->set_vector4(variable, v);
    return 0;
}

int make_vector4(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector4({1, 0, 0, 1});
    return 1;
}

// A unit record of 4 meshes of one material each; the rest of it stays zero, unconstructed.
void run_set_vector4(benchmark::State &state, bool raw) {
    Allocator &a = start_globals();
    Unit *unit = zeroed_unit();
    Array<MeshObject *> *meshes = new (&unit->meshes) Array<MeshObject *>(a);
    MeshGeometry &geometry = *make_new<MeshGeometry>(a, a);
    // One material name gives each mesh a single material slot, which is filled below.
    geometry.materials.push_back(IdString32("surface").id());
    for (int i = 0; i < 4; ++i) {
        MeshObjectPrototype p = {};
        MeshObject *mesh = make_new<MeshObject>(a, a, p, &geometry);
        mesh->materials[0] = make_new<Material>(a, a, nullptr);
        meshes->push_back(mesh);
    }
    const UnitReference reference = unit_reference::allocate(unit);

    LuaEnvironment *env =
        unit_environment(a, reference, "set_vector4_for_materials", raw ? set_vector4_raw : nullptr);
    lua_State *L = env->L;
    lua_pushcfunction(L, make_vector4);
    lua_setglobal(L, "Vector4");
    // A single vector is made before the loop and passed to each call, so one run makes 1000 calls
    // and 4000 material writes.
    luaL_dostring(L, "function loop(n) local f, u, v = set_vector4_for_materials, u, Vector4() "
                     "for i = 1, n do f(u, 'color', v) end end");
    time_loop(state, *env);
    lua_close(L);
    make_delete(a, env);
    unit_reference::release(reference);
    // The meshes were built on the shared geometry, so they go first. The array's own destructor
    // is called by hand because it was constructed in place, and the geometry is deleted after it.
    for (MeshObject *mesh : *meshes)
        make_delete(a, mesh);
    meshes->~Array();
    make_delete(a, &geometry);
    unit_reference::destroy_table(a);
    memory_globals::shutdown();
}

void set_vector4_through_binding(benchmark::State &state) {
    run_set_vector4(state, false);
}
void set_vector4_raw_cfunction(benchmark::State &state) {
    run_set_vector4(state, true);
}

// Orders points just as the true distance would, without the square root; the setup below takes
// the root where it needs real lengths.
float distance_squared(const Vector3 &a, const Vector3 &b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The userdata holds a pointer to the broadphase and not the object itself, hence the double
// dereference.
int query_raw(lua_State *L) {
    Broadphase &b = **static_cast<Broadphase **>(lua_touserdata(L, 1));
    const Vector3 p =
        *reinterpret_cast<const Vector3 *>(static_cast<const float *>(lua_touserdata(L, 2)) + 1);
    const float radius = float(lua_tonumber(L, 3));
    TempAllocator2048 temp;
    Array<BroadphaseResult> hits(temp);
    b.query(p, radius, hits, ~u64(0));
    // Sorts the hits nearest first, by the distance of their positions from the query point.
    std::sort(hits.begin(), hits.end(), [&](const BroadphaseResult &x, const BroadphaseResult &y) {
        return distance_squared(p, x.position) < distance_squared(p, y.position);
    });
    for (u32 i = 0; i < hits.size(); ++i) {
        // The upper 32 bits of the handle are what the script receives. Entries go to index 1 and
        // up in the caller's table, which is not cleared first, so the returned count tells how
        // many of them are current.
        lua_pushinteger(L, lua_Integer(hits[i].handle >> 32));
        lua_rawseti(L, 4, int(i + 1));
    }
    lua_pushinteger(L, hits.size());
    return 1;
}

int make_centre(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector3({16, 16, 0});
    return 1;
}

// 1000 objects of radius 0.25 spread over a 32 m square by a fixed sequence, and the query radius
// round the square's centre that reaches exactly 20 of them.
void run_broadphase_query(benchmark::State &state, bool raw) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    load_spatial_query_api(*env, nullptr, a);
    luaL_dostring(L, "b = tarrowen.Broadphase(1, 1000)");
    lua_getglobal(L, "b");
    // The global `b` keeps the userdata alive after it is popped, so this reference stays valid
    // until the Lua state is closed.
    Broadphase &b = **static_cast<Broadphase **>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    u32 seed = 12345;
    // The seed wraps at 32 bits. Dropping its low 8 bits leaves 24, which a float holds exactly;
    // dividing by 2^24 and multiplying by 32 gives a value from 0 up to but not including 32.
    auto next = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f * 32; };
    const Vector3 centre = {16, 16, 0};
    std::vector<float> distances;
    for (int i = 0; i < 1000; ++i) {
        const Vector3 p = {next(), next(), 0};
        b.add(0, p, 0.25f, ~u64(0));
        distances.push_back(std::sqrt(distance_squared(p, centre)));
    }
    std::sort(distances.begin(), distances.end());
    // The midpoint between the 20th and 21st nearest centres, less the objects' own radius,
    // because a hit needs only the object's edge in reach. With distances 2.50 and 2.54 the radius
    // is 2.27: the 20th object's edge at 2.25 is inside, the 21st's at 2.29 is not.
    const float radius = (distances[19] + distances[20]) / 2 - 0.25f;
    if (raw) {
        lua_pushcfunction(L, query_raw);
    } else {
        lua_getglobal(L, "tarrowen");
        lua_getfield(L, -1, "Broadphase");
        lua_getfield(L, -1, "query");
        // The stack holds the tarrowen table, the Broadphase table and the function. This moves
        // the function into the lowest of the three slots, and popping one more leaves it on top
        // for lua_setglobal.
        lua_replace(L, -3);
        lua_pop(L, 1);
    }
    lua_setglobal(L, "query");
    lua_pushcfunction(L, make_centre);
    lua_setglobal(L, "Centre");
    // The result table is created once a run and reused by its calls. Each call's count is
    // compared with 20, a cost that both sides share, and a different count raises a Lua error.
    luaL_dostring(L, ("function loop(n) local q, b, t, p = query, b, {}, Centre() "
                      "for i = 1, n do if q(b, p, " +
                      std::to_string(radius) + ", t) ~= 20 then error('hits') end end end")
                         .c_str());
    time_loop(state, *env);
    lua_close(L);
    make_delete(a, env);
    memory_globals::shutdown();
}

void broadphase_query_through_binding(benchmark::State &state) {
    run_broadphase_query(state, false);
}
void broadphase_query_raw_cfunction(benchmark::State &state) {
    run_broadphase_query(state, true);
}

AnimationStateMachine *bench_machine(const Unit *unit) {
    return unit->animation_state_machine;
}

// Lua numbers the variables from 1, so the script's 2 becomes index 1, the second of the two
// defined in the setup.
int set_variable_raw(lua_State *L) {
    const UnitReference reference = u32(uintptr_t(lua_touserdata(L, 1)) >> 2);
    bench_machine(unit_reference::dereference(reference))
        ->set_variable(u32(lua_tointeger(L, 2) - 1), float(lua_tonumber(L, 3)));
    return 0;
}

int event_raw(lua_State *L) {
    const UnitReference reference = u32(uintptr_t(lua_touserdata(L, 1)) >> 2);
    AnimationStateMachine *machine = bench_machine(unit_reference::dereference(reference));
    size_t length = 0;
    const char *name = lua_tolstring(L, 2, &length);
    const u32 event = IdString32(name, u32(length)).id();
    machine->event(event);
    const Array<u32> &events = machine->resource->events;
    // Finds the event's position by binary search, so the list must be sorted by id. With two
    // events and the second one sought, mid is 1 and high drops to 1, then mid is 0 and low rises
    // to 1, and the script gets 2. An id that is absent would yield the place where it would be
    // inserted.
    u32 low = 0, high = events.size();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (events[mid] < event)
            low = mid + 1;
        else
            high = mid;
    }
    lua_pushinteger(L, lua_Integer(low) + 1);
    return 1;
}

// A unit record holding a machine of one layer in an empty state that takes no event, two events
// and two variables; the rest of it stays zero, unconstructed.
void run_state_machine(benchmark::State &state, const char *name, lua_CFunction raw, const char *loop) {
    // The objects below live in an inner block so that their destructors run before the reference
    // table and the memory globals they depend on are gone.
    Allocator &a = start_globals();
    {
        game_data::StateMachineSource m;
        m.layers.push_back({{game_data::StateSource{}}, 0});
        m.events = {IdString32("go").id(), IdString32("stop").id()};
        // The ids are hashes, so their order is unrelated to that of the names. The binary search
        // in event_raw relies on this sort.
        std::sort(m.events.begin(), m.events.end());
        m.variable_names = {IdString32("speed").id(), IdString32("weight").id()};
        // Matched to the names by position: "speed" starts at 1 and "weight" at 0.5.
        m.variable_defaults = {1.0f, 0.5f};
        // The machine description is written to bytes and read back through the resource's own
        // load function, so the benchmark runs on a loaded resource and not on one filled in by
        // hand.
        test::ArchiveOver in(a, game_data::write_state_machine(m));
        const IdString64 machine_name("bench_machine");
        auto *resource = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &machine_name, in.archive, a, nullptr));
        game_data::ClipBlock bones(game_data::write_bones({{"root"}, {1}}));
        ResourceManager resources(nullptr, nullptr, a);
        AnimationPlayer player(a, nullptr);
        AnimationBlender blender(a, player, bones.data, nullptr, nullptr, nullptr);
        AnimationStateMachine machine(a, resources, *resource, machine_name, blender, nullptr, nullptr,
                                      bones.data, {});
        Unit *unit = zeroed_unit();
        // The unit borrows a machine that lives on this stack frame, so the reference must be
        // released before the block ends.
        unit->animation_state_machine = &machine;
        const UnitReference reference = unit_reference::allocate(unit);

        LuaEnvironment *env = unit_environment(a, reference, name, raw);
        lua_State *L = env->L;
        luaL_dostring(L, loop);
        time_loop(state, *env);
        lua_close(L);
        make_delete(a, env);
        unit_reference::release(reference);
        animation_state_machine_resource::destroy(nullptr, resource, a, nullptr);
    }
    unit_reference::destroy_table(a);
    memory_globals::shutdown();
}

// Writes the same value to the second variable each time, so no call depends on the one before.
const char SET_VARIABLE_LOOP[] = "function loop(n) local f, u = animation_set_variable, u "
                                 "for i = 1, n do f(u, 2, 0.25) end end";
// The state takes no event, so the machine stays where it is and each call does the same work.
const char EVENT_LOOP[] =
    "function loop(n) local f, u = animation_event, u for i = 1, n do local k = f(u, 'go') end end";

void set_variable_through_binding(benchmark::State &state) {
    run_state_machine(state, "animation_set_variable", nullptr, SET_VARIABLE_LOOP);
}
void set_variable_raw_cfunction(benchmark::State &state) {
    run_state_machine(state, "animation_set_variable", set_variable_raw, SET_VARIABLE_LOOP);
}
void event_through_binding(benchmark::State &state) {
    run_state_machine(state, "animation_event", nullptr, EVENT_LOOP);
}
void event_raw_cfunction(benchmark::State &state) {
    run_state_machine(state, "animation_event", event_raw, EVENT_LOOP);
}

} // namespace

// --- Gui items ---

Gui *bench_gui = nullptr;
u32 bench_font_name = 0;

// Used for positions, sizes and colours alike: their components begin one float into the userdata.
const float *temp_components(lua_State *L, int i) {
    return static_cast<const float *>(lua_touserdata(L, i)) + 1;
}

// The first argument is ignored and the global GUI is used in its place, so bench_gui must be set
// before the script runs.
int rect_raw(lua_State *L) {
    const float *p = temp_components(L, 2), *size = temp_components(L, 3), *c = temp_components(L, 4);
    GuiRect r = {};
    r.x = p[0];
    r.y = p[1];
    // The third component of the position carries the layer.
    r.layer = u32(p[2]);
    r.width = size[0];
    r.height = size[1];
    // The first component goes to the top byte: the script's (255, 200, 100, 50) packs to
    // 0xFFC86432. The components are not masked, so they must lie between 0 and 255.
    r.colour = u32(c[0]) << 24 | u32(c[1]) << 16 | u32(c[2]) << 8 | u32(c[3]);
    // Each item takes the next primitive number, so items drawn in one frame do not share one.
    bench_gui->rect(bench_gui->next_primitive++, r);
    return 0;
}

int slug_text_raw(lua_State *L) {
    GuiTextParameters t;
    // Points into Lua's own string, which stays valid during the call because it is still on the
    // stack.
    t.text = lua_tostring(L, 2);
    // The font name is hashed again for each call.
    t.font = IdString64(lua_tostring(L, 3)).id();
    t.size = float(lua_tonumber(L, 4));
    const float *p = temp_components(L, 5);
    t.position[0] = p[0];
    t.position[1] = p[1];
    t.layer = u32(p[2]);
    bench_gui->text(bench_gui->next_primitive++, t, nullptr, nullptr);
    return 0;
}

void run_gui_frame(benchmark::State &state, bool raw) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        render_object_classes::ids[RENDER_CLASS_GUI] = 8;
        test::RecordingRenderWorld world(a);
        ResourceManager resources(nullptr, nullptr, a);
        // Both types must be registered before find_type is used below to insert their resources.
        for (const char *type : {"slug", "material"})
            resources.register_type(type);
        game_data::GlyphFontWriter writer;
        writer.glyphs.resize(2);
        // Maps the characters from 32 to 126 to glyph 1, so any printable ASCII text finds a
        // glyph; two glyphs are allocated to make that index valid.
        for (u32 c = 32; c < 127; ++c)
            writer.characters[c] = 1;
        // The font's header points into these bytes, so they must outlive the font.
        const std::vector<u8> font_bytes = writer.bytes();
        GlyphFont font = {
            reinterpret_cast<const GlyphFontHeader *>(font_bytes.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES),
            1, nullptr, nullptr, nullptr};
        Material material(a, nullptr);
        test::SingleMaterialResource text_material(&material);
        {
            // The lock is held only while the entries are inserted and is released before the GUI
            // is built on the same manager.
            ScopedLock l(resources.lock);
            // The manager is given the addresses of objects on this stack frame, so these entries
            // are removed by hand before the block ends.
            resources.find_type(IdString64("slug").id())->resources[IdString64("fonts/hud")] = {&font, 1};
            resources.find_type(IdString64("material").id())
                ->resources[IdString64(gui_text_material_name(0, 0))] = {&text_material, 1};
        }
        GuiSettings settings = {};
        settings.is_screen = 1;
        settings.immediate = 1;
        settings.scale = {1, 1};
        Gui gui(a, settings, &resources, nullptr);
        world.attach(gui.reference, 5);
        bench_gui = &gui;

        LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
        lua_State *L = env->L;
        load_gui_api(*env, nullptr, a);
        lua_getglobal(L, "tarrowen");
        lua_getfield(L, -1, "Gui");
        // Each entry pairs the global's name with its raw function; the same name looks up the
        // binding's function in the Gui table.
        const ScriptFunction calls[2] = {{"rect", rect_raw}, {"slug_text", slug_text_raw}};
        for (const ScriptFunction &f : calls) {
            if (raw)
                lua_pushcfunction(L, f.function);
            else
                lua_getfield(L, -1, f.name);
            // Pops the function just pushed, which leaves the Gui table on top again for the next
            // lookup.
            lua_setglobal(L, f.name);
        }
        lua_settop(L, 0);
        lua_pushlightuserdata(L, &gui);
        lua_setglobal(L, "g");
        // The size and the colour are shared within a frame, but a new position is made for each
        // item, so the time also covers 220 Vector2 calls.
        luaL_dostring(L,
                      "local V, C = tarrowen.Vector2, tarrowen.Color "
                      "function frame() "
                      "  local size, colour = V(10, 10, 0), C(255, 200, 100, 50) "
                      "  for i = 1, 200 do rect(g, V(i, 20, 1), size, colour) end "
                      "  for i = 1, 20 do slug_text(g, 'Score 1200', 'fonts/hud', 16, V(10, 30 + i, 2)) end "
                      "end");
        lua_getglobal(L, "frame");
        const int frame = lua_gettop(L);
        for (auto _ : state) {
            lua_pushvalue(L, frame);
            lua_call(L, 0, 0);
            env->clear_temp_variables();
            // Empties what the frame recorded, so that the buffer does not grow with the number of
            // iterations.
            world.buffer.reset();
        }
        // 200 rectangles and 20 texts a frame.
        state.SetItemsProcessed(i64(state.iterations()) * 220);
        lua_close(L);
        make_delete(a, env);
        // Cleared once the Lua state is closed, when no script can reach the raw functions any
        // more.
        bench_gui = nullptr;
        gui.destroy();
        // Declared last in the block, so it is released before the manager that owns the lock is
        // destroyed.
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("slug").id())->resources.remove(IdString64("fonts/hud"));
        resources.find_type(IdString64("material").id())
            ->resources.remove(IdString64(gui_text_material_name(0, 0)));
    }
    memory_globals::shutdown();
}

void gui_frame_through_binding(benchmark::State &state) {
    run_gui_frame(state, false);
}
void gui_frame_raw_cfunction(benchmark::State &state) {
    run_gui_frame(state, true);
}

BENCHMARK(call_through_binding)->Name("lua_call/ours");
BENCHMARK(call_raw)->Name("lua_call/raw_cfunction");
BENCHMARK(world_position_through_binding)->Name("unit_world_position/ours");
BENCHMARK(world_position_raw_cfunction)->Name("unit_world_position/raw_cfunction");
BENCHMARK(set_vector4_through_binding)->Name("unit_set_vector4_for_materials/ours");
BENCHMARK(set_vector4_raw_cfunction)->Name("unit_set_vector4_for_materials/raw_cfunction");
BENCHMARK(broadphase_query_through_binding)->Name("broadphase_query/ours");
BENCHMARK(broadphase_query_raw_cfunction)->Name("broadphase_query/raw_cfunction");
BENCHMARK(set_variable_through_binding)->Name("unit_animation_set_variable/ours");
BENCHMARK(set_variable_raw_cfunction)->Name("unit_animation_set_variable/raw_cfunction");
BENCHMARK(event_through_binding)->Name("unit_animation_event/ours");
BENCHMARK(event_raw_cfunction)->Name("unit_animation_event/raw_cfunction");
BENCHMARK(gui_frame_through_binding)->Name("gui_items_frame/ours");
BENCHMARK(gui_frame_raw_cfunction)->Name("gui_items_frame/raw_cfunction");

// Each benchmark starts and stops the memory globals itself, so nothing needs to be set up here.
int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
