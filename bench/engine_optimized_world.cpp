// The engine-optimised extensions that work on a world, each beside the plain LuaJIT script it
// replaces: `EngineOptimized.all_update_units` turning 200 units towards their wanted velocities
// (lerped at a rotation speed, as a game's AI sets them up; the script through the Unit and
// Quaternion modules); `EngineOptimized.highest_prio_environment_at_position` over 10 names of 4
// volumes each for 100 points (the script through the Level module's volume test);
// `EngineOptimizedExtensions.ai_locomotion_update` moving and turning 200 free units (no gravity)
// by wanted velocities (the script through the Unit module);
// `EngineOptimizedExtensions.volume_update` testing 50 of 200 moving units a frame against 10
// volumes, with enter and exit callbacks (the script through the Level module's volume test);
// and `EngineOptimized.smart_targeting_query` scoring 100 broadphase candidates for ten aims a
// frame (the script over `Broadphase.query` and the Unit module). Each frame of both forms does
// the same set-up work (new wanted velocities, points or unit moves), and a check compares their
// results. The world is the script binding tests' kit: an application that never started,
// graphics off.
#include "bench_ratio.h"

#include "application/extensions/ai_locomotion_tables.h"
#include "application/extensions/extension_module_state.h"
#include "support/script_levels.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace tarrowen;

namespace {

enum { UNITS = 200 };

// The memory globals, up before the world and down after it.
struct MemoryGlobals {
    MemoryGlobals() { memory_globals::init(); }
    ~MemoryGlobals() { memory_globals::shutdown(); }
};

// A kit is a test fixture (a world with levels, or with physics): its body is never run here.
template <typename Kit> struct KitWorld : MemoryGlobals, Kit {
    void TestBody() override {}
    using Kit::add_unit, Kit::env, Kit::eval, Kit::run, Kit::set_unit, Kit::spawn;
};
struct BenchWorld : KitWorld<test::ScriptLevelTest> {
    using ScriptLevelTest::add_level;
};
struct PhysicsBenchWorld : KitWorld<test::ScriptPhysicsTest> {
    using ScriptPhysicsTest::physics;
};

// Puts `count` units of that resource into the global table `units`.
template <typename World> void spawn_units(World &w, const char *resource, int count) {
    lua_State *L = w.env->L;
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        w.set_unit("u", w.spawn(resource));
        lua_getglobal(L, "u");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "units");
}

// Runs `setup`, which defines `frame(k)` and `check()`, times frames, clearing the temporaries
// after each as the engine does after a frame, and gives what `check()` returns afterwards ("" and
// the benchmark skipped on an error).
template <typename World>
std::string time_frames(benchmark::State &state, World &w, const std::string &setup, int items) {
    const std::string error = w.run(setup);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return "";
    }
    lua_State *L = w.env->L;
    lua_getglobal(L, "frame");
    const int frame = lua_gettop(L);
    int k = 0;
    for (auto _ : state) {
        lua_pushvalue(L, frame);
        lua_pushinteger(L, k++);
        lua_call(L, 1, 0);
        w.env->clear_temp_variables();
    }
    lua_settop(L, frame - 1);
    state.SetItemsProcessed(i64(state.iterations()) * items);
    return w.eval("return check()");
}

// What ours gave, for the script's run after it to match.
std::string ours_check;

void keep_or_compare(benchmark::State &state, bool ours, const std::string &check) {
    if (ours) ours_check = check;
    else if (!check.empty() && check != ours_check)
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

void face(benchmark::State &state, const char *update, bool ours) {
    BenchWorld w;
    w.add_unit("units/box");
    spawn_units(w, "units/box", UNITS);
    const std::string check =
        time_frames(state, w, std::string(FACE_SETUP) + "update = " + update, UNITS);
    keep_or_compare(state, ours, check);
}


// --- highest_prio_environment_at_position ---

enum { NAMES = 10, VOLUMES_A_NAME = 4, POINTS = 100 };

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
test::LevelWriter environment_level() {
    test::LevelWriter level;
    const std::vector<std::array<u32, 3>> square = {{0, 1, 2}, {0, 2, 3}};
    for (u32 n = 0; n < NAMES; ++n)
        for (u32 v = 0; v < VOLUMES_A_NAME; ++v) {
            const float x = float((n * 37 + v * 23) % 88), y = float((n * 53 + v * 29) % 88);
            level.volumes.push_back({{{x, y}, {x + 12, y}, {x + 12, y + 12}, {x, y + 12}},
                                     square,
                                     IdString32(("e" + std::to_string(n + 1)).c_str()).id()});
            level.volume_shapes.push_back({{x, y, -1}, {x + 12, y + 12, 1}, {72, 72}});
        }
    return level;
}

void environment(benchmark::State &state, const char *at, bool ours) {
    BenchWorld w;
    w.add_level("levels/environments", environment_level());
    const std::string check = time_frames(state, w, std::string(ENVIRONMENT_SETUP) + "at = " + at, POINTS);
    state.counters["inside"] = std::atof(w.eval("return frame(0)").c_str()); // of the first frame's points
    w.run("E.highest_prio_environment_destroy(P)");
    keep_or_compare(state, ours, check);
}


// --- ai_locomotion_update ---

const char AI_SETUP[] = R"(
X = tarrowen.EngineOptimizedExtensions
local V, U, Q = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion
ids, velocities = {}, {}
for i, u in ipairs(units) do
    ids[i] = X.ai_locomotion_register_extension(u, 20, 3, nil)
    X.ai_locomotion_set_movement_type(ids[i], 0)
    X.ai_locomotion_set_affected_by_gravity(ids[i], false)
end

-- Frame k's wanted velocity of unit i: a turn of a few degrees from the frame before.
local function wanted(i, k)
    local a = (i + k) * 0.05
    return math.cos(a) * 3, math.sin(a) * 3
end

-- Ours: the velocities handed to the extension, then its update.
function ours_frame(k)
    for i = 1, #ids do
        local vx, vy = wanted(i, k)
        X.ai_locomotion_set_wanted_velocity(ids[i], V(vx, vy, 0))
    end
    X.ai_locomotion_update(0, 1 / 30)
end
function ours_reset()
    for i = 1, #ids do X.ai_locomotion_teleport_to(ids[i], V(0, 0, 0), Q.identity()) end
end

-- The script form of a free unit's update: turn towards the velocity, move by it.
function lua_frame(k)
    local dt = 1 / 30
    for i, u in ipairs(units) do
        local vx, vy = wanted(i, k)
        if vx * vx + vy * vy >= 0.01 then
            -- Part way at the extension's default rotation speed of 10 a second.
            local q = Q.look(V(vx, vy, 0), V(0, 0, 1))
            U.set_local_rotation(u, 1, Q.normalize(Q.lerp(U.local_rotation(u, 1), q, 10 * dt)))
        end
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

-- 30 frames from the origin: the positions and yaws summed, to the centimetre and the degree.
function check()
    reset()
    for k = 0, 29 do frame(k) end
    local x, y, yaw = 0, 0, 0
    for _, u in ipairs(units) do
        local p = U.local_position(u, 1)
        x, y, yaw = x + V.x(p), y + V.y(p), yaw + Q.yaw(U.local_rotation(u, 1))
    end
    return string.format("%.2f %.2f %.0f", x, y, math.deg(yaw))
end
)";

