// The engine-optimised extensions that work on a world, each beside the plain LuaJIT script it
// replaces: `EngineOptimized.all_update_units` turning 200 units towards their wanted velocities
// (lerped at a rotation speed, as a game's AI sets them up; the script through the Unit and
// Quaternion modules); `EngineOptimized.highest_prio_environment_at_position` over 10 names of 4
// volumes each for 100 points (the script through the Level module's volume test);
// `EngineOptimizedExtensions.ai_locomotion_update` moving and turning 200 free units (no gravity),
// and 200 units on movers over a floor, by wanted velocities (the script through the Unit and
// Mover modules);
// `EngineOptimizedExtensions.volume_update` testing 50 of 200 moving units a frame against 10
// volumes, with enter and exit callbacks (the script through the Level module's volume test);
// `EngineOptimized.smart_targeting_query` scoring 100 broadphase candidates for ten aims a
// frame (the script over `Broadphase.query` and the Unit module);
// `EngineOptimized.animation_update_units` turning 200 units' root motion into wanted velocities
// and rotations (the script through the Unit, Quaternion and Matrix4x4 modules);
// `EngineOptimized.bone_lod_update` giving 200 registered units their bone levels, five a call,
// under a turning camera (the script through the Camera and Unit modules);
// `EngineOptimizedExtensions.fade_update` fading 200 units by a walking camera (the script
// through the Unit module's pass flag and material scalar); and the decal manager's steady traffic
// of 20 adds a frame under a limit of 50 (`EngineOptimizedManagers.decal_manager_add_decal` and
// `_update`; the script pooling hidden units through the World and Unit modules). Each frame of
// both forms does the same set-up work (new wanted velocities, points or unit moves), and a check
// compares their results. The world is the script binding tests' kit: an application that never
// started, graphics off.
#include "bench_ratio.h"

#include "application/extensions/ai_locomotion_tables.h"
#include "application/extensions/extension_module_state.h"
#include "application/script/render_object_script_test.h"
#include "engine/animation/animation_blender.h"
#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/camera.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "support/script_levels.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace tarrowen;

namespace {

// Times engine extensions against script forms of the same work in a world built anew for each
// run, and checks that the two agree. A driver function builds a kit world, puts units and objects
// into Lua globals, and joins a Lua set-up text with the name of the form to run. `time_frames`
// runs that text, times the global `frame(k)` and returns the string from `check()`.
// `keep_or_compare` stores the module's string in `ours_check` and holds the script's against it,
// so the module's run has to come first. Drivers that change global engine state put it back
// before they return.
enum { UNITS = 200 };

// The memory globals, up before the world and down after it.
struct MemoryGlobals {
    // `KitWorld` lists this struct as its first base. Bases are constructed in the order listed
    // and destroyed in reverse, so this runs before the kit's constructor allocates anything, and
    // the shutdown runs after the kit's destructor has freed its world. Swapping the two bases
    // would break both.
    MemoryGlobals() { memory_globals::init(); }
    ~MemoryGlobals() { memory_globals::shutdown(); }
};

// A kit is a test fixture (a world with levels, or with physics): its body is never run here.
template <typename Kit> struct KitWorld : MemoryGlobals, Kit {
    // Google Test declares TestBody pure virtual, so a fixture can be made as a plain local only
    // with an override. Made this way, no test runner calls SetUp or TearDown: the drivers rely on
    // what the kit's constructor and destructor do.
    void TestBody() override {}
    using Kit::add_resource, Kit::add_unit, Kit::allocator, Kit::env, Kit::eval, Kit::run, Kit::set_unit,
        Kit::spawn, Kit::unit;
};
// The using declarations make the kits' members public for the drivers, which are free functions.
// `KitWorld` holds the names common to the kits, and this struct and the next two add those of one
// kit.
struct BenchWorld : KitWorld<test::ScriptLevelTest> {
    using ScriptLevelTest::add_level;
};
struct PhysicsBenchWorld : KitWorld<test::ScriptPhysicsTest> {
    using ScriptPhysicsTest::add_box_unit, ScriptPhysicsTest::at, ScriptPhysicsTest::physics;
};
struct RenderBenchWorld : KitWorld<test::RenderObjectScriptTest> {
    using RenderObjectScriptTest::attach, RenderObjectScriptTest::records;
};

// A volume of that name, a square of `side` metres from (x, y) between heights -1 and 1, and its
// shape's grid of `cells` a side.
void add_square_volume(game_data::LevelWriter &level, const std::string &name, float x, float y, float side,
                       float cells) {
    // The corners go round from (x, y), and the two triangles share the diagonal from corner 0 to
    // corner 2. With x = 41, y = 67 and side 20 they are (41, 67), (61, 67), (61, 87) and (41,
    // 87). The volume is stored under the hash of its name, the name by which the scripts ask for
    // it.
    level.volumes.push_back({{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}},
                             {{0, 1, 2}, {0, 2, 3}},
                             IdString32(name.c_str()).id()});
    // Each volume gets its shape in the same call, so the two arrays stay index for index in step.
    // The callers pass 72 cells for 12 m and 200 for 20 m, which makes 6 and 10 cells a metre.
    level.volume_shapes.push_back({{x, y, -1}, {x + side, y + side, 1}, {cells, cells}});
}

// Puts `count` units of that resource into the global table `units`, and gives them.
template <typename World> std::vector<UnitReference> spawn_units(World &w, const char *resource, int count) {
    // `set_unit` can only write a global, so each unit passes through the global `u` on its way
    // into the table, which stays one below the top of the stack. C++ index i becomes Lua index i
    // + 1; the drivers and set-up texts that pair units by index depend on this.
    lua_State *L = w.env->L;
    std::vector<UnitReference> spawned;
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        spawned.push_back(w.spawn(resource));
        w.set_unit("u", spawned.back());
        lua_getglobal(L, "u");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "units");
    return spawned;
}

