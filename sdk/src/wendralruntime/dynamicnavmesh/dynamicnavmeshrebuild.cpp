// The rebuild of a cell's floors around its tag volumes, one step per call.
#include "wendralruntime/base/timer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

namespace {

// Handed to each Triangulate call. A higher value means fewer pauses but longer single steps.
constexpr u32 TriangulationBudget = 20000;

// Adds the time since it was made to one statistic.
class StageTimer {
public:
    // Keeps a reference, so the statistic has to outlive the timer.
    explicit StageTimer(float &total) : m_total(total), m_start(Timer::GetRawTicks()) {}
    // Adding in the destructor counts the early returns too, including those that end in a failure
    // or move on to the next floor.
    ~StageTimer() { m_total += DynamicNavMeshQueryStats::ElapsedMs(m_start); }

private:
    float &m_total;
    i64 m_start;
};

} // namespace

CoordPos DynamicNavMeshQuery::GetCellOriginInPixels() const {
    const i32 cellSize = m_database->m_genMetrics.cellSizeInPixel;
    const CellPos &cell = m_navCell->GetCellPos();
    // The product is formed in 64 bits before it is narrowed, so the result has to fit in 32. With
    // a cell size of 512 pixels, cell (-3, 2) starts at (-1536, 1024).
    return {i32(i64(cellSize) * cell.x), i32(i64(cellSize) * cell.y)};
}

Vec2f DynamicNavMeshQuery::GetCellOriginInMetres() const {
    const CoordPos origin = GetCellOriginInPixels();
    // A pixel spans 128 integer coordinates, the same factor as the shift by 7 in
    // ComputeCellPixelPos. With an integer precision of 0.001 a pixel is 0.128 m wide, and pixel
    // 1000 lies at 128 m.
    const float metresPerPixel = 128.0f * m_database->m_genMetrics.integerPrecision;
    return {float(origin.x) * metresPerPixel, float(origin.y) * metresPerPixel};
}

