// A particle system's update over a 10k-particle cloud with no simulate operators (the driver and
// the bounds pass over the position channel) beside a plain min/max loop over an array of float4;
// 10k samples of a 10-key curve beside a plain lerp loop, and of a two-key curve beside the bare
// lerp; the simulate list {age_and_kill,
// constant_acceleration, integrate_velocity} over 10k particles beside plain structure-of-arrays
// loops of the same arithmetic; and a 1000-particle spawn {box position, cone velocity, random
// float} beside plain loops of the same draws; the output list {out_vector3, out_packed_color,
// out_curve_scaled} into 32-byte records and ground_plane_collision, each beside a plain loop; a
// 10k-particle billboard fill (position and packed colour by the output operators, then the
// back-to-front sort) beside a plain loop writing the same bytes and std::sort on depth; and the
// expansion of 10k ribbon records into strip vertices beside a memcpy loop; spline_follow over 10k
// particles on a six-point chain beside a plain loop of the same cubic; simulate_program over 10k
// particles beside vector_language::run on the same streams; and 10k mesh-surface spawns on a
// 1000-triangle mesh beside a plain loop of the same draws and arithmetic.

#include "application/particle/particle_billboard.h"
#include "application/particle/particle_curve.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_render_buffers.h"
#include "application/particle/particle_system.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_mesh_object.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/critical_section.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

// The particle count of every case but the spawn one; it also sizes the clouds and the item counts
// reported.
constexpr u32 PARTICLES = 10000;

// Satisfies the ParticleSystem constructor's factory argument without creating anything to draw.
struct NoVisualizers : ParticleVisualizerFactory {
    ParticleVisualizer *create(u32, const ParticleVisualizerSetup &) override { return nullptr; }
};

// One cloud of PARTICLES float4 positions and nothing else.
std::vector<u8> effect_bytes() {
    // Assembles the effect as raw bytes, a header followed directly by one cloud record, which is
    // the form ParticleSystem is constructed from.
    ParticleEffectHeader h = {};
    // Far longer than the 1/60 s steps of a run can add up to, so the effect does not end while it
    // is being timed.
    h.duration = 1e10f;
    h.update_cull_distance = 2e9f;
    h.cloud_count = 1;
    ParticleCloudRecord r = {};
    r.capacity = PARTICLES;
    r.channel_count = 1;
    // Must equal the sum of the channel sizes, here the single 16-byte position.
    r.particle_size = 16;
    r.channel_sizes[0] = 16;
    r.position_channel = 0;
    r.plane_normal_channel = r.plane_offset_channel = 0xFFFFFFFFu;
    for (u32 i = 0; i < 4; ++i)
        r.local_pose[i][i] = 1.0f;
    // All these sections begin where the record ends, so they are empty: no spawn or simulate
    // operators, no operator data and no visualizers.
    r.spawn_offset = r.simulate_offset = r.data_offset = r.visualizer_offset = r.record_size = sizeof r;
    std::vector<u8> out(sizeof h + sizeof r);
    memcpy(out.data(), &h, sizeof h);
    memcpy(out.data() + sizeof h, &r, sizeof r);
    return out;
}

// The fixed seed makes the values repeat, so two benchmarks that pass the same count and seed work
// on identical data in -100..100.
std::vector<float> random_floats(u32 n, u32 seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<float> v(n);
    for (float &f : v)
        f = d(random);
    return v;
}

// Fills the cloud by hand and times whole system updates. With no operators the positions stay as
// they are, so every iteration does the same work.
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
        // The enclosing block destroys the system before the critical section it was given a
        // pointer to is deleted.
        ParticleSystem system(a, bytes.data(), pose, 1, nullptr, nullptr, nullptr, &events, &offsets, &lock,
                              nullptr, nullptr, 0, factory);
        ParticleCloud &cloud = *system.clouds[0];
        const std::vector<float> values = random_floats(4 * PARTICLES, 3);
        // Writes 4 floats for each of 10000 particles, exactly the 160000 bytes of the position
        // channel. The count is then set directly, because no spawn operator runs to raise it.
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