// The rotation of `angle` radians about +z.
Quaternion yaw_rotation(float angle) {
    // A quaternion holds the sine and cosine of half the angle, with w last: a quarter turn gives
    // (0, 0, 0.707, 0.707).
    return {0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
}

// Runs `setup`, which defines `frame(k)` and `check()`, times frames, clearing the temporaries
// after each as the engine does after a frame, and gives what `check()` returns afterwards ("" and
// the benchmark skipped on an error).
template <typename World>
std::string time_frames(benchmark::State &state, World &w, const std::string &setup, int items) {
    // The set-up isn't timed, though it can be long: some of the texts run tens or hundreds of
    // frames of their own to count results.
    const std::string error = w.run(setup);
    if (!error.empty()) {
        // The empty string tells `keep_or_compare` that there is nothing to compare, so a failed
        // set-up is reported once, with its own message, and not also as a difference between the
        // forms.
        state.SkipWithError(error.c_str());
        return "";
    }
    lua_State *L = w.env->L;
    lua_getglobal(L, "frame");
    const int frame = lua_gettop(L);
    int k = 0;
    for (auto _ : state) {
        // The call uses up the function it is given, so a copy goes in each time. Results are
        // dropped, so a set-up's `frame` may return a value for other callers.
        lua_pushvalue(L, frame);
        lua_pushinteger(L, k++);
        lua_call(L, 1, 0);
        // A vector or quaternion a frame makes is to be used within that frame only, even when it
        // is stored in a table. That is why `steer` writes each `_wanted_velocity` anew before the
        // update reads it, and why the root motion set-up keeps its lasting scales in a
        // Vector3Box.
        w.env->clear_temp_variables();
    }
    lua_settop(L, frame - 1);
    state.SetItemsProcessed(i64(state.iterations()) * items);
    // The number of timed frames differs from run to run, so `check()` must not depend on what
    // they left behind. The set-ups manage this in three ways: they reset the units and replay a
    // fixed number of frames, they work on fixed frames whose result doesn't depend on earlier
    // ones, or they return a string counted before the timing.
    return w.eval("return check()");
}

// What ours gave, for the script's run after it to match (a filter may leave ours out: nothing to
// match then).
std::string ours_check;

// The strings have to be equal to the character, so the tolerance lies in how each `check()`
// rounds: with "%.2f" two sums may differ by less than a centimetre and still pass. A module run
// that failed stores "", which turns the comparison off for the script's run after it.
void keep_or_compare(benchmark::State &state, bool ours, const std::string &check) {
    if (ours)
        ours_check = check;
    else if (!check.empty() && !ours_check.empty() && check != ours_check)
        state.SkipWithError(("the script gives " + check + ", the module " + ours_check).c_str());
}

// --- all_update_units ---

const char FACE_SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, U, Q = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion
extensions = {}
for i, u in ipairs(units) do
    extensions[u] = {_lerp_rotation = true, _rotation_speed = 5, _rotation_speed_modifier = 1}
end

-- Every unit's wanted velocity for frame k: a turn of a few degrees from the frame before.
local function steer(k)
    for i, u in ipairs(units) do
        local a = (i + k) * 0.05
        extensions[u]._wanted_velocity = V(math.cos(a) * 3, math.sin(a) * 3, 0)
    end
end

-- The script form of the update: the facing rotation, the wanted rotation taken once, the lerp.
function lua_face(dt, t)
    for u, e in pairs(t) do
        local vx, vy = 0, 0
        local v = e._wanted_velocity
        if v then vx, vy = V.x(v), V.y(v) end
        local q = e._wanted_rotation
        if q then e._wanted_rotation = nil
        elseif vx * vx + vy * vy >= 0.01 then q = Q.look(V(vx, vy, 0), V(0, 0, 1))
        end
        if q then
            if e._lerp_rotation then
                local s = e._rotation_speed_modifier * e._rotation_speed * dt
                if s <= 1 then q = Q.normalize(Q.lerp(U.local_rotation(u, 1), q, s)) end
            end
            U.set_local_rotation(u, 1, q)
        end
    end
end

function frame(k) steer(k) update(1 / 30, extensions) end

-- The first 30 frames again from unturned units: the yaws summed, in whole degrees.
function check()
    for _, u in ipairs(units) do U.set_local_rotation(u, 1, Q.identity()) end
    for k = 0, 29 do frame(k) end
    local sum = 0
    for _, u in ipairs(units) do sum = sum + Q.yaw(U.local_rotation(u, 1)) end
    return string.format("%.0f", math.deg(sum))
end
)";

// The units have to be there first, since the set-up makes a table for each entry of `units`.
// `update` can be assigned after the text that uses it, because `frame` looks the global up when
// called. Speeds of 3 m/s are well over the 0.1 m/s below which the script leaves a unit alone, so
// all 200 turn each frame, by a lerp of 5 / 30 = 0.167.
void face(benchmark::State &state, const char *update, bool ours) {
    BenchWorld w;
    w.add_unit("units/box");
    spawn_units(w, "units/box", UNITS);
    const std::string check = time_frames(state, w, std::string(FACE_SETUP) + "update = " + update, UNITS);
    keep_or_compare(state, ours, check);
}

// --- highest_prio_environment_at_position ---

enum { NAMES = 10, VOLUMES_A_NAME = 4, POINTS = 100 };

// `at` is appended by `environment`. The literals 10 and 100 repeat NAMES and POINTS, which Lua
// can't see, so they change together. Order is priority: a point in both e2 and e5 gives e2.
// `check` asks for 1000 fixed points and writes misses as "nil", so one wrong name or one wrong
// miss shows. It uses its own k, so the timed frames don't affect it.
const char ENVIRONMENT_SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, L = tarrowen.Vector3, tarrowen.Level
level = tarrowen.World.load_level(world, 'levels/environments')
names = {}
for i = 1, 10 do names[i] = 'e' .. i end
P = E.highest_prio_environment_init()
E.highest_prio_environment_reorder(P, unpack(names))

-- The script form: the first name, in priority order, one of whose volumes holds the point.
function lua_at(level, p)
    for i = 1, #names do
        if L.is_point_inside_volume(level, names[i], p) then return names[i] end
    end
    return nil
end

-- Frame k's points: a 10 x 10 grid over the 100 m square, shifted each frame.
function frame(k)
    local found = 0
    for i = 0, 99 do
        local x, y = (i % 10) * 10 + (k % 10) + 0.5, math.floor(i / 10) * 10 + (k % 7) + 0.5
        if at(level, V(x, y, 0)) then found = found + 1 end
    end
    return found
end

function check()
    local out = {}
    for k = 0, 9 do
        for i = 0, 99 do
            local x, y = (i % 10) * 10 + k + 0.5, math.floor(i / 10) * 10 + k + 0.5
            out[#out + 1] = tostring(at(level, V(x, y, 0)))
        end
    end
    return table.concat(out, ' ')
end
)";

// 10 names of 4 squares of 12 m each, overlapping, spread over a 100 m square.
game_data::LevelWriter environment_level() {
    // The remainders spread the squares without random numbers, so both forms get the same level.
    // For n = 1 and v = 2, a square of e2 starts at x = (37 + 46) % 88 = 83 and y = (53 + 58) % 88
    // = 23. A corner is at most 87, and 87 + 12 = 99 stays inside the 100 m square.
    game_data::LevelWriter level;
    for (u32 n = 0; n < NAMES; ++n)
        for (u32 v = 0; v < VOLUMES_A_NAME; ++v)
            add_square_volume(level, "e" + std::to_string(n + 1), float((n * 37 + v * 23) % 88),
                              float((n * 53 + v * 29) % 88), 12, 72);
    return level;
}