void DynamicNavMeshQuery::ProcessStep(WorkingMemory *workingMemory) {
    // Asked for at every step, since the query itself keeps no pointer to the context between
    // calls.
    DynamicNavMeshContext *context = workingMemory ? workingMemory->CreateDynamicNavMeshContext() : nullptr;
    if (!context) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    if (m_result == DynamicNavMeshQueryResult_NotProcessed) {
        context->Release(); // whatever a query dropped without cancelling left
        // Set after Release, which nulls it. Later steps compare it to make sure the state is
        // still theirs.
        context->m_query = this;
    } else if (context->m_query != this) {
        // The earlier steps' data is gone by now, and going on would mix two cells' floors, so the
        // query ends here instead of starting over.
        OSTRA_LOG_ERROR("The working memory holds the rebuild of another query");
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    DynamicNavMeshContext &c = *context;
    // The steps choose their own successor by setting m_result. One that leaves it unchanged, such
    // as a paused polygon tracing or ear clipping, is simply run again by the next call.
    switch (m_result) {
    case DynamicNavMeshQueryResult_NotProcessed:
        StepNotProcessed(c, workingMemory);
        break;
    case DynamicNavMeshQueryResult_PrepareFloor:
        StepPrepareFloor(c);
        break;
    case DynamicNavMeshQueryResult_ExtractNavTags:
        StepExtractNavTags(c);
        break;
    case DynamicNavMeshQueryResult_ExtractTagVolumeEdges:
        StepExtractTagVolumeEdges(c, workingMemory);
        break;
    case DynamicNavMeshQueryResult_ExtractFloorEdges:
        StepExtractFloorEdges(c, workingMemory);
        break;
    case DynamicNavMeshQueryResult_IntersectEdges:
        StepIntersectEdges(c, workingMemory);
        break;
    case DynamicNavMeshQueryResult_SortEdges:
        StepSortEdges(c);
        break;
    case DynamicNavMeshQueryResult_Sweepline:
        StepSweepline(c);
        break;
    case DynamicNavMeshQueryResult_SortClassifiedEdges:
        StepSortClassifiedEdges(c);
        break;
    case DynamicNavMeshQueryResult_StartPolygonBuilding:
        StepStartPolygonBuilding(c);
        break;
    case DynamicNavMeshQueryResult_ContinuePolygonBuilding:
        StepContinuePolygonBuilding(c);
        break;
    case DynamicNavMeshQueryResult_StartTriangulation:
        StepStartTriangulation(c);
        break;
    case DynamicNavMeshQueryResult_ContinueTriangulation:
        StepContinueTriangulation(c);
        break;
    case DynamicNavMeshQueryResult_BuildDynamicFloor:
        StepBuildDynamicFloor(c);
        break;
    case DynamicNavMeshQueryResult_ComputeAltitudes:
        if (!ComputeAltitudes(c)) {
            // ComputeAltitudes sets the out-of-memory result itself, which must survive; its other
            // failures become the altitude error.
            if (m_result != DynamicNavMeshQueryResult_LackOfWorkingMemory)
                m_result = DynamicNavMeshQueryResult_AltitudeComputationError;
            return;
        }
        m_result = DynamicNavMeshQueryResult_BuildFloorBlob;
        break;
    case DynamicNavMeshQueryResult_BuildFloorBlob:
        // On false the result stays as BuildFloorBlob left it, and the floor index does not move.
        if (BuildFloorBlob(c)) GoToNextFloor(c);
        break;
    default: // an unknown step ends the query
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        break;
    }
}

void DynamicNavMeshQuery::StepNotProcessed(DynamicNavMeshContext &context, WorkingMemory *workingMemory) {
    m_results.ClearAndRelease();
    NavCell *cell = m_navCell;
    if (!cell || !m_database) {
        OSTRA_LOG_ERROR("the query must have been initialized with a valid navCell");
        // Ends as a success with empty results, which means that no floor was rebuilt.
        m_result = DynamicNavMeshQueryResult_Success;
        return;
    }
    if (cell->m_floorCount == 0)
        OSTRA_LOG_WARNING("You should not launch this query with a navCell that contains 0 navFloor");
    // Collected once for all floors of the cell: a volume registered after this step is not seen
    // by the rebuild under way.
    CollectTagVolumes(context.m_cellTagVolumes);
    if (context.m_cellTagVolumes.IsEmpty()) {
        // Nothing covers the cell any more: rebuilt floors go back to their generated blobs.
        if (cell->m_rebuiltFloorCount > 0) m_results.Resize(cell->m_floorCount);
        // The slots made by the resize are all null, and null stands for the generated blob. If
        // the cell had no rebuilt floors the results stay empty, as there is nothing to put back.
        m_result = DynamicNavMeshQueryResult_Success;
        return;
    }
    // One null slot per floor is made up front, so a floor that is skipped later needs no further
    // work. The raw edge buffer is also set up once here and reused from floor to floor.
    if (!m_results.Resize(cell->m_floorCount) || !context.m_rawEdges.Init(workingMemory)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    context.m_cellSizeInPixel = m_database->m_genMetrics.cellSizeInPixel;
    context.m_floorIdx = 0;
    m_result =
        cell->m_floorCount ? DynamicNavMeshQueryResult_PrepareFloor : DynamicNavMeshQueryResult_Success;
}

void DynamicNavMeshQuery::GoToNextFloor(DynamicNavMeshContext &context) {
    // With three floors the indexes 0, 1 and 2 are prepared in turn, and reaching 3 ends the
    // query. The previous floor's data is not cleared here but at the start of StepPrepareFloor.
    ++context.m_floorIdx;
    m_result = context.m_floorIdx >= m_navCell->m_floorCount ? DynamicNavMeshQueryResult_Success
                                                             : DynamicNavMeshQueryResult_PrepareFloor;
}

void DynamicNavMeshQuery::StepPrepareFloor(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_inputDataExtraction);
    // Must come before anything is filled in, and leaves m_floorIdx alone, so the record read next
    // is that of the right floor.
    context.ResetFloor();
    const NavFloorRecord &record = m_navCell->m_floors[context.m_floorIdx];
    NavFloor *floor = record.m_staticFloor;
    // A floor without a generated blob has nothing to cut. Its slot stays null, and the next floor
    // is prepared on the following call.
    if (!floor || !floor->m_navFloorBlob) return GoToNextFloor(context);
    context.m_staticNavFloor = floor;
    context.m_staticFloor = floor->m_navFloorBlob;
    // A floor without a boundary record is passed on with the NoLinkTable marker in place of an
    // edge count.
    context.m_staticLinkCount =
        record.m_boundary ? record.m_boundary->m_edges.GetCount() : NavFloorBlobBuilder::NoLinkTable;
    context.m_extractor = RawEdgeExtractor(m_database, context.m_staticFloor, m_navCell->GetCellPos());
    context.m_extractor.CollectTagVolumes(context.m_cellTagVolumes.GetData(),
                                          u32(context.m_cellTagVolumes.GetSize()), context.m_floorTagVolumes);
    // A floor no volume touches keeps its slot null: its generated blob.
    if (context.m_floorTagVolumes.IsEmpty()) return GoToNextFloor(context);
    m_result = DynamicNavMeshQueryResult_ExtractNavTags;
}

void DynamicNavMeshQuery::StepExtractNavTags(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_inputDataExtraction);
    // Has to run before the volumes' edges are extracted: it fills m_volumeNavTags, from which the
    // next step takes the tag index for each volume's edges.
    if (!context.m_extractor.ExtractNavTags(context.m_floorTagVolumes.GetData(),
                                            u32(context.m_floorTagVolumes.GetSize()), context.m_navTags,
                                            context.m_volumeNavTags)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    context.m_tagVolumeIdx = 0;
    m_result = DynamicNavMeshQueryResult_ExtractTagVolumeEdges;
}

void DynamicNavMeshQuery::StepExtractTagVolumeEdges(DynamicNavMeshContext &context,
                                                    WorkingMemory *workingMemory) {
    StageTimer timer(m_stats.m_inputDataExtraction);
    // One volume is handled per call, so three volumes take three calls. The first index is valid
    // because StepPrepareFloor passes over floors without volumes.
    const u32 v = context.m_tagVolumeIdx;
    TagVolumeSlicer::Polylines loops;
    const u8 sliced =
        TagVolumeSlicer(m_database, context.m_staticNavFloor, workingMemory)
            .Slice(*context.m_floorTagVolumes[v], &loops, GetStageDisplayList(DisplayStage_Slicing));
    if (sliced == TagVolumeSlicer::Result_Failed) {
        // A volume the slicer cannot cut (no working memory, or its tracing gave up) is left out
        // of the floor rather than failing the cell.
        if (!m_reportedSlicingFailure) {
            const CellPos &pos = m_navCell->GetCellPos();
            OSTRA_LOG_WARNING("A tag volume could not be sliced on floor %u of cell (%d, %d): the floor is "
                              "rebuilt without its edges",
                              context.m_floorIdx, pos.x, pos.y);
            m_reportedSlicingFailure = true;
        }
    } else if (sliced == TagVolumeSlicer::Result_Sliced &&
               !context.m_extractor.ExtractTagVolumeEdges(loops, context.m_volumeNavTags[v],
                                                          context.m_rawEdges)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // Also reached when the slicing failed or gave no loops, so such a volume is passed over and
    // not tried again.
    ++context.m_tagVolumeIdx;
    if (context.m_tagVolumeIdx >= context.m_floorTagVolumes.GetSize())
        m_result = DynamicNavMeshQueryResult_ExtractFloorEdges;
}

void DynamicNavMeshQuery::StepExtractFloorEdges(DynamicNavMeshContext &context,
                                                WorkingMemory *workingMemory) {
    StageTimer timer(m_stats.m_inputDataExtraction);
    // The floor's own edges go into the same array as the volumes' edges, because the intersector
    // takes a single buffer and has to cut both kinds against each other.
    if (!context.m_extractor.ExtractFloorEdges(workingMemory, context.m_rawEdges)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // Counts volume and floor edges together, before any cutting, and sums over the floors: 100 on
    // one floor and 250 on the next give 350.
    m_stats.m_inputEdgeCount += i32(context.m_rawEdges.GetCount());
    m_result = DynamicNavMeshQueryResult_IntersectEdges;
}

void DynamicNavMeshQuery::StepIntersectEdges(DynamicNavMeshContext &context, WorkingMemory *workingMemory) {
    StageTimer timer(m_stats.m_edgeIntersectTime);
    EdgeIntersector intersector;
    intersector.m_displayList = GetStageDisplayList(DisplayStage_Intersection);
    intersector.m_integerPrecision = m_database->m_genMetrics.integerPrecision;
    intersector.m_cellOriginInPixels = GetCellOriginInPixels();
    // Reads the raw edges and writes the pieces into m_subEdges. From here on the steps work on
    // the sub-edges and no longer on the raw ones.
    if (!intersector.ComputeIntersections(workingMemory, context.m_rawEdges.GetBuffer(),
                                          context.m_rawEdges.GetCount(), context.m_subEdges)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // A floor without sub-edges goes on with the next floor, its slot null.
    if (context.m_subEdges.IsEmpty()) return GoToNextFloor(context);
    m_result = DynamicNavMeshQueryResult_SortEdges;
}

void DynamicNavMeshQuery::StepSortEdges(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_sweeplineTime);
    SortSubEdgesForSweep(context.m_subEdges.GetData(), u32(context.m_subEdges.GetSize()));
    // Numbered only after the sort: numbers given earlier would no longer match the positions in
    // the array the sweep receives.
    for (uptr i = 0; i < context.m_subEdges.GetSize(); ++i)
        context.m_subEdges[i].m_number = u32(i);
    m_result = DynamicNavMeshQueryResult_Sweepline;
}

void DynamicNavMeshQuery::StepSweepline(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_sweeplineTime);
    // The sweep works directly on the context's sub-edges, in the order of the previous step, and
    // writes into the context's output. It has no pause, so a floor's whole sweep falls into one
    // call.
    SweepLine sweep(context.m_subEdges.GetData(), u32(context.m_subEdges.GetSize()), &context.m_sweepOutput);
    sweep.m_displayList = GetStageDisplayList(DisplayStage_Sweepline);
    sweep.m_integerPrecision = m_database->m_genMetrics.integerPrecision;
    const Vec2f origin = GetCellOriginInMetres();
    sweep.m_cellOrigin = {origin.x, origin.y, 0.0f};
    sweep.Run();
    // Only the sweep's own state goes; its output sits in the context, where the next step sorts
    // it.
    sweep.Clear();
    m_result = DynamicNavMeshQueryResult_SortClassifiedEdges;
}

void DynamicNavMeshQuery::StepSortClassifiedEdges(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_sweeplineTime);
    SweepLineOutput &output = context.m_sweepOutput;
    if (!DynamicNavMeshQueryUtils::SortClassifiedEdges(output)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // A floor without regions goes on with the next floor, its slot null.
    if (output.m_regions.IsEmpty()) return GoToNextFloor(context);
    // Exclusive regions get a list too, although it stays empty. That way one region index serves
    // both m_regions and m_regionPolygons.
    if (!context.m_regionPolygons.Resize(output.m_regions.GetSize())) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    context.m_regionIdx = 0;
    m_result = DynamicNavMeshQueryResult_StartPolygonBuilding;
}

void DynamicNavMeshQuery::StepStartPolygonBuilding(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_polygonBuildingTime);
    const SweepLineOutput &output = context.m_sweepOutput;
    // An exclusive region gets no polygon: it is a hole in the new floor.
    for (; context.m_regionIdx < output.m_regions.GetSize(); ++context.m_regionIdx) {
        // A region holds an index into m_navTags. The range test comes first and guards the
        // lookup; a region with an index outside the table, such as -1, counts as not exclusive
        // and gets its polygons.
        const i32 navTag = output.m_regions[context.m_regionIdx];
        if (navTag < 0 || uptr(navTag) >= context.m_navTags.GetSize() ||
            !context.m_navTags[uptr(navTag)].IsExclusive())
            break;
    }
    // Reached when the regions still left were all exclusive, since the loop above then runs past
    // the end.
    if (context.m_regionIdx >= output.m_regions.GetSize()) return FinishPolygonBuilding(context);
    context.m_regionEdges.Clear();
    // The list points into m_sweepOutput.m_edges, so that array must not be resized or sorted
    // again while the region is being built.
    for (u32 e : output.m_regionEdges[context.m_regionIdx])
        context.m_regionEdges.PushBack(&output.m_edges[e]);
    if (!context.m_polygonBuilder.Initialize(context.m_regionEdges.GetData(),
                                             u32(context.m_regionEdges.GetSize()))) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    if (DisplayListScope *displayList = GetStageDisplayList(DisplayStage_PolygonInput))
        context.m_polygonBuilder.DisplayEdges(*displayList, m_database->m_genMetrics.integerPrecision,
                                              GetCellOriginInMetres());
    m_result = DynamicNavMeshQueryResult_ContinuePolygonBuilding;
}

void DynamicNavMeshQuery::StepContinuePolygonBuilding(DynamicNavMeshContext &context) {
    StageTimer timer(m_stats.m_polygonBuildingTime);
    u32 paused = 0;
    // The region's list lives in the context, so polygons traced before a pause are still there
    // when the next call goes on.
    Array<PolygonBuilderPolygon> &polygons = context.m_regionPolygons[context.m_regionIdx];
    const bool built = context.m_polygonBuilder.Build(polygons, paused);
    // Neither the result nor the region index has changed at this point, which is what brings the
    // next call back to the same region.
    if (built && paused) return; // the tracing budget is spent: the next call goes on with it
    // Drawn before the failure is handled, so the polygons found up to a failed trace can be seen
    // as well.
    if (DisplayListScope *displayList = GetStageDisplayList(DisplayStage_Polygons))
        PolygonBuilder::DisplayPolygons(*displayList, polygons, m_database->m_genMetrics.integerPrecision,
                                        GetCellOriginInMetres());
    if (!built) {
        m_result = DynamicNavMeshQueryResult_PolygonComputationError;
        return;
    }
    // Moves on only once the region is complete. StepStartPolygonBuilding then looks for the next
    // region that is not exclusive.
    ++context.m_regionIdx;
    if (context.m_regionIdx >= context.m_sweepOutput.m_regions.GetSize())
        return FinishPolygonBuilding(context);
    m_result = DynamicNavMeshQueryResult_StartPolygonBuilding;
}

void DynamicNavMeshQuery::FinishPolygonBuilding(DynamicNavMeshContext &context) {
    // One output per polygon over all regions: lists of 2, 0 and 3 polygons give 5 outputs.
    uptr polygonCount = 0;
    for (const Array<PolygonBuilderPolygon> &polygons : context.m_regionPolygons)
        polygonCount += polygons.GetSize();
    // This is an upper bound. Polygons without outer points are skipped later and use no output,
    // so m_outputCount, not the array's size, tells how many outputs are filled.
    if (!context.m_outputs.Resize(polygonCount)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    context.m_triangulationRegionIdx = context.m_triangulationPolygonIdx = 0;
    context.m_outputCount = 0;
    // Called with region 0 and polygon 0, it also handles a first region without polygons. If no
    // region has one, the floor goes straight to its assembly with no outputs.
    GoToNextPolygon(context);
}

void DynamicNavMeshQuery::GoToNextPolygon(DynamicNavMeshContext &context) {
    const Array<Array<PolygonBuilderPolygon>> &regions = context.m_regionPolygons;
    // Callers have already advanced the polygon index. With lists of 2, 0 and 3 polygons, index 2
    // in region 0 moves to region 1, which is empty, and on to region 2, polygon 0. Index 3 there
    // leads to region 3, past the end, and so to BuildDynamicFloor.
    while (context.m_triangulationRegionIdx < regions.GetSize() &&
           context.m_triangulationPolygonIdx >= regions[context.m_triangulationRegionIdx].GetSize()) {
        ++context.m_triangulationRegionIdx;
        context.m_triangulationPolygonIdx = 0;
    }
    m_result = context.m_triangulationRegionIdx < regions.GetSize()
                   ? DynamicNavMeshQueryResult_StartTriangulation
                   : DynamicNavMeshQueryResult_BuildDynamicFloor;
}

void DynamicNavMeshQuery::StepStartTriangulation(DynamicNavMeshContext &context) {
    const PolygonBuilderPolygon &polygon =
        context.m_regionPolygons[context.m_triangulationRegionIdx][context.m_triangulationPolygonIdx];
    // Passed over without failing the query. m_outputCount stays put, so the filled outputs remain
    // contiguous.
    if (polygon.m_outer.m_points.IsEmpty()) {
        OSTRA_LOG_ERROR("Error, we built an empty polygon");
        ++context.m_triangulationPolygonIdx;
        return GoToNextPolygon(context);
    }
    // Kept in the context and not on the stack, because the triangulator is given its address and
    // goes on using it in later calls.
    TriangulatorInputPolygon &input = context.m_triangulatorInput;
    {
        // The inner block ends this timer before the next one starts, so the conversion is not
        // counted as triangulation time as well.
        StageTimer timer(m_stats.m_triangulatorInputConversion);
        if (!DynamicNavMeshQueryUtils::BuildTriangulatorInput(polygon, input)) {
            m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
            return;
        }
    }
    StageTimer timer(m_stats.m_triangulationTime);
    // Each polygon gets a new triangulator, but all share one m_triangulation. Its content has to
    // be converted into an output before the next polygon starts.
    context.m_triangulator = PolygonTriangulator(&input, &context.m_triangulation);
    if (!context.m_triangulator.Initialize()) {
        m_result = DynamicNavMeshQueryResult_TriangulationComputationError;
        return;
    }
    context.m_lastVertexCount = u16(input.m_vertices.GetSize());
    // Clipping starts with the full ring at position 0. Both values stay in the context, so that a
    // paused clipping can find its place again.
    context.m_ringRemaining = context.m_triangulator.GetRingSize();
    context.m_ringStart = 0;
    m_result = DynamicNavMeshQueryResult_ContinueTriangulation;
}

void DynamicNavMeshQuery::StepContinueTriangulation(DynamicNavMeshContext &context) {
    {
        StageTimer timer(m_stats.m_triangulationTime);
        u32 paused = 0;
        if (!context.m_triangulator.Triangulate(paused, context.m_ringRemaining, context.m_ringStart,
                                                TriangulationBudget)) {
            // One polygon that cannot be triangulated ends the rebuild of the whole cell, not just
            // of this floor.
            m_result = DynamicNavMeshQueryResult_TriangulationComputationError;
            return;
        }
        if (paused) return; // the ear clipping's budget is spent: the next call goes on with it
    }
    {
        StageTimer timer(m_stats.m_delaunayisation);
        // Runs once all the ears are clipped and before the conversion, which would otherwise take
        // over the triangles as the clipping left them. It has no budget of its own.
        context.m_triangulation.MakeDelaunay();
    }
    StageTimer timer(m_stats.m_triangulatorOutputConversionTime);
    // The index is in range because FinishPolygonBuilding counted every polygon, and each takes at
    // most one output.
    DynamicTriangulationOutput &out = context.m_outputs[context.m_outputCount];
    DynamicNavMeshQueryUtils::ConvertTriangulation(context.m_triangulatorInput.m_vertices,
                                                   context.m_triangulation, out);
    // Polygons of the same region get the same tag index, so the tag can still be told after the
    // outputs are merged into one floor.
    out.m_navTagIndex = u32(context.m_sweepOutput.m_regions[context.m_triangulationRegionIdx]);
    if (DisplayListScope *displayList = GetStageDisplayList(DisplayStage_Triangulation)) {
        const CoordPos origin = GetCellOriginInPixels();
        DynamicNavMeshQueryUtils::DisplayTriangulation(
            *displayList, out, VisualColor::GetDistinctColor(out.m_navTagIndex),
            m_database->m_genMetrics.integerPrecision, CoordPos64{origin.x, origin.y});
    }
    // Two separate counters: the output index runs on over the whole floor, while the polygon
    // index starts again at 0 in each region.
    ++context.m_outputCount;
    ++context.m_triangulationPolygonIdx;
    GoToNextPolygon(context);
}

void DynamicNavMeshQuery::StepBuildDynamicFloor(DynamicNavMeshContext &context) {
    if (!BuildDynamicFloor(context)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // Checked before the altitudes and the blob are worked out, so no time goes into a floor that
    // cannot be stored.
    if (context.m_floor.GetVertexCount() > DynamicNavFloor::MaxVertexCount ||
        context.m_floor.GetHalfEdgeCount() > DynamicNavFloor::MaxHalfEdgeCount ||
        !context.m_floor.IsStorable()) {
        OSTRA_LOG_ERROR(
            "There is too many edges edges or too many vertices in the dynamic version of NavFloor we "
            "are building. ");
        // Ends the query, so the floors after this one are not reached and their slots stay null.
        // HasFailed covers only 18 to 23 and does not report this result, 24, as a failure.
        m_result = DynamicNavMeshQueryResult_DynamicFloorTooBig;
        return;
    }
    m_result = DynamicNavMeshQueryResult_ComputeAltitudes;
}

} // namespace Ostra
