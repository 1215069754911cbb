// The floors of every cell of the generator scene (gen_scene.h), from the painted nav rasters and
// boundary graphs made once up front. Ours: the floor height fields, the floor and cell building
// and the NavCellBlob writing. Reference: rcBuildPolyMesh and rcBuildPolyMeshDetail on the contours
// of Recast tiles of the same pixels (as in the contour bench), with our sampling step as the
// detail sample distance and our altitude tolerance as its maximum error.

#include "bench_ratio.h"
#include "gen_scene_tiles.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/dynamicnavcellbuilder.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralruntime/blob/blobhandler.h"

#include <recastnavigation/Recast.h>

#include <malloc.h>
#include <memory>

using namespace Ostra;

namespace {

// The boundary graphs of the painted cells, built once.
struct OurCells {
    gen_scene::PaintedCells &painted = gen_scene::ThePaintedCells();
    std::vector<std::unique_ptr<BoundaryGraph>> graphs;
    Array<DynamicNavTag> navTags;
    bool ok = painted.ok;

    OurCells() {
        navTags.Resize(1);
        for (const auto &navRaster : painted.navRasters) {
            graphs.emplace_back(new BoundaryGraph(*navRaster));
            ok = ok && graphs.back()->Build();
        }
    }
};

void OursFloors(benchmark::State &state) {
    static OurCells cells;
    if (!cells.ok) {
        state.SkipWithError("a nav raster or boundary graph failed");
        return;
    }
    const auto &scene = gen_scene::TheScene().cells;
    size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (size_t i = 0; i < cells.graphs.size(); ++i) {
            FloorHeightFieldSet heightFields(cells.painted.system);
            heightFields.Build(*cells.painted.navRasters[i]);
            DynamicNavCell cell;
            DynamicNavCellBuilder builder(cells.painted.system, scene[i].descriptor);
            builder.BuildNavCell(*cells.graphs[i], cell, *cells.painted.colours[i], cells.navTags,
                                 &heightFields);
            Ptr<BlobHandler> handler;
            handler.Adopt(new TypedBlobHandler<NavCellBlob>());
            if (!NavCellBlobFromDynamicNavCellBuilder(cell).Build(*handler)) {
                state.SkipWithError("a cell blob failed");
                return;
            }
            for (const DynamicNavFloor &floor : cell.m_floors)
                triangles += floor.GetTriangleCount();
        }
    }
    state.counters["triangles"] = double(triangles);
}

// The region tiles' contours, built once.
struct RecastTiles : gen_scene::RecastRegionTiles {
    std::vector<rcContourSet *> contours;
    RecastTiles() {
        for (rcCompactHeightfield *tile : tiles) {
            contours.push_back(rcAllocContourSet());
            rcBuildContours(&context, *tile, 0.4f, 0, *contours.back(), RC_CONTOUR_TESS_WALL_EDGES);
        }
    }
};

void RecastFloors(benchmark::State &state) {
    static RecastTiles recast;
    // Our sampling step (0.3 m) and altitude tolerance (0.5 m).
    const float sampleDistance = 0.3f, maxError = 0.5f;
    int triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (size_t i = 0; i < recast.tiles.size(); ++i) {
            rcPolyMesh *mesh = rcAllocPolyMesh();
            rcPolyMeshDetail *detail = rcAllocPolyMeshDetail();
            const bool ok = rcBuildPolyMesh(&recast.context, *recast.contours[i], 6, *mesh) &&
                            rcBuildPolyMeshDetail(&recast.context, *mesh, *recast.tiles[i], sampleDistance,
                                                  maxError, *detail);
            triangles += detail->ntris;
            rcFreePolyMeshDetail(detail);
            rcFreePolyMesh(mesh);
            if (!ok) {
                state.SkipWithError("recast failed");
                return;
            }
        }
    }
    state.counters["triangles"] = double(triangles);
}

} // namespace

BENCHMARK(OursFloors)->Name("Floors/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RecastFloors)->Name("Floors/recast")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // As in the raster benchmark: keep the generator's freed chunks out of the system's hands.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return bench_ratio::main(argc, argv);
}
