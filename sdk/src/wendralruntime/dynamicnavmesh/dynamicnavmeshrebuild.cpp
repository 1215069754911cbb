// The rebuild of a cell's floors around its tag volumes, all stages of every floor in one call.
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
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

namespace {

constexpr u32 TriangulationBudget = 20000;

} // namespace

void DynamicNavMeshQuery::Compute(WorkingMemory *workingMemory) {
    m_results.ClearAndRelease();
    NavCell *cell = m_navCell;
    if (!cell || !m_database) {
        OSTRA_LOG_ERROR("the query must have been initialized with a valid navCell");
        m_result = DynamicNavMeshQueryResult_Success;
        return;
    }
    if (cell->m_floorCount == 0)
        OSTRA_LOG_WARNING("You should not launch this query with a navCell that contains 0 navFloor");
    Array<TagVolume *> volumes;
    CollectTagVolumes(volumes);
    if (volumes.IsEmpty()) {
        // Nothing covers the cell any more: rebuilt floors go back to their generated blobs.
        if (cell->m_rebuiltFloorCount > 0) m_results.Resize(cell->m_floorCount);
        m_result = DynamicNavMeshQueryResult_Success;
        return;
    }
    if (!m_results.Resize(cell->m_floorCount)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    DynamicNavMeshContext context;
    context.m_cellSizeInPixel = m_database->m_genMetrics.cellSizeInPixel;
    m_result = DynamicNavMeshQueryResult_Success;
    for (u32 f = 0; f < cell->m_floorCount; ++f) {
        context.ResetFloor();
        context.m_floorIdx = f;
        if (!RebuildFloor(context, workingMemory, volumes)) return;
    }
}

bool DynamicNavMeshQuery::RebuildFloor(DynamicNavMeshContext &context, WorkingMemory *workingMemory,
                                       const Array<TagVolume *> &volumes) {
    const NavFloorRecord &record = m_navCell->m_floors[context.m_floorIdx];
    NavFloor *floor = record.m_staticFloor;
    if (!floor || !floor->m_navFloorBlob) return true;
    const NavFloorBlob *blob = floor->m_navFloorBlob;
    context.m_staticFloor = blob;
    context.m_staticLinkCount =
        record.m_boundary ? record.m_boundary->m_edges.GetCount() : NavFloorBlobBuilder::NoLinkTable;

    i64 stage = Timer::GetRawTicks();
    RawEdgeExtractor extractor(m_database, blob, m_navCell->GetCellPos());
    Array<const TagVolume *> floorVolumes;
    extractor.CollectTagVolumes(volumes.GetData(), u32(volumes.GetSize()), floorVolumes);
    if (floorVolumes.IsEmpty()) return true; // its slot stays null: the generated blob
    Array<i32> perVolume;
    if (!extractor.ExtractNavTags(floorVolumes.GetData(), u32(floorVolumes.GetSize()), context.m_navTags,
                                  perVolume)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    WorkingMemArray<RawEdge> rawEdges(workingMemory);
    for (uptr v = 0; v < floorVolumes.GetSize(); ++v) {
        TagVolumeSlicer::Polylines loops;
        const u8 sliced =
            TagVolumeSlicer(m_database, floor, workingMemory).Slice(*floorVolumes[v], &loops, nullptr);
        if (sliced == TagVolumeSlicer::Result_Failed ||
            (sliced == TagVolumeSlicer::Result_Sliced &&
             !extractor.ExtractTagVolumeEdges(loops, perVolume[v], rawEdges))) {
            m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
            return false;
        }
    }
    if (!extractor.ExtractFloorEdges(workingMemory, rawEdges)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    m_stats.m_inputEdgeCount += i32(rawEdges.GetCount());
    m_stats.m_inputDataExtraction += DynamicNavMeshQueryStats::ElapsedMs(stage);
    stage = Timer::GetRawTicks();
    EdgeIntersector intersector;
    if (!intersector.ComputeIntersections(workingMemory, rawEdges.GetBuffer(), rawEdges.GetCount(),
                                          context.m_subEdges)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    m_stats.m_edgeIntersectTime += DynamicNavMeshQueryStats::ElapsedMs(stage);
    // A floor without sub-edges or regions goes on with the next floor, its slot null.
    if (context.m_subEdges.IsEmpty()) return true;
    stage = Timer::GetRawTicks();
    SortSubEdgesForSweep(context.m_subEdges.GetData(), u32(context.m_subEdges.GetSize()));
    for (uptr i = 0; i < context.m_subEdges.GetSize(); ++i)
        context.m_subEdges[i].m_number = u32(i);
    SweepLine sweep(context.m_subEdges.GetData(), u32(context.m_subEdges.GetSize()), &context.m_sweepOutput);
    sweep.Run();
    sweep.Clear();
    SweepLineOutput &output = context.m_sweepOutput;
    if (!DynamicNavMeshQueryUtils::SortClassifiedEdges(output)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    m_stats.m_sweeplineTime += DynamicNavMeshQueryStats::ElapsedMs(stage);
    if (output.m_regions.IsEmpty()) return true;
    stage = Timer::GetRawTicks();

    if (!context.m_regionPolygons.Resize(output.m_regions.GetSize())) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    Array<const ClassifiedEdge *> regionEdges;
    for (uptr r = 0; r < output.m_regions.GetSize(); ++r) {
        const i32 navTag = output.m_regions[r];
        // An exclusive region gets no polygon: it is a hole in the new floor.
        if (navTag >= 0 && uptr(navTag) < context.m_navTags.GetSize() &&
            context.m_navTags[uptr(navTag)].IsExclusive())
            continue;
        regionEdges.Clear();
        for (u32 e : output.m_regionEdges[r])
            regionEdges.PushBack(&output.m_edges[e]);
        PolygonBuilder &builder = context.m_polygonBuilder;
        if (!builder.Initialize(regionEdges.GetData(), u32(regionEdges.GetSize()))) {
            m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
            return false;
        }
        for (u32 paused = 1; paused;) {
            if (!builder.Build(context.m_regionPolygons[r], paused)) {
                m_result = DynamicNavMeshQueryResult_PolygonComputationError;
                return false;
            }
        }
    }

    m_stats.m_polygonBuildingTime += DynamicNavMeshQueryStats::ElapsedMs(stage);
    uptr polygonCount = 0;
    for (const Array<PolygonBuilderPolygon> &polygons : context.m_regionPolygons)
        polygonCount += polygons.GetSize();
    if (!context.m_outputs.Resize(polygonCount)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    for (uptr r = 0; r < context.m_regionPolygons.GetSize(); ++r) {
        for (const PolygonBuilderPolygon &polygon : context.m_regionPolygons[r]) {
            if (polygon.m_outer.m_points.IsEmpty()) {
                OSTRA_LOG_ERROR("Error, we built an empty polygon");
                continue;
            }
            stage = Timer::GetRawTicks();
            TriangulatorInputPolygon &input = context.m_triangulatorInput;
            if (!DynamicNavMeshQueryUtils::BuildTriangulatorInput(polygon, input)) {
                m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
                return false;
            }
            m_stats.m_triangulatorInputConversion += DynamicNavMeshQueryStats::ElapsedMs(stage);
            stage = Timer::GetRawTicks();
            PolygonTriangulator triangulator(&input, &context.m_triangulation);
            if (!triangulator.Initialize()) {
                m_result = DynamicNavMeshQueryResult_TriangulationComputationError;
                return false;
            }
            context.m_lastVertexCount = u16(input.m_vertices.GetSize());
            u16 remaining = triangulator.GetRingSize(), start = 0;
            for (u32 paused = 1; paused;) {
                if (!triangulator.Triangulate(paused, remaining, start, TriangulationBudget)) {
                    m_result = DynamicNavMeshQueryResult_TriangulationComputationError;
                    return false;
                }
            }
            m_stats.m_triangulationTime += DynamicNavMeshQueryStats::ElapsedMs(stage);
            stage = Timer::GetRawTicks();
            context.m_triangulation.MakeDelaunay();
            m_stats.m_delaunayisation += DynamicNavMeshQueryStats::ElapsedMs(stage);
            stage = Timer::GetRawTicks();
            DynamicTriangulationOutput &out = context.m_outputs[context.m_outputCount];
            DynamicNavMeshQueryUtils::ConvertTriangulation(input.m_vertices, context.m_triangulation, out);
            out.m_navTagIndex = u32(output.m_regions[r]);
            m_stats.m_triangulatorOutputConversionTime += DynamicNavMeshQueryStats::ElapsedMs(stage);
            ++context.m_outputCount;
        }
    }

    if (!BuildDynamicFloor(context)) {
        m_result = DynamicNavMeshQueryResult_LackOfWorkingMemory;
        return false;
    }
    if (context.m_floor.GetVertexCount() > DynamicNavFloor::MaxVertexCount ||
        context.m_floor.GetHalfEdgeCount() > DynamicNavFloor::MaxHalfEdgeCount ||
        !context.m_floor.IsStorable()) {
        OSTRA_LOG_ERROR(
            "There is too many edges edges or too many vertices in the dynamic version of NavFloor we are "
            "building. ");
        m_result = DynamicNavMeshQueryResult_DynamicFloorTooBig;
        return false;
    }
    if (!ComputeAltitudes(context)) {
        if (m_result != DynamicNavMeshQueryResult_LackOfWorkingMemory)
            m_result = DynamicNavMeshQueryResult_AltitudeComputationError;
        return false;
    }
    return BuildFloorBlob(context);
}

} // namespace Ostra
