#include "wendralgeneration/generator/generatornavdatafilter.h"

#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"

namespace Ostra {

namespace {
constexpr u32 FilterNone = 0xFFFFFFFFu;

// The boundary-record edge of a link, or none.
u32 RecordEdgeOfLink(const NavFloorBlob &blob, u32 link) {
    return link < blob.m_linkEdgeIndices.GetCount() ? blob.m_linkEdgeIndices.GetValues()[link] : FilterNone;
}
} // namespace

bool GeneratorNavDataFilter::ExtractKeptTriangles(DynamicNavFloor &out, const NavFloorBlob &blob,
                                                  const FloorKeepMask &mask, Array<DynamicNavTag> &navTags) {
    const u32 t = blob.GetTriangleCount(), g = blob.m_navTags.GetCount(), n = blob.GetVertexCount();
    if (blob.GetHalfEdgeCount() != 3 * t) return false;
    const u16 *triangleTags = blob.m_triangleNavTagIndices.GetValues();
    // NavTags in their order, those of kept triangles only; the floor points into navTags, which is
    // sized before any pointer is taken.
    Array<u32> tagMap, vertexMap, triangleMap;
    if (!tagMap.Resize(g) || !vertexMap.Resize(n) || !triangleMap.Resize(t) || !navTags.Reserve(g))
        return false;
    for (u32 &m : tagMap)
        m = FilterNone;
    for (u32 &m : vertexMap)
        m = FilterNone;
    for (u32 tri = 0; tri < t; ++tri)
        if (mask.Keeps(tri) && triangleTags[tri] < g) tagMap[triangleTags[tri]] = 0;
    navTags.Clear();
    for (u32 k = 0; k < g; ++k) {
        if (tagMap[k] == FilterNone) continue;
        const NavTag &from = blob.m_navTags.GetValues()[k];
        DynamicNavTag tag;
        if (!tag.m_words.Resize(from.m_words.GetCount())) return false;
        for (u32 w = 0; w < from.m_words.GetCount(); ++w)
            tag.m_words[w] = from.m_words.GetValues()[w];
        tag.m_flags = from.m_flags[0];
        tag.SetColor(from.m_flags[1], from.m_flags[2], from.m_flags[3]);
        tagMap[k] = u32(navTags.GetSize());
        if (!navTags.PushBack(tag)) return false;
    }
    for (const DynamicNavTag &tag : navTags)
        if (!out.m_navTags.PushBack(&tag)) return false;

    for (u32 tri = 0; tri < t; ++tri)
        if (mask.Keeps(tri))
            for (u32 k = 0; k < 3; ++k) {
                const u32 v = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * tri + k));
                if (v < n) vertexMap[v] = 0;
            }
    const NavVertex *vertices = blob.m_vertices.GetValues();
    const float *altitudes = blob.m_altitudes.GetValues();
    for (u32 v = 0; v < n; ++v)
        if (vertexMap[v] != FilterNone) {
            vertexMap[v] = out.AddVertex(CoordPos{i32(vertices[v].x), i32(vertices[v].y)}, altitudes[v]);
            if (vertexMap[v] == DynamicNavFloor::Invalid) return false;
        }
    for (u32 tri = 0; tri < t; ++tri) {
        triangleMap[tri] = FilterNone;
        if (!mask.Keeps(tri)) continue;
        u32 corners[3];
        for (u32 k = 0; k < 3; ++k)
            corners[k] = vertexMap[NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * tri + k))];
        triangleMap[tri] = out.AddTriangle(corners[0], corners[1], corners[2]);
        if (triangleMap[tri] == DynamicNavFloor::Invalid) return false;
        out.m_triangleNavTags[triangleMap[tri]] = triangleTags[tri] < g ? tagMap[triangleTags[tri]] : 0;
    }

    for (u32 tri = 0; tri < t; ++tri) {
        if (triangleMap[tri] == FilterNone) continue;
        for (u32 k = 0; k < 3; ++k) {
            const u32 old = 3 * tri + k, h = out.m_triangles[triangleMap[tri]] + k;
            const u32 w = blob.GetHalfEdgeWord(old);
            const u32 type = NavHalfEdgeWord::GetType(w), index = NavHalfEdgeWord::GetIndex(w);
            DynamicNavFloorHalfEdge &he = out.m_halfEdges[h];
            switch (type) {
            case NavHalfEdgeType_FloorBoundary:
                he.m_type = DynamicNavHalfEdgeType_FloorBoundary;
                he.m_linkIndex = RecordEdgeOfLink(blob, index);
                break;
            case NavHalfEdgeType_Obstacle:
                he.m_type = DynamicNavHalfEdgeType_Obstacle;
                break;
            case NavHalfEdgeType_NavTagBoundary:
            case NavHalfEdgeType_Paired: {
                const u32 partnerTriangle = index / 3;
                // Across a dropped triangle the floor now ends.
                if (index >= 3 * t || triangleMap[partnerTriangle] == FilterNone) {
                    he.m_type = DynamicNavHalfEdgeType_Obstacle;
                    break;
                }
                if (index >= old)
                    out.PairHalfEdges(h, out.m_triangles[triangleMap[partnerTriangle]] + index % 3);
                break;
            }
            default: // the cell sides
                he.m_type = DynamicNavHalfEdgeType_CellBoundary;
                he.m_cardinalDir = type;
                he.m_linkIndex = RecordEdgeOfLink(blob, index);
                break;
            }
        }
    }
    return true;
}

bool GeneratorNavDataFilter::RebuildNavCell(const NavCellBlob &previous, const FloorKeepMask *masks,
                                            Ptr<BlobHandler> &result) {
    const u32 f = previous.GetFloorCount();
    Array<u32> kept;
    Array<DynamicNavFloor> floors;
    Array<Array<DynamicNavTag>> navTags;
    if (!kept.Reserve(f) || !floors.Reserve(f) || !navTags.Resize(f)) return false;
    bool ok = true;
    for (u32 i = 0; i < f && ok; ++i) {
        const NavFloorBlob *floor = previous.GetFloor(i);
        if (!floor || !masks[i].KeepsAny()) continue;
        ok = kept.PushBack(i) && floors.PushBack(DynamicNavFloor()) &&
             ExtractKeptTriangles(floors.Back(), *floor, masks[i], navTags[i]);
    }
    if (ok) {
        result.Adopt(new TypedBlobHandler<NavCellBlob>());
        ok = result &&
             FilteredNavCellBlobBuilder(previous, kept.GetData(), u32(kept.GetSize()), floors.GetData())
                     .Build(*result) != nullptr;
    }
    return ok;
}

} // namespace Ostra