void environment(benchmark::State &state, const char *at, bool ours) {
    BenchWorld w;
    w.add_level("levels/environments", environment_level());
    const std::string check = time_frames(state, w, std::string(ENVIRONMENT_SETUP) + "at = " + at, POINTS);
    // Asked after the timing, so the extra frame isn't measured. The counter shows that the points
    // really hit volumes; with none inside, the lookups would be timed on misses alone.
    state.counters["inside"] = std::atof(w.eval("return frame(0)").c_str()); // of the first frame's points
    // The set-up creates P for both forms, so both destroy it, after the last call that uses it.
    w.run("E.highest_prio_environment_destroy(P)");
    keep_or_compare(state, ours, check);
}

// --- ai_locomotion_update ---

// What both kinds of unit share: frame k's wanted velocity of unit i, a turn of a few degrees
// from the frame before (each unit walks a circle of 2 m); ours handing the velocities to the
// extension, then its update; the check: 30 frames from the start, the positions and yaws summed,
// to the centimetre and the degree. A kind's set-up registers the units and defines the resets and
// the script form.
const char AI_FRAMES[] = R"(
X = tarrowen.EngineOptimizedExtensions
local V, U, Q = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion
function wanted(i, k)
    local a = (i + k) * 0.05
    return math.cos(a) * 3, math.sin(a) * 3
end

function ours_frame(k)
    for i = 1, #ids do
        local vx, vy = wanted(i, k)
        X.ai_locomotion_set_wanted_velocity(ids[i], V(vx, vy, 0))
    end
    X.ai_locomotion_update(0, 1 / 30)
end

-- The script's turn towards the velocity, part way at the extension's default rotation speed of
-- 10 a second.
function lua_turn(u, vx, vy, dt)
    if vx * vx + vy * vy < 0.01 then return end
    local q = Q.look(V(vx, vy, 0), V(0, 0, 1))
    U.set_local_rotation(u, 1, Q.normalize(Q.lerp(U.local_rotation(u, 1), q, 10 * dt)))
end

function check()
    reset()
    for k = 0, 29 do frame(k) end
    local x, y, z, yaw = 0, 0, 0, 0
    for _, u in ipairs(units) do
        local px, py, pz = V.to_elements(U.local_position(u, 1))
        x, y, z, yaw = x + px, y + py, z + pz, yaw + Q.yaw(U.local_rotation(u, 1))
    end
    return string.format("%.2f %.2f %.2f %.0f", x, y, z, math.deg(yaw))
end
)";

// Free units (no gravity) from the origin; the script turns and moves each by its velocity.
const char AI_FREE_SETUP[] = R"(
local V, U, Q = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion
ids = {}
for i, u in ipairs(units) do
    ids[i] = X.ai_locomotion_register_extension(u, 20, 3, nil)
    X.ai_locomotion_set_movement_type(ids[i], 0)
    X.ai_locomotion_set_affected_by_gravity(ids[i], false)
end
function ours_reset()
    for i = 1, #ids do X.ai_locomotion_teleport_to(ids[i], V(0, 0, 0), Q.identity()) end
end

function lua_frame(k)
    local dt = 1 / 30
    for i, u in ipairs(units) do
        local vx, vy = wanted(i, k)
        lua_turn(u, vx, vy, dt)
        local p = U.local_position(u, 1)
        U.set_local_position(u, 1, V(V.x(p) + dt * vx, V.y(p) + dt * vy, V.z(p)))
    end
end
function lua_reset()
    for _, u in ipairs(units) do
        U.set_local_position(u, 1, V(0, 0, 0))
        U.set_local_rotation(u, 1, Q.identity())
    end
end
)";

// Units on movers (movement type 2, gravity 20) from a grid of 20 x 10, 2 m apart, on the floor;
// the script moves each one's mover by its velocity and gravity's pull and stands the unit where
// the mover got to, standing on the ground ending the fall.
const char AI_MOVER_SETUP[] = R"(
local V, U, Q, Mo = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion, tarrowen.Mover
local GRAVITY = 20
local function home(i) return V(((i - 1) % 20) * 2 - 19, math.floor((i - 1) / 20) * 2 - 9, 0) end
ids = {}
for i, u in ipairs(units) do
    ids[i] = X.ai_locomotion_register_extension(u, GRAVITY, 3, nil)
    X.ai_locomotion_teleport_to(ids[i], home(i), Q.identity())
    X.ai_locomotion_set_movement_type(ids[i], 2)
end
-- The extension's teleport places the unit's root, not its mover.
function ours_reset()
    for i = 1, #ids do
        Mo.set_position(U.mover(units[i]), home(i))
        X.ai_locomotion_teleport_to(ids[i], home(i), Q.identity())
    end
end

local fall = {}
function lua_frame(k)
    local dt = 1 / 30
    for i, u in ipairs(units) do
        local vx, vy = wanted(i, k)
        local vz = (fall[i] or 0) - dt * GRAVITY
        lua_turn(u, vx, vy, dt)
        local m = U.mover(u)
        Mo.move(m, V(dt * vx, dt * vy, dt * vz), dt)
        fall[i] = (Mo.collides_down(m) and Mo.standing_frames(m) > 0) and 0 or vz
        U.set_local_position(u, 1, Mo.position(m))
    end
end
function lua_reset()
    for i, u in ipairs(units) do
        Mo.set_position(U.mover(u), home(i))
        U.set_local_position(u, 1, home(i))
        U.set_local_rotation(u, 1, Q.identity())
        fall[i] = 0
    end
end
)";

