#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"

namespace Ostra {

void DynamicNavMeshContext::ResetFloor() {
    m_tagVolumeIdx = m_regionIdx = m_triangulationRegionIdx = m_triangulationPolygonIdx = 0;
    m_outputCount = m_lastVertexCount = 0;
    m_floorTagVolumes.Clear();
    m_scratch.Clear();
    m_rawEdges.Clear();
    m_navTags.Clear();
    m_regionNavTagOrder.Clear();
    m_subEdges.Clear();
    m_sweepOutput.Clear();
    m_regionPolygons.Clear();
    m_triangulation.Clear();
    m_outputs.Clear();
    m_floor = DynamicNavFloor();
    m_halfEdgeClassifiedEdges.Clear();
    m_outputNavTags.Clear();
    m_triangleOutputs.Clear();
    m_altMin = FLT_MAX;
    m_altMax = -FLT_MAX;
    m_staticFloor = nullptr;
    m_staticLinkCount = 0;
}

} // namespace Ostra
