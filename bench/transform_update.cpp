// Entity transforms following their moved roots, beside a plain recursive recompute.
//
// update_10k/ours: 250 trees of 40 transform instances (a root, three children, nine grandchildren
// and 27 great-grandchildren: depth 4) in the transform component; each frame every root's local
// position changes and `update` recomputes its subtree. "recursive" keeps the same trees as a
// std::vector of nodes with child index lists and recomputes each subtree depth first with the
// same matrix arithmetic.

#include "application/entity/entity_manager.h"
#include "application/entity/transform_component.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 TREES = 250, FAN_OUT = 3, DEPTH = 4;

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const LocalTransform OFFSET = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.5f, 0.25f, 1.0f}, {1, 1, 1}};

u32 build(TransformComponent &t, EntityManager &entities, u32 parent, u32 depth, u32 &made) {
    const u32 i = t.create(entities.create(nullptr));
    ++made;
    t.set_local_linked(i, parent, TransformComponent::NO_NODE, OFFSET);
    if (depth + 1 < DEPTH)
        for (u32 c = 0; c < FAN_OUT; ++c)
            build(t, entities, i, depth + 1, made);
    return i;
}

void update_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    EntityManager entities(a);
    TransformComponent transforms(a, entities, nullptr);
    std::vector<u32> roots;
    u32 made = 0;
    for (u32 k = 0; k < TREES; ++k)
        roots.push_back(build(transforms, entities, 0, 0, made));
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        for (u32 r : roots) {
            transforms.local[r].transform.pos.x = x;
            transforms.update(r);
        }
        benchmark::DoNotOptimize(transforms.world[made]);
    }
    state.counters["transforms"] = made;
    // Every pose is its local transform in its parent's frame (the roots': the identity).
    for (u32 i = 1; i <= made; ++i) {
        const Matrix4x4 &frame = transforms.parent[i] ? transforms.world[transforms.parent[i]] : IDENTITY;
        const Matrix4x4 want =
            math::multiply(matrix4x4_from_local_transform(transforms.local[i].transform), frame);
        if (memcmp(&want, &transforms.world[i], sizeof(want)) != 0) return state.SkipWithError("wrong pose");
    }
}

struct Node {
    LocalTransform local;
    Matrix4x4 world;
    std::vector<u32> children;
};

u32 build(std::vector<Node> &nodes, u32 depth) {
    const u32 i = u32(nodes.size());
    nodes.push_back({OFFSET, {}, {}});
    if (depth + 1 < DEPTH)
        for (u32 c = 0; c < FAN_OUT; ++c) {
            const u32 child = build(nodes, depth + 1);
            nodes[i].children.push_back(child);
        }
    return i;
}

void recompute(std::vector<Node> &nodes, u32 i, const Matrix4x4 &parent) {
    nodes[i].world = math::multiply(matrix4x4_from_local_transform(nodes[i].local), parent);
    for (u32 c : nodes[i].children)
        recompute(nodes, c, nodes[i].world);
}

bool poses_follow(const std::vector<Node> &nodes, u32 i, const Matrix4x4 &parent) {
    const Matrix4x4 want = math::multiply(matrix4x4_from_local_transform(nodes[i].local), parent);
    if (memcmp(&want, &nodes[i].world, sizeof(want)) != 0) return false;
    for (u32 c : nodes[i].children)
        if (!poses_follow(nodes, c, nodes[i].world)) return false;
    return true;
}

void recursive(benchmark::State &state) {
    std::vector<Node> nodes;
    std::vector<u32> roots;
    for (u32 k = 0; k < TREES; ++k)
        roots.push_back(build(nodes, 0));
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        for (u32 r : roots) {
            nodes[r].local.pos.x = x;
            recompute(nodes, r, IDENTITY);
        }
        benchmark::DoNotOptimize(nodes.back().world);
    }
    for (u32 r : roots)
        if (!poses_follow(nodes, r, IDENTITY)) return state.SkipWithError("wrong pose");
}

} // namespace

BENCHMARK(update_ours)->Name("update_10k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(recursive)->Name("update_10k/recursive")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
