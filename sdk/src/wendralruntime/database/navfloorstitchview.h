#pragma once

#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

// One floor of a NavCell as the runtime stitch reads it: its floor in use, its blob (the NavCell's
// current blob, or the floor's own), the blob's arrays, the floor's links and the static links of
// its boundary record.
struct NavFloorStitchView {
    NavFloorStitchView(const NavCell &cell, u32 floorIdx, bool useRebuiltBlob) {
        Init(cell, floorIdx, useRebuiltBlob);
    }
    // The floor's own NavCell and index.
    explicit NavFloorStitchView(const NavFloor &floor) {
        if (floor.m_navCell && floor.m_floorIdx < floor.m_navCell->m_floorCount)
            Init(*floor.m_navCell, floor.m_floorIdx, false);
    }

    NavFloor *m_navFloor = nullptr;
    u16 m_staticLinkCount = 0;
    u16 m_staticUnlinkedCount = 0;
    const NavFloorBlob *m_navFloorBlob = nullptr;
    const u32 *m_halfEdges = nullptr;
    const NavVertex *m_vertices = nullptr;
    const float *m_altitudes = nullptr;
    NavHalfEdgeRawPtr *m_floorLinks = nullptr;
    const u16 *m_edgeGroupFirst = nullptr;
    const u16 *m_edgeGroupCount = nullptr;
    const u16 *m_linkHalfEdges = nullptr;
    const NavFloorStaticLink *m_staticLinks = nullptr;

private:
    void Init(const NavCell &cell, u32 floorIdx, bool useRebuiltBlob) {
        const NavFloorRecord &record = cell.m_floors[floorIdx];
        m_navFloor = record.m_currentFloor;
        m_staticLinkCount = record.m_linkCount;
        m_staticUnlinkedCount = record.m_unlinkedCount;
        m_staticLinks = record.m_staticLinks;
        m_navFloorBlob = useRebuiltBlob ? cell.GetNavFloorBlob(floorIdx)
                                        : (m_navFloor ? m_navFloor->m_navFloorBlob : nullptr);
        if (m_navFloor) m_floorLinks = m_navFloor->GetLinks();
        if (!m_navFloorBlob) return;
        m_halfEdges = m_navFloorBlob->m_halfEdges.GetValues();
        m_vertices = m_navFloorBlob->m_vertices.GetValues();
        m_altitudes = m_navFloorBlob->m_altitudes.GetValues();
        m_edgeGroupFirst = m_navFloorBlob->m_edgeGroupFirst.GetValues();
        m_edgeGroupCount = m_navFloorBlob->m_edgeGroupCount.GetValues();
        m_linkHalfEdges = m_navFloorBlob->m_linkHalfEdges.GetValues();
    }
};

} // namespace Ostra
