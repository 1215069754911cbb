// One frame's atlas layout for 600 light faces (100 omni lights): keying by screen coverage, the
// descending key sort, the halving budget and the split-tree placement. Beside it the same rule
// written plainly: a standard sort, and tree nodes allocated one by one.

#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

enum : u32 { LIGHTS = 100, FACES = 6 * LIGHTS, ATLAS = 4096, MIN_RES = 64, MAX_RES = 1024 };

struct Input {
    Input() {
        memory_globals::init();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (u32 i = 0; i < FACES; ++i)
            coverage.push_back(d(rng) * d(rng));
        for (u32 i = 0; i < LIGHTS; ++i)
            lights.push_back(&coverage[i * 6]);
    }
    std::vector<float> coverage;
    std::vector<const void *> lights;
};
const Input &input() {
    static const Input in;
    return in;
}

void atlas_ours(benchmark::State &state) {
    const Input &in = input();
    for (auto _ : state) {
        TempAllocator temp;
        Array<PackingKey> keys(temp);
        Array<u32> resolution(temp);
        keys.reserve(FACES);
        resolution.resize(FACES);
        u64 area = 0;
        for (u32 i = 0; i < FACES; ++i) {
            const u32 level = coverage_level(in.coverage[i]);
            resolution[i] = level_resolution(level, MIN_RES, MAX_RES);
            area += u64(resolution[i]) * resolution[i];
            keys.push_back({packing_key(level, in.lights[i / 6]), i});
        }
        sort_packing_keys(keys.data(), keys.size());
        fit_packing_budget(keys.data(), keys.size(), resolution.data(), MIN_RES, area, u64(ATLAS) * ATLAS);
        PackingTree tree(temp);
        u32 placed = 0;
        for (const PackingKey &k : keys) {
            const float side = float(resolution[k.request]) / ATLAS;
            PackingNode *leaf = insert_packing_node(tree.root, side, side, tree);
            if (!leaf) break;
            leaf->full = 1;
            ++placed;
        }
        benchmark::DoNotOptimize(placed);
    }
}

// The plain form.
struct PlainNode {
    PlainNode *first = nullptr, *second = nullptr;
    float x = 0, y = 0, width = 0, height = 0;
    bool full = false;
};

PlainNode *plain_insert(PlainNode *node, float w, float h, std::vector<PlainNode *> &made) {
    if (node->first) {
        if (!node->first->full)
            if (PlainNode *r = plain_insert(node->first, w, h, made)) return r;
        if (!node->second->full)
            if (PlainNode *r = plain_insert(node->second, w, h, made)) return r;
        node->full = true;
        return nullptr;
    }
    for (;;) {
        if (!(node->width >= w) || !(node->height >= h) || node->full) return nullptr;
        if (node->width == w && node->height == h) return node;
        PlainNode *a = new PlainNode, *b = new PlainNode;
        made.push_back(a);
        made.push_back(b);
        if (node->width - w > node->height - h) {
            *a = {nullptr, nullptr, node->x, node->y, w, node->height, false};
            *b = {nullptr, nullptr, node->x + w, node->y, node->width - w, node->height, false};
        } else {
            *a = {nullptr, nullptr, node->x, node->y, node->width, h, false};
            *b = {nullptr, nullptr, node->x, node->y + h, node->width, node->height - h, false};
        }
        node->first = a;
        node->second = b;
        node = a;
    }
}

void atlas_plain(benchmark::State &state) {
    const Input &in = input();
    for (auto _ : state) {
        std::vector<std::pair<u64, u32>> keys;
        std::vector<u32> resolution(FACES);
        u64 area = 0;
        for (u32 i = 0; i < FACES; ++i) {
            const float c = in.coverage[i];
            const u32 level = c > 0.66f ? 0 : (c > 0.33f ? 1 : 2);
            resolution[i] = std::max<u32>(MIN_RES, MAX_RES >> level);
            area += u64(resolution[i]) * resolution[i];
            const u64 id = u64(reinterpret_cast<uintptr_t>(in.lights[i / 6])) & ((u64(1) << 62) - 1);
            keys.push_back({(u64(3 - level) << 62) | id, i});
        }
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        const u64 budget = u64(ATLAS) * ATLAS;
        while (area > budget) {
            bool changed = false;
            for (size_t i = keys.size(); i-- > 0;) {
                u32 &r = resolution[keys[i].second];
                const u64 old = r;
                if (r > MIN_RES) {
                    r = std::max<u32>(MIN_RES, r >> 1);
                    changed = true;
                }
                area = area - old * old + u64(r) * r;
                if (area <= budget) break;
            }
            if (!changed) break;
        }
        PlainNode root;
        root.width = root.height = 1;
        std::vector<PlainNode *> made;
        u32 placed = 0;
        for (const auto &k : keys) {
            const float side = float(resolution[k.second]) / ATLAS;
            PlainNode *leaf = plain_insert(&root, side, side, made);
            if (!leaf) break;
            leaf->full = true;
            ++placed;
        }
        for (PlainNode *n : made)
            delete n;
        benchmark::DoNotOptimize(placed);
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("atlas_600_faces/ours", atlas_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("atlas_600_faces/plain", atlas_plain)->Unit(benchmark::kMicrosecond);
    return bench_ratio::main(argc, argv);
}
