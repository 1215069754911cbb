// Debug lines each frame: 1000 line objects of 100 lines each re-dispatched with unchanged counts,
// applied to the render side through update_lines (each object's vertices overwritten in place),
// against rebuilding a std::vector of every vertex from the same lines each frame. And 10000
// `LineObject.add_line` calls a frame from Lua through the binding (type, float and colour checks)
// against a raw lua_CFunction appending the same lines unchecked.

#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "engine/renderer/render_line_object.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <lua.hpp>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 OBJECTS = 1000, LINES = 100;

// Each object has its own y and its own colour. The object number stays below 1000, so it fits in
// the low bits of the colour and leaves the top byte at 0xFF.
std::vector<std::vector<LineObject::Line>> objects() {
    std::vector<std::vector<LineObject::Line>> out(OBJECTS);
    for (u32 o = 0; o < OBJECTS; ++o)
        for (u32 i = 0; i < LINES; ++i)
            out[o].push_back({{float(i), float(o), 0}, {float(i), float(o), 1}, 0xFF000000 | o});
    return out;
}

void update_lines(benchmark::State &state) {
    const auto lines = objects();
    RenderLineObject r(memory_globals::default_allocator(), IdString32("line_object"), 0, 0.95f, nullptr);
    // This first pass introduces the objects before timing starts, so the loop below measures only
    // updates whose line counts have not changed.
    for (u32 o = 0; o < OBJECTS; ++o)
        r.update_lines(o, LINES, lines[o].data());
    for (auto _ : state) {
        for (u32 o = 0; o < OBJECTS; ++o)
            r.update_lines(o, LINES, lines[o].data());
        benchmark::DoNotOptimize(r.lines.vertices.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS * LINES);
}

struct Vertex {
    float x, y, z;
    u32 colour;
};

// The vector starts empty in each frame and reserves nothing, so its repeated growth and copying
// are part of the measured cost.
void rebuild_vector(benchmark::State &state) {
    const auto lines = objects();
    for (auto _ : state) {
        std::vector<Vertex> vertices;
        for (const auto &object : lines)
            for (const LineObject::Line &l : object) {
                vertices.push_back({l.from[0], l.from[1], l.from[2], l.colour});
                vertices.push_back({l.to[0], l.to[1], l.to[2], l.colour});
            }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS * LINES);
}

constexpr int ADDS_PER_FRAME = 10000;

// Unchecked: the object, a packed colour from the Vector4's bytes and the two Vector3s.
int add_line_raw(lua_State *L) {
    // Nothing here is checked, so the arguments must come in exactly this order: the object's
    // address as light userdata, the colour, then the two end points. The components of a vector
    // begin one float into its userdata, hence the + 1.
    auto *o = static_cast<LineObject *>(lua_touserdata(L, 1));
    const float *c = static_cast<const float *>(lua_touserdata(L, 2)) + 1;
    const float *from = static_cast<const float *>(lua_touserdata(L, 3)) + 1;
    const float *to = static_cast<const float *>(lua_touserdata(L, 4)) + 1;
    // The first component goes to the top byte, so the (255, 255, 0, 0) of make_colour becomes
    // 0xFFFF0000.
    const u32 colour =
        (u32(c[0]) & 0xFF) << 24 | (u32(c[1]) & 0xFF) << 16 | (u32(c[2]) & 0xFF) << 8 | (u32(c[3]) & 0xFF);
    o->add_line(colour, {from[0], from[1], from[2]}, {to[0], to[1], to[2]});
    return 0;
}

int make_vector3(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector3(
        {float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))});
    return 1;
}

int make_colour(lua_State *L) {
    LuaStack{L, 0, 0}.push_vector4({255, 255, 0, 0});
    return 1;
}

// Runs the same script for both sides; only the function behind the global add_line and the form
// of the object passed to it differ.
void add_lines_from_lua(benchmark::State &state, bool raw) {
    Allocator &a = memory_globals::default_allocator();
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    load_line_object_api(*env, nullptr, a);
    lua_getglobal(L, "tarrowen");
    lua_getfield(L, -1, "LineObject");
    // The engine's function is pushed in either case. With raw set, the C function lands on top of
    // it and is the one lua_setglobal pops; lua_settop then drops what remains.
    lua_getfield(L, -1, "add_line");
    if (raw) lua_pushcfunction(L, add_line_raw);
    lua_setglobal(L, "add_line");
    lua_settop(L, 0);
    // Both sides build their arguments through these two functions, so that part of the cost is
    // equal.
    lua_pushcfunction(L, make_vector3);
    lua_setglobal(L, "Vector3");
    lua_pushcfunction(L, make_colour);
    lua_setglobal(L, "Color");
    // Lives on the C++ stack and is reached from Lua by address or handle, so it must stay alive
    // until the state is closed.
    LineObject object(a, 0);
    // The unchecked binding takes the object's address; the engine's its handle.
    if (raw)
        lua_pushlightuserdata(L, &object);
    else
        push_script_object(L, &object, "LineObject");
    lua_setglobal(L, "lines");
    // The colour and the two points are made once a frame, outside the loop, and the globals are
    // copied to locals, so the loop does little besides calling add_line.
    luaL_dostring(
        L, "function frame(n) local add, o = add_line, lines local c, a, b = Color(), Vector3(0, 0, 0), "
           "Vector3(1, 2, 3) for i = 1, n do add(o, c, a, b) end end");
    lua_getglobal(L, "frame");
    // lua_call pops the function it runs, so the original stays at this index and a copy is pushed
    // for each frame.
    const int frame = lua_gettop(L);
    for (auto _ : state) {
        // Without this, the lines of one frame would pile up on those of the frame before. Both
        // sides pay for it inside the timed loop.
        object.reset();
        lua_pushvalue(L, frame);
        lua_pushinteger(L, ADDS_PER_FRAME);
        lua_call(L, 1, 0);
        // The vectors made by the script are temporaries of the environment, so they are released
        // after each frame and not kept for the whole run.
        env->clear_temp_variables();
        benchmark::DoNotOptimize(object.lines.data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * ADDS_PER_FRAME);
    // The state is closed while the environment that holds it still exists.
    lua_close(L);
    make_delete(a, env);
}

void add_line_binding(benchmark::State &state) {
    add_lines_from_lua(state, false);
}
void add_line_unchecked(benchmark::State &state) {
    add_lines_from_lua(state, true);
}

} // namespace

BENCHMARK(add_line_binding)->Name("lua_add_line_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(add_line_unchecked)->Name("lua_add_line_10000/raw_cfunction")->Unit(benchmark::kMicrosecond);
BENCHMARK(update_lines)->Name("redispatch_1000x100/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(rebuild_vector)->Name("redispatch_1000x100/rebuilt_vector")->Unit(benchmark::kMicrosecond);

// The benchmarks take the default allocator without starting the memory globals themselves, so
// they have to run inside this wrapper.
int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
