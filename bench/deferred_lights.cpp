// The deferred lighting of 2000 visible local lights of the three types: the modifier's render
// (partition, volume sort, light variables bound once per shader for the call, then thirteen
// setters per light) beside a plain loop that partitions the same way, sorts with std::sort and
// looks every light variable up in the pass again for every light. Both record the same draws; the
// lighting shader declares its thirteen light variables among forty others, as lighting shaders do.

#include "application/rendering/null_render_device.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/deferred_shading.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/light_partners.h"
#include "bench_ratio.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/light.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

constexpr u32 LIGHTS = 2000;
constexpr u32 SHADOW_CASTERS = 200;
// Lies above the bits the plain loop uses for its draw order: step 1999 shifted by 30 stays below
// bit 41, so the two never overlap.
const u64 KEY = u64(1) << 46;

// Every shadow caster has its face maps.
struct BenchAtlas : ShadowAtlas {
    BenchAtlas() : ShadowAtlas(ATLASED_SHADOW_MAPPING), matrix{}, description{} {
        description.width = 4096;
        description.height = 4096;
    }
    const Matrix4x4 *shadow_matrix(u32, u32, u32) const override { return &matrix; }
    const Matrix4x4 *shadow_pose(u32, u32) const override { return &matrix; }
    // With this constant answer, the split into shadowed and plain lights depends only on a
    // light's position relative to first_shadow_caster.
    bool has_shadow(u32, u32, u32) const override { return true; }
    u32 map_count() const override { return 0; }
    const RenderTargetDescription *atlas_description() const override { return &description; }
    Matrix4x4 matrix;
    RenderTargetDescription description;
};

