// A call from a LuaJIT loop into an engine function through the binding layer (LuaStack getters
// with their type and float checks, a temporary Vector3 result) beside a raw lua_CFunction that
// does the same arithmetic without the checks; and `Unit.world_position` through the Unit module
// beside a raw lua_CFunction that resolves the same unit and pushes its position unchecked; and
// `Unit.set_vector4_for_materials` on a unit of 4 meshes beside a raw lua_CFunction making the same
// Material::set_vector4 calls unchecked; and a frame of 200 `Gui.rect` and 20 `Gui.slug_text`
// calls into an immediate GUI beside raw lua_CFunctions making the same `Gui` calls unchecked.
#include "bench_ratio.h"

#include "application/gui/glyph_font.h"
#include "application/gui/gui.h"
#include "application/gui/gui_text.h"
#include "application/rendering/render_interface.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/glyph_font_writer.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <lua.hpp>
#include <new>

using namespace tarrowen;

namespace {

enum { CALLS_PER_RUN = 1000 };

int scale_binding(lua_State *L) {
    LuaStack stack{L, 0, 0};
    const Vector3 &v = *stack.get_vector3(1);
    const float s = stack.get_float(2);
    stack.push_vector3({v.x * s, v.y * s, v.z * s});
    return 1;
}

float raw_result[4];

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
    const int loop = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, loop);
        lua_pushinteger(L, CALLS_PER_RUN);
        lua_call(L, 1, 0);
        env.clear_temp_variables();
    }
    state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
}

void run(benchmark::State &state, lua_CFunction scale) {
    memory_globals::init();
    LuaEnvironment *env = make_new<LuaEnvironment>(memory_globals::default_allocator(), nullptr);
    lua_State *L = env->L;
    lua_pushcfunction(L, scale);
    lua_setglobal(L, "scale");
    lua_pushcfunction(L, make_vector3);
    lua_setglobal(L, "Vector3");
    luaL_dostring(L, "function loop(n) local v = Vector3() for i = 1, n do local r = scale(v, 2.0) end end");
    time_loop(state, *env);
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
    LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
    lua_State *L = env->L;
    load_unit_api(*env, nullptr, a);
    lua_getglobal(L, "tarrowen");
    lua_getfield(L, -1, "Unit");
    lua_getfield(L, -1, name);
    if (raw) lua_pushcfunction(L, raw);
    lua_setglobal(L, name);
    lua_settop(L, 0);
    lua_pushlightuserdata(L, reinterpret_cast<void *>((uintptr_t(reference) << 2) | 1));
    lua_setglobal(L, "u");
    return env;
}

// The memory globals and the unit reference table.
Allocator &start_globals() {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    unit_reference::create_table(a);
    return a;
}

// A unit record of zeros, for a run to construct the fields it reads.
Unit *zeroed_unit() {
    alignas(Unit) static u8 storage[sizeof(Unit)];
    memset(storage, 0, sizeof storage);
    return reinterpret_cast<Unit *>(storage);
}

// The unit reads only its scene graph: the rest of the unit record stays zero, unconstructed.
int world_position_raw(lua_State *L) {
    const UnitReference reference = u32(uintptr_t(lua_touserdata(L, 1)) >> 2);
    const Unit *unit = unit_reference::dereference(reference);
    const Matrix4x4 &m = unit->scene_graph.world[lua_tointeger(L, 2) - 1];
    memcpy(raw_result + 1, m.m[3], 3 * sizeof(float));
    lua_pushlightuserdata(L, raw_result);
    return 1;
}

void run_world_position(benchmark::State &state, bool raw) {
    Allocator &a = start_globals();
    Unit *unit = zeroed_unit();
    SceneGraph *graph = new (&unit->scene_graph) SceneGraph(a, 2);
    graph->world[0].m[3][0] = 4.0f;
    const UnitReference reference = unit_reference::allocate(unit);

    LuaEnvironment *env =
        unit_environment(a, reference, "world_position", raw ? world_position_raw : nullptr);
    lua_State *L = env->L;
    luaL_dostring(
        L, "function loop(n) local f, u = world_position, u for i = 1, n do local p = f(u, 1) end end");
    time_loop(state, *env);
    lua_close(L);
    make_delete(a, env);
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
    luaL_dostring(L, "function loop(n) local f, u, v = set_vector4_for_materials, u, Vector4() "
                     "for i = 1, n do f(u, 'color', v) end end");
    time_loop(state, *env);
    lua_close(L);
    make_delete(a, env);
    unit_reference::release(reference);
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

} // namespace

// --- Gui items ---

Gui *bench_gui = nullptr;
u32 bench_font_name = 0;

const float *temp_components(lua_State *L, int i) {
    return static_cast<const float *>(lua_touserdata(L, i)) + 1;
}

int rect_raw(lua_State *L) {
    const float *p = temp_components(L, 2), *size = temp_components(L, 3), *c = temp_components(L, 4);
    GuiRect r = {};
    r.x = p[0];
    r.y = p[1];
    r.layer = u32(p[2]);
    r.width = size[0];
    r.height = size[1];
    r.colour = u32(c[0]) << 24 | u32(c[1]) << 16 | u32(c[2]) << 8 | u32(c[3]);
    bench_gui->rect(bench_gui->next_primitive++, r);
    return 0;
}

int slug_text_raw(lua_State *L) {
    GuiTextParameters t;
    t.text = lua_tostring(L, 2);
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
        for (const char *type : {"slug", "material"})
            resources.register_type(type);
        test::GlyphFontWriter writer;
        writer.glyphs.resize(2);
        for (u32 c = 32; c < 127; ++c)
            writer.characters[c] = 1;
        const std::vector<u8> font_bytes = writer.bytes();
        GlyphFont font = {
            reinterpret_cast<const GlyphFontHeader *>(font_bytes.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES),
            1, nullptr, nullptr, nullptr};
        Material material(a, nullptr);
        test::SingleMaterialResource text_material(&material);
        {
            ScopedLock l(resources.lock);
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
        const ScriptFunction calls[2] = {{"rect", rect_raw}, {"slug_text", slug_text_raw}};
        for (const ScriptFunction &f : calls) {
            if (raw)
                lua_pushcfunction(L, f.function);
            else
                lua_getfield(L, -1, f.name);
            lua_setglobal(L, f.name);
        }
        lua_settop(L, 0);
        lua_pushlightuserdata(L, &gui);
        lua_setglobal(L, "g");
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
            world.buffer.reset();
        }
        state.SetItemsProcessed(i64(state.iterations()) * 220);
        lua_close(L);
        make_delete(a, env);
        bench_gui = nullptr;
        gui.destroy();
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
BENCHMARK(gui_frame_through_binding)->Name("gui_items_frame/ours");
BENCHMARK(gui_frame_raw_cfunction)->Name("gui_items_frame/raw_cfunction");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