// Seed 3 gives the same cloud as update_ours, so both sides find their bounds over equal points.
void update_min_max(benchmark::State &state) {
    const std::vector<float> values = random_floats(4 * PARTICLES, 3);
    std::vector<Vector4> points(PARTICLES);
    memcpy(points.data(), values.data(), values.size() * sizeof(float));
    for (auto _ : state) {
        // The bounds start inside out, so the first point replaces both of them.
        Vector4 lo = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f}, hi = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};
        for (const Vector4 &p : points) {
            // Written as compare and select, without a branch, which lets the compiler turn it
            // into min and max instructions. A NaN coordinate compares false and leaves the bound
            // alone.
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

// Builds a curve from a at time 0 to b at time 1. Time 0 comes from the zero initialisation.
ParticleCurve two_keys(float a, float b) {
    ParticleCurve c = {};
    c.count = 2;
    c.times[1] = 1.0f;
    c.values[0] = a;
    c.values[1] = b;
    return c;
}

// Keys at k / 9 with values k * k, so the last key is at exactly 1 with the value 81, and the
// slope differs in every segment.
ParticleCurve ten_keys() {
    ParticleCurve c = {};
    c.count = 10;
    for (u32 k = 0; k < 10; ++k) {
        c.times[k] = float(k) / 9.0f;
        c.values[k] = float(k * k);
    }
    return c;
}

// Maps the random -100..100 onto 0..1, for example -50 to 0.25. The times are unsorted, so
// neighbouring samples fall into unrelated segments.
std::vector<float> sample_times() {
    std::vector<float> t = random_floats(PARTICLES, 5);
    for (float &f : t)
        f = (f + 100.0f) / 200.0f;
    return t;
}

// The curve reaches the loop as an operator's record does: its keys are not known to the compiler.
void curve_ours(benchmark::State &state, const ParticleCurve &keys) {
    ParticleCurve curve = keys;
    benchmark::DoNotOptimize(&curve);
    const std::vector<float> times = sample_times();
    std::vector<float> out(PARTICLES);
    for (auto _ : state) {
        // Samples all times in one batched call, unlike the hand-written loops, which take them
        // one at a time.
        particle_curve::sample(curve, times.data(), out.data(), PARTICLES);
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
            // The two end tests clamp the sample, and they also guarantee that the search below
            // stops: past them t is less than the last key's time, so i + 1 cannot run off the
            // keys.
            if (t <= tm[0]) {
                r = v[0];
            } else if (t >= tm[n - 1]) {
                r = v[n - 1];
            } else {
                u32 i = 0;
                while (t > tm[i + 1])
                    ++i;
                // For t = 0.5 the search stops at i = 4, between 4/9 and 5/9. That gives f = 0.5
                // and r = 16 + 0.5 * (25 - 16) = 20.5.
                const float f = (t - tm[i]) / (tm[i + 1] - tm[i]);
                r = v[i] + f * (v[i + 1] - v[i]);
            }
            out[s] = r;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

void curve_ten_keys_ours(benchmark::State &state) {
    curve_ours(state, ten_keys());
}
void curve_two_keys_ours(benchmark::State &state) {
    // The end values must match the constants in curve_two_key_lerp.
    curve_ours(state, two_keys(2.0f, 81.0f));
}

// Two fixed keys at 0 and 1: the lerp alone, which the compiler vectorises.
void curve_two_key_lerp(benchmark::State &state) {
    const std::vector<float> times = sample_times();
    std::vector<float> out(PARTICLES);
    const float a = 2.0f, b = 81.0f;
    for (auto _ : state) {
        // No clamping is needed, since sample_times stays within 0..1. At 0.25 the result is 0.75
        // * 2 + 0.25 * 81 = 21.75.
        for (u32 i = 0; i < PARTICLES; ++i)
            out[i] = (1.0f - times[i]) * a + times[i] * b;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Channels of the operator cases: position and velocity (float4), age and lifetime (float).
constexpr u32 POSITION = 0, VELOCITY = 16, AGE = 32, LIFETIME = 36;
// Storage for the operator cases together with the view that operators take. The view points into
// data and layout, so those two must be declared before it, and a copied OperatorCloud would still
// refer to the first one's storage. Each channel is one contiguous array, which is why the
// hand-written loops can index on from element 0.
struct OperatorCloud {
    // Four channels of 16, 16, 4 and 4 bytes, 40 per particle. The channel constants are the
    // running sums of these sizes, so a change here has to be carried over to them.
    u32 layout[2 + 4] = {4, 0, 16, 16, 4, 4};
    std::vector<u8> data;
    ParticleChannels view;
    explicit OperatorCloud(u32 capacity)
        : data(u64(40) * capacity), view{data.data(), capacity, capacity, layout, 0} {
        // Ten floats a particle cover all 40 bytes. Ages and lifetimes are random too at this
        // point and are overwritten below.
        const std::vector<float> values = random_floats(10 * capacity, 7);
        memcpy(data.data(), values.data(), data.size());
        for (u32 i = 0; i < capacity; ++i) {
            *view.element<float>(AGE, i) = 0.0f;
            *view.element<float>(LIFETIME, i) = 1e30f; // nobody dies: every update sees them all
        }
    }
};

// Writes `n` bytes at `at` and returns the offset after them.
size_t put(u8 *out, size_t at, const void *p, size_t n) {
    memcpy(out + at, p, n);
    // Returning the next offset lets calls nest: the innermost put runs first, and its result is
    // where the enclosing one writes.
    return at + n;
}

// The operator record and the hand-written loop both read this, so the two sides accelerate alike.
const float GRAVITY[3] = {0.0f, -9.8f, 0.5f};
constexpr float DT = 1.0f / 60.0f;

// Runs a simulate list over the cloud with an identity pose, as the benchmark's loop.
void run_list(benchmark::State &state, OperatorCloud &cloud, const u8 *data_area, const u8 *list, u32 count) {
    // Times a list on a cloud that is not reset between iterations, so positions and velocities
    // carry on from the previous pass. List entries find their records by offset from data_area.
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Vector3 velocity = {0, 0, 0};
    // Passed by address in the context, so it has to outlive the loop.
    u32 random = 1;
    SimulateOperatorContext c = {0,     0,         data_area, nullptr, &cloud.view, DT,      0.5f,   1.0f,
                                 &pose, &velocity, 1.0f,      nullptr, nullptr,     &random, nullptr};
    for (auto _ : state) {
        particle_operators::run_simulate_list(list, count, 0, c);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Encodes the three operators by hand in the form run_simulate_list reads, then times them through
// run_list.
void simulate_ours(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    // Records at 0, 8 and 24 of the data area; list entries of a code and a record offset.
    u8 data_area[32], list[15];
    const u32 age[2] = {AGE, LIFETIME}, integrate[2] = {POSITION, VELOCITY};
    // Lays out age and lifetime at 0, the velocity channel at 8 with gravity behind it at 12, then
    // position and velocity at 24, which fills the 32 bytes exactly. The offsets array below must
    // agree with this.
    size_t at = put(data_area, put(data_area, 0, age, 8), &VELOCITY, 4);
    put(data_area, put(data_area, at, GRAVITY, 12), integrate, 8);
    // The codes for age_and_kill, constant_acceleration and integrate_velocity, in the order they
    // run.
    const u8 codes[3] = {0, 3, 1};
    const u32 offsets[3] = {0, 8, 24};
    for (u32 k = 0; k < 3; ++k) {
        list[5 * k] = codes[k];
        // An entry is 5 bytes, so the offsets sit at 1, 6 and 11. They are not aligned, and put
        // copies them bytewise.
        put(list, 5 * k + 1, &offsets[k], 4);
    }
    run_list(state, cloud, data_area, list, 3);
}

// The same three passes written by hand over the same arrays.
void simulate_soa_loops(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    ParticleChannels &v = cloud.view;
    float *age = v.element<float>(AGE, 0);
    const float *lifetime = v.element<float>(LIFETIME, 0);
    Vector4 *position = v.element<Vector4>(POSITION, 0);
    Vector4 *velocity = v.element<Vector4>(VELOCITY, 0);
    for (auto _ : state) {
        // The index moves on only when the particle survives. After a kill the same slot is tested
        // again, because it may hold another particle, and v.count is read afresh. With lifetimes
        // of 1e30 nobody dies, but the test is still paid for.
        for (u32 i = 0; i < v.count;) {
            age[i] += DT;
            if (age[i] > lifetime[i])
                kill_particle(v, i);
            else
                ++i;
        }
        // The step is the same for all particles, so it is worked out once; for y it is -9.8 / 60,
        // about -0.163.
        const float x = DT * GRAVITY[0], y = DT * GRAVITY[1], z = DT * GRAVITY[2];
        for (u32 i = 0; i < v.count; ++i) {
            velocity[i].x += x;
            velocity[i].y += y;
            velocity[i].z += z;
        }
        for (u32 i = 0; i < v.count; ++i) {
            // Runs after the velocity pass, so particles move by this step's velocity and not the
            // previous one's.
            position[i].x += DT * velocity[i].x;
            position[i].y += DT * velocity[i].y;
            position[i].z += DT * velocity[i].z;
            // The w lane is integrated as well, to do the operator's full float4 arithmetic.
            position[i].w += DT * velocity[i].w;
        }
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// The capacity of the spawn clouds, so that a spawn fills the cloud completely.
constexpr u32 SPAWNED = 1000;
// The minimum corner first, then the maximum: entries k and k + 3 bound axis k.
const float BOX[6] = {-1.0f, 0.0f, -2.0f, 1.0f, 3.0f, 2.0f};
// Speed 2..5, 0..0.5 rad from the axis (0, 0, 1).
const float CONE[7] = {2.0f, 5.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f};
const float LIFE[2] = {1.0f, 3.0f};
// A quarter turn about z and a move by (10, 20, 30), for row vectors. The point (1, 2, 0) becomes
// 1 * (0, 1, 0) + 2 * (-1, 0, 0) + (10, 20, 30) = (8, 21, 30).
const Matrix4x4 SPAWN_FRAME = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};

void spawn_ours(benchmark::State &state) {
    OperatorCloud cloud(SPAWNED);
    // A spawn list carries its operands inline, unlike a simulate list with its separate data
    // area. The sizes are a 4-byte code before each operator and then a channel with its
    // parameters: 4 + 24 for the box, 4 + 28 for the cone and 4 + 8 for the lifetime.
    u8 list[4 + 28 + 4 + 32 + 4 + 12];
    const u32 box = 4, cone = 2, random_float = 1;
    // The outer put receives the offset that the inner ones return, so the bytes come out as code,
    // channel, parameters.
    size_t at = put(list, put(list, put(list, 0, &box, 4), &POSITION, 4), BOX, 24);
    at = put(list, put(list, put(list, at, &cone, 4), &VELOCITY, 4), CONE, 28);
    put(list, put(list, put(list, at, &random_float, 4), &LIFETIME, 4), LIFE, 8);
    const Vector3 inherited = {0, 0, 0}, variables[1] = {{0, 0, 0}};
    u32 random = 1;
    SpawnOperatorContext c = {nullptr, &cloud.view, SPAWNED, &SPAWN_FRAME, &inherited,
                              &random, 0,           nullptr, nullptr,      variables};
    for (auto _ : state) {
        particle_operators::run_spawn_list(list, 3, c);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * SPAWNED);
}

// Steps the generator modulo 2^32 and scales the new state by 2^-32 onto min..max. From state 1
// the next state is 1015568748, a fraction of 0.2365, which gives about -0.527 for the range
// -1..1. The largest states round up to 2^32 as floats, so max itself can be returned.
inline float draw(u32 &state, float min, float max) {
    state = state * 1664525u + 1013904223u;
    return min + float(state) * 2.3283064e-10f * (max - min);
}

// The same draws and transforms written by hand, one loop per quantity.
void spawn_plain_loops(benchmark::State &state) {
    OperatorCloud cloud(SPAWNED);
    ParticleChannels &v = cloud.view;
    Vector4 *position = v.element<Vector4>(POSITION, 0);
    Vector4 *velocity = v.element<Vector4>(VELOCITY, 0);
    float *lifetime = v.element<float>(LIFETIME, 0);
    const float(&m)[4][4] = SPAWN_FRAME.m;
    // Kept across iterations, so each pass draws new values at the same cost.
    u32 random = 1;
    for (auto _ : state) {
        for (u32 i = 0; i < SPAWNED; ++i) {
            // Separate initialisers fix the order of the draws as x, y, z; as arguments of one
            // call their order would be unspecified.
            const float x = draw(random, BOX[0], BOX[3]), y = draw(random, BOX[1], BOX[4]);
            const float z = draw(random, BOX[2], BOX[5]);
            // A point takes the translation row m[3]; the velocities below are directions and
            // leave it out.
            position[i] = {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0],
                           x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
                           x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2], 0.0f};
        }
        // The axis is z, so its perpendicular frame is x and y.
        for (u32 i = 0; i < SPAWNED; ++i) {
            const float s = draw(random, CONE[0], CONE[1]), theta = draw(random, CONE[2], CONE[3]);
            // Advances the generator without draw() because the factor 1.4629181e-9 is 2 pi /
            // 2^32, which takes the state straight to an angle over the full circle.
            random = random * 1664525u + 1013904223u;
            const float phi = float(random) * 1.4629181e-9f;
            // Splits the speed into a part across the axis and a part along it. For s = 4 and
            // theta = 0.5 these are about 1.92 and 3.51, whose length is 4 again.
            const float r = s * sinf(theta);
            const float lx = r * cosf(phi), ly = r * sinf(phi), lz = s * cosf(theta);
            velocity[i] = {lx * m[0][0] + ly * m[1][0] + lz * m[2][0],
                           lx * m[0][1] + ly * m[1][1] + lz * m[2][1],
                           lx * m[0][2] + ly * m[1][2] + lz * m[2][2], 0.0f};
        }
        for (u32 i = 0; i < SPAWNED; ++i)
            lifetime[i] = draw(random, LIFE[0], LIFE[1]);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * SPAWNED);
}

// An output cloud: positions, then ages spread over the life and lifetimes of 1, sizes of 1..2.
struct OutputCloud : OperatorCloud {
    // The base constructor leaves ages of 0 and endless lifetimes. Replacing them makes age /
    // lifetime run over 0..1, so the output curves are sampled along their whole length.
    OutputCloud() : OperatorCloud(PARTICLES) {
        const std::vector<float> t = sample_times();
        for (u32 i = 0; i < PARTICLES; ++i) {
            *view.element<float>(AGE, i) = t[i];
            *view.element<float>(LIFETIME, i) = 1.0f;
        }
    }
};
// 24 bytes are written (position 12, colour 4, size 8) and the last 8 are left over, which the
// hand-written Vertex matches with its pad.
constexpr u32 RECORD_SIZE = 32;
// Two-key curves: opacity 1 to 0, colour (255, 128, 0) to (0, 64, 255), size 1 to 2.
const ParticleCurve OPACITY = two_keys(1.0f, 0.0f), SIZE = two_keys(1.0f, 2.0f);
// The first key's time stays at 0 from the zero initialisation; both keys use the 0..255 scale
// that is packed into bytes.
ParticleCurve3 colour_keys() {
    ParticleCurve3 c = {};
    c.count = 2;
    c.times[1] = 1.0f;
    c.values[0] = {255, 128, 0};
    c.values[1] = {0, 64, 255};
    return c;
}
const ParticleCurve3 COLOUR = colour_keys();

// {out_vector3 of the positions at 0, out_packed_color at 12, out_curve_scaled of the lifetimes
// into both words at 16} into 32-byte records.
void output_ours(benchmark::State &state) {
    OutputCloud cloud;
    std::vector<u8> list;
    // Appends 32-bit words to the list as bytes; together with the next lambda it writes codes,
    // operands and whole curves in the order in which the operators read them.
    auto words = [&](std::initializer_list<u32> w) {
        for (u32 v : w)
            list.insert(list.end(), reinterpret_cast<const u8 *>(&v), reinterpret_cast<const u8 *>(&v) + 4);
    };
    auto bytes = [&](const void *p, size_t n) {
        list.insert(list.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
    };
    words({0, POSITION, 0});
    // This operator's data goes on over the next three lines: the opacity curve, the colour curve
    // and then the words that start with its output offset, 12.
    words({4, AGE, LIFETIME});
    bytes(&OPACITY, sizeof OPACITY);
    bytes(&COLOUR, sizeof COLOUR);
    words({12, 0, 0});
    // The lifetime channel is the value being scaled, age and lifetime give the curve position,
    // and 16 is the output offset. The size curve and two more words complete the entry.
    words({3, LIFETIME, AGE, LIFETIME, 16});
    bytes(&SIZE, sizeof SIZE);
    words({0, 2});
    std::vector<u8> out(u64(RECORD_SIZE) * PARTICLES);
    const Matrix4x4 camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (auto _ : state) {
        // The operators get a copy of the view, so nothing they do to it reaches the next
        // iteration.
        ParticleChannels view = cloud.view;
        OutputOperatorContext c = {nullptr, &view, out.data(), RECORD_SIZE, 0.5f, &camera, nullptr, 0};
        particle_operators::run_output_list(list.data(), 3, c);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Truncates and keeps the low 8 bits: 127.9 gives 127, 256 gives 0 and -1 gives 255. The range
// test comes first because converting a float that does not fit i32 is undefined; such values, and
// NaN, give 0.
inline u32 byte_of(float x) {
    return x >= -2147483648.0f && x < 2147483648.0f ? u32(i32(x)) & 0xFFu : 0u;
}

// The same three fields written by hand into a record struct.
void output_plain_loop(benchmark::State &state) {
    OutputCloud cloud;
    // Must stay at 32 bytes with the fields at 0, 12 and 16, so that both sides write the same
    // amount to the same places.
    struct Vertex {
        float position[3];
        u32 colour;
        float size[2];
        float pad[2];
    };
    std::vector<Vertex> out(PARTICLES);
    const Vector4 *position = cloud.view.element<Vector4>(POSITION, 0);
    const float *age = cloud.view.element<float>(AGE, 0);
    const float *lifetime = cloud.view.element<float>(LIFETIME, 0);
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i) {
            const float t = age[i] / lifetime[i];
            const Vector3 c = particle_curve::sample(COLOUR, t);
            Vertex &v = out[i];
            v.position[0] = position[i].x;
            v.position[1] = position[i].y;
            v.position[2] = position[i].z;
            // Opacity goes through a square root before it becomes the top byte. Halfway through
            // life it is 0.5, so sqrt(0.5) * 255 truncates to 180, and with the colour (127.5, 96,
            // 127.5) the word is 0xB47F607F.
            v.colour = byte_of(sqrtf(particle_curve::sample(OPACITY, t)) * 255.0f) << 24 |
                       byte_of(c.x) << 16 | byte_of(c.y) << 8 | byte_of(c.z);
            v.size[0] = v.size[1] = particle_curve::sample(SIZE, t) * lifetime[i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// A camera at the origin looking down +y, for the depth of the sort.
const Matrix4x4 VIEW = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Three position floats and a packed colour, with no padding.
constexpr u32 BILLBOARD_VERTEX = 16;

// {out_vector3 of the positions at 0, out_packed_color at 12} into 16-byte vertices, then sorted
// back to front.
void billboard_fill_ours(benchmark::State &state) {
    OutputCloud cloud;
    std::vector<u8> list;
    auto words = [&](std::initializer_list<u32> w) {
        for (u32 v : w)
            list.insert(list.end(), reinterpret_cast<const u8 *>(&v), reinterpret_cast<const u8 *>(&v) + 4);
    };
    auto bytes = [&](const void *p, size_t n) {
        list.insert(list.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
    };
    words({0, POSITION, 0});
    words({4, AGE, LIFETIME});
    bytes(&OPACITY, sizeof OPACITY);
    bytes(&COLOUR, sizeof COLOUR);
    words({12, 0, 0});
    // Sized once for the whole cloud; the output operators and the sort both work in this buffer.
    std::vector<u8> out(u64(BILLBOARD_VERTEX) * PARTICLES);
    for (auto _ : state) {
        ParticleChannels view = cloud.view;
        OutputOperatorContext c = {nullptr, &view, out.data(), BILLBOARD_VERTEX, 0.5f, &VIEW, nullptr, 0};
        particle_operators::run_output_list(list.data(), 2, c);
        // Has to follow the output list, since it reads the positions that the list has just
        // written at offset 0. The list rewrites the vertices in cloud order on every pass, so the
        // sort does not start from its own result.
        sort_back_to_front(out.data(), view.count, BILLBOARD_VERTEX, 0, VIEW);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// The same vertices written by hand, then std::sort of the indices on depth and a permuting copy.
void billboard_fill_plain_sort(benchmark::State &state) {
    OutputCloud cloud;
    struct Vertex {
        float position[3];
        u32 colour;
    };
    std::vector<Vertex> out(PARTICLES), sorted(PARTICLES);
    std::vector<float> depth(PARTICLES);
    std::vector<u32> order(PARTICLES);
    const Vector4 *position = cloud.view.element<Vector4>(POSITION, 0);
    const float *age = cloud.view.element<float>(AGE, 0);
    const float *lifetime = cloud.view.element<float>(LIFETIME, 0);
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i) {
            const float t = age[i] / lifetime[i];
            const Vector3 c = particle_curve::sample(COLOUR, t);
            Vertex &v = out[i];
            v.position[0] = position[i].x;
            v.position[1] = position[i].y;
            v.position[2] = position[i].z;
            v.colour = byte_of(sqrtf(particle_curve::sample(OPACITY, t)) * 255.0f) << 24 |
                       byte_of(c.x) << 16 | byte_of(c.y) << 8 | byte_of(c.z);
            // With the camera at the origin looking along +y, depth is simply the y coordinate.
            depth[i] = v.position[1];
            // Set again on every pass, so the sort always begins with the unsorted order.
            order[i] = i;
        }
        // Larger depth first puts the farthest particle at the front. Sorting indices moves 4
        // bytes per swap where a vertex has 16, and vertices of equal depth may come out in either
        // order.
        std::sort(order.begin(), order.end(), [&](u32 a, u32 b) { return depth[a] > depth[b]; });
        for (u32 i = 0; i < PARTICLES; ++i)
            sorted[i] = out[order[i]];
        // Copies the sorted vertices back, so the result ends up in the buffer that was filled, as
        // it does in billboard_fill_ours.
        memcpy(out.data(), sorted.data(), sizeof(Vertex) * PARTICLES);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// A ribbon vertex is its 28-byte record with one 4-byte float in front, hence the stride of 32.
constexpr u32 RIBBON_RECORD = 28, RIBBON_STRIDE = RIBBON_RECORD + 4;

void ribbon_expand_ours(benchmark::State &state) {
    // Seven floats a record; the same seed in both ribbon cases gives them equal input.
    const std::vector<float> records = random_floats(PARTICLES * RIBBON_RECORD / 4, 5);
    // Each record becomes two vertices, so the output takes 2 x 32 x 10000 = 640000 bytes.
    std::vector<u8> out(u64(2) * RIBBON_STRIDE * PARTICLES);
    for (auto _ : state) {
        particle_buffers::expand_ribbon_vertices(out.data(), reinterpret_cast<const u8 *>(records.data()),
                                                 RIBBON_STRIDE, PARTICLES);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

void ribbon_expand_memcpy(benchmark::State &state) {
    const std::vector<float> records = random_floats(PARTICLES * RIBBON_RECORD / 4, 5);
    std::vector<u8> out(u64(2) * RIBBON_STRIDE * PARTICLES);
    // The value that tells the two vertices of a record apart; the rest of their bytes are equal.
    const float sides[2] = {1.0f, -1.0f};
    for (auto _ : state) {
        u8 *at = out.data();
        const u8 *in = reinterpret_cast<const u8 *>(records.data());
        for (u32 i = 0; i < PARTICLES; ++i, in += RIBBON_RECORD)
            for (const float side : sides) {
                memcpy(at, &side, 4);
                // The whole record is copied for both sides, so in advances once for every two
                // steps of at.
                memcpy(at + 4, in, RIBBON_RECORD);
                at += RIBBON_STRIDE;
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Records {position, velocity, floor offset 0, bounce 0.5, friction 0.1}: about half the particles
// start below the floor.
const float GROUND[3] = {0.0f, 0.5f, 0.1f};

// The first pass turns every falling particle below the floor upwards, so that later passes leave
// the cloud alone: each side's cloud must hold what one pass gives a fresh one.
void check_ground_plane(benchmark::State &state, const OperatorCloud &cloud) {
    // Built from the same seed as the timed cloud, so it holds the velocities from before the
    // first pass.
    OperatorCloud fresh(PARTICLES);
    const float keep = 1.0f - GROUND[2];
    for (u32 i = 0; i < PARTICLES; ++i) {
        const Vector4 p = *fresh.view.element<Vector4>(POSITION, i),
                      v = *fresh.view.element<Vector4>(VELOCITY, i);
        const bool bounces = p.z < GROUND[0] && v.z < 0.0f;
        // With bounce 0.5 and friction 0.1, a velocity of (10, 0, -20, 0) below the floor becomes
        // (9, 0, 9, 0): friction scales every lane, and z is also reversed and halved.
        const float want[4] = {bounces ? v.x * keep : v.x, bounces ? v.y * keep : v.y,
                               bounces ? -v.z * GROUND[1] * keep : v.z, bounces ? v.w * keep : v.w};
        const float *got = &cloud.view.element<Vector4>(VELOCITY, i)->x;
        // The tolerance grows with the value, because the sides multiply their factors in
        // different orders and may round differently in the last digits.
        for (u32 k = 0; k < 4; ++k)
            if (std::fabs(got[k] - want[k]) > 1e-6f * (1.0f + std::fabs(want[k])))
                return state.SkipWithError("wrong velocity");
    }
}

void ground_plane_ours(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    u8 data_area[20];
    // Two channel offsets and the three floor parameters, 4 + 4 + 12 = 20 bytes.
    put(data_area, put(data_area, put(data_area, 0, &POSITION, 4), &VELOCITY, 4), GROUND, 12);
    // One entry: the operator code, then a 4-byte record offset of 0.
    u8 list[5] = {6, 0, 0, 0, 0};
    run_list(state, cloud, data_area, list, 1);
    check_ground_plane(state, cloud);
}

void ground_plane_plain_loop(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    const Vector4 *position = cloud.view.element<Vector4>(POSITION, 0);
    Vector4 *velocity = cloud.view.element<Vector4>(VELOCITY, 0);
    // Bounce and friction are folded into one factor for z, -0.5 * 0.9 = -0.45.
    const float floor = GROUND[0], keep = 1.0f - GROUND[2], up = -GROUND[1] * keep;
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i) {
            Vector4 &v = velocity[i];
            // Positions are not corrected, so a bounced particle stays below the floor. Its z
            // velocity is now positive, which makes this test fail for it in later iterations.
            if (position[i].z < floor && v.z < 0.0f) v = {v.x * keep, v.y * keep, v.z * up, v.w * keep};
        }
        benchmark::DoNotOptimize(cloud.data.data());
    }
    check_ground_plane(state, cloud);
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// A chain of six points (three Catmull-Rom segments), ages spread over the lifetime.
const Vector3 CHAIN[6] = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 0}, {6, 2, -1}, {7, 5, 2}};
// Spreads age / lifetime evenly over 0 to 0.9999, so particles cover all three segments in order
// and none reaches the end of the chain.
void spread_ages(OperatorCloud &cloud) {
    for (u32 i = 0; i < PARTICLES; ++i) {
        *cloud.view.element<float>(AGE, i) = float(i) / float(PARTICLES);
        *cloud.view.element<float>(LIFETIME, i) = 1.0f;
    }
}

void spline_follow_ours(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    spread_ages(cloud);
    // Zeroed first, because not every byte is written: 20 bytes of channels, six point indices up
    // to 44, and three words from 60 to 72. The rest must stay 0.
    u8 record[84] = {};
    const u32 head[5] = {POSITION, AGE, AGE, LIFETIME, VELOCITY};
    put(record, 0, head, 20);
    for (u32 k = 0; k < 6; ++k)
        put(record, 20 + 4 * k, &k, 4);
    const u32 tail[3] = {6, 0, 3};
    put(record, 60, tail, 12);
    const u8 list[5] = {28, 0, 0, 0, 0};
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Vector3 velocity = {0, 0, 0};
    u32 random = 1;
    // Does not go through run_list, because this operator needs the CHAIN points in the context
    // and run_list passes null there.
    SimulateOperatorContext c = {0,     0,         record, nullptr, &cloud.view, DT,      0.5f,   1.0f,
                                 &pose, &velocity, 1.0f,   nullptr, CHAIN,       &random, nullptr};
    for (auto _ : state) {
        particle_operators::run_simulate_list(list, 1, 0, c);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

void spline_follow_plain_loop(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    spread_ages(cloud);
    // Working the cubic's coefficients out once leaves only their evaluation inside the timed
    // loop.
    float c[3][3][4]; // segment, axis, coefficient (the 0.5 folded in)
    for (u32 s = 0; s < 3; ++s)
        for (u32 a = 0; a < 3; ++a) {
            // Reads x, y and z through an index, which relies on their lying next to each other in
            // Vector3. Segment s runs from CHAIN[s + 1] to CHAIN[s + 2], and the points on either
            // side only shape its tangents.
            const float p0 = (&CHAIN[s].x)[a], p1 = (&CHAIN[s + 1].x)[a], p2 = (&CHAIN[s + 2].x)[a],
                        p3 = (&CHAIN[s + 3].x)[a];
            c[s][a][0] = p1, c[s][a][1] = 0.5f * (p2 - p0);
            c[s][a][2] = 0.5f * (2 * p0 - 5 * p1 + 4 * p2 - p3),
            c[s][a][3] = 0.5f * (-p0 + 3 * p1 - 3 * p2 + p3);
        }
    const float *age = cloud.view.element<float>(AGE, 0), *lifetime = cloud.view.element<float>(LIFETIME, 0);
    Vector4 *position = cloud.view.element<Vector4>(POSITION, 0);
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i) {
            // Scales the age to 0..3: the whole part picks the segment and the fraction is the
            // place within it. Age 0.5 gives s = 1.5, so segment 1 and t = 0.5.
            const float s = age[i] / lifetime[i] * 3.0f;
            const u32 segment = s < 2.0f ? u32(s) : 2;
            const float t = fmodf(s, 1.0f);
            float out[3];
            for (u32 a = 0; a < 3; ++a) {
                const float *k = c[segment][a];
                // Evaluates the cubic from the highest power inwards. For that age the x
                // coefficients are 3, 1.5, -1.5 and 1, so x = 3 + 0.5 * (1.5 + 0.5 * (-1.5 + 0.5))
                // = 3.5.
                out[a] = k[0] + t * (k[1] + t * (k[2] + t * k[3]));
            }
            position[i] = {out[0], out[1], out[2], 0.0f};
        }
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// position += velocity * "dt": {t2 = s1 * dt; s0 = s0 + t2; end}.
std::vector<u32> integrate_program() {
    u32 dt;
    // The program is made of 32-bit words, so the time step goes in as its bit pattern, once for
    // each of the four lanes.
    memcpy(&dt, &DT, 4);
    return {9, 2, 1, dt, dt, dt, dt, 0, 0, 0, 2, 35};
}

void simulate_program_ours(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    const std::vector<u32> code = integrate_program();
    // Streams position and velocity, three registers, the table of "dt" after the code.
    std::vector<u32> record = {2, POSITION, VELOCITY};
    // Pads the stream list with zeros up to word 17, where the program part begins; two of its
    // slots are used.
    record.resize(17, 0);
    // The first word counts the bytes that follow it: 16 for the other four words here, 48 for the
    // 12 code words and 8 for the table entry, 72 in all. The 3 is the register count, 48 the code
    // size and 1 the number of table entries.
    record.insert(record.end(), {u32(16 + 4 * code.size() + 8), 0, 3, u32(4 * code.size()), 1});
    record.insert(record.end(), code.begin(), code.end());
    // Ties the name "dt" to byte 12 of the code, which is word 3, the first of the four time-step
    // words. If the program's layout changes, this offset has to change with it.
    record.insert(record.end(), {IdString32("dt").id(), 12});
    const u8 list[5] = {27, 0, 0, 0, 0};
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Vector3 velocity = {0, 0, 0};
    u32 random = 1;
    // Takes a raw pointer into record, so nothing may be appended to the vector after this.
    SimulateOperatorContext c = {0,         0,           reinterpret_cast<const u8 *>(record.data()),
                                 nullptr,   &cloud.view, DT,
                                 0.5f,      1.0f,        &pose,
                                 &velocity, 1.0f,        nullptr,
                                 nullptr,   &random,     nullptr};
    for (auto _ : state) {
        particle_operators::run_simulate_list(list, 1, 0, c);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// Runs the program directly on the two channels, which leaves out the operator's handling of its
// record and context. The time step is the one already stored in the code.
void simulate_program_run(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    const std::vector<u32> code = integrate_program();
    // The order of the bases is the program's stream order: s0 is position and s1 is velocity.
    const u64 bases[2] = {u64(reinterpret_cast<uintptr_t>(cloud.view.element<Vector4>(POSITION, 0))),
                          u64(reinterpret_cast<uintptr_t>(cloud.view.element<Vector4>(VELOCITY, 0)))};
    const u32 strides[2] = {16, 16};
    const vector_language::Streams streams = {2, bases, strides};
    // Working memory for the interpreter, aligned to one float4; static, so that 16 KiB do not go
    // on the stack.
    alignas(16) static u8 block[16 * 1024];
    const vector_language::Scratch scratch = {sizeof block, block};
    for (auto _ : state) {
        vector_language::run(code.data(), 3, PARTICLES, &streams, &scratch);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

// A grid of 1000 triangles (float3 positions, 16-bit indices) on node 0 of the linked graph.
struct SurfaceMesh {
    // Declared before the mesh and the twin that are built from it, so it is also destroyed after
    // them.
    MeshGeometry geometry;
    std::unique_ptr<MeshObject> mesh;
    std::unique_ptr<RenderMeshObject> twin; // what spawning reads: the render side's copy
    std::vector<u8> graph;
    // Kept beside the geometry so that the hand-written loop can read the same triangles without
    // going through the mesh objects.
    std::vector<Vector3> positions;
    std::vector<u16> indices;
    SurfaceMesh() : geometry(memory_globals::default_allocator()) {
        Allocator &a = memory_globals::default_allocator();
        const std::vector<float> values = random_floats(3 * 1500, 11);
        positions.resize(1500);
        memcpy(positions.data(), values.data(), values.size() * 4);
        std::mt19937 random(5);
        // Three random vertices a triangle. A vertex may occur twice in one, which leaves a
        // triangle without area; the hand-written loop handles that through its normal length
        // test.
        for (u32 k = 0; k < 3000; ++k)
            indices.push_back(u16(random() % 1500));
        MeshVertexStream stream(a);
        stream.description.vertex_count = 1500;
        stream.description.stride = 12;
        stream.data.resize(1500 * 12);
        memcpy(stream.data.data(), positions.data(), 1500 * 12);
        geometry.streams.push_back(stream);
        geometry.channels.element_count = 1;
        geometry.channels.elements[0] = {0, 2, 0, 0, 0, {}};
        geometry.indices.description.index_count = 3000;
        // 3000 indices of 2 bytes.
        geometry.indices.data.resize(6000);
        memcpy(geometry.indices.data.data(), indices.data(), 6000);
        MeshObjectPrototype prototype{};
        mesh = std::make_unique<MeshObject>(a, prototype, &geometry);
        twin = std::make_unique<RenderMeshObject>(a, *mesh, 0, 0);
        const u32 one = 1;
        // A node count of 1 followed by that node's matrix. The matrix starts at byte 4, so it is
        // copied in as bytes and not written through a Matrix4x4 pointer.
        graph.resize(4 + sizeof(Matrix4x4));
        memcpy(graph.data(), &one, 4);
        memcpy(graph.data() + 4, &SPAWN_FRAME, sizeof(Matrix4x4));
    }
};
const float SURFACE[5] = {0.0f, 0.2f, 0.0f, 0.1f, 0.3f}; // channel slot, spread, lift

void mesh_surface_ours(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    SurfaceMesh m;
    u8 list[4 + 20];
    const u32 code = 22;
    // Skips SURFACE[0], because the channel goes in as the integer POSITION; the four floats after
    // it are the spread and lift ranges.
    put(list, put(list, put(list, 0, &code, 4), &POSITION, 4), SURFACE + 1, 16);
    const Vector3 inherited = {0, 0, 0}, variables[1] = {{0, 0, 0}};
    u32 random = 1;
    SpawnOperatorContext c = {nullptr, &cloud.view, PARTICLES,    &SPAWN_FRAME,   &inherited,
                              &random, 0,           m.twin.get(), m.graph.data(), variables};
    for (auto _ : state) {
        particle_operators::run_spawn_list(list, 1, c);
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}

void mesh_surface_plain_loop(benchmark::State &state) {
    OperatorCloud cloud(PARTICLES);
    SurfaceMesh m;
    Vector4 *out = cloud.view.element<Vector4>(POSITION, 0);
    const float(&f)[4][4] = SPAWN_FRAME.m;
    u32 random = 1;
    auto cross = [](const Vector3 &a, const Vector3 &b) {
        return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    for (auto _ : state) {
        for (u32 i = 0; i < PARTICLES; ++i) {
            // The spread range is given as 0.2 down to 0, which draw handles by stepping backwards
            // from min. The order of all these draws fixes which random number each quantity gets.
            const float r = draw(random, SURFACE[1], SURFACE[2]), s = draw(random, SURFACE[3], SURFACE[4]);
            const float theta = draw(random, -3.1415927f, 3.1415927f), phi = draw(random, 0.0f, 6.2831853f);
            random = random * 1664525u + 1013904223u;
            // Done in double, so the fraction stays below 1 and the index at or below 999. As a
            // float, the largest states would round up to 1 and pick triangle 1000, past the last
            // one.
            const u32 t = u32(double(random) * (1.0 / 4294967296.0) * 1000.0);
            float u = draw(random, 0, 1), v = draw(random, 0, 1);
            const Vector3 &a = m.positions[m.indices[3 * t]], &b = m.positions[m.indices[3 * t + 1]],
                          &cc = m.positions[m.indices[3 * t + 2]];
            // Folds the half of the unit square outside the triangle back into it, which keeps the
            // points evenly spread: (0.8, 0.6) becomes (0.2, 0.4), leaving w = 0.4.
            if (u + v > 1.0f) u = 1.0f - u, v = 1.0f - v;
            const float w = 1.0f - u - v;
            Vector3 n = cross({b.x - a.x, b.y - a.y, b.z - a.z}, {cc.x - a.x, cc.y - a.y, cc.z - a.z});
            const float length = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
            // A triangle with next to no area gets a zero normal instead of a division by almost
            // 0; the point then receives no lift.
            n = length >= 0.0001f ? Vector3{n.x / length, n.y / length, n.z / length} : Vector3{0, 0, 0};
            const float st = sinf(theta);
            // A random offset of length r in any direction, given by the angles theta and phi.
            const Vector3 d = {r * cosf(phi) * st, r * sinf(phi) * st, r * cosf(theta)};
            const float dn = d.x * n.x + d.y * n.y + d.z * n.z;
            // Subtracting n * dn removes the offset's part along the normal, so the point slides
            // within the triangle's plane; n * s then lifts it off the surface.
            const float x = u * a.x + v * b.x + w * cc.x + d.x - n.x * dn + n.x * s;
            const float y = u * a.y + v * b.y + w * cc.y + d.y - n.y * dn + n.y * s;
            const float z = u * a.z + v * b.z + w * cc.z + d.z - n.z * dn + n.z * s;
            // Uses SPAWN_FRAME directly, the same matrix that SurfaceMesh stores as the pose of
            // node 0.
            out[i] = {x * f[0][0] + y * f[1][0] + z * f[2][0] + f[3][0],
                      x * f[0][1] + y * f[1][1] + z * f[2][1] + f[3][1],
                      x * f[0][2] + y * f[1][2] + z * f[2][2] + f[3][2], 0.0f};
        }
        benchmark::DoNotOptimize(cloud.data.data());
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}
} // namespace

// These macros only register the functions before main starts. The part of a name before the slash
// is shared by a case and its reference, so the pair can be matched in the results.
BENCHMARK(output_ours)->Name("output_10k_vector_color_size_32b/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(output_plain_loop)
    ->Name("output_10k_vector_color_size_32b/plain_loop")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(billboard_fill_ours)->Name("billboard_fill_sort_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(billboard_fill_plain_sort)
    ->Name("billboard_fill_sort_10k/plain_sort")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ribbon_expand_ours)->Name("ribbon_expand_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ribbon_expand_memcpy)->Name("ribbon_expand_10k/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(ground_plane_ours)->Name("ground_plane_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ground_plane_plain_loop)->Name("ground_plane_10k/plain_loop")->Unit(benchmark::kMicrosecond);
BENCHMARK(simulate_ours)->Name("simulate_10k_age_gravity_integrate/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(simulate_soa_loops)
    ->Name("simulate_10k_age_gravity_integrate/soa_loops")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(spawn_ours)->Name("spawn_1000_box_cone_random/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(spawn_plain_loops)->Name("spawn_1000_box_cone_random/plain_loops")->Unit(benchmark::kMicrosecond);
BENCHMARK(update_ours)->Name("update_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(update_min_max)->Name("update_10k/aos_min_max")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_ten_keys_ours)->Name("curve_10k_samples_10_keys/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_lerp)->Name("curve_10k_samples_10_keys/lerp")->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_two_keys_ours)
    ->Name("curve_10k_samples_against_two_keys/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(curve_two_key_lerp)
    ->Name("curve_10k_samples_against_two_keys/two_key_lerp")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(spline_follow_ours)->Name("spline_follow_10k_chain_of_6/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(spline_follow_plain_loop)
    ->Name("spline_follow_10k_chain_of_6/plain_loop")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(simulate_program_ours)->Name("simulate_program_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(simulate_program_run)
    ->Name("simulate_program_10k/vector_language_run")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(mesh_surface_ours)->Name("mesh_surface_10k_on_1000_triangles/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(mesh_surface_plain_loop)
    ->Name("mesh_surface_10k_on_1000_triangles/plain_loop")
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // The benchmark bodies run inside this call, where the default allocator they ask for exists.
    // No global in this file may allocate from it, since globals are initialised earlier.
    return run_with_memory_globals(argc, argv);
}
