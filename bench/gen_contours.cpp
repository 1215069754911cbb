// The borders of every cell of the generator scene (gen_scene.h), from the painted nav rasters
// made once up front. Ours: the boundary graph with its simplification into polygons. Reference:
// rcBuildContours on the regions of Recast tiles of the same pixels (as in the nav raster bench),
// with our lateral tolerance as its maximum error.

#include "bench_ratio.h"
#include "gen_output_digest.h"
#include "gen_scene_tiles.h"

#include "wendralgeneration/boundary/boundarygraph.h"

#include <malloc.h>

using namespace Ostra;

namespace {

void OursContours(benchmark::State &state) {
    const gen_scene::PaintedCells &cells = gen_scene::ThePaintedCells();
    if (!cells.ok) {
        state.SkipWithError("a nav raster failed");
        return;
    }
    size_t segments = 0;
    for (auto _ : state) {
        segments = 0;
        for (const auto &navRaster : cells.navRasters) {
            BoundaryGraph graph(*navRaster);
            if (!graph.Build()) {
                state.SkipWithError("a boundary graph failed");
                return;
            }
            segments += graph.GetSegments().GetSize();
        }
    }
    state.counters["segments"] = double(segments);
}

void RecastContours(benchmark::State &state) {
    static gen_scene::RecastRegionTiles recast;
    // Our lateral tolerance: the simplification tolerance of 0.4 m.
    const float maxError = 0.4f;
    int contours = 0;
    for (auto _ : state) {
        contours = 0;
        for (rcCompactHeightfield *tile : recast.tiles) {
            rcContourSet *set = rcAllocContourSet();
            if (!rcBuildContours(&recast.context, *tile, maxError, 0, *set, RC_CONTOUR_TESS_WALL_EDGES)) {
                state.SkipWithError("recast failed");
                rcFreeContourSet(set);
                return;
            }
            contours += set->nconts;
            rcFreeContourSet(set);
        }
    }
    state.counters["contours"] = double(contours);
}

} // namespace

BENCHMARK(OursContours)->Name("Contours/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RecastContours)->Name("Contours/recast")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // As in the raster benchmark: keep the generator's freed chunks out of the system's hands.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    gen_scene::ThePaintedCells();
    if (!gen_digest::Check(argc, argv)) return 1;
    return bench_ratio::main(argc, argv);
}
