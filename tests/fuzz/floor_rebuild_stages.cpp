// Arbitrary bytes as a tag volume (eight bytes: a contour box in pixels and an altitude range)
// followed by a navigation-mesh element image. Every floor of an accepted element goes through the
// stages of its rebuild with the volume: slicing, raw edges, their arrangement, the sweep, polygons,
// their triangulation (paused and resumed on its budget) and the floor's assembly into a blob.
// Each must stay inside the floor's arrays and give back every working buffer, whatever the floor's
// geometry.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"
#include "wendralruntime/dynamicnavmesh/sweepline.h"
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

using namespace Ostra;

namespace {

// Holds what all inputs share: one database in one world, a tag volume bound to it, and the
// working memory. The world is declared before the database because the database is constructed
// with its address. Later inputs change only the volume's contour and altitude range, so nothing
// here needs rebuilding between them.
struct SlicingWorld {
    World world;
    Database database{&world, 0};
    Ptr<DatabaseBinding> binding;
    Ptr<TagVolume> volume;
    WorkingMemory workingMemory;

    SlicingWorld() {
        world.AddDatabase(&database);
        NavMeshGenParameters parameters;
        parameters.m_integerPrecision = 0.01f;
        parameters.m_cellSizeInPixel = 32;
        database.m_genMetrics.SetFromNavMeshGenParameters(parameters);
        binding.Adopt(new DatabaseBinding());
        binding->AddDatabase(&database);
        TagVolumeInitConfig config;
        config.m_world = &world;
        config.m_databaseBinding = binding;
        // This rectangle and altitude only get Init through; the entry point replaces the contour
        // and both altitudes for each input.
        config.InitFromRectangle({10, 10}, {5, 0}, {0, 5});
        config.m_altitudeMax = 1.0f;
        volume.Adopt(new TagVolume());
        volume->Init(config);
        // The entry point writes its altitude range into the extent for database 0, so the volume
        // is bound by hand if Init left none.
        if (!volume->m_dbData.GetExtentOfDatabase(0)) volume->m_dbData.Bind(binding.Get());
    }
};

// Polygons, triangulation and assembly of one floor's classified edges.
void BuildFloor(const NavFloor &floor, const Array<SubEdge> &subEdges, const SweepLineOutput &output) {
    DynamicNavMeshContext context;
    context.m_subEdges = subEdges;
    // A reference into the context: sorting here also orders the edges that the query reads from
    // the context at the end.
    SweepLineOutput &sweep = context.m_sweepOutput;
    sweep.m_edges = output.m_edges;
    sweep.m_regions = output.m_regions;
    sweep.m_regionEdges = output.m_regionEdges;
    if (!DynamicNavMeshQueryUtils::SortClassifiedEdges(sweep)) return;
    // Must match the cell size given to the database's metrics in SlicingWorld.
    context.m_cellSizeInPixel = 32;
    context.m_staticFloor = floor.m_navFloorBlob;
    // Two tags, because the outputs below use index 0 or 1: a region with value 1 gets tag 1, any
    // other gets tag 0.
    context.m_navTags.Resize(2);
    for (uptr r = 0; r < sweep.m_regions.GetSize(); ++r) {
        // The builder takes pointers into the sweep's edge array, so they are gathered after the
        // sort, and that array must not change while the builder runs.
        Array<const ClassifiedEdge *> edges;
        for (u32 e : sweep.m_regionEdges[r])
            edges.PushBack(&sweep.m_edges[e]);
        PolygonBuilder builder;
        builder.m_workBudget = 200; // many pauses
        Array<PolygonBuilderPolygon> polygons;
        if (!builder.Initialize(edges.GetData(), u32(edges.GetSize()))) return;
        // Starts at 1 to enter the loop, and Build clears it when finished. The cap bounds the
        // work at 100000 calls of 200, or 20 million units; if it is reached, the polygons found
        // so far go on.
        u32 paused = 1;
        for (u32 calls = 0; paused && calls < 100000; ++calls)
            if (!builder.Build(polygons, paused)) return;
        for (const PolygonBuilderPolygon &polygon : polygons) {
            TriangulatorInputPolygon input;
            if (!DynamicNavMeshQueryUtils::BuildTriangulatorInput(polygon, input)) return;
            PolygonTriangulator triangulator(&input, &context.m_triangulation);
            if (!triangulator.Initialize()) return;
            // Both carry the triangulator's position from one call to the next, so they live
            // outside the loop. Each call has a budget of 50, and the loop ends when paused is
            // cleared or a call fails.
            u16 remaining = triangulator.GetRingSize(), start = 0;
            for (paused = 1; paused;)
                if (!triangulator.Triangulate(paused, remaining, start, 50)) return;
            // All polygons share the context's one triangulation, so each result is converted into
            // its own output before the next triangulator takes it over.
            context.m_triangulation.MakeDelaunay();
            context.m_outputs.Resize(context.m_outputs.GetSize() + 1);
            DynamicNavMeshQueryUtils::ConvertTriangulation(input.m_vertices, context.m_triangulation,
                                                           context.m_outputs.Back());
            context.m_outputs.Back().m_navTagIndex = sweep.m_regions[r] == 1 ? 1 : 0;
        }
    }
    context.m_outputCount = u16(context.m_outputs.GetSize());
    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(new DynamicNavMeshQuery());
    // Each step needs the result of the one before: only a floor that was built, is storable and
    // has its altitudes is written as a blob.
    if (query->BuildDynamicFloor(context) && context.m_floor.IsStorable() && query->ComputeAltitudes(context))
        query->BuildFloorBlob(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size < 8 || size > (1u << 18)) return 0;
    // Built on the first input of acceptable size, after the library has started, and kept for the
    // life of the process.
    static SlicingWorld *slicing = new SlicingWorld();
    TagVolume &volume = *slicing->volume;
    // Four signed bytes give two opposite corners, from -128 * 1.28 = -163.84 to 127 * 1.28 =
    // 162.56. They are not put in order, so the contour may wind either way or have no area; its
    // fifth point repeats the first to close it.
    const i8 *box = reinterpret_cast<const i8 *>(data);
    const float pixel = 1.28f;
    volume.m_contour.Clear();
    for (const Vec2f &p : {Vec2f{box[0] * pixel, box[1] * pixel}, Vec2f{box[0] * pixel, box[3] * pixel},
                           Vec2f{box[2] * pixel, box[3] * pixel}, Vec2f{box[2] * pixel, box[1] * pixel},
                           Vec2f{box[0] * pixel, box[1] * pixel}})
        volume.m_contour.PushBack(p);
    TagVolumeDatabaseExtent *extent = volume.m_dbData.GetExtentOfDatabase(0);
    if (!extent) return 0;
    // The lower altitude is signed, the height above it unsigned, so the maximum is never below
    // the minimum. Bytes 0xFC and 8 give -1.0 and 1.0.
    extent->m_box.m_min.z = float(i8(data[4])) * 0.25f;
    extent->m_box.m_max.z = extent->m_box.m_min.z + float(data[5]) * 0.25f;

    const navtest::ExactImage exact(data + 8, size - 8);
    const auto *element = static_cast<const NavMeshElementBlob *>(exact.Data());
    // The structural check comes first, as IsValid and the getters below follow the image's own
    // contents.
    if (!element->IsStructurallySound(u32(size - 8)) || !element->IsValid()) return 0;
    for (u32 c = 0; c < element->GetCellCount(); ++c) {
        const NavCellBlob *cell = element->GetCell(c);
        for (u32 f = 0; f < cell->GetFloorCount(); ++f) {
            NavFloorConfig config;
            config.m_navFloorBlob = cell->GetFloor(f);
            config.m_database = &slicing->database;
            config.m_cellPos = cell->m_cellPos;
            NavFloor *floor = NavFloor::Create(config);
            if (!floor) continue;
            WorkingMemory &workingMemory = slicing->workingMemory;
            TagVolumeSlicer::Polylines loops;
            const u8 sliced =
                TagVolumeSlicer(&slicing->database, floor, &workingMemory).Slice(volume, &loops, nullptr);
            {
                // The inner block ends this array's life before the check on the working buffers
                // below.
                WorkingMemArray<RawEdge> rawEdges(&workingMemory);
                RawEdgeExtractor extractor(&slicing->database, floor->m_navFloorBlob, floor->m_cellPos);
                // Only a sliced volume adds edges. The floor's own edges follow in either case, so
                // a floor the volume misses is still rebuilt.
                if (sliced == TagVolumeSlicer::Result_Sliced)
                    extractor.ExtractTagVolumeEdges(loops, 1, rawEdges);
                if (extractor.ExtractFloorEdges(&workingMemory, rawEdges)) {
                    EdgeIntersector intersector;
                    Array<SubEdge> subEdges;
                    if (intersector.ComputeIntersections(&workingMemory, rawEdges.GetBuffer(),
                                                         rawEdges.GetCount(), subEdges)) {
                        // Numbers are given after sorting, so each edge's number is its index in
                        // sweep order.
                        SortSubEdgesForSweep(subEdges.GetData(), u32(subEdges.GetSize()));
                        for (uptr i = 0; i < subEdges.GetSize(); ++i)
                            subEdges[i].m_number = u32(i);
                        SweepLineOutput output;
                        SweepLine(subEdges.GetData(), u32(subEdges.GetSize()), &output).Run();
                        BuildFloor(*floor, subEdges, output);
                    }
                }
            }
            // Checked after every floor, even when a stage gave up early, so a buffer still held
            // is caught at the floor that took it.
            for (u32 b = 0; b < WorkingMemory::BufferCount; ++b)
                if (slicing->workingMemory.GetBuffer(b).m_inUse) std::abort();
            floor->Release();
        }
    }
    return 0;
}
