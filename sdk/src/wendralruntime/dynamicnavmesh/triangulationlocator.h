#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

// Buckets of 8 x 8 grid positions over the 256 x 256 grid of a triangulation, listing the vertices
// at each position and every triangle whose box touches the bucket, plus the border half-edges in
// index order. It only narrows the candidates: the caller still tests them exactly and keeps the
// lowest index, so answers are those of a full scan. Triangles that change are listed again without
// leaving their old buckets; stale entries cost a test and are dropped by the next rebuild.
class TriangulationLocator {
public:
    static constexpr u32 BucketShift = 3;
    static constexpr u32 BucketsPerSide = 256 >> BucketShift;
    static constexpr u32 None = 0xFFFFFFFFu;

    explicit TriangulationLocator(MemoryHeap *heap = nullptr)
        : m_vertexHeads(heap), m_triangleHeads(heap), m_chunks(heap), m_borderHalfEdges(heap) {}

    bool IsValid() const { return m_valid; }
    void Invalidate() { m_valid = false; }
    // Starts an empty index; the caller lists everything again, then calls MarkBuilt.
    bool Reset();
    void MarkBuilt() { m_builtEntryCount = m_entryCount; }
    // True once the index has more than doubled since it was built, stale entries included; the
    // caller then invalidates it.
    bool IsOverfull() const { return m_entryCount > 2 * m_builtEntryCount + 4096; }

    void AddVertex(u32 vertex, const CoordPos &p);
    // Lists the triangle in every bucket its box touches, once per bucket.
    void AddTriangle(u32 triangle, const CoordPos &a, const CoordPos &b, const CoordPos &c);
    void AddBorderHalfEdge(u32 halfEdge) { m_valid = m_valid && m_borderHalfEdges.PushBack(halfEdge); }
    const Array<u32> &GetBorderHalfEdges() const { return m_borderHalfEdges; }

    // Calls visit(index) for every vertex or triangle listed in p's bucket; p must be in 0..255.
    template <typename Visit> void VisitVertices(const CoordPos &p, Visit visit) const {
        VisitChunks(m_vertexHeads[BucketOf(p)], visit);
    }
    template <typename Visit> void VisitTriangles(const CoordPos &p, Visit visit) const {
        VisitChunks(m_triangleHeads[BucketOf(p)], visit);
    }

private:
    static constexpr u32 ChunkCapacity = 6;
    struct Chunk {
        u32 m_next;
        u32 m_count;
        u32 m_items[ChunkCapacity];
    };

    static u32 BucketOf(const CoordPos &p) {
        return (u32(p.y) >> BucketShift) * BucketsPerSide + (u32(p.x) >> BucketShift);
    }
    template <typename F> void VisitChunks(u32 chunk, F &&visit) const {
        for (; chunk != None; chunk = m_chunks[chunk].m_next)
            for (u32 i = 0; i < m_chunks[chunk].m_count; ++i)
                visit(m_chunks[chunk].m_items[i]);
    }
    bool Contains(u32 head, u32 item) const;
    void Append(Array<u32> &heads, u32 bucket, u32 item);

    Array<u32> m_vertexHeads;
    Array<u32> m_triangleHeads;
    Array<Chunk> m_chunks;
    Array<u32> m_borderHalfEdges;
    uptr m_entryCount = 0;
    uptr m_builtEntryCount = 0;
    bool m_valid = false;
};

} // namespace Ostra
