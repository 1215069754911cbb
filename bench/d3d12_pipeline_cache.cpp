// Pipeline and root-signature lookups of the Direct3D 12 device beside the plain alternatives:
// recording threads finding cached pipelines (each in its own map, behind the shared cache)
// against one mutex-guarded std::unordered_map; the layout key and record lookup of 1000 pass
// records against a std::map keyed by their 24 binding counts.

#include "../tests/d3d12_render_device/pass_records.h"
#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"

#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <mutex>
#include <unordered_map>

using namespace tarrowen;

namespace {

// LAYOUTS must stay at or below PASSES: both root-signature cases take the first LAYOUTS records
// as one sample of each layout.
constexpr u32 KEYS = 256;
constexpr u32 PASSES = 1000;
constexpr u32 LAYOUTS = 20;

// The factor is odd, so multiplying modulo 2^64 maps different indices to different keys. The + 1
// keeps index 0 from giving key 0; it gives the factor itself.
u64 key(u32 i) {
    return 0x9E3779B97F4A7C15ull * (i + 1);
}
// Distinct non-null addresses 64 bytes apart: 0x10000 for 0, 0x10040 for 1. No object lies there,
// so they may be stored and compared but never dereferenced or released.
ID3D12PipelineState *fake(u32 i) {
    return reinterpret_cast<ID3D12PipelineState *>(uintptr_t(0x10000 + 64 * i));
}

// The static's initializer runs once even when the four threads arrive together; the others wait
// until the shared map is filled, so the filling takes no lock. Requires a non-null
// bench_device(), which the caller checks first. The pass is never deleted.
D3D12ShaderPass *bench_pass() {
    static D3D12ShaderPass *pass = [] {
        d3d12_resource_context &c = *bench_device()->resources;
        // Cached pipelines the recording threads will find; not the cache's to release.
        for (u32 i = 0; i < KEYS; ++i)
            c.pipelines->shared[key(i)] = {fake(i), 0};
        return new D3D12ShaderPass(c, memory_globals::default_allocator());
    }();
    return pass;
}

void lookup_ours(benchmark::State &state) {
    // Must come before the next two lines, which dereference the device.
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    d3d12_resource_context &c = *bench_device()->resources;
    const D3D12ShaderPass &pass = *bench_pass();
    // Matches the format count of 1 passed below. Only the key changes from call to call.
    const u32 formats[1] = {0};
    for (auto _ : state)
        for (u32 i = 0; i < KEYS; ++i)
            benchmark::DoNotOptimize(find_pipeline_state(c, key(i), pass, nullptr, 3, 1, formats, 0, 0));
}

std::mutex reference_lock;
// Filled during static initialization, before main starts any thread, with the same keys and
// pointers as the shared cache. Nothing writes to it afterwards.
std::unordered_map<u64, ID3D12PipelineState *> reference_map = [] {
    std::unordered_map<u64, ID3D12PipelineState *> m;
    for (u32 i = 0; i < KEYS; ++i)
        m[key(i)] = fake(i);
    return m;
}();

void lookup_unordered_map(benchmark::State &state) {
    for (auto _ : state)
        for (u32 i = 0; i < KEYS; ++i) {
            // Taken for each lookup, not once per round, so each thread locks 256 times per
            // iteration.
            std::lock_guard<std::mutex> guard(reference_lock);
            // The iterator is used without a test against end() because every key(i) below KEYS
            // was inserted.
            benchmark::DoNotOptimize(reference_map.find(key(i))->second);
        }
}

// 1000 pass records over 20 layouts (constant-buffer and resource counts vary).
test::PassRecords &records() {
    // Allocated once and never freed, so the passes stay valid for both root-signature cases.
    static test::PassRecords *r = [] {
        auto *out = new test::PassRecords;
        for (u32 i = 0; i < PASSES; ++i) {
            ShaderPassProgram &p = out->pass();
            ShaderStageProgram &vs = out->stage(p, ShaderPassProgram::STAGE_VERTEX);
            ShaderStageProgram &ps = out->stage(p, ShaderPassProgram::STAGE_PIXEL);
            // The remainder and quotient by 4 make the 20 layouts distinct: 1 to 4 vertex constant
            // buffers times 1 to 5 pixel resources. Layout 7 gets 1 + 3 = 4 constant buffers and 1
            // + 1 = 2 resources.
            const u32 layout = i % LAYOUTS;
            for (u32 b = 0; b < 1 + layout % 4; ++b)
                test::PassRecords::constant_buffer(vs, b, b);
            for (u32 b = 0; b < 1 + layout / 4; ++b)
                test::PassRecords::resource(ps.resources, b, b);
        }
        return out;
    }();
    return *r;
}

void root_signature_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    Array<d3d12_root_signature *> list(a);
    for (u32 i = 0; i < LAYOUTS; ++i) {
        list.push_back(make_new<d3d12_root_signature>(a, a));
        // Records 0 to 19 hold layouts 0 to 19, so every later record has a matching entry in the
        // list.
        list.back()->key = root_signature_key(*records().passes[i]);
    }
    for (auto _ : state)
        for (const ShaderPassProgram *p : records().passes) {
            // Computed inside the timed loop, as the map case also rebuilds its counts for each
            // record.
            const u32 k = root_signature_key(*p);
            // The list's size stands for "not found"; a match overwrites it with the index.
            u32 found = list.size();
            for (u32 j = 0; j < list.size(); ++j)
                if (list[j] && list[j]->key == k) {
                    found = j;
                    break;
                }
            benchmark::DoNotOptimize(found);
        }
    // The list holds plain pointers, so each signature goes back to the allocator it was made
    // from.
    for (d3d12_root_signature *r : list)
        make_delete(a, r);
}

// Four groups of six stage counts: constant buffers at 0, resources at 6, samplers at 12,
// unordered accesses at 18. For s = 2 the resource count lands in c[8]. Only a stage's first
// program with render_backend 1 is counted; a stage without one keeps its zeros, so equal layouts
// give equal arrays.
std::array<u32, 24> counts(const ShaderPassProgram &p) {
    std::array<u32, 24> c = {};
    const u32 record_stage[6] = {0, 4, 2, 1, 3, 5};
    for (u32 s = 0; s < 6; ++s)
        for (const ShaderStageProgram *g : p.stages[record_stage[s]])
            if (g->render_backend == 1) {
                c[s] = g->constant_buffers.size();
                c[6 + s] = g->resources.size();
                c[12 + s] = g->samplers.size();
                c[18 + s] = g->unordered_accesses.size();
                break;
            }
    return c;
}

void root_signature_map(benchmark::State &state) {
    std::map<std::array<u32, 24>, u32> map;
    // These 20 entries cover all 1000 records, which lets the loop below use find() without
    // testing for end(): record 47 has layout 7, as record 7 does.
    for (u32 i = 0; i < LAYOUTS; ++i)
        map[counts(*records().passes[i])] = i;
    for (auto _ : state)
        for (const ShaderPassProgram *p : records().passes)
            benchmark::DoNotOptimize(map.find(counts(*p))->second);
}

} // namespace

BENCHMARK(lookup_ours)->Name("pipeline_lookup_256/ours")->Threads(4)->UseRealTime();
BENCHMARK(lookup_unordered_map)->Name("pipeline_lookup_256/unordered_map")->Threads(4)->UseRealTime();
BENCHMARK(root_signature_ours)->Name("root_signature_1000_passes/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(root_signature_map)->Name("root_signature_1000_passes/std_map")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // Comes before the benchmarks run, since they take the default allocator.
    memory_globals::init();
    return bench_ratio::main(argc, argv);
}
