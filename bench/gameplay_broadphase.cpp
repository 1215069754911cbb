// Spheres that all move every frame, then a query round (each sphere asks for what touches it):
// the broadphase beside a plain pair loop and beside Bullet's dynamic AABB tree on the same boxes.
#include "bench_ratio.h"

#include "engine/physics/broadphase.h"
#include "foundation/memory/memory_globals.h"

#include <btBulletCollisionCommon.h>
#include <cmath>
#include <vector>

using namespace tarrowen;

namespace {

// The spheres shared by the three benchmarks. The seed is fixed, so runs with the same n start
// from the same layout and their "found" counters can be compared.
struct Scene {
    std::vector<Vector3> positions, steps;
    std::vector<float> radii;
    explicit Scene(u32 n) {
        u32 s = 12345;
        // A linear congruential generator that wraps modulo 2^32. Dropping the low 8 bits leaves
        // 24, which a float holds exactly, so the result is in [0, 1) and never rounds up to 1.
        auto next = [&] {
            s = s * 1664525u + 1013904223u;
            return float(s >> 8) / float(1 << 24);
        };
        // The area grows with n, 16 square units per sphere, so the density stays the same: side
        // is about 126 for 1000 spheres and 400 for 10000.
        const float side = std::sqrt(float(n)) * 4;
        for (u32 i = 0; i < n; ++i) {
            positions.push_back({next() * side, next() * side, next() * 2});
            steps.push_back({(next() - 0.5f) * 0.1f, (next() - 0.5f) * 0.1f, 0});
            radii.push_back(0.5f + next() * 0.5f);
        }
    }
    // Moves sphere i by its step for frame f (back and forth, so that the scene stays put).
    Vector3 at(u32 i, u32 frame) const {
        // Frames 0 to 63 add the step and frames 64 to 127 subtract it. With steps below 0.05 per
        // axis, a sphere drifts at most about 3.2 units before it turns back.
        const float k = (frame & 64) ? -1.0f : 1.0f;
        // The new position is written back despite the const, so a call is a move and not a
        // lookup: call it once per sphere and frame. Callers that drop the result rely on this
        // write.
        Vector3 &p = const_cast<Vector3 &>(positions[i]);
        p = {p.x + steps[i].x * k, p.y + steps[i].y * k, p.z};
        return p;
    }
};

// The comparison is strict, so spheres that exactly meet don't count. A sphere does touch itself,
// since 0 < 2r.
bool touches(const Vector3 &a, float ra, const Vector3 &b, float rb) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < ra + rb;
}

template <u32 N> void ours(benchmark::State &state) {
    memory_globals::init();
    const u32 n = N;
    Scene scene(n);
    {
        // This inner block destroys the broadphase and the result array, which use the engine's
        // allocator, before shutdown() below.
        Allocator &a = memory_globals::default_allocator();
        Broadphase b(a, 1, n);
        const u64 mask = b.add_category("all");
        std::vector<u32> ids;
        for (u32 i = 0; i < n; ++i)
            ids.push_back(b.add(i + 1, scene.positions[i], scene.radii[i], mask));
        Array<BroadphaseResult> found(a);
        u32 frame = 0;
        u64 total = 0;
        for (auto _ : state) {
            for (u32 i = 0; i < n; ++i)
                b.move(ids[i], scene.at(i, frame));
            // Queries start only after all the moves, so each one sees the whole frame's new
            // positions.
            for (u32 i = 0; i < n; ++i) {
                found.clear();
                b.query(scene.positions[i], scene.radii[i], found, mask);
                total += found.size();
            }
            ++frame;
        }
        benchmark::DoNotOptimize(total);
        // Average hits per frame, a check that the variants do the same work.
        state.counters["found"] = double(total) / double(state.iterations());
    }
    memory_globals::shutdown();
}

template <u32 N> void pair_loop(benchmark::State &state) {
    const u32 n = N;
    Scene scene(n);
    u32 frame = 0;
    u64 total = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < n; ++i)
            scene.at(i, frame);
        // All n * n ordered pairs, 1,000,000 tests for 1000 spheres: each touching pair counts
        // twice and each sphere once with itself.
        for (u32 i = 0; i < n; ++i)
            for (u32 j = 0; j < n; ++j)
                total += touches(scene.positions[i], scene.radii[i], scene.positions[j], scene.radii[j]);
        ++frame;
    }
    benchmark::DoNotOptimize(total);
    state.counters["found"] = double(total) / double(state.iterations());
}

// Receives the proxies whose boxes Bullet reports and applies the exact sphere test, as boxes can
// overlap where spheres don't. Set scene, p and r before a query; found keeps adding up over all
// queries.
struct Counter : btBroadphaseAabbCallback {
    const Scene *scene;
    Vector3 p;
    float r;
    u64 found = 0;
    bool process(const btBroadphaseProxy *proxy) override {
        // The client pointer carries the sphere's index, not an address.
        const u32 j = u32(reinterpret_cast<uintptr_t>(proxy->m_clientObject));
        found += touches(p, r, scene->positions[j], scene->radii[j]);
        return true;
    }
};

template <u32 N> void bullet(benchmark::State &state) {
    const u32 n = N;
    Scene scene(n);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    std::vector<btBroadphaseProxy *> proxies;
    // Reads the current position, so after a move it has to run again.
    auto box = [&](u32 i, btVector3 &lo, btVector3 &hi) {
        const Vector3 &p = scene.positions[i];
        const float r = scene.radii[i];
        lo = btVector3(p.x - r, p.y - r, p.z - r);
        hi = btVector3(p.x + r, p.y + r, p.z + r);
    };
    for (u32 i = 0; i < n; ++i) {
        btVector3 lo, hi;
        box(i, lo, hi);
        proxies.push_back(
            broadphase.createProxy(lo, hi, 0, reinterpret_cast<void *>(uintptr_t(i)), 1, -1, &dispatcher));
    }
    Counter counter;
    counter.scene = &scene;
    u32 frame = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < n; ++i) {
            scene.at(i, frame);
            btVector3 lo, hi;
            box(i, lo, hi);
            broadphase.setAabb(proxies[i], lo, hi, &dispatcher);
        }
        for (u32 i = 0; i < n; ++i) {
            btVector3 lo, hi;
            box(i, lo, hi);
            counter.p = scene.positions[i];
            counter.r = scene.radii[i];
            broadphase.aabbTest(lo, hi, counter);
        }
        ++frame;
    }
    benchmark::DoNotOptimize(counter.found);
    state.counters["found"] = double(counter.found) / double(state.iterations());
    // Proxies are released while the broadphase and the dispatcher they need still exist.
    for (btBroadphaseProxy *p : proxies)
        broadphase.destroyProxy(p, &dispatcher);
}

} // namespace

BENCHMARK_TEMPLATE(ours, 1000)->Name("spheres_1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(pair_loop, 1000)->Name("spheres_1000/pair_loop")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(bullet, 1000)->Name("spheres_1000/bullet")->Unit(benchmark::kMicrosecond);
// Ten times the spheres means a hundred times the pair tests, while the neighbours per sphere stay
// about the same.
BENCHMARK_TEMPLATE(ours, 10000)->Name("spheres_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(pair_loop, 10000)->Name("spheres_10000/pair_loop")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(bullet, 10000)->Name("spheres_10000/bullet")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
