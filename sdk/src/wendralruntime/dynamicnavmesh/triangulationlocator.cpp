/*
 * Fills the bucket lists that narrow point location in a triangulation. Each bucket stores the
 * index of its newest chunk, and chunks of six items link back to older ones, all in one shared
 * array. A failed allocation clears the valid flag, and later additions then do nothing until the
 * next reset.
 */
#include "wendralruntime/dynamicnavmesh/triangulationlocator.h"

namespace Ostra {

bool TriangulationLocator::Reset() {
    constexpr u32 bucketCount = BucketsPerSide * BucketsPerSide;
    m_chunks.Clear();
    m_borderHalfEdges.Clear();
    m_entryCount = 0;
    m_valid = m_vertexHeads.Resize(bucketCount) && m_triangleHeads.Resize(bucketCount);
    for (u32 b = 0; m_valid && b < bucketCount; ++b)
        m_vertexHeads[b] = m_triangleHeads[b] = None;
    return m_valid;
}

void TriangulationLocator::AddVertex(u32 vertex, const CoordPos &p) {
    if (m_valid) Append(m_vertexHeads, BucketOf(p), vertex);
}

void TriangulationLocator::AddTriangle(u32 triangle, const CoordPos &a, const CoordPos &b,
                                       const CoordPos &c) {
    if (!m_valid) return;
    const i32 minX = a.x < b.x ? (a.x < c.x ? a.x : c.x) : (b.x < c.x ? b.x : c.x);
    const i32 maxX = a.x > b.x ? (a.x > c.x ? a.x : c.x) : (b.x > c.x ? b.x : c.x);
    const i32 minY = a.y < b.y ? (a.y < c.y ? a.y : c.y) : (b.y < c.y ? b.y : c.y);
    const i32 maxY = a.y > b.y ? (a.y > c.y ? a.y : c.y) : (b.y > c.y ? b.y : c.y);
    // Both ends of the box are included: a triangle from x 6 to x 17 goes into bucket columns 0, 1
    // and 2, as 6 >> 3 is 0 and 17 >> 3 is 2.
    for (u32 by = u32(minY) >> BucketShift; by <= u32(maxY) >> BucketShift; ++by) {
        for (u32 bx = u32(minX) >> BucketShift; bx <= u32(maxX) >> BucketShift; ++bx) {
            const u32 bucket = by * BucketsPerSide + bx;
            // A changed triangle is added again and may still be listed here, so the whole chain
            // is searched first.
            if (!Contains(m_triangleHeads[bucket], triangle)) Append(m_triangleHeads, bucket, triangle);
        }
    }
}

bool TriangulationLocator::Contains(u32 head, u32 item) const {
    bool found = false;
    VisitChunks(head, [&](u32 listed) { found = found || listed == item; });
    return found;
}

void TriangulationLocator::Append(Array<u32> &heads, u32 bucket, u32 item) {
    u32 head = heads[bucket];
    // A new chunk goes in front of a full one, so only the head chunk can have room. Links are
    // indices and stay right when the array grows.
    if (head == None || m_chunks[head].m_count == ChunkCapacity) {
        Chunk chunk{head, 0, {}};
        if (!m_chunks.PushBack(chunk)) {
            m_valid = false; // out of memory: locate by scanning
            return;
        }
        head = heads[bucket] = u32(m_chunks.GetSize() - 1);
    }
    m_chunks[head].m_items[m_chunks[head].m_count++] = item;
    ++m_entryCount;
}

} // namespace Ostra
