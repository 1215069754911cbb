// A particle system's update over a 10k-particle cloud with no simulate operators (the driver and
// the bounds pass over the position channel) beside a plain min/max loop over an array of float4;
// and 10k samples of a 10-key curve beside a plain lerp loop.

#include "application/particle/particle_curve.h"
#include "application/particle/particle_system.h"
#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/critical_section.h"

#include <benchmark/benchmark.h>
#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 PARTICLES = 10000;

struct NoVisualizers : ParticleVisualizerFactory {
    ParticleVisualizer *create(u32, const ParticleVisualizerSetup &) override { return nullptr; }
};

// One cloud of PARTICLES float4 positions and nothing else.
std::vector<u8> effect_bytes() {
    ParticleEffectHeader h = {};
    h.duration = 1e10f;
    h.update_cull_distance = 2e9f;
    h.cloud_count = 1;
    ParticleCloudRecord r = {};
    r.capacity = PARTICLES;
    r.channel_count = 1;
    r.particle_size = 16;
    r.channel_sizes[0] = 16;
    r.position_channel = 0;
    r.plane_normal_channel = r.plane_offset_channel = 0xFFFFFFFFu;
    for (u32 i = 0; i < 4; ++i)
        r.local_pose[i][i] = 1.0f;
    r.spawn_offset = r.simulate_offset = r.data_offset = r.visualizer_offset = r.record_size = sizeof r;
    std::vector<u8> out(sizeof h + sizeof r);
    memcpy(out.data(), &h, sizeof h);
    memcpy(out.data() + sizeof h, &r, sizeof r);
    return out;
}

std::vector<float> random_floats(u32 n, u32 seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<float> v(n);
    for (float &f : v)
        f = d(random);
    return v;
}

void update_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    const std::vector<u8> bytes = effect_bytes();
    Array<u8> events(a);
    Array<u32> offsets(a);
    os::CriticalSection lock;
    os::initialize_critical_section(lock, 4000);
    NoVisualizers factory;
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    {
        ParticleSystem system(a, bytes.data(), pose, 1, nullptr, nullptr, nullptr, &events, &offsets, &lock,
                              nullptr, nullptr, 0, factory);
        ParticleCloud &cloud = *system.clouds[0];
        const std::vector<float> values = random_floats(4 * PARTICLES, 3);
        memcpy(cloud.data(), values.data(), values.size() * sizeof(float));
        cloud.count = PARTICLES;
        for (auto _ : state) {
            system.update(1.0f / 60.0f, 0, 0.0f);
            benchmark::DoNotOptimize(system.bounds_max);
        }
        state.SetItemsProcessed(state.iterations() * PARTICLES);
    }
    os::delete_critical_section(lock);
}

void update_min_max(benchmark::State &state) {
    const std::vector<float> values = random_floats(4 * PARTICLES, 3);
    std::vector<Vector4> points(PARTICLES);
    memcpy(points.data(), values.data(), values.size() * sizeof(float));
    for (auto _ : state) {
        Vector4 lo = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f}, hi = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};
        for (const Vector4 &p : points) {
            lo.x = p.x < lo.x ? p.x : lo.x;
            lo.y = p.y < lo.y ? p.y : lo.y;
            lo.z = p.z < lo.z ? p.z : lo.z;
            hi.x = p.x > hi.x ? p.x : hi.x;
            hi.y = p.y > hi.y ? p.y : hi.y;
            hi.z = p.z > hi.z ? p.z : hi.z;
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

ParticleCurve ten_keys() {
    ParticleCurve c = {};
    c.count = 10;
    for (u32 k = 0; k < 10; ++k) {
        c.times[k] = float(k) / 9.0f;
        c.values[k] = float(k * k);
    }
    return c;
}

std::vector<float> sample_times() {
    std::vector<float> t = random_floats(PARTICLES, 5);
    for (float &f : t)
        f = (f + 100.0f) / 200.0f;
    return t;
}

void curve_ours(benchmark::State &state) {
    const ParticleCurve curve = ten_keys();
    const std::vector<float> times = sample_times();
    std::vector<float> out(PARTICLES);
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i)
            out[i] = particle_curve::sample(curve, times[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// What one writes by hand for a keyed curve: find the segment, lerp inside it.
void curve_lerp(benchmark::State &state) {
    const ParticleCurve curve = ten_keys();
    const float *tm = curve.times, *v = curve.values;
    const u32 n = curve.count;
    const std::vector<float> times = sample_times();
    std::vector<float> out(PARTICLES);
    for (auto _ : state) {
        for (u32 s = 0; s < PARTICLES; ++s) {
            const float t = times[s];
            float r;
            if (t <= tm[0]) {
                r = v[0];
            } else if (t >= tm[n - 1]) {
                r = v[n - 1];
            } else {
                u32 i = 0;
                while (t > tm[i + 1])
                    ++i;
                const float f = (t - tm[i]) / (tm[i + 1] - tm[i]);
                r = v[i] + f * (v[i + 1] - v[i]);
            }
            out[s] = r;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Two fixed keys: the lerp alone, which the compiler vectorises; it shows what the key search costs.
void curve_two_key_lerp(benchmark::State &state) {
    const std::vector<float> times = sample_times();
    std::vector<float> out(PARTICLES);
    const float a = 2.0f, b = 81.0f;
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i)
            out[i] = (1.0f - times[i]) * a + times[i] * b;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

} // namespace

BENCHMARK(update_ours)->Name("update_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(update_min_max)->Name("update_10k/aos_min_max")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_ours)->Name("curve_10k_samples_10_keys/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_lerp)->Name("curve_10k_samples_10_keys/lerp")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_ours)->Name("curve_10k_samples_against_two_keys/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_two_key_lerp)
    ->Name("curve_10k_samples_against_two_keys/two_key_lerp")
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    memory_globals::shutdown();
    return result;
}
