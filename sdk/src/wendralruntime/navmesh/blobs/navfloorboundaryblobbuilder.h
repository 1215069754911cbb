#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"

namespace Ostra {

class DynamicNavFloor;

// Writes the boundary record of a floor in its cell blob: the cell-side edges of each cardinal
// direction sorted along their side, then the floor-boundary edges, over their own numbering of the
// boundary vertices. Each boundary half-edge's link index becomes the position of its edge word.
// The floor must be storable (the floor blob's builder refuses the others).
class NavFloorBoundaryBlobBuilder final : public BlobBuilder<NavFloorBoundaryBlob> {
public:
    explicit NavFloorBoundaryBlobBuilder(DynamicNavFloor &floor, MemoryHeap *heap = nullptr)
        : BlobBuilder(heap), m_floor(floor) {}

    void DoBuild() override;

private:
    void WriteEdges(NavFloorBoundaryBlob &root, u32 boundaryCount);

    DynamicNavFloor &m_floor;
};

} // namespace Ostra
