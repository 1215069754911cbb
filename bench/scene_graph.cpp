// The incremental transform kernel beside the full recompute on the same data: 10k scene graphs
// of 40 nodes (random trees, parents before children) with 5% of the nodes marked changed each
// frame; `update_transforms` recomputes those and their descendants, `update_all_transforms`
// every node. Marked at random, a change reaches about a fifth of the nodes through their
// descendants; marked leaves (an animated hand, a door) recompute just themselves. A 200-graph run
// keeps the node data in the caches.

#include "engine/scene_graph/scene_graph.h"
#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 GRAPHS = 10000, NODES = 40, DIRTY = NODES / 20;

struct Scene {
    std::vector<std::unique_ptr<SceneGraph>> graphs;
    std::vector<u32> dirty, dirty_leaves; // DIRTY nodes per graph
    Scene() {
        std::mt19937 random(11);
        for (u32 g = 0; g < GRAPHS; ++g) {
            auto graph = std::make_unique<SceneGraph>(memory_globals::default_allocator(), NODES);
            std::vector<u32> leaves;
            std::vector<bool> has_child(NODES);
            for (u32 i = 0; i < NODES; ++i) {
                const float a = float(random() % 628) / 100.0f;
                graph->local[i] = LocalTransform{{{{cosf(a), sinf(a), 0}, {-sinf(a), cosf(a), 0}, {0, 0, 1}}},
                                                 {float(i), 0.5f, 1.0f},
                                                 {1.0f, 1.0f, 1.0f}};
                const u32 parent = i ? u32(random() % i) : 0;
                graph->links[i] = i == 0 ? SCENE_GRAPH_ROOT : (parent << 16) | SCENE_GRAPH_CHILD;
                graph->names[i] = i;
                if (i) has_child[parent] = true;
            }
            for (u32 i = 0; i < NODES; ++i)
                if (!has_child[i]) leaves.push_back(i);
            graph->update_all_transforms();
            for (u32 k = 0; k < DIRTY; ++k) {
                dirty.push_back(u32(random() % NODES));
                dirty_leaves.push_back(leaves[random() % leaves.size()]);
            }
            graphs.push_back(std::move(graph));
        }
    }
};
Scene &scene() {
    static Scene s;
    return s;
}

template <u32 graphs, bool leaves> void incremental_ours(benchmark::State &state) {
    Scene &s = scene();
    const std::vector<u32> &dirty = leaves ? s.dirty_leaves : s.dirty;
    for (auto _ : state) {
        for (u32 g = 0; g < graphs; ++g) {
            SceneGraph &graph = *s.graphs[g];
            for (u32 k = 0; k < DIRTY; ++k)
                graph.mark_changed(dirty[g * DIRTY + k]);
            graph.update_transforms();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * graphs);
}

template <u32 graphs> void everything(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        for (u32 g = 0; g < graphs; ++g)
            s.graphs[g]->update_all_transforms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * graphs);
}

} // namespace

#define SCENE_GRAPH_CASE(name, graphs, leaves)                                                               \
    BENCHMARK(incremental_ours<graphs, leaves>)->Name(name "/ours")->Unit(benchmark::kMicrosecond);          \
    BENCHMARK(everything<graphs>)->Name(name "/update_all_transforms")->Unit(benchmark::kMicrosecond)

SCENE_GRAPH_CASE("10k_graphs_5pct_marked", GRAPHS, false);
SCENE_GRAPH_CASE("10k_graphs_5pct_leaves", GRAPHS, true);
SCENE_GRAPH_CASE("200_graphs_5pct_marked", 200, false);
SCENE_GRAPH_CASE("200_graphs_5pct_leaves", 200, true);

int main(int argc, char **argv) {
    memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    scene().graphs.clear();
    memory_globals::shutdown();
    return result;
}
