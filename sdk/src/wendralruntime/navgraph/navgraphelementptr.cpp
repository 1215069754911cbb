#include "wendralruntime/navgraph/navgraphelementptr.h"

#include "wendralruntime/blob/blobarray.h"

namespace Ostra {

namespace {

// The parts of a nav-graph blob read here: the vertex array at 12 in the root, and in each 36-byte
// vertex record the array of neighbour vertex indices at 20.
constexpr uptr VertexArrayOffset = 12;
constexpr uptr VertexRecordSize = 36;
constexpr uptr NeighbourArrayOffset = 20;

struct VertexView {
    const u8 *record = nullptr;

    u32 GetNeighbourCount() const { return LoadU32(record + NeighbourArrayOffset); }
    u16 GetNeighbour(u32 k) const {
        const u8 *header = record + NeighbourArrayOffset;
        const u8 *values = header + 4 + iptr(i32(LoadU32(header + 4)));
        u16 v;
        std::memcpy(&v, values + 2 * uptr(k), 2);
        return v;
    }
};

bool GetVertex(const NavGraph &graph, u32 index, VertexView &out) {
    const u8 *header = static_cast<const u8 *>(graph.m_navGraphBlob) + VertexArrayOffset;
    if (index >= LoadU32(header)) return false;
    const u8 *first = header + 4 + iptr(i32(LoadU32(header + 4)));
    out.record = first + uptr(index) * VertexRecordSize;
    return true;
}

} // namespace

NavGraphEdgePtr NavGraphElementPtr::Resolve(NavGraphEdgePtr &edge) {
    NavGraph *graph = edge.m_navGraph.Get();
    if (!graph) return NavGraphEdgePtr();
    if (!graph->IsLoaded()) {
        edge.m_navGraph.Release();
        return NavGraphEdgePtr();
    }
    VertexView start, end;
    if (!GetVertex(*graph, edge.m_startVertexIndex, start) ||
        edge.m_neighborNumber >= start.GetNeighbourCount())
        return NavGraphEdgePtr();
    const u16 endIndex = start.GetNeighbour(edge.m_neighborNumber);
    if (!GetVertex(*graph, endIndex, end)) return NavGraphEdgePtr();
    for (u32 k = 0; k < end.GetNeighbourCount() && k < 0xFFFF; ++k)
        if (end.GetNeighbour(k) == edge.m_startVertexIndex) {
            NavGraphEdgePtr resolved;
            resolved.m_navGraph.Set(graph);
            resolved.m_startVertexIndex = endIndex;
            resolved.m_neighborNumber = u16(k);
            return resolved;
        }
    return NavGraphEdgePtr();
}

} // namespace Ostra