// Both forms register the units with the extension in the set-up, but only `ours_frame` calls its
// update, so in the script's run nothing but the script moves them. A velocity of 3 m/s turning
// 0.05 radians a frame, 1.5 a second, walks a circle of radius 3 / 1.5 = 2 m.
void locomotion(benchmark::State &state, const char *form, bool ours, bool on_movers) {
    PhysicsBenchWorld w;
    w.add_unit("units/crate", {{"root"}}, game_data::UnitWriter{});
    const std::vector<UnitReference> walkers = spawn_units(w, "units/crate", UNITS);
    // Movers stand on a static floor whose top is at z = 0, each at its unit's place in the grid.
    if (on_movers) {
        // The box reaches 50 m from its centre, so placed at z = -50 its top is at 0. It also
        // spans -50 to 50 in x and y, which holds the grid of -19 to 19 by -9 to 9 with the 2 m
        // circles walked from it.
        w.add_box_unit("units/floor", 50.0f, "fixed", "group_a");
        w.spawn("units/floor", w.at(0, 0, -50));
        const MoverDesc desc = {IdString32("default").id(),
                                1.8f,
                                0.4f,
                                IdString32("only_a").id(),
                                0.707f,
                                Mover::NONE,
                                Mover::NONE};
        for (int i = 0; i < UNITS; ++i) {
            // This has to match `home` in AI_MOVER_SETUP, which counts from 1. Unit 21 here is
            // unit 22 there, and both give x = 1 * 2 - 19 = -17 and y = 1 * 2 - 9 = -7. The
            // integer division picks the row.
            const Vector3 home = {float(i % 20) * 2 - 19, float(i / 20) * 2 - 9, 0};
            w.unit(walkers[i]).active_mover = w.physics().create_mover(desc, home, &w.unit(walkers[i]));
        }
    }
    // This state is global and outlives `w`, while the physics world it is given belongs to `w`.
    // It is reset before returning so that no pointer into this world is left for the next
    // benchmark.
    extensions::ExtensionModuleState &s = extensions::module_state();
    s.physics_world = &w.physics();
    // The tables have to be in place before `time_frames` runs the set-up, which registers every
    // unit. The first allocator holds the object itself, the second is passed to its constructor.
    s.ai = make_new<extensions::AiLocomotionTables>(memory_globals::default_allocator(),
                                                    memory_globals::default_allocator());
    // The shared text comes first, as it defines the X, `wanted` and `lua_turn` that the kind's
    // text uses; the last line then picks the pair to run. In the script's first frame on movers,
    // gravity gives 0 - 20 / 30 = -0.667 m/s, a step of 2.2 cm into the floor, and once the mover
    // reports standing, the fall speed returns to 0.
    const std::string check =
        time_frames(state, w,
                    std::string(AI_FRAMES) + (on_movers ? AI_MOVER_SETUP : AI_FREE_SETUP) +
                        "frame, reset = " + form + "_frame, " + form + "_reset",
                    UNITS);
    // Runs while the state still points to the tables and the physics world; the assignment after
    // it clears both pointers.
    w.run("X.destroy_extensions()");
    s = extensions::ExtensionModuleState{};
    if (on_movers)
        for (UnitReference r : walkers) {
            // The driver made the movers and put them into the units by hand, so it destroys them
            // by hand while the physics world exists. Clearing `active_mover` keeps the unit from
            // pointing to a destroyed mover when the world goes down.
            w.physics().destroy_mover(w.unit(r).active_mover);
            w.unit(r).active_mover = nullptr;
        }
    keep_or_compare(state, ours, check);
}

// --- volume_update ---

enum { VOLUMES = 10, UNITS_A_FRAME = 50 };

// `frame(k)` moves units (k % 4) * 50 + 1 onwards, and `lua_frame` tests the 50 at its own cursor.
// The two stay together only while k counts up from a multiple of 4. The 40 counting frames end
// with the cursor back at 0, as 40 * 50 is ten rounds of 200, so the timed frames can start again
// at k = 0. An event is the unit for an enter and its negated index for an exit. The set-up fails
// if nothing crossed a border, as two idle forms would agree.
const char VOLUME_SETUP[] = R"(
X = tarrowen.EngineOptimizedExtensions
local V, U, L, W = tarrowen.Vector3, tarrowen.Unit, tarrowen.Level, tarrowen.World
level = W.load_level(world, 'levels/volumes')
names = {}
for i = 1, 10 do names[i] = 'v' .. i end
enters, exits = 0, 0
function on_enter(u, b, a, context) enters = enters + 1 end
function on_exit(u, context) exits = exits + 1 end

-- Frame k moves the 50 units tested next along their circles round the square's middle.
local function move(k)
    local first = (k % 4) * 50
    for i = first + 1, first + 50 do
        local a = i * 0.7 + k * 0.02
        U.set_local_position(units[i], 1, V(50 + math.cos(a) * (10 + i % 40), 50 + math.sin(a) * (10 + i % 40), 0))
        W.update_unit(world, units[i])
    end
end

-- Ours: one type of 50 units a frame, every volume registered for it.
function ours_start()
    sys = X.volume_init_system(nil, {walkers = 50})
    for _, u in ipairs(units) do X.volume_on_add_extension(sys, u, 'walkers') end
    for _, name in ipairs(names) do
        X.volume_register_volume(sys, level, name, 'walkers', nil, 0, on_enter, on_exit, nil)
    end
end
function ours_frame(k) move(k) X.volume_update(sys, 1, 2) end

-- The script form: the next 50 units against every volume, the changes' callbacks last first.
local inside, cursor = {}, 0
function lua_start()
    for i = 1, #units do inside[i] = {} end
end
function lua_frame(k)
    move(k)
    local n = #units
    if cursor >= n then cursor = 0 end
    local first, last = cursor, cursor + 50
    if last >= n then last, cursor = n, 0 else cursor = last end
    local events = {}
    for _, name in ipairs(names) do
        for i = first + 1, last do
            local u = units[i]
            local now = L.is_point_inside_volume(level, name, U.world_position(u, 1))
            local state = inside[i]
            if now ~= (state[name] == true) then
                state[name] = now or nil
                events[#events + 1] = now and u or -i
            end
        end
    end
    for e = #events, 1, -1 do
        local u = events[e]
        if type(u) == 'number' then on_exit(units[-u], 0) else on_enter(u, 2, 1, 0) end
    end
end

-- The first 40 frames' callbacks, counted before the timing.
start, frame = _G[form .. '_start'], _G[form .. '_frame']
start()
for k = 0, 39 do frame(k) end
if enters == 0 or exits == 0 then error('the units crossed no volume: ' .. enters .. ' enters ' .. exits .. ' exits') end
local counted = enters .. ' enters ' .. exits .. ' exits'
function check() return counted end
)";

// 10 volumes "v1" ... "v10", squares of 20 m round a 100 m square's middle.
game_data::LevelWriter volume_level() {
    game_data::LevelWriter level;
    // For n = 3, v4 starts at x = 123 % 80 = 43 and y = 201 % 80 = 41 and ends at (63, 61). A
    // start is at most 79, so 79 + 20 = 99 keeps the squares within 100 m.
    for (u32 n = 0; n < VOLUMES; ++n)
        add_square_volume(level, "v" + std::to_string(n + 1), float((n * 41) % 80), float((n * 67) % 80), 20,
                          200);
    return level;
}

void volumes(benchmark::State &state, const char *form, bool ours) {
    BenchWorld w;
    w.add_level("levels/volumes", volume_level());
    w.add_unit("units/box");
    spawn_units(w, "units/box", UNITS);
    // `form` goes in front of the text, because the set-up reads it while running to find
    // `ours_start` or `lua_start` and the matching frame function by name.
    const std::string check =
        time_frames(state, w, std::string("form = '") + form + "'\n" + VOLUME_SETUP, UNITS_A_FRAME);
    // Only `ours_start` creates `sys`, so the script's run has nothing to destroy.
    if (ours) w.run("X.volume_destroy_system(sys)");
    keep_or_compare(state, ours, check);
}

// --- smart_targeting_query ---

enum { QUERIES = 10 };

const char TARGETING_SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, U, B, W = tarrowen.Vector3, tarrowen.Unit, tarrowen.Broadphase, tarrowen.World
b = B(1, 16, {'crate', 'other'})
for i = 1, 100 do
    local x, y = math.sin(i * 1.3) * 12, 4 + (i * 7) % 24
    B.add(b, W.spawn_unit(world, 'units/crate', V(x, y, 0)), V(x, y, 0), 0.5, 'crate')
end
units, positions, distances = {}, {}, {}

