/*
 * Empties the rebuild's working state at two depths: ResetFloor drops what belongs to one floor,
 * while Release runs it first and then drops what lasts for a whole cell, including the pointer
 * that ties the state to its query.
 */
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"

namespace Ostra {

void DynamicNavMeshContext::ResetFloor() {
    m_tagVolumeIdx = m_regionIdx = m_triangulationRegionIdx = m_triangulationPolygonIdx = 0;
    m_outputCount = m_lastVertexCount = 0;
    m_extractor = RawEdgeExtractor(nullptr, nullptr, CellPos{});
    m_floorTagVolumes.Clear();
    m_volumeNavTags.Clear();
    m_rawEdges.Clear();
    m_navTags.Clear();
    m_subEdges.Clear();
    m_sweepOutput.Clear();
    m_regionPolygons.Clear();
    m_regionEdges.Clear();
    m_triangulation.Clear();
    m_triangulator = PolygonTriangulator(nullptr, nullptr);
    m_ringRemaining = m_ringStart = 0;
    m_outputs.Clear();
    m_floor = DynamicNavFloor();
    m_halfEdgeClassifiedEdges.Clear();
    m_outputNavTags.Clear();
    m_triangleOutputs.Clear();
    // An inverted, empty range: the first finite altitude folded in by min and max sets both ends.
    m_altMin = FLT_MAX;
    m_altMax = -FLT_MAX;
    m_staticNavFloor = nullptr;
    m_staticFloor = nullptr;
    m_staticLinkCount = 0;
}

void DynamicNavMeshContext::Release() {
    ResetFloor();
    // Given back only here: Init runs once per cell, so the buffer has to outlast ResetFloor for
    // the floors that follow.
    m_rawEdges.ReleaseWorkingMemoryBuffer();
    m_cellTagVolumes.Clear();
    m_floorIdx = 0;
    m_query = nullptr;
}

} // namespace Ostra
