#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navgraph/blobs/navgraphblob.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// Writes a NavGraphBlob from vertices, edges and NavTags added one by one. The NavTags are the
// caller's and must live until the blob is built; NavTag index 0 is the empty tag.
class NavGraphBlobBuilder final : public BlobBuilder<NavGraphBlob> {
public:
    static constexpr u32 Invalid = 0xFFFFFFFF;
    static constexpr u32 MaxVertexCount = 0x10000; // neighbour indices are 16 bits

    NavGraphBlobBuilder();
    ~NavGraphBlobBuilder() override;

    // Its index (the first tag gets 1); an exclusive tag is refused.
    u32 AddNavTag(const DynamicNavTag &tag);
    // Its index; Invalid past MaxVertexCount vertices or for a refused tag.
    u32 AddVertex(const Vec3f &position, u32 navTagIdx = 0, u16 type = NavGraphVertexType_Linked);
    u32 AddVertex(const Vec3f &position, const DynamicNavTag &tag, u16 type = NavGraphVertexType_Linked);
    // The edge's index; Invalid (with an error, nothing added) for a vertex index past the vertices.
    // A circular edge is reported and kept.
    u32 AddEdge(u32 start, u32 end, u32 navTagIdx = 0);
    u32 AddEdge(u32 start, u32 end, const DynamicNavTag &tag);
    // Both directions with the same tag; the index of the second edge.
    u32 AddBidirectionalEdge(u32 a, u32 b, u32 navTagIdx = 0);
    u32 AddBidirectionalEdge(u32 a, u32 b, const DynamicNavTag &tag);
    void SetName(const char *name) { m_name = name; }

    u32 GetVertexCount() const { return u32(m_vertices.GetSize()); }
    u32 GetEdgeCount() const { return u32(m_edges.GetSize()); }

    void DoBuild() override;

private:
    struct Vertex {
        Vec3f position;
        u32 navTagIdx = 0;
        u16 type = 0;
        Array<u32> edges; // indices into m_edges
    };
    struct Edge {
        u32 start = 0;
        u32 end = 0;
        u32 navTagIdx = 0;
    };

    String m_name;
    Array<const DynamicNavTag *> m_navTags;
    Array<Vertex> m_vertices;
    Array<Edge> m_edges;
};

} // namespace Ostra