-- Frame k's aims: ten directions about +y, turning a little each frame.
local function aim(q, k)
    local a = (q - 5) * 0.08 + math.sin(k * 0.1) * 0.05
    return V(math.sin(a), math.cos(a), 0)
end

function ours_frame(k)
    local n = 0
    for q = 1, 10 do
        n = n + E.smart_targeting_query(b, V(0, 0, 0), aim(q, k), 2, 30, 0.2, 1, 1, 5, units, positions,
                                        distances, 'crate')
    end
    return n
end

-- The script form: the broadphase's hits scored by distance and angle, the best five kept.
local hits, scored = {}, {}
local function by_score(x, y) return x[4] > y[4] end
local function lua_query(o, aim, r0, r1, tolerance, wd, wa, wanted, units, positions, distances, category)
    local n = B.query(b, o, r1, hits, category)
    local ox, oy, oz = V.to_elements(o)
    local ax, ay, az = V.to_elements(aim)
    local count = 0
    for i = 1, n do
        local u = hits[i]
        local _, extents = U.box(u)
        local h = V.z(extents)
        local px, py, pz = V.to_elements(U.world_position(u, 1))
        local vx, vy, vz = px - ox, py - oy, pz + h - oz
        local d2 = vx * vx + vy * vy + vz * vz
        if d2 >= r0 * r0 then
            local d = math.sqrt(d2)
            local c = d < 0.0001 and 0 or (vx * ax + vy * ay + vz * az) / d
            if c >= 0.5 then
                local theta = math.acos(d / math.sqrt(d2 + h * h)) + tolerance
                if c >= math.cos(theta) then
                    count = count + 1
                    local e = scored[count] or {}
                    e[1], e[2], e[3] = u, pz + h, d
                    e[4] = (1 - math.sqrt(d2 / (r1 * r1))) * wd + (1 - math.acos(math.min(c, 1)) / theta) * wa
                    scored[count] = e
                end
            end
        end
    end
    for i = count + 1, #scored do scored[i] = nil end
    table.sort(scored, by_score)
    local m = math.min(wanted, count)
    for i = 1, m do
        local u = scored[i][1]
        units[i], positions[i], distances[i] = u, U.world_position(u, 1), scored[i][3]
    end
    return m
end

function lua_frame(k)
    local n = 0
    for q = 1, 10 do
        n = n + lua_query(V(0, 0, 0), aim(q, k), 2, 30, 0.2, 1, 1, 5, units, positions, distances, 'crate')
    end
    return n
end

-- Frame 3's results: how many in all, and where the last query's units stand and how far.
function check()
    local out = {tostring(frame(3))}
    for i = 1, 5 do
        local x, y = V.to_elements(U.world_position(units[i], 1))
        out[#out + 1] = string.format('%.3f,%.3f,%.3f', x, y, distances[i])
    end
    return table.concat(out, ' ')
end
)";

void targeting(benchmark::State &state, const char *form, bool ours) {
    BenchWorld w;
    w.add_unit("units/crate", {{"root"}, {"j_spine1", 0}});
    const std::string check =
        time_frames(state, w, std::string(TARGETING_SETUP) + "frame = " + form + "_frame", QUERIES);
    // The check string starts with the number of results, and atof stops at the space after it.
    // Ten queries of at most five results give up to 50.
    state.counters["results"] = std::atof(check.c_str()); // of frame 3's ten queries
    keep_or_compare(state, ours, check);
}

// --- animation_update_units ---

const char ROOT_MOTION_SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, U, Q, M, B = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion, tarrowen.Matrix4x4, tarrowen.Vector3Box
extensions = {}
for i, u in ipairs(units) do
    extensions[u] = {_animation_rotation_scale = 0.5 + (i % 3) * 0.25, _animation_translation_scale = B(1, 1, 0)}
end

-- The script form: the root's wanted pose from its animation; the yaw between the two scaled
-- about the root's up axis, the step between them over dt scaled.
function lua_root_motion(dt, t)
    for u, e in pairs(t) do
        local pose = U.animation_wanted_root_pose(u)
        local qr = U.local_rotation(u, 1)
        local yaw = Q.yaw(Q.multiply(Q.inverse(qr), M.rotation(pose)))
        e._wanted_rotation = Q.multiply(qr, Q.axis_angle(Q.up(qr), yaw * e._animation_rotation_scale))
        local sx, sy, sz = V.to_elements(e._animation_translation_scale:unbox())
        local tx, ty, tz = V.to_elements(M.translation(pose))
        local rx, ry, rz = V.to_elements(U.local_position(u, 1))
        e._wanted_velocity = V((tx - rx) * sx / dt, (ty - ry) * sy / dt, (tz - rz) * sz / dt)
    end
end

function frame(k) update(1 / 30, extensions) end

-- One update's wanted velocities and the wanted rotations' yaws, summed.
function check()
    frame(0)
    local vx, vy, vz, yaw = 0, 0, 0, 0
    for _, e in pairs(extensions) do
        local x, y, z = V.to_elements(e._wanted_velocity)
        vx, vy, vz, yaw = vx + x, vy + y, vz + z, yaw + Q.yaw(e._wanted_rotation)
    end
    return string.format("%.2f %.2f %.2f %.1f", vx, vy, vz, math.deg(yaw))
end
)";

// The root motion is written into the blenders once and no animation plays, so each frame computes
// the same wanted values from the same poses. The script form writes only to the extension tables
// and doesn't move a unit, which is why one `frame(0)` is enough for `check`. It sums over
// `pairs`, whose order may differ between runs; the rounding absorbs that.
void root_motion(benchmark::State &state, const char *update, bool ours) {
    BenchWorld w;
    const game_data::ClipBlock bones(test::write_bones({{"root"}, {1}}));
    w.add_resource("bones", "units/walker_bones", bones.data);
    game_data::UnitWriter writer;
    // The loop below dereferences each unit's `animation_blender`, so the unit has to be an
    // animated one. Its bones are named by the hash of the string the resource was added under, so
    // the two strings must stay equal.
    writer.has_animation = 1;
    writer.bones = IdString64("units/walker_bones").id();
    w.add_unit("units/walker", {{"root"}}, writer);
    const std::vector<UnitReference> walkers = spawn_units(w, "units/walker", UNITS);
    // Each walker faces its own way, and its animation's root motion is a step and a turn of its own.
    for (int i = 0; i < UNITS; ++i) {
        Unit &u = w.unit(walkers[i]);
        // Unit 10 faces 1 radian from +x, unit 20 faces 2. Different facings make the result
        // depend on whether a form handles the root's own rotation, which units all facing one way
        // wouldn't show.
        math::matrix3x3_from_quaternion(&u.scene_graph.local[0].rot, yaw_rotation(i * 0.1f));
        AnimationBlender &b = *u.animation_blender;
        // The steps run from 5 cm to 9.9 cm and the turns from 0 to 0.06 radians. The set-up's
        // translation scale of (1, 1, 0) removes the 1 cm rise, so the script's wanted velocities
        // have z = 0.
        b.root_translation = {0.05f + 0.001f * float(i % 50), 0.02f, 0.01f};
        b.root_rotation = yaw_rotation(0.01f * float(i % 7));
        b.root_scale = {1, 1, 1};
    }
    const std::string check =
        time_frames(state, w, std::string(ROOT_MOTION_SETUP) + "update = " + update, UNITS);
    keep_or_compare(state, ours, check);
}

