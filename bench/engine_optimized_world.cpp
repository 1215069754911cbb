// The `EngineOptimized` functions that work on a world, each beside the plain LuaJIT script it
// replaces: `all_update_units` turning 200 units towards their wanted velocities (lerped at a
// rotation speed, as a game's AI sets them up; the script through the Unit and Quaternion
// modules), and `highest_prio_environment_at_position` over 10 names of 4 volumes each for 100
// points (the script through the Level module's volume test). Each frame of both forms does the
// same set-up work (new wanted velocities, new points). The world is the script binding tests'
// kit: an application that never started, graphics and physics off.
#include "bench_ratio.h"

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

// The kit is a test fixture: its body is never run here.
struct BenchWorld : MemoryGlobals, test::ScriptLevelTest {
    void TestBody() override {}
    using ScriptLevelTest::add_level, ScriptLevelTest::add_unit, ScriptLevelTest::env, ScriptLevelTest::eval,
        ScriptLevelTest::run, ScriptLevelTest::set_unit, ScriptLevelTest::spawn;
};

// Runs `setup`, which defines `frame(k)` and `check()`, times frames, clearing the temporaries
// after each as the engine does after a frame, and gives what `check()` returns afterwards ("" and
// the benchmark skipped on an error).
std::string time_frames(benchmark::State &state, BenchWorld &w, const std::string &setup, int items) {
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
    lua_State *L = w.env->L;
    lua_newtable(L);
    for (int i = 0; i < UNITS; ++i) {
        w.set_unit("u", w.spawn("units/box"));
        lua_getglobal(L, "u");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "units");
    const std::string check =
        time_frames(state, w, std::string(FACE_SETUP) + "update = " + update, UNITS);
    keep_or_compare(state, ours, check);
}

void face_ours(benchmark::State &state) {
    face(state, "E.all_update_units", true);
}
void face_luajit(benchmark::State &state) {
    face(state, "lua_face", false);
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

void environment_ours(benchmark::State &state) {
    environment(state, "function(level, p) return E.highest_prio_environment_at_position(P, level, p) end", true);
}
void environment_luajit(benchmark::State &state) {
    environment(state, "lua_at", false);
}

} // namespace

BENCHMARK(face_ours)->Name("all_update_units/ours");
BENCHMARK(face_luajit)->Name("all_update_units/luajit");
BENCHMARK(environment_ours)->Name("highest_prio_environment_at_position/ours");
BENCHMARK(environment_luajit)->Name("highest_prio_environment_at_position/luajit");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