void locomotion(benchmark::State &state, const char *form, bool ours) {
    PhysicsBenchWorld w;
    w.add_unit("units/crate", {{"root"}}, test::UnitWriter{});
    spawn_units(w, "units/crate", UNITS);
    extensions::ExtensionModuleState &s = extensions::module_state();
    s.physics_world = &w.physics();
    s.ai = make_new<extensions::AiLocomotionTables>(memory_globals::default_allocator(),
                                                    memory_globals::default_allocator());
    const std::string check = time_frames(
        state, w, std::string(AI_SETUP) + "frame, reset = " + form + "_frame, " + form + "_reset", UNITS);
    w.run("X.destroy_extensions()");
    s = extensions::ExtensionModuleState{};
    keep_or_compare(state, ours, check);
}


// --- volume_update ---

enum { VOLUMES = 10, UNITS_A_FRAME = 50 };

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
test::LevelWriter volume_level() {
    test::LevelWriter level;
    const std::vector<std::array<u32, 3>> square = {{0, 1, 2}, {0, 2, 3}};
    for (u32 n = 0; n < VOLUMES; ++n) {
        const float x = float((n * 41) % 80), y = float((n * 67) % 80);
        level.volumes.push_back({{{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y + 20}},
                                 square,
                                 IdString32(("v" + std::to_string(n + 1)).c_str()).id()});
        level.volume_shapes.push_back({{x, y, -1}, {x + 20, y + 20, 1}, {200, 200}});
    }
    return level;
}

void volumes(benchmark::State &state, const char *form, bool ours) {
    BenchWorld w;
    w.add_level("levels/volumes", volume_level());
    w.add_unit("units/box");
    spawn_units(w, "units/box", UNITS);
    const std::string check =
        time_frames(state, w, std::string("form = '") + form + "'\n" + VOLUME_SETUP, UNITS_A_FRAME);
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
    const std::string check = time_frames(
        state, w, std::string(TARGETING_SETUP) + "frame = " + form + "_frame", QUERIES);
    state.counters["results"] = std::atof(check.c_str()); // of frame 3's ten queries
    keep_or_compare(state, ours, check);
}


} // namespace

BENCHMARK_CAPTURE(face, ours, "E.all_update_units", true)->Name("all_update_units/ours");
BENCHMARK_CAPTURE(face, luajit, "lua_face", false)->Name("all_update_units/luajit");
BENCHMARK_CAPTURE(environment, ours,
                  "function(level, p) return E.highest_prio_environment_at_position(P, level, p) end", true)
    ->Name("highest_prio_environment_at_position/ours");
BENCHMARK_CAPTURE(environment, luajit, "lua_at", false)->Name("highest_prio_environment_at_position/luajit");
BENCHMARK_CAPTURE(locomotion, ours, "ours", true)->Name("ai_locomotion_update_free/ours");
BENCHMARK_CAPTURE(locomotion, luajit, "lua", false)->Name("ai_locomotion_update_free/luajit");
BENCHMARK_CAPTURE(volumes, ours, "ours", true)->Name("volume_update/ours");
BENCHMARK_CAPTURE(volumes, luajit, "lua", false)->Name("volume_update/luajit");
BENCHMARK_CAPTURE(targeting, ours, "ours", true)->Name("smart_targeting_query/ours");
BENCHMARK_CAPTURE(targeting, luajit, "lua", false)->Name("smart_targeting_query/luajit");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