// --- bone_lod_update ---

enum { LOD_CALLS_A_FRAME = UNITS / 5 }; // five units a call: every unit once a frame

// The limits are squared distances: a near unit turns far beyond 8 m (64), and a far one turns
// near again only within 7 m (49). At 7.5 m, 56.25, each keeps the level it has, so a unit on the
// border doesn't flip every frame. Since the result depends on earlier levels, `check` resets both
// forms and replays 60 frames. The 40 calls of five units reach all 200 once a frame, so a change
// of UNITS has to change that 40 as well.
const char BONE_LOD_SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, U, Q, W, C = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion, tarrowen.World, tarrowen.Camera

-- Ours: every unit registered in a new registry, undecided.
function ours_reset()
    E.bone_lod_init(49, 64, 0)
    for _, u in ipairs(units) do E.bone_lod_register_extension(u) end
end

-- The script form of a call: the next five units, 1 m above their roots, against the camera's
-- frustum and by their distance to it; a level set only when it changes.
local NEAR, FAR, HIDDEN = 0, 1, 2
local levels, cursor = {}, 0
local function next_level(level, visible, d2)
    if visible then
        if level ~= FAR and d2 > 64 then return FAR end
        if level == nil or (level ~= NEAR and d2 < 49) then return NEAR end
        return nil
    end
    if level ~= HIDDEN then return HIDDEN end
    return nil
end
function lua_reset() levels, cursor = {}, 0 end
function lua_lod(world, camera)
    local n = #units
    if cursor >= n then cursor = 0 end
    local first, last = cursor + 1, math.min(cursor + 5, n)
    cursor = last
    local ex, ey, ez = V.to_elements(U.world_position(eye, 1))
    for i = first, last do
        local u = units[i]
        local x, y, z = V.to_elements(U.local_position(u, 1))
        z = z + 1
        local visible = C.inside_frustum(camera, V(x, y, z)) >= -0.88
        local next = next_level(levels[i], visible, (x - ex) ^ 2 + (y - ey) ^ 2 + (z - ez) ^ 2)
        if next then
            levels[i] = next
            U.set_bones_lod(u, next)
        end
    end
end

-- Frame k turns the camera a little, then runs a call for every five units.
function frame(k)
    U.set_local_rotation(eye, 1, Q.axis_angle(V(0, 0, 1), k * 0.05))
    W.update_unit(world, eye)
    for c = 1, 40 do lod(world, camera) end
end

-- The units' animated bones after 60 frames from undecided levels.
function check()
    reset()
    for k = 0, 59 do frame(k) end
    local out = {}
    for i, u in ipairs(units) do out[i] = tostring(bones_of(i)) end
    return table.concat(out)
end
)";

void bone_lod(benchmark::State &state, const char *form, bool ours) {
    BenchWorld w;
    // Bone LOD levels of 3, 2 and 0 bones: far units animate two, hidden ones none.
    const game_data::ClipBlock bones(test::write_bones({{"root", "upper", "tip"}, {3, 2, 0}}));
    w.add_resource("bones", "units/arm_bones", bones.data);
    game_data::UnitWriter writer;
    writer.has_animation = 1;
    writer.bones = IdString64("units/arm_bones").id();
    w.add_unit("units/arm", {{"root"}, {"upper", 0}, {"tip", 1}}, writer);
    w.add_unit("units/box");
    const UnitReference eye = w.spawn("units/box");
    w.set_unit("eye", eye);
    std::vector<UnitReference> arms = spawn_units(w, "units/arm", UNITS);
    // Rings 3.5 to 13.5 m round the camera: as it turns, units pass in and out of its view and across
    // both thresholds' distances.
    for (int i = 0; i < UNITS; ++i) {
        // Steps of 2.4 radians put units that follow each other on different sides of the ring, so
        // the five of one call aren't in or out of view together. The radius runs from 3.5 to 13.5
        // in steps of 1. The height of -1 cancels the 1 m the script adds above the root, so the
        // tested points lie at z = 0.
        const float a = float(i) * 2.4f, r = 3.5f + float(i % 11);
        w.unit(arms[i]).scene_graph.local[0].pos = {std::cos(a) * r, std::sin(a) * r, -1.0f};
    }
    // The camera reads its pose from node 0 of the eye's scene graph, which is why turning that
    // unit and updating it in the world turns the camera. Declared after `w`, the camera is
    // destroyed before the scene graph it refers to.
    Camera camera(w.allocator, &w.unit(eye).scene_graph, 0,
                  CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0});
    push_script_object(w.env->L, &camera, "Camera");
    lua_setglobal(w.env->L, "camera");
    // The check reads each unit's animated bone count.
    lua_pushlightuserdata(w.env->L, &arms);
    // Lua takes only plain C functions, and a lambda converts to one only without captures, so the
    // vector's address travels as an upvalue. `arms` has to outlive the `check()` call, which it
    // does as a local of this function.
    lua_pushcclosure(
        w.env->L,
        [](lua_State *L) {
            const auto &units =
                *static_cast<const std::vector<UnitReference> *>(lua_touserdata(L, lua_upvalueindex(1)));
            // Lua counts units from 1, the vector from 0. The bone counts are 3, 2 or 0, so the
            // check becomes a string of one digit a unit, and a single unit at another level makes
            // it differ.
            const Unit *u = unit_reference::dereference(units.at(size_t(luaL_checkinteger(L, 1) - 1)));
            lua_pushinteger(L, u->animation_blender->active_bones);
            return 1;
        },
        1);
    lua_setglobal(w.env->L, "bones_of");
    // `reset()` closes the set-up, once `reset` has been assigned: in the module's run it is what
    // creates the registry and registers the units, so no frame may come before it.
    const std::string check =
        time_frames(state, w, std::string(BONE_LOD_SETUP) + "lod, reset = " + form + "\nreset()", UNITS);
    w.run("E.bone_lod_destroy()");
    keep_or_compare(state, ours, check);
}

// --- fade_update ---

const char FADE_SETUP[] = R"(
X = tarrowen.EngineOptimizedExtensions
local V, U = tarrowen.Vector3, tarrowen.Unit
F = X.fade_init_system()
for i, u in ipairs(units) do
    U.set_local_position(u, 1, V((i - 1) % 20, math.floor((i - 1) / 20), 0))
    U.set_local_position(u, U.node(u, 'j_spine'), V(0, 0, 1))
    tarrowen.World.update_unit(world, u)
    X.fade_on_add_extension(F, u)
end