// The scene both cases render. Several members hold raw pointers to others: the description to
// variables and pass, the registry to atlas, the context to most of the rest. An instance must
// therefore stay where it was constructed and not be copied or moved.
struct Bench {
    Bench()
        : a(memory_globals::default_allocator()), device(a), shaders(a), description(a), modifier(a),
          world(a, nullptr, nullptr, nullptr), registry(a), resources(a) {
        // The three arrays run in parallel: entry i of classes and counts describes
        // light_names[i]. The two names ending in "maps" are arrays of six matrices, hence class
        // 10 and count 6 at indices 6 and 8.
        const char *light_names[] = {"light_position",
                                     "light_proxy_scale",
                                     "light_color",
                                     "light_falloff",
                                     "light_spot_falloff",
                                     "world_to_shadow_map",
                                     "world_to_shadow_maps",
                                     "world_to_static_shadow_map",
                                     "world_to_static_shadow_maps",
                                     "light_box_min",
                                     "light_box_max",
                                     "shadow_intensity",
                                     "shadow_map_resolution"};
        const u32 classes[] = {2, 2, 2, 2, 2, 4, 10, 4, 10, 2, 2, 0, 3};
        const u32 counts[] = {1, 1, 1, 1, 1, 1, 6, 1, 6, 1, 1, 1, 1};
        // Other variables first and between, as a compiler lays a shader's buffer out.
        u32 offset = 0;
        for (u32 i = 0; i < 53; ++i) {
            // Every fourth variable is a light's: i = 3, 7, ... 51 select names 0 to 12, and the
            // other 40 of the 53 are fillers. Adding a light variable means raising the bound of
            // 13 and the loop's 53 together.
            const bool light = i % 4 == 3 && i / 4 < 13;
            const u32 klass = light ? classes[i / 4] : SHADER_VECTOR4;
            const u32 count = light ? counts[i / 4] : 1;
            const std::string name = light ? light_names[i / 4] : "material_value" + std::to_string(i);
            variables.push_back({klass, count, IdString32(name.c_str()).id(), offset, klass >= 6 ? 64u : 0u});
            // Advances past all elements of the variable, so the next one starts behind them: an
            // array of class 10 and count 6 takes 64 * 6 = 384 bytes. After the loop, offset is
            // the size of the whole buffer.
            offset += (klass == SHADER_MATRIX4X4 || klass >= 6 ? 64 : 16) * count;
        }
        description.name = IdString32("bench_light_shader").id();
        description.contexts.push_back(
            {IdString32("per_light").id(), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
        // The pointer is taken only once variables is complete; a later push_back could move the
        // array and leave the description pointing at freed memory.
        description.buffers.push_back({variables.data(), u32(variables.size()), offset, 32});
        // The same 32 as in the buffer entry above, in front of the variables' bytes.
        description.data_size = 32 + offset;
        pass = {};
        pass.draw_sort_key[0] = 1;
        pass.layer_sort[0] = 2;
        description.passes = &pass;
        description.pass_count = 1;
        // No resource contexts: the shader gets no GPU resources.
        const ShaderContextCallbacks none = {nullptr,
                                             [](void *) -> RenderResourceContext * { return nullptr; },
                                             [](void *, RenderResourceContext *) {}};
        shaders.add_shader(description, description.name, {nullptr, 0}, none);
        // The names form a chain: template "bench_light", its entry "default", and the option
        // naming the shader added above. Both cases later ask for the context index of "default",
        // so the spelling must agree.
        ShaderTemplateOption option = {description.name, 0, nullptr, 0};
        ShaderTemplateEntry entry = {IdString32("default").id(), &option, 1};
        shaders.register_template({IdString32("bench_light").id(), &entry, 1});

        // No mesh is loaded: the flag and a primitive count of 80 stand in for one, for every
        // light type. All slots resolve to the same shader, so lit and shadowed draws declare the
        // same variables.
        for (DeferredShading::LightTypeEntry &e : modifier.light_types) {
            e.has_mesh = true;
            e.batch.batch.primitive_count = 80;
            for (DeferredShading::ShaderSlot &s : e.slots) {
                s.shader.name = IdString32("bench_light").id();
                s.resolved = shaders.find(s.shader.name, s.shader, nullptr);
            }
        }
        modifier.shadow_modifier = IdString32("atlas").id();
        // The registry stores a bare integer, which loses the type. Casting to Modifier first
        // fixes the address to that of the Modifier base, which need not equal the address of the
        // derived object.
        registry.find_or_insert(modifier.shadow_modifier)->value =
            reinterpret_cast<u64>(static_cast<Modifier *>(&atlas));

        // A fixed seed gives the same lights on every run, and both cases share them.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-50, 50), reach(1, 20);
        for (u32 i = 0; i < LIGHTS; ++i) {
            LightState s = {};
            // Cycles through the types, so neighbouring lights differ in type and each type gets
            // 666 or 667 lights.
            s.type = i % 3;
            s.color[0] = s.color[1] = s.color[2] = 1.0f;
            s.intensity = 2.0f;
            // Start and end use separate draws: the start falls between -5 and -0.25, the end
            // between 1 and 20, so the start stays below the end and the volumes vary.
            s.falloff_start = -reach(random) / 4;
            s.falloff_end = reach(random);
            s.box_min_y = -2;
            s.spot_angle_start = 0.5f;
            s.spot_angle_end = 1.0f;
            s.box_max_z = 2;
            lights.push_back(std::make_unique<RenderLight>(Light(nullptr, 0, s, 0), 0));
            for (u32 k = 0; k < 3; ++k)
                lights.back()->world_pose.m[3][k] = position(random);
            // Points at the heap object, not into the lights vector, so it stays valid while that
            // vector grows.
            world.view_lights.visible.push_back(lights.back().get());
        }
        // The casters are the last 200 lights, from index 1800. The loop below adds one fade per
        // caster in the same order, so light 1850 has fade entry 50; the plain loop relies on
        // this.
        world.view_lights.first_shadow_caster = LIGHTS - SHADOW_CASTERS;
        for (u32 i = LIGHTS - SHADOW_CASTERS; i < LIGHTS; ++i)
            world.view_lights.shadow_fades.push_back({world.view_lights.visible[i], 0.5f});

        context = {};
        context.device = &device;
        context.resource_set = &resources;
        context.render_world = &world;
        context.viewport[2] = context.viewport[3] = 1.0f;
        context.depth_range[1] = 1.0f;
        context.modifier_registry = &registry;
        context.shader_manager = &shaders;
    }
    // The order goes from user to used: the slots' instances, then the template that names the
    // shader, then the shader itself. This body runs before any member is destroyed, so the
    // manager and the description still exist.
    ~Bench() {
        world.shutdown_render_thread(nullptr);
        for (DeferredShading::LightTypeEntry &e : modifier.light_types)
            for (DeferredShading::ShaderSlot &s : e.slots)
                ShaderInstance::release(s.shader);
        shaders.release_template(IdString32("bench_light").id());
        shaders.remove_shaders(&description, 1, nullptr);
    }

    Allocator &a;
    NullRenderDevice device;
    ShaderManager shaders;
    std::vector<ShaderVariableDeclaration> variables;
    ShaderDescription description;
    ShaderPassRecord pass;
    DeferredShading modifier;
    RenderWorld world;
    BenchAtlas atlas;
    ModifierRegistry registry;
    RenderResourceSet resources;
    GeneratorContext context;
    // Declared last and so destroyed first; world.view_lights keeps raw pointers to these lights.
    std::vector<std::unique_ptr<RenderLight>> lights;
};

// A pointer rather than a static object, because the constructor needs the memory and render
// globals that main sets up first.
Bench *bench;

void modifier_render(benchmark::State &state) {
    RenderContext *rc = bench->device.allocate_render_context();
    rc->shader_context_index = bench->shaders.context_index(IdString32("default").id());
    for (auto _ : state) {
        bench->modifier.render(*rc, KEY, bench->context);
        benchmark::DoNotOptimize(rc->stream.data);
        // The reset is kept out of the timing, but it must happen each round: otherwise the stream
        // would go on growing from iteration to iteration.
        state.PauseTiming();
        rc->reset();
        state.ResumeTiming();
    }
    bench->device.release_render_context(rc);
}

// The volume is computed once per light so that comparisons only read it. The index is the
// position in the visible list, kept because sorting moves the record while the fade table is
// still addressed by that position.
struct Record {
    RenderLight *light;
    float volume;
    u32 index;
};

// The product of the bounding box's three extents. It depends on the light's state alone, not on
// its pose.
float volume(const LightState &s) {
    Vector4 min, max;
    Light::bounding_box(min, max, s);
    return (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}

void plain_loop(benchmark::State &state) {
    RenderContext *rc = bench->device.allocate_render_context();
    rc->shader_context_index = bench->shaders.context_index(IdString32("default").id());
    const ViewLights &view = bench->world.view_lights;
    const DeferredShading &m = bench->modifier;
    // Declared outside the timed loop so that clear() keeps their capacity and later iterations
    // need no allocation.
    std::vector<Record> shadowed, plain;
    for (auto _ : state) {
        shadowed.clear();
        plain.clear();
        for (u32 i = 0; i < view.visible.size(); ++i) {
            // With this scene light 1799 goes to plain and light 1800 to shadowed, giving lists of
            // 1800 and 200.
            const Record r = {view.visible[i], volume(view.visible[i]->state), i};
            (i >= view.first_shadow_caster && bench->atlas.has_shadow(i, 0, 3) ? shadowed : plain)
                .push_back(r);
        }
        // Ties in volume fall back to the light's address, so no two lights compare equal and the
        // unstable std::sort still gives one definite order.
        const auto smaller = [](const Record &x, const Record &y) {
            return x.volume != y.volume ? x.volume < y.volume : x.light < y.light;
        };
        std::sort(shadowed.begin(), shadowed.end(), smaller);
        std::sort(plain.begin(), plain.end(), smaller);
        // Counts across both lists: the shadowed lights take steps 0 to 199 and the plain ones
        // continue at 200, so each draw has its own sort key in recording order.
        u64 step = 0;
        const auto draw = [&](const Record &r, u32 slot, const ShadowAtlas *atlas, float intensity) {
            const ShaderInstance &instance = m.light_types[r.light->state.type].slots[slot].shader;
            const PassDraw d = record_pass_draw(*rc, m.light_types[r.light->state.type].batch.batch, instance,
                                                KEY | (step++ << 30), 0);
            // Without a command there is no block or constants to write, so the light is left out;
            // its step is already used up.
            if (!d.command) return;
            const LightDrawContext c = make_light_draw_context(*r.light, r.index, atlas, intensity, 0.0f);
            const Matrix4x4 pose = light_pose(c);
            apply_object_variables(d, bench->context, nullptr, &pose);
            // Every variable looked up again for every light.
            LightVariableBinding b[LIGHT_VARIABLE_COUNT];
            // Returns how many entries of b it filled; only those n are applied.
            const u32 n = bind_light_variables(b, *d.block);
            apply_light_variables(d.constants, b, n, c);
        };
        // Subtracting first_shadow_caster turns the position in the visible list into one in the
        // fade table, which covers the casters only.
        for (const Record &r : shadowed)
            draw(r, DeferredShading::LIGHTING_AND_SHADOW, &bench->atlas,
                 view.shadow_fades[r.index - view.first_shadow_caster].fade);
        for (const Record &r : plain)
            draw(r, DeferredShading::LIGHTING, nullptr, 0.0f);
        benchmark::DoNotOptimize(rc->stream.data);
        state.PauseTiming();
        rc->reset();
        state.ResumeTiming();
    }
    bench->device.release_render_context(rc);
}

} // namespace

BENCHMARK(modifier_render)->Name("deferred_lights_2000/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain_loop)->Name("deferred_lights_2000/plain_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    // Setup runs from the allocators up to the scene, and the teardown below mirrors it. The scene
    // must go before the render globals, and memory_globals shuts down last because the objects
    // before it use its default allocator.
    memory_globals::init();
    ThreadManager *threads = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    render_globals::init(memory_globals::default_allocator());
    bench = new Bench;
    const int result = bench_ratio::main(argc, argv);
    delete bench;
    render_globals::shutdown();
    memory_globals::destroy_thread_arena();
    delete threads;
    memory_globals::shutdown();
    return result;
}
