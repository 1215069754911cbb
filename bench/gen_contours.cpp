// The borders of every cell of the generator scene (gen_scene.h), from the painted nav rasters
// made once up front. Ours: the boundary graph with its simplification into polygons. Reference:
// rcBuildContours on the regions of Recast tiles of the same pixels (as in the nav raster bench),
// with our lateral tolerance as its maximum error.

#include "bench_ratio.h"
#include "gen_scene.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/base/basesystem.h"

#include <recastnavigation/Recast.h>

#include <malloc.h>
#include <memory>

using namespace Ostra;
using gen_scene::Side;

namespace {

struct OurCells {
    GeneratorSystem system;
    std::vector<std::unique_ptr<RasterCell>> rasters;
    std::vector<std::unique_ptr<Array<i32>>> colours;
    std::vector<std::unique_ptr<DynamicNavRasterCell>> navRasters;
    bool ok = true;

    OurCells() {
        system.GetParameters().ComputePixelValues();
        for (const gen_scene::Cell &c : gen_scene::TheScene().cells) {
            Array<const InputCellBlob *> inputs;
            inputs.PushBack(c.Blob());
            rasters.emplace_back(new RasterCell(system.GetParameters(), c.descriptor, &inputs));
            CellInputRasterSource source(*rasters.back(), system, inputs);
            colours.emplace_back(new Array<i32>());
            navRasters.emplace_back(
                new DynamicNavRasterCell(system, *rasters.back(), c.descriptor, colours.back().get()));
            ok = ok && RasterSource::Run(*rasters.back(), source) && navRasters.back()->GenerateNavRaster();
        }
    }
};

const OurCells &Ours() {
    static BaseSystemConfig config;
    static const bool started = (BaseSystem::Init(config), true);
    (void)started;
    static const OurCells cells;
    return cells;
}

void OursContours(benchmark::State &state) {
    const OurCells &cells = Ours();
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

struct RecastTiles {
    rcContext context{false};
    std::vector<rcCompactHeightfield *> tiles;
    RecastTiles() {
        const float cs = gen_scene::PixelSize, ch = 0.01f;
        const int walkableHeight = int(2.0f / ch), walkableClimb = int(0.6f / ch);
        for (const gen_scene::Cell &c : gen_scene::TheScene().cells) {
            const float bmin[3] = {0.0f, -10.0f, 0.0f}, bmax[3] = {Side * cs, 10.0f, Side * cs};
            const int triangleCount = int(c.recastTris.size() / 3);
            std::vector<unsigned char> areas(size_t(triangleCount), RC_WALKABLE_AREA);
            rcHeightfield *field = rcAllocHeightfield();
            rcCompactHeightfield *compact = rcAllocCompactHeightfield();
            rcCreateHeightfield(&context, *field, Side, Side, bmin, bmax, cs, ch);
            rcRasterizeTriangles(&context, c.recastVerts.data(), int(c.recastVerts.size() / 3),
                                 c.recastTris.data(), areas.data(), triangleCount, *field, walkableClimb);
            rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *field, *compact);
            rcErodeWalkableArea(&context, 2, *compact);
            rcBuildDistanceField(&context, *compact);
            rcBuildRegions(&context, *compact, gen_scene::Overlap, 8, 20);
            rcFreeHeightField(field);
            tiles.push_back(compact);
        }
    }
};

void RecastContours(benchmark::State &state) {
    static RecastTiles recast;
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
    return bench_ratio::main(argc, argv);
}
