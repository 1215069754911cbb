// `EngineOptimized.closest_pos_at_main_path` over a path of 1000 points,
// `EngineOptimized.utility_from_spline` on a curve of 6 points and the UI layout walks over a tree of
// 500 nodes (cached and direct), each beside the plain LuaJIT script it replaces.
#include "bench_ratio.h"

#include "application/script/if_vector3.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/memory_globals.h"

#include <lua.hpp>

using namespace tarrowen;

namespace {

// Times native module calls against plain script forms of the same work, all inside Lua. Each
// benchmark function passes `time_loop` a chunk that defines a global `loop(n)`; `time_loop`
// builds a new Lua environment, runs SETUP to make the shared data as Lua globals, runs the chunk,
// then calls `loop` once an iteration with CALLS_PER_RUN. Batching the calls keeps the cost of
// entering Lua from C++ small beside the work measured. The chunks use SETUP's globals, so SETUP
// has to run first.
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

-- A UI tree of 500 nodes: 10 panels of 7 rows of 6 cells, mixed sizes and alignments.
local H, V = {"left", "center", "right"}, {"bottom", "center", "top"}
local function cell(i, children)
    local n = {world_position = {}, local_position = {i, i * 2, 0}, offset = {1, 1, 0.1},
               horizontal_alignment = H[i % 3 + 1], vertical_alignment = V[(i + 1) % 3 + 1]}
    if i % 2 == 0 then n.size = {20 + i, 10 + i} end
    if children then n.children, n.num_children = children, #children end
    return n
end
ui = {}
for a = 1, 10 do
    local rows = {}
    for b = 1, 7 do
        local cells = {}
        for c = 1, 6 do cells[c] = cell(c) end
        rows[b] = cell(b, cells)
    end
    ui[a] = cell(a, rows)
end
ui_cache = E.scenegraph_cached_init(ui)

-- The script form of the walk, reading every node's fields each time.
function lua_layout(px, py, pz, children, w, h)
    for _, n in pairs(children) do
        local lp, of, size = n.local_position, n.offset, n.size
        local x, y, z = px + (lp and lp[1] or 0), py + (lp and lp[2] or 0), pz + (lp and lp[3] or 0)
        local nw, nh = 0, 0
        if size then nw, nh = size[1], size[2] end
        local ha, va = n.horizontal_alignment, n.vertical_alignment
        if ha == "center" then x = x + w * 0.5 - nw * 0.5 elseif ha == "right" then x = x + w - nw end
        if va == "center" then y = y + h * 0.5 - nh * 0.5 elseif va == "top" then y = y + h - nh end
        x, y, z = x + (of and of[1] or 0), y + (of and of[2] or 0), z + (of and of[3] or 0)
        local wp = n.world_position
        wp[1], wp[2], wp[3] = x, y, z
        if (n.num_children or 0) > 0 then
            if size then lua_layout(x, y, z, n.children, nw, nh) else lua_layout(x, y, z, n.children, w, h) end
        end
    end
end
)";

// The benchmark library may call a benchmark several times with different iteration counts, so
// everything from the allocators to the Lua state is made and taken down in here. Both ends lie
// outside the state loop and aren't timed.
void time_loop(benchmark::State &state, const char *loop) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    script_interface_vector3::load(*env);
    load_engine_optimized_api(*env, nullptr, a);
    // The `||` stops at the first chunk that fails, with its message on top of the stack. After
    // SkipWithError the state loop runs no iterations, so a missing `loop` isn't called and
    // control still reaches the teardown.
    if (luaL_dostring(L, SETUP) || luaL_dostring(L, loop)) state.SkipWithError(lua_tostring(L, -1));
    lua_getglobal(L, "loop");
    const int f = lua_gettop(L);
    for (auto _ : state) {
        // lua_call pops the function and its argument, so each iteration pushes a copy and the
        // original stays at index `f`.
        lua_pushvalue(L, f);
        lua_pushinteger(L, CALLS_PER_RUN);
        lua_call(L, 1, 0);
        // Vectors the loop made are dropped once a run, not once a call, and inside the timed part
        // for both forms.
        env->clear_temp_variables();
    }
    state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
    // These calls need the globals E and ui_cache, so they come before lua_close. Closing runs the
    // finalizers left in the state, so `env` goes after it, and the allocators last, since `a` is
    // one of them.
    luaL_dostring(L, "E.unregister_main_path() E.scenegraph_cached_deinit(ui_cache)");
    lua_close(L);
    make_delete(a, env);
    memory_globals::shutdown();
}

