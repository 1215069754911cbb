// The incremental transform kernel beside the full recompute on the same data: 10k scene graphs
// of 40 nodes (random trees, parents before children) with 5% of the nodes marked changed each
// frame; `update_transforms` recomputes those and their descendants, `update_all_transforms`
// every node.

#include "application/scene_graph/scene_graph.h"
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
    std::vector<u32> dirty; // DIRTY nodes per graph
    Scene() {
        std::mt19937 random(11);
        for (u32 g = 0; g < GRAPHS; ++g) {
            auto graph = std::make_unique<SceneGraph>(memory_globals::default_allocator(), NODES);
            for (u32 i = 0; i < NODES; ++i) {
                const float a = float(random() % 628) / 100.0f;
                graph->local[i] = LocalTransform{{{{cosf(a), sinf(a), 0}, {-sinf(a), cosf(a), 0}, {0, 0, 1}}},
                                                 {float(i), 0.5f, 1.0f},
                                                 {1.0f, 1.0f, 1.0f}};
                graph->links[i] = i == 0 ? SCENE_GRAPH_ROOT : (u32(random() % i) << 16) | SCENE_GRAPH_CHILD;
                graph->names[i] = i;
            }
            graph->update_all_transforms();
            for (u32 k = 0; k < DIRTY; ++k)
                dirty.push_back(u32(random() % NODES));
            graphs.push_back(std::move(graph));
        }
    }
};
Scene &scene() {
    static Scene s;
    return s;
}

void incremental_ours(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        for (u32 g = 0; g < GRAPHS; ++g) {
            SceneGraph &graph = *s.graphs[g];
            for (u32 k = 0; k < DIRTY; ++k)
                graph.mark_changed(s.dirty[g * DIRTY + k]);
            graph.update_transforms();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * GRAPHS);
}

void everything(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        for (u32 g = 0; g < GRAPHS; ++g)
            s.graphs[g]->update_all_transforms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * GRAPHS);
}

} // namespace

BENCHMARK(incremental_ours)->Name("update_10k_graphs_5pct/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(everything)->Name("update_10k_graphs_5pct/update_all_transforms")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    scene().graphs.clear();
    memory_globals::shutdown();
    return result;
}
