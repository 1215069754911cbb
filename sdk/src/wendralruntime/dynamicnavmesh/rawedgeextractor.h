#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/rawedge.h"
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class Database;
class TagVolume;
struct NavFloorBlob;

// What one floor and the tag volumes over it contribute to the floor's rebuild: the tag volumes
// that touch it, the NavTag table of the rebuilt floor, and the raw edges (the floor's region
// contours and obstacle loops, the sliced volumes' loops), in pixels from the cell origin.
class RawEdgeExtractor {
public:
    RawEdgeExtractor(const Database *database, const NavFloorBlob *floor, CellPos cellPos);

    // The candidates whose footprint in the database touches the floor's box and altitudes.
    void CollectTagVolumes(const TagVolume *const *candidates, u32 count,
                           Array<const TagVolume *> &out) const;
    // The floor's NavTags keep their indices; each run of equal volume NavTags gets the next one.
    // perVolume receives each volume's index.
    bool ExtractNavTags(const TagVolume *const *volumes, u32 count, Array<DynamicNavTag> &table,
                        Array<i32> &perVolume) const;
    // One raw edge per loop segment (A, B) as {B, A}; one contour number for the volume's loops.
    bool ExtractTagVolumeEdges(const TagVolumeSlicer::Polylines &loops, i32 navTagIdx,
                               WorkingMemArray<RawEdge> &edges);
    // The floor's obstacle loops, region contours and NavTag borders, then the ordering of every
    // edge gathered. False when a working buffer cannot be had: m_result is then 18.
    bool ExtractFloorEdges(WorkingMemory *workingMemory, WorkingMemArray<RawEdge> &edges);
    // Ends in order (the swapped byte set where exchanged), sorted by first then second end, and
    // numbered.
    static void SortRawEdges(RawEdge *edges, u32 count);
    // The turn previous -> vertex -> next is not strictly counter-clockwise.
    static bool IsClockwiseTurn(const CoordPos &previous, const CoordPos &vertex, const CoordPos &next);
    bool AddRawEdge(WorkingMemArray<RawEdge> &edges, const CoordPos &first, const CoordPos &second, u32 type,
                    u32 owner, i32 link, i32 navTagIdx);

    const Database *m_database;
    const NavFloorBlob *m_floor;
    CellPos m_cellPos;
    u32 m_regionContourCount = 0; // loops walked; their owner number is their NavTag index
    u32 m_obstacleLoopCount = 0;
    u32 m_tagVolumeContourCount = 0;
    u32 m_result = 0;

private:
    // The border half-edges of the loop through h, crossing inner edges of the given types; false
    // when the walk meets a broken word or does not close.
    bool WalkLoop(u32 h, bool crossNavTagBorders, Array<u32> &loop) const;
    // Indices outside the floor's arrays (a damaged file) are logged, not read.
    i32 LinkOf(u32 h) const;
    i32 NavTagOf(u32 triangle) const;
    CoordPos StartOf(u32 h) const;
    bool IsLoopClockwise(const Array<u32> &loop) const;
};

} // namespace Ostra