-- The script form: each unit's fade from its spine's distance to the camera, the dither flag
-- changed only between 0 and a positive fade, the alpha only when the fade changes.
local fades = {}
function lua_fade(camera)
    local cx, cy, cz = V.to_elements(camera)
    for i, u in ipairs(units) do
        local x, y, z = V.to_elements(U.world_position(u, U.node(u, 'j_spine')))
        local dx, dy, dz = x - cx, y - cy, z - cz
        local d2 = dx * dx + dy * dy
        local target = 0
        if d2 < 0.49 and dz * dz < 1 then
            if d2 > 0.25 then target = math.min(math.max(1 - (math.sqrt(d2) - 0.5) * 5.0000005, 0), 1)
            else target = 1 end
        end
        local fade = fades[i] or 0
        if target ~= fade then
            if target == 0 then U.set_shader_pass_flag_for_meshes(u, 'one_bit_alpha', false, true)
            elseif fade == 0 then U.set_shader_pass_flag_for_meshes(u, 'one_bit_alpha', true, true) end
            fades[i] = target
            U.set_scalar_for_materials_in_unit_and_childs(u, 'inv_jitter_alpha', target)
        end
    end
end

-- Frame k's camera walks the grid of units at spine height; the frame's records are read as a
-- render world would.
local function camera_at(k) return V((k * 0.13) % 20, (k * 0.07) % 10, 1) end
local writes, sum = 0, 0
function frame(k)
    fade(camera_at(k))
    local n, s = take_alpha_writes()
    writes, sum = writes + n, sum + s
end

-- The first 300 frames' alpha writes, counted before the timing, and their values summed.
for k = 0, 299 do frame(k) end
if writes == 0 then error('the camera faded no unit') end
local counted = string.format('%d writes, %.3f', writes, sum)
function check() return counted end
)";

// The material records' "inv_jitter_alpha" writes since the last call: their count and sum.
int take_alpha_writes(lua_State *L) {
    // The world comes in as the closure's upvalue, because a function called from Lua has no other
    // way to reach a local of `fade`.
    auto &w = *static_cast<RenderBenchWorld *>(lua_touserdata(L, lua_upvalueindex(1)));
    int count = 0;
    double sum = 0;
    // A scalar record holds the hash of the variable's name at byte 8 and its value at byte 12.
    // Filtering by kind first matters, as the same bytes of another kind of record would mean
    // something else. The set-up calls this every frame, so both forms pay equally for the
    // reading.
    for (const test::RecordingRenderWorld::Record &r : w.records())
        if (r.kind == u32(Material::SET_SCALAR) && r.at<u32>(8) == IdString32("inv_jitter_alpha").id()) {
            ++count;
            sum += r.at<float>(12);
        }
    lua_pushinteger(L, count);
    lua_pushnumber(L, sum);
    return 2;
}

void fade(benchmark::State &state, const char *update, bool ours) {
    RenderBenchWorld w;
    // The dither flag the system needs is the render configuration's only one.
    Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
    // The flag list is global to the process, so it is copied here and put back at the end. An
    // early return added between the two would leave the changed list to whatever runs next.
    const std::vector<IdString32> saved_flags(flags.begin(), flags.end());
    flags.clear();
    flags.push_back(IdString32("one_bit_alpha"));
    // The set-up and the script form look `j_spine` up by name. The set-up lifts it 1 m, to the
    // height at which the camera walks, so the script's height test passes and the horizontal
    // distance alone decides the fade.
    w.add_unit("units/spined", {{"root"}, {"j_spine", 0}});
    const std::vector<UnitReference> faded = spawn_units(w, "units/spined", UNITS);
    // Each unit (the setup puts them in a grid of 20 x 10, 1 m apart) has one mesh of one material
    // in the render world.
    MeshGeometry geometry(w.allocator);
    geometry.materials.push_back(IdString32("wood").id());
    std::vector<MeshObject *> meshes;
    for (int i = 0; i < UNITS; ++i) {
        Unit &u = w.unit(faded[i]);
        // The mesh shares its unit's scene graph, and all meshes share one geometry. That geometry
        // lists one material, so slot 0 is the one to fill. This has to be done before
        // `time_frames`, whose set-up already fades units.
        MeshObjectPrototype p = {};
        p.scene_graph = &u.scene_graph;
        MeshObject *mesh = make_new<MeshObject>(w.allocator, w.allocator, p, &geometry);
        mesh->materials[0] = make_new<Material>(w.allocator, w.allocator, nullptr);
        // Each unit takes two numbers, an even one for its mesh and the next for its material: 100
        // and 101 for the first unit, 498 and 499 for the last, so no two objects share one.
        w.attach(mesh->reference, 100 + 2 * i);
        w.attach(mesh->materials[0]->reference, 101 + 2 * i);
        u.meshes.push_back(mesh);
        meshes.push_back(mesh);
    }
    lua_pushlightuserdata(w.env->L, &w);
    lua_pushcclosure(w.env->L, take_alpha_writes, 1);
    lua_setglobal(w.env->L, "take_alpha_writes");
    // `fade` goes in front because the set-up runs 300 frames itself. X, F and `lua_fade` don't
    // exist yet at that line, so the callers pass function texts that look them up when called. In
    // the script, a camera 0.6 m away gives 1 - (0.6 - 0.5) * 5 = 0.5; within 0.5 m the fade is 1,
    // and from 0.7 m on it is 0.
    const std::string check =
        time_frames(state, w, std::string("fade = ") + update + "\n" + FADE_SETUP, UNITS);
    w.run("X.fade_destroy_system(F)");
    for (int i = 0; i < UNITS; ++i) {
        // The driver owns the meshes, and the unit holds plain pointers to them. They leave the
        // unit's list before they are deleted, so the world's teardown doesn't meet deleted
        // meshes.
        w.unit(faded[i]).meshes.clear();
        make_delete(w.allocator, meshes[i]);
    }
    flags.clear();
    for (IdString32 f : saved_flags)
        flags.push_back(f);
    keep_or_compare(state, ours, check);
}

// --- decal traffic ---

enum { DECALS_A_FRAME = 20 };

// In the script form, frames 0 and 1 spawn 40 units and frame 2 spawns 10 more. From the 51st
// decal on, an add first releases the decal with the earliest expiry and then takes that same unit
// back from the free list, so the world stays at 50 units. The count covers hidden units too, so a
// form that spawns where it could reuse is found out. It is taken in the set-up, since timed
// frames would change where the units stand.
const char DECAL_SETUP[] = R"(
X = tarrowen.EngineOptimizedManagers
local V, U, W, Q, M = tarrowen.Vector3, tarrowen.Unit, tarrowen.World, tarrowen.Quaternion, tarrowen.Matrix4x4
-- At most 50 decals of 0.11 s: 20 a frame both retire the oldest and expire.
local MAX, LIFE = 50, 0.11

