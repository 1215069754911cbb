// The navigation raster of every cell of the generator scene (100 m x 100 m, 25 cells of 100
// pixels with an overlap of 5). Ours: rasterising into the raster cell, then the nav raster
// (links, distance map, erosion, compaction) and its painting into floors. Reference: Recast on
// tiles of the same pixels with the overlap as border: rcRasterizeTriangles,
// rcBuildCompactHeightfield, rcErodeWalkableArea, rcBuildDistanceField and rcBuildRegions.

#include "bench_ratio.h"
#include "gen_output_digest.h"
#include "gen_scene.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/base/basesystem.h"

#include <recastnavigation/Recast.h>

#include <malloc.h>

using namespace Ostra;
using gen_scene::Side;

namespace {

const gen_scene::Scene &Start() {
    static BaseSystemConfig config;
    static const bool started = (BaseSystem::Init(config), true);
    (void)started;
    return gen_scene::TheScene();
}

void Ours(benchmark::State &state) {
    Start();
    GeneratorSystem system;
    system.GetParameters().ComputePixelValues();
    u32 floors = 0;
    for (auto _ : state) {
        floors = 0;
        const bool ok = gen_scene::ForEachRasterCell(system, [&](const gen_scene::Cell &c, RasterCell &cell) {
            Array<i32> colours;
            DynamicNavRasterCell navRaster(system, cell, c.descriptor, &colours);
            if (!navRaster.GenerateNavRaster()) return false;
            floors += navRaster.GetFloorCount();
            return true;
        });
        if (!ok) {
            state.SkipWithError("a cell failed");
            return;
        }
    }
    state.counters["floors"] = double(floors);
}

void Recast(benchmark::State &state) {
    const gen_scene::Scene &scene = Start();
    rcContext context(false);
    const float cs = gen_scene::PixelSize, ch = 0.01f;
    const int walkableHeight = int(2.0f / ch), walkableClimb = int(0.6f / ch), radius = 2;
    int regions = 0;
    for (auto _ : state) {
        regions = 0;
        for (const gen_scene::Cell &c : scene.cells) {
            const float bmin[3] = {0.0f, -10.0f, 0.0f}, bmax[3] = {Side * cs, 10.0f, Side * cs};
            const int triangleCount = int(c.recastTris.size() / 3);
            std::vector<unsigned char> areas(size_t(triangleCount), RC_WALKABLE_AREA);
            rcHeightfield *field = rcAllocHeightfield();
            rcCompactHeightfield *compact = rcAllocCompactHeightfield();
            bool ok = rcCreateHeightfield(&context, *field, Side, Side, bmin, bmax, cs, ch) &&
                      rcRasterizeTriangles(&context, c.recastVerts.data(), int(c.recastVerts.size() / 3),
                                           c.recastTris.data(), areas.data(), triangleCount, *field,
                                           walkableClimb) &&
                      rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *field, *compact) &&
                      rcErodeWalkableArea(&context, radius, *compact) &&
                      rcBuildDistanceField(&context, *compact) &&
                      rcBuildRegions(&context, *compact, gen_scene::Overlap, 8, 20);
            regions += compact->maxRegions;
            rcFreeCompactHeightfield(compact);
            rcFreeHeightField(field);
            if (!ok) {
                state.SkipWithError("recast failed");
                return;
            }
        }
    }
    state.counters["regions"] = double(regions);
}

} // namespace

BENCHMARK(Ours)->Name("NavRaster/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Recast)->Name("NavRaster/recast")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // As in the raster benchmark: keep the generator's freed chunks out of the system's hands.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    Start();
    if (!gen_digest::Check(argc, argv)) return 1;
    return bench_ratio::main(argc, argv);
}
