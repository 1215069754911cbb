// Filling a shader's constant data before a draw: the per-object built-ins, then the store's
// single values and arrays, for a shader of 24 variables over four classes (half of them in the
// store, plus one array), against the same copies driven by a std::unordered_map from name id to
// store offset built once.

#include "bench_ratio.h"
#include "engine/renderer/resources/shader_object_bindings.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/system_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tarrowen;

namespace {

// Times two ways of writing the same constant buffer from the same `Scene`. The constructor lays
// out the declarations, fills the store and builds the bindings, then derives from the store the
// two hash maps that the reference path looks names up in. `apply_ours` runs three passes over the
// bindings, while `apply_map` walks the declarations in `apply_reference`. Both write into
// `Scene::data`. This heap backs each scene's store and bindings, so `main` creates it before the
// benchmarks run and deletes it only after their local scenes are gone.
SystemAllocator *bench_heap;

u32 id(const std::string &name) {
    return IdString32(name.c_str()).id();
}

struct Scene {
    Scene() : store(*bench_heap), bindings(*bench_heap) {
        const u32 classes[4] = {SHADER_SCALAR, SHADER_VECTOR3, SHADER_VECTOR4, SHADER_MATRIX4X4};
        const char *built_ins[] = {"world", "world_view_proj", "inv_world", "last_world"};
        u32 offset = 0;
        for (u32 c = 0; c < 4; ++c) {
            for (u32 i = 0; i < 6; ++i) {
                const u32 klass = classes[c];
                const bool built_in = klass == SHADER_MATRIX4X4 && i < 4;
                const std::string name =
                    built_in ? built_ins[i] : "v" + std::to_string(c) + "_" + std::to_string(i);
                declarations.push_back({klass, 1, id(name), offset, 0});
                // Rounds each size up to a multiple of 16, so every variable starts on a 16-byte
                // boundary: 12 bytes take 16, and 64 stay 64.
                offset += (shader_element_size(klass) + 15) & ~15u;
                // Half of the variables have a store value: the built-ins never do.
                if (!built_in && i % 2 == 0) store.add_variable({klass, 1, id(name), 0, 0});
                if (klass == SHADER_MATRIX4X4 && i >= 4) store.add_variable({klass, 1, id(name), 0, 0});
            }
        }
        // The array has 8 elements 16 bytes apart, so it takes the 128 bytes that the next line
        // adds to the offset.
        declarations.push_back({SHADER_VECTOR4 + SHADER_FIRST_ARRAY, 8, id("lights"), offset, 16});
        offset += 8 * 16;
        store.add_variable({SHADER_VECTOR4 + SHADER_FIRST_ARRAY, 8, id("lights"), 0, 0});
        store.finalize();
        // Fills the store with a fixed non-zero pattern, so the copies move known bytes.
        memset(store.buffer, 1, store.size);

        contexts.push_back({id("constants"), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
        // `buffer` keeps a raw pointer to the declarations' elements, so nothing may be appended
        // to that vector after this line. The 32 is the place where the variables begin in `data`,
        // and `apply_reference` adds the same 32 to each offset.
        buffer = {declarations.data(), u32(declarations.size()), offset, 32};
        bindings.build({contexts.data(), 1, &buffer, 1});
        data.assign(32 + offset, 0);

        world = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}};
        view_projection = {{{1, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 0, -0.1f, 0}}};
        context = {};
        context.data = data.data();
        context.store = &store;
        // The context points at members of this object, so a scene must not be copied or moved
        // once built. One matrix stands in for four inputs.
        context.world = context.view = context.projection = context.last_world = &world;
        context.view_projection = &view_projection;

        // The reference: store offsets and sizes by name, and the built-ins by name, looked up per draw.
        for (u32 i = 0; i < store.names.size(); ++i) {
            // Names and variables are parallel arrays. The stored size covers the whole variable,
            // element size times count, so an array is later copied with a single memcpy.
            const ShaderVariable &v = store.variables[i];
            by_name[store.names[i]] = {v.offset, shader_element_size(v.klass) * v.count};
        }
        // The code is the position in `built_ins`, and the switch in `apply_reference` depends on
        // that order.
        for (u32 i = 0; i < 4; ++i)
            built_in_codes[id(built_ins[i])] = i;
    }

    // Looks each declaration up among the built-ins first and then in the store. A name found in
    // neither leaves its bytes as they were.
    void apply_reference() {
        for (const ShaderVariableDeclaration &d : declarations) {
            u8 *to = data.data() + 32 + d.offset;
            auto b = built_in_codes.find(d.name);
            if (b != built_in_codes.end()) {
                switch (b->second) {
                case 0:
                    shader_helper::write_transposed(to, world);
                    break;
                case 1:
                    shader_helper::write_transposed(to, math::multiply(world, view_projection));
                    break;
                case 2:
                    shader_helper::write_transposed(to, math::inverse(world));
                    break;
                // Code 3 is "last_world", which the context also points at `world`, so the same
                // matrix is written.
                default:
                    shader_helper::write_transposed(to, world);
                }
                continue;
            }
            auto s = by_name.find(d.name);
            if (s != by_name.end()) memcpy(to, store.buffer + s->second.first, s->second.second);
        }
    }

    ShaderData store;
    ShaderObjectBindings bindings;
    std::vector<ShaderVariableDeclaration> declarations;
    std::vector<ShaderResourceContext> contexts;
    ShaderConstantBufferVariables buffer;
    std::vector<u8> data;
    Matrix4x4 world, view_projection;
    ShaderDrawContext context;
    std::unordered_map<u32, std::pair<u32, u32>> by_name;
    std::unordered_map<u32, u32> built_in_codes;
};

void apply_ours(benchmark::State &state) {
    Scene scene;
    for (auto _ : state) {
        shader_helper::apply_object_variables(scene.bindings, scene.context);
        shader_helper::apply_store_variables(scene.bindings, scene.context);
        shader_helper::apply_store_arrays(scene.bindings, scene.context);
        // Together with the clobber below, this makes the compiler treat the buffer as read, so it
        // can't drop the writes being timed.
        benchmark::DoNotOptimize(scene.data.data());
        benchmark::ClobberMemory();
    }
}

void apply_map(benchmark::State &state) {
    Scene scene;
    for (auto _ : state) {
        scene.apply_reference();
        benchmark::DoNotOptimize(scene.data.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char **argv) {
    memory_globals::init();
    bench_heap = new SystemAllocator("bench_heap");
    benchmark::RegisterBenchmark("apply_variables/ours", apply_ours);
    benchmark::RegisterBenchmark("apply_variables/unordered_map", apply_map);
    const int result = bench_ratio::main(argc, argv);
    delete bench_heap;
    memory_globals::shutdown();
    return result;
}
