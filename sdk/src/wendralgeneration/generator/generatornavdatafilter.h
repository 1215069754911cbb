#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

namespace Ostra {

class DynamicNavFloor;
struct NavCellBlob;
struct NavFloorBlob;

// Which triangles of one floor the filter keeps: one byte per triangle of its NavFloorBlob, 0
// dropped. (The runtime's floors carry no connected parts of their own, so the filter's choices of
// parts or NavTags come down to triangles.)
struct FloorKeepMask {
    const u8 *m_keep = nullptr;
    u32 m_triangleCount = 0;

    bool Keeps(u32 triangle) const { return triangle < m_triangleCount && m_keep[triangle] != 0; }
    bool KeepsAny() const {
        for (u32 t = 0; t < m_triangleCount; ++t)
            if (m_keep[t]) return true;
        return false;
    }
};

// The navigation data filter's rebuild of the cells that lose triangles.
class GeneratorNavDataFilter {
public:
    // The kept triangles of a floor blob into an empty editable floor: kept vertices and NavTags in
    // their order, pairs between kept triangles, obstacles where a dropped triangle was, boundary
    // half-edges with the boundary-record edge they had. navTags receives the kept NavTags, which
    // the floor points at.
    static bool ExtractKeptTriangles(DynamicNavFloor &out, const NavFloorBlob &blob,
                                     const FloorKeepMask &mask, Array<DynamicNavTag> &navTags);
    // A new NavCellBlob of the floors that keep something, each reduced to its kept triangles and
    // keeping its boundary record and flag; a floor that keeps nothing disappears. masks: one per
    // floor of the previous blob. False when memory was refused.
    static bool RebuildNavCell(const NavCellBlob &previous, const FloorKeepMask *masks,
                               Ptr<BlobHandler> &result);
};

} // namespace Ostra
