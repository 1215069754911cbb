#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulationoutput.h"
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"
#include "wendralruntime/dynamicnavmesh/polygontriangulator.h"
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"
#include "wendralruntime/dynamicnavmesh/sweepline.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

#include <cfloat>

namespace Ostra {

class NavFloor;
struct NavFloorBlob;
class TagVolume;

// The rebuild's working state between the query's steps, grouped by the step that fills it. It lives
// in the working memory of the thread that runs the query (WorkingMemory::CreateDynamicNavMeshContext)
// and serves one query at a time: the one that started it last.
struct DynamicNavMeshContext : HeapAllocated {
    // The per-floor part goes; the counters of the cell and the cell's tag volumes stay.
    void ResetFloor();
    // Everything goes, the raw edges' working buffer given back.
    void Release();

    const void *m_query = nullptr; // the query the state is of

    // counters
    u32 m_floorIdx = 0;
    u16 m_tagVolumeIdx = 0;
    u16 m_regionIdx = 0;
    u16 m_triangulationRegionIdx = 0;
    u16 m_triangulationPolygonIdx = 0;
    u16 m_outputCount = 0;
    u16 m_lastVertexCount = 0;

    // cell
    Array<TagVolume *> m_cellTagVolumes;

    // floor input
    RawEdgeExtractor m_extractor{nullptr, nullptr, CellPos{}};
    Array<const TagVolume *> m_floorTagVolumes;
    Array<i32> m_volumeNavTags; // per floor tag volume, its index in the NavTag table
    WorkingMemArray<RawEdge> m_rawEdges;
    Array<DynamicNavTag> m_navTags;

    // sub-edges, sorted; each one's number is its position
    Array<SubEdge> m_subEdges;

    // sweep output: the classified edges sorted, each one's edge number its position
    SweepLineOutput m_sweepOutput;

    // polygons, per region
    Array<Array<PolygonBuilderPolygon>> m_regionPolygons;
    Array<const ClassifiedEdge *> m_regionEdges; // of the region being built
    PolygonBuilder m_polygonBuilder;

    // triangulation
    TriangulatorInputPolygon m_triangulatorInput;
    DynamicTriangulation m_triangulation;
    PolygonTriangulator m_triangulator{nullptr, nullptr};
    u16 m_ringRemaining = 0; // the ear clipping's place between steps
    u16 m_ringStart = 0;
    Array<DynamicTriangulationOutput> m_outputs;

    // floor
    DynamicNavFloor m_floor;
    Array<const ClassifiedEdge *> m_halfEdgeClassifiedEdges; // per floor half-edge
    Array<u32> m_outputNavTags;                              // per output, its region's NavTag index
    Array<u32> m_triangleOutputs;                            // per floor triangle, its output
    float m_altMin = FLT_MAX;
    float m_altMax = -FLT_MAX;

    // the floor being replaced, and the cell's size
    NavFloor *m_staticNavFloor = nullptr;
    const NavFloorBlob *m_staticFloor = nullptr;
    u32 m_staticLinkCount = 0; // record edges of its boundary record
    i32 m_cellSizeInPixel = 0;
};

// The floor half-edge made from a classified edge, kept in the edge's free field.
inline void SetClassifiedEdgeHalfEdge(ClassifiedEdge &e, u32 halfEdge) {
    const u32 stored = halfEdge + 1;
    for (u32 i = 0; i < 4; ++i)
        e.m_reserved[i] = u8(stored >> (8 * i));
}
// -1 when none was made.
inline u32 GetClassifiedEdgeHalfEdge(const ClassifiedEdge &e) {
    u32 stored = 0;
    for (u32 i = 0; i < 4; ++i)
        stored |= u32(e.m_reserved[i]) << (8 * i);
    return stored - 1;
}

} // namespace Ostra
