// `EngineOptimized.all_update_units` turning 200 units towards their wanted velocities (lerped at
// a rotation speed, as a game's AI sets them up) beside the plain LuaJIT script doing the same per
// unit through the Unit and Quaternion modules. Both loops give every unit a new wanted velocity
// each frame, as a game does. The units live in a world of the script binding tests' kit (an
// application that never started, graphics and physics off).
#include "bench_ratio.h"

#include "support/script_world.h"

#include <cmath>

using namespace tarrowen;

namespace {

enum { UNITS = 200 };

// The memory globals, up before the world and down after it.
struct MemoryGlobals {
    MemoryGlobals() { memory_globals::init(); }
    ~MemoryGlobals() { memory_globals::shutdown(); }
};

// The kit is a test fixture: its body is never run here.
struct BenchWorld : MemoryGlobals, test::ScriptWorldTest {
    void TestBody() override {}
    using ScriptWorldTest::add_unit, ScriptWorldTest::env, ScriptWorldTest::run, ScriptWorldTest::set_unit,
        ScriptWorldTest::spawn, ScriptWorldTest::unit;
};

const char SETUP[] = R"(
E = tarrowen.EngineOptimized
local V, U, Q = tarrowen.Vector3, tarrowen.Unit, tarrowen.Quaternion
extensions = {}
for i, u in ipairs(units) do
    extensions[u] = {_lerp_rotation = true, _rotation_speed = 5, _rotation_speed_modifier = 1}
end

-- Every unit's wanted velocity for frame k: a turn of a few degrees from the frame before.
function steer(k)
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
)";

// The yaws of the units' roots, in degrees, summed.
float yaw_sum(const std::vector<UnitReference> &units) {
    float sum = 0;
    for (UnitReference u : units) {
        const auto &r = BenchWorld::unit(u).scene_graph.local[0].rot.m;
        sum += std::atan2(r[0][1], r[0][0]) * 57.29578f;
    }
    return sum;
}

float run(benchmark::State &state, const char *update) {
    BenchWorld w;
    w.add_unit("units/box");
    std::vector<UnitReference> units;
    for (int i = 0; i < UNITS; ++i)
        units.push_back(w.spawn("units/box"));
    lua_State *L = w.env->L;
    lua_newtable(L);
    for (int i = 0; i < UNITS; ++i) {
        w.set_unit("u", units[size_t(i)]);
        lua_getglobal(L, "u");
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "units");
    const std::string error = w.run(std::string(SETUP) + "function frame(k) steer(k) " + update + " end");
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return 0;
    }
    lua_getglobal(L, "frame");
    const int frame = lua_gettop(L);
    int k = 0;
    for (auto _ : state) {
        lua_pushvalue(L, frame);
        lua_pushinteger(L, k++);
        lua_call(L, 1, 0);
        w.env->clear_temp_variables();
    }
    state.SetItemsProcessed(i64(state.iterations()) * UNITS);
    // The first 30 frames again from unturned units give the result both forms must match.
    w.run("for _, u in ipairs(units) do tarrowen.Unit.set_local_rotation(u, 1, tarrowen.Quaternion.identity()) end");
    for (int f = 0; f < 30; ++f) {
        lua_pushvalue(L, frame);
        lua_pushinteger(L, f);
        lua_call(L, 1, 0);
        w.env->clear_temp_variables();
    }
    return yaw_sum(units);
}

float ours_yaws, luajit_yaws;

void face_ours(benchmark::State &state) {
    ours_yaws = run(state, "E.all_update_units(1 / 30, extensions)");
}
void face_luajit(benchmark::State &state) {
    luajit_yaws = run(state, "lua_face(1 / 30, extensions)");
    if (std::fabs(luajit_yaws - ours_yaws) > 0.01f * UNITS)
        state.SkipWithError("the script's rotations differ from the module's");
}

} // namespace

BENCHMARK(face_ours)->Name("all_update_units/ours");
BENCHMARK(face_luajit)->Name("all_update_units/luajit");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