// The queries run along the path: x goes from 9.7 to 200 * 9.7 = 1940, and the path spans 2 to
// 2000. The Vector3 made for each call is part of the measured time.
void closest_ours(benchmark::State &state) {
    time_loop(state, "local V = tarrowen.Vector3 function loop(n) local f = E.closest_pos_at_main_path "
                     "for i = 1, n do local p, d = f(V(i * 9.7, 1, 0)) end end");
}
// The same points, passed as plain numbers. The script tests all 999 segments for each of them,
// however early the nearest one comes.
void closest_luajit(benchmark::State &state) {
    time_loop(state,
              "function loop(n) for i = 1, n do local x, y, z, d = lua_closest(i * 9.7, 1, 0) end end");
}
// The values run from 0.05 to 200 * 0.05 = 10, the curve's max_value, so the calls cover the whole
// curve.
void utility_ours(benchmark::State &state) {
    time_loop(state, "function loop(n) local f = E.utility_from_spline local s = 0 "
                     "for i = 1, n do s = s + f(0, i * 0.05) end end");
}
// For v = 5 the script gets x = 0.5, passes the point at 0.25, stops at the one at 0.5 and returns
// its height, 1.
void utility_luajit(benchmark::State &state) {
    time_loop(state, "function loop(n) local s = 0 for i = 1, n do s = s + lua_utility(i * 0.05) end end");
}

// The cache comes from SETUP, so building it isn't timed. It was made from the same `ui` table
// that is passed here.
void layout_cached(benchmark::State &state) {
    time_loop(state,
              "local V = tarrowen.Vector3 function loop(n) local f = E.scenegraph_cached_update_children "
              "for i = 1, n do f(ui_cache, V(0, 0, 0), ui, 0, 1280, 720) end end");
}
void layout_direct(benchmark::State &state) {
    time_loop(state, "local V = tarrowen.Vector3 function loop(n) local f = E.scenegraph_update_children "
                     "for i = 1, n do f(V(0, 0, 0), ui, 0, 1280, 720) end end");
}
// The walk visits 10 * (1 + 7 * (1 + 6)) = 500 nodes. Positions are computed from the parent's and
// written over the old ones, so repeated calls do equal work. The first panel is centred,
// top-aligned and has no size: x = 1 + 640 + 1 = 642, y = 2 + 720 + 1 = 723.
void layout_luajit(benchmark::State &state) {
    time_loop(state, "function loop(n) for i = 1, n do lua_layout(0, 0, 0, ui, 1280, 720) end end");
}

} // namespace

BENCHMARK(closest_ours)->Name("closest_pos_at_main_path/ours");
BENCHMARK(closest_luajit)->Name("closest_pos_at_main_path/luajit");
BENCHMARK(utility_ours)->Name("utility_from_spline/ours");
BENCHMARK(utility_luajit)->Name("utility_from_spline/luajit");
BENCHMARK(layout_cached)->Name("scenegraph_cached_update_children/ours");
BENCHMARK(layout_luajit)->Name("scenegraph_cached_update_children/luajit");
BENCHMARK(layout_direct)->Name("scenegraph_update_children/ours");
// The cached and the direct walk have the same script counterpart, so `layout_luajit` is
// registered twice, once beside each.
BENCHMARK(layout_luajit)->Name("scenegraph_update_children/luajit");

// No allocators are set up here, because `time_loop` brings them up and down itself.
int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