-- Frame k's decals: on the ground round the origin, each turned its own way.
local function decal(k, j)
    local a = (k * 20 + j) * 0.37
    return V(math.cos(a) * j, math.sin(a) * j, 0), Q.axis_angle(V(0, 0, 1), a), V(0, 0, 1)
end

function ours_start()
    D = X.decal_manager_init(nil, world)
    X.decal_manager_add_setting(D, 'default', LIFE, MAX)
end
function ours_frame(k)
    local t, scale = k / 30, V(0.5, 0.5, 1)
    for j = 1, 20 do
        local p, q, n = decal(k, j)
        X.decal_manager_add_decal(D, 'units/box', p, q, n, scale, nil, nil, t)
    end
    X.decal_manager_update(D, t)
end

-- The script form: active decals as {unit, expiry} in the manager's order, hidden units reused
-- last in first out, new units spawned through the World module.
local active, free = {}, {}
local function release(d)
    U.set_unit_visibility(d[1], false, nil, true)
    free[#free + 1] = d[1]
end
-- z along the normal, x the rotation's z (or, near the normal, its y) flattened onto the surface.
local function pose_of(p, q, n, scale)
    local rz = Q.up(q)
    local along = V.dot(n, rz)
    local a
    if math.abs(along) <= 0.98 then a = V.normalize(rz - n * along)
    else
        local ry = Q.forward(q)
        a = V.cross(V.normalize(ry - n * V.dot(n, ry)), n)
    end
    local sx, sy, sz = V.to_elements(scale)
    return M.from_axes(a * sx, V.cross(n, a) * sy, n * sz, p)
end
local function lua_add(name, p, q, n, scale, t)
    local nx, ny, nz = V.to_elements(n)
    if math.abs(nx * nx + ny * ny + nz * nz - 1) > 0.01 then return end
    local slot = #active + 1
    if #active >= MAX then
        slot = 1
        for i = 2, #active do
            if active[i][2] < active[slot][2] then slot = i end
        end
        release(active[slot])
    end
    local pose = pose_of(p, q, n, scale)
    local u = free[#free]
    if u then
        free[#free] = nil
        U.set_unit_visibility(u, true, nil, true)
        U.set_local_pose(u, 1, pose)
    else
        u = W.spawn_unit(world, name, pose)
    end
    local d = active[slot] or {}
    d[1], d[2] = u, t + LIFE
    active[slot] = d
    U.set_scalar_for_materials(u, 'start_time', t)
    U.set_scalar_for_materials(u, 'life_time', LIFE)
end
function lua_start() end
function lua_frame(k)
    local t, scale = k / 30, V(0.5, 0.5, 1)
    for j = 1, 20 do
        local p, q, n = decal(k, j)
        lua_add('units/box', p, q, n, scale, t)
    end
    local i = 1
    while i <= #active do
        if t > active[i][2] then
            release(active[i])
            active[i] = active[#active]
            active[#active] = nil
        else
            i = i + 1
        end
    end
end

-- The first 40 frames: the world's units (spawned, never destroyed) and where they stand, summed,
-- before the timing.
start, frame = _G[form .. '_start'], _G[form .. '_frame']
start()
for k = 0, 39 do frame(k) end
local x, y = 0, 0
local all = W.units(world)
for _, u in ipairs(all) do
    local px, py = V.to_elements(U.local_position(u, 1))
    x, y = x + px, y + py
end
local counted = string.format('%d units at %.3f %.3f', #all, x, y)
function check() return counted end
)";

void decals(benchmark::State &state, const char *form, bool ours) {
    BenchWorld w;
    w.add_unit("units/box");
    const std::string check =
        time_frames(state, w, std::string("form = '") + form + "'\n" + DECAL_SETUP, DECALS_A_FRAME);
    // D exists only in the module's run, where `ours_start` makes it.
    if (ours) w.run("X.decal_manager_destroy(D)");
    state.SetLabel(check); // the units the traffic needed
    keep_or_compare(state, ours, check);
}

} // namespace

// The arguments after the case name are passed to the function behind the state. In each pair the
// module's form is registered first, which is also the order they run in by default, so
// `ours_check` is filled when the script's form compares.
BENCHMARK_CAPTURE(face, ours, "E.all_update_units", true)->Name("all_update_units/ours");
BENCHMARK_CAPTURE(face, luajit, "lua_face", false)->Name("all_update_units/luajit");
BENCHMARK_CAPTURE(root_motion, ours, "E.animation_update_units", true)->Name("animation_update_units/ours");
BENCHMARK_CAPTURE(root_motion, luajit, "lua_root_motion", false)->Name("animation_update_units/luajit");
// The text is a list of two Lua expressions, for the double assignment to `lod` and `reset`.
BENCHMARK_CAPTURE(bone_lod, ours, "E.bone_lod_update, ours_reset", true)->Name("bone_lod_update/ours");
BENCHMARK_CAPTURE(bone_lod, luajit, "lua_lod, lua_reset", false)->Name("bone_lod_update/luajit");
BENCHMARK_CAPTURE(fade, ours, "function(camera) X.fade_update(F, camera) end", true)
    ->Name("fade_update/ours");
BENCHMARK_CAPTURE(fade, luajit, "function(camera) lua_fade(camera) end", false)->Name("fade_update/luajit");
BENCHMARK_CAPTURE(decals, ours, "ours", true)->Name("decal_traffic/ours");
BENCHMARK_CAPTURE(decals, luajit, "lua", false)->Name("decal_traffic/luajit");
// The wrapper gives the module's function the same arguments as `lua_at`, so one `frame` serves
// both. It adds a Lua call to each point of the module's time.
BENCHMARK_CAPTURE(environment, ours,
                  "function(level, p) return E.highest_prio_environment_at_position(P, level, p) end", true)
    ->Name("highest_prio_environment_at_position/ours");
BENCHMARK_CAPTURE(environment, luajit, "lua_at", false)->Name("highest_prio_environment_at_position/luajit");
// The first flag says whether this is the module's form, the second whether the units stand on
// movers.
BENCHMARK_CAPTURE(locomotion, ours, "ours", true, false)->Name("ai_locomotion_update_free/ours");
BENCHMARK_CAPTURE(locomotion, luajit, "lua", false, false)->Name("ai_locomotion_update_free/luajit");
BENCHMARK_CAPTURE(locomotion, ours, "ours", true, true)->Name("ai_locomotion_update_mover/ours");
BENCHMARK_CAPTURE(locomotion, luajit, "lua", false, true)->Name("ai_locomotion_update_mover/luajit");
BENCHMARK_CAPTURE(volumes, ours, "ours", true)->Name("volume_update/ours");
BENCHMARK_CAPTURE(volumes, luajit, "lua", false)->Name("volume_update/luajit");
BENCHMARK_CAPTURE(targeting, ours, "ours", true)->Name("smart_targeting_query/ours");
BENCHMARK_CAPTURE(targeting, luajit, "lua", false)->Name("smart_targeting_query/luajit");

// The allocators aren't set up here: each driver's world brings them up and down with itself.
int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
