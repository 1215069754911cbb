// `EngineOptimized.closest_pos_at_main_path` over a path of 1000 points and
// `EngineOptimized.utility_from_spline` on a curve of 6 points, each beside the plain LuaJIT script
// it replaces, working on plain numbers.
#include "bench_ratio.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/lua_environment.h"
#include "application/script/script_vector3.h"
#include "foundation/memory/memory_globals.h"

#include <lua.hpp>

using namespace tarrowen;

namespace {

enum { CALLS_PER_RUN = 200 };

// A zigzag of 1000 points, the same in both forms: the module's registered path and the script's
// arrays.
const char SETUP[] = R"(
E = tarrowen.EngineOptimized
local B = tarrowen.Vector3Box
px, py, pz, pd = {}, {}, {}, {}
local boxes, ids, d = {}, {}, 0
for i = 1, 1000 do
    local x, y = i * 2, (i % 2) * 3
    if i > 1 then d = d + math.sqrt((x - px[i - 1]) ^ 2 + (y - py[i - 1]) ^ 2) end
    px[i], py[i], pz[i], pd[i] = x, y, 0, d
    boxes[i] = B(x, y, 0)
    ids[i] = 1
end
E.register_main_path(boxes, pd, ids, 1)
E.register_utility_consideration(nil, {{spline = {0, 0, 0.25, 0.2, 0.5, 1, 0.75, 0.6, 0.9, 0.3, 1, 0}, max_value = 10}})
spline = {0, 0, 0.25, 0.2, 0.5, 1, 0.75, 0.6, 0.9, 0.3, 1, 0}

-- The script form of the closest-position scan (one section: no snapping).
function lua_closest(x, y, z)
    local best, bi, bx, by, bz = math.huge, 1, px[1], py[1], pz[1]
    for j = 2, #px do
        local ax, ay, az = px[j - 1], py[j - 1], pz[j - 1]
        local dx, dy, dz = px[j] - ax, py[j] - ay, pz[j] - az
        local t = (x - ax) * dx + (y - ay) * dy + (z - az) * dz
        local cx, cy, cz
        if t <= 0 then cx, cy, cz = ax, ay, az
        else
            local l2 = dx * dx + dy * dy + dz * dz
            if l2 > t then local s = t / l2 cx, cy, cz = ax + dx * s, ay + dy * s, az + dz * s
            else cx, cy, cz = px[j], py[j], pz[j] end
        end
        local ex, ey, ez = cx - x, cy - y, cz - z
        local d2 = ex * ex + ey * ey + ez * ez
        if d2 < best then best, bi, bx, by, bz = d2, j - 1, cx, cy, cz end
    end
    local fx, fy, fz = bx - px[bi], by - py[bi], bz - pz[bi]
    local along = pd[bi] + math.sqrt(fx * fx + fy * fy + fz * fz)
    return bx, by, bz, along, along / pd[#pd], bi - 1, 1
end

function lua_utility(v)
    local x = v / 10
    if x > 1 then x = 1 elseif x < 0 then x = 0 end
    local p, c = spline, #spline
    if c <= 2 then return 0 end
    local i = 3
    while x > p[i] do
        i = i + 2
        if i > c then return 0 end
    end
    return p[i + 1] + (p[i + 1] - p[i - 1]) / (p[i] - p[i - 2]) * (x - p[i])
end
)";

void time_loop(benchmark::State &state, const char *loop) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    script_interface_vector3::load(*env);
    load_engine_optimized_api(*env, nullptr, a);
    if (luaL_dostring(L, SETUP) || luaL_dostring(L, loop)) state.SkipWithError(lua_tostring(L, -1));
    lua_getglobal(L, "loop");
    const int f = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, f);
        lua_pushinteger(L, CALLS_PER_RUN);
        lua_call(L, 1, 0);
        env->clear_temp_variables();
    }
    state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
    luaL_dostring(L, "E.unregister_main_path()");
    lua_close(L);
    make_delete(a, env);
    memory_globals::shutdown();
}

void closest_ours(benchmark::State &state) {
    time_loop(state, "local V = tarrowen.Vector3 function loop(n) local f = E.closest_pos_at_main_path "
                     "for i = 1, n do local p, d = f(V(i * 9.7, 1, 0)) end end");
}
void closest_luajit(benchmark::State &state) {
    time_loop(state,
              "function loop(n) for i = 1, n do local x, y, z, d = lua_closest(i * 9.7, 1, 0) end end");
}
void utility_ours(benchmark::State &state) {
    time_loop(state, "function loop(n) local f = E.utility_from_spline local s = 0 "
                     "for i = 1, n do s = s + f(0, i * 0.05) end end");
}
void utility_luajit(benchmark::State &state) {
    time_loop(state, "function loop(n) local s = 0 for i = 1, n do s = s + lua_utility(i * 0.05) end end");
}

} // namespace

BENCHMARK(closest_ours)->Name("closest_pos_at_main_path/ours");
BENCHMARK(closest_luajit)->Name("closest_pos_at_main_path/luajit");
BENCHMARK(utility_ours)->Name("utility_from_spline/ours");
BENCHMARK(utility_luajit)->Name("utility_from_spline/luajit");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
