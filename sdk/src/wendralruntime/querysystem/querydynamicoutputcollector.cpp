/*
 * Prepares a query's optional result lists in working memory and reports how many entries they
 * hold. Init reserves buffers for the lists picked by the mode bits, and GetCounts reads the list
 * sizes into one struct once the lists are filled.
 */
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

namespace Ostra {

// A list whose bit is clear never reaches its own Init, because && stops at the mode test, so it
// takes no working memory here. If Triangles succeeds and HalfEdges then fails, the triangle
// buffer is not given back here.
bool QueryDynamicOutputCollector::Init(WorkingMemory *workingMemory, u32 mode) {
    if ((mode & QueryDynamicOutputMode_Triangles) && !m_triangles.Init(workingMemory)) return false;
    if ((mode & QueryDynamicOutputMode_NavTagSubsegments) && !m_navTagSubsegments.Init(workingMemory))
        return false;
    if ((mode & QueryDynamicOutputMode_CostMultiplierSubsegments) &&
        !m_costMultiplierSubsegments.Init(workingMemory))
        return false;
    if ((mode & QueryDynamicOutputMode_HalfEdges) && !m_halfEdges.Init(workingMemory)) return false;
    if ((mode & QueryDynamicOutputMode_SpatializedPoints) && !m_spatializedPoints.Init(workingMemory))
        return false;
    if ((mode & QueryDynamicOutputMode_TagVolumes) && !m_tagVolumes.Init(workingMemory)) return false;
    return true;
}

QueryDynamicOutputCounts QueryDynamicOutputCollector::GetCounts() const {
    QueryDynamicOutputCounts c;
    c.floors = m_floors.GetCount();
    c.triangles = m_triangles.GetCount();
    c.navTagSubsegments = m_navTagSubsegments.GetCount();
    c.halfEdges = m_halfEdges.GetCount();
    c.costMultiplierSubsegments = m_costMultiplierSubsegments.GetCount();
    c.spatializedPoints = m_spatializedPoints.GetCount();
    c.tagVolumes = m_tagVolumes.GetCount();
    return c;
}

} // namespace Ostra
