#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/navmesh/navhalfedge.h"

namespace Ostra {

// A vertex of a floor, in pixels from its cell's origin.
struct NavVertex {
    u8 x = 0;
    u8 y = 0;
};
static_assert(sizeof(NavVertex) == 2);

// One floor: triangles with their NavTag index, half-edge words (three per triangle), vertices,
// altitudes and the link tables grouped by boundary-record edge.
struct NavFloorBlob {
    BlobArray<u16> m_triangleNavTagIndices; // the count is the triangle count
    BlobArray<NavTag> m_navTags;
    BlobArray<u32> m_halfEdges;
    BlobArray<NavVertex> m_vertices;
    BlobArray<float> m_altitudes;
    float m_altMin = 0.0f;
    float m_altMax = 0.0f;
    u8 m_box[4] = {255, 255, 1, 1};   // min x, min y, max x, max y of the vertices
    BlobArray<u16> m_linkEdgeIndices; // per link: its boundary-record edge
    BlobArray<u16> m_linkHalfEdges;   // half-edges of the links, grouped by record edge
    BlobArray<u16> m_edgeGroupFirst;  // per record edge: start of its group
    BlobArray<u16> m_edgeGroupCount;  // per record edge: size of its group
    u8 m_rebuilt = 0;
    u8 m_padding[3] = {0, 0, 0};

    u32 GetTriangleCount() const { return m_triangleNavTagIndices.GetCount(); }
    u32 GetHalfEdgeCount() const { return m_halfEdges.GetCount(); }
    u32 GetVertexCount() const { return m_vertices.GetCount(); }
    u32 GetLinkCount() const { return m_linkHalfEdges.GetCount(); }
    u32 GetHalfEdgeWord(u32 h) const { return m_halfEdges.GetValues()[h]; }
    const NavVertex &GetStartVertex(u32 h) const {
        return m_vertices.GetValues()[NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(h))];
    }

    // The link half-edges of a boundary-record edge: [first, first + count) of m_linkHalfEdges;
    // false when the tables do not hold it.
    bool GetRecordEdgeGroup(u32 recordEdge, u32 &first, u32 &count) const {
        if (recordEdge >= m_edgeGroupFirst.GetCount() || recordEdge >= m_edgeGroupCount.GetCount())
            return false;
        first = m_edgeGroupFirst.GetValues()[recordEdge];
        count = m_edgeGroupCount.GetValues()[recordEdge];
        return u64(first) + count <= m_linkHalfEdges.GetCount();
    }

    // Stops at the first broken rule; each rule but the axis ones logs why.
    bool IsValid() const;
    bool IsTriangleValid(u32 triangle) const;
};
static_assert(sizeof(NavFloorBlob) == 88);

} // namespace Ostra
