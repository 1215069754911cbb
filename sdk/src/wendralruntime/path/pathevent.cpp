/*
 * Resolves an event's NavTag reference, trying the nav graph only when no floor is found.
 */
#include "wendralruntime/path/pathevent.h"

#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

const NavTag *PathEventNavTag::GetNavTag() const {
    if (m_navTagIdx < 0) return nullptr;
    if (const NavFloor *floor = m_navFloor.GetNavFloor()) {
        // A floor without its data or with too few NavTags ends the search; the graph is not
        // tried.
        if (!floor->m_navFloorBlob || !floor->m_navTags ||
            u32(m_navTagIdx) >= floor->m_navFloorBlob->m_navTags.GetCount())
            return nullptr;
        return &floor->m_navTags[m_navTagIdx];
    }
    if (const NavGraph *graph = m_navGraph.Get()) return graph->GetNavTag(u32(m_navTagIdx));
    return nullptr;
}

} // namespace Ostra
