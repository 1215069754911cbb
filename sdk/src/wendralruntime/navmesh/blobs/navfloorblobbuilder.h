#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"

namespace Ostra {

class DynamicNavFloor;

// Writes the NavFloorBlob of a complete DynamicNavFloor. The link tables group the boundary
// half-edges by their link index; without a link table there is one link per boundary half-edge.
class NavFloorBlobBuilder final : public BlobBuilder<NavFloorBlob> {
public:
    static constexpr u32 NoLinkTable = 0xFFFFFFFFu;

    explicit NavFloorBlobBuilder(const DynamicNavFloor &floor, u32 linkCount = NoLinkTable,
                                 MemoryHeap *heap = nullptr)
        : BlobBuilder(heap), m_floor(floor), m_linkCount(linkCount) {}

    // No blob (null) for a floor that IsStorable refuses: it would be written damaged.
    NavFloorBlob *Build(BlobHandler &handler);
    void DoBuild() override;

private:
    void WriteEdgeWords(u32 *words) const;

    const DynamicNavFloor &m_floor;
    u32 m_linkCount;
};

// The four link arrays and the link-table flag of a NavFloorBlob, run inside its builder.
class NavFloorBoundaryLinkBuilder final : public BlobBuilder<NavFloorBlob> {
public:
    NavFloorBoundaryLinkBuilder(const DynamicNavFloor &floor, u32 linkCount, u32 hasLinkTable)
        : m_floor(floor), m_linkCount(linkCount), m_hasLinkTable(hasLinkTable) {}
    void DoBuild() override;

private:
    void FillLinks(u16 *halfEdges, u16 *first, u16 *count, u32 boundaryCount) const;

    const DynamicNavFloor &m_floor;
    u32 m_linkCount;
    u32 m_hasLinkTable;
};

} // namespace Ostra
