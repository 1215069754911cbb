/*
 * Takes each cell of the shared scene through rasterising once and keeps the results, so a timed
 * loop can start from finished data. One type runs the span source and then the nav raster step,
 * folding success into a single flag that callers have to check. The other takes the same cells'
 * Recast triangles as far as regions. Both follow the scene's cell order, so index i means the
 * same cell in either.
 */
#pragma once

// The generator scene's cells painted once up front for the benchmarks that start after painting:
// our nav rasters, and Recast tiles of the same pixels with their regions (as in the nav raster
// benchmark).

#include "gen_scene.h"

#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/base/basesystem.h"

#include <recastnavigation/Recast.h>

#include <memory>
#include <vector>

namespace gen_scene {

// Destruction runs in reverse, so nav rasters go before the colours, rasters and system they were
// built on; unique_ptr keeps those addresses fixed while the vectors grow.
struct PaintedCells {
    Ostra::GeneratorSystem system;
    std::vector<std::unique_ptr<Ostra::RasterCell>> rasters;
    std::vector<std::unique_ptr<Ostra::Array<Ostra::i32>>> colours;
    std::vector<std::unique_ptr<Ostra::DynamicNavRasterCell>> navRasters;
    bool ok = true;

    PaintedCells() {
        system.GetParameters().ComputePixelValues();
        for (const Cell &c : TheScene().cells) {
            Ostra::Array<const Ostra::InputCellBlob *> inputs;
            inputs.PushBack(c.Blob());
            rasters.emplace_back(new Ostra::RasterCell(system.GetParameters(), c.descriptor, &inputs));
            Ostra::CellInputRasterSource source(*rasters.back(), system, inputs);
            colours.emplace_back(new Ostra::Array<Ostra::i32>());
            navRasters.emplace_back(
                new Ostra::DynamicNavRasterCell(system, *rasters.back(), c.descriptor, colours.back().get()));
            // After a first failure nothing more is painted, yet each cell's objects are still
            // created, so the three vectors stay equally long.
            ok = ok && Ostra::RasterSource::Run(*rasters.back(), source) &&
                 navRasters.back()->GenerateNavRaster();
        }
    }
};

// Made once, in a started base system.
inline PaintedCells &ThePaintedCells() {
    static Ostra::BaseSystemConfig config;
    static const bool started = (Ostra::BaseSystem::Init(config), true);
    (void)started;
    static PaintedCells cells;
    return cells;
}

struct RecastRegionTiles {
    rcContext context{false};
    std::vector<rcCompactHeightfield *> tiles;
    RecastRegionTiles() {
        const float cs = PixelSize, ch = 0.01f;
        // In height steps of 0.01: 2.0 gives 200 and 0.6 gives 60.
        const int walkableHeight = int(2.0f / ch), walkableClimb = int(0.6f / ch);
        for (const Cell &c : TheScene().cells) {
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
            // The border of 5 pixels per side leaves the 100 x 100 core for regions.
            rcBuildRegions(&context, *compact, Overlap, 8, 20);
            rcFreeHeightField(field);
            tiles.push_back(compact);
        }
    }
};

} // namespace gen_scene
