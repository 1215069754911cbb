#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;
class NavCell;
class SmallPtrTrackedCollection;

// An edge as stitching compares it: pixel coordinates inside its own cell and end altitudes.
struct StitchEdge {
    i32 startX = 0;
    i32 startY = 0;
    i32 endX = 0;
    i32 endY = 0;
    float startAltitude = 0.0f;
    float endAltitude = 0.0f;
};

// Connects floors across cell sides and across the floors of one cell: statically, between the
// generated floors through the cells' boundary records, and then between the floors in use (the
// generated or rebuilt ones) half-edge by half-edge. Links are always made and undone in pairs.
class NavFloorStitcher {
public:
    explicit NavFloorStitcher(Database *database) : m_database(database) {}

    // Opposite edges meet along the side's axis (or at both ends for a floor boundary, type 4) and
    // their meeting ends differ in altitude by strictly less than the tolerance.
    static bool AreEdgesMatching(float tolerance, const StitchEdge &edge, const StitchEdge &other, u32 type);

    // Static stitching of every NavCell of the grid cell that becomes active in this update.
    void StitchCellPos(const CellPos &pos, const SmallPtrTrackedCollection &cells);
    // The NavCells east, north, west and south that will be active after this update.
    void CollectNeighbourCells(const CellPos &pos);
    // Against the collected neighbours and between the NavCell's own floors.
    void StitchNavCell(NavCell &cell);
    void LinkNavFloorsOfCell(NavCell &cell);
    void LinkNavFloor(NavCell &cell, u32 floorIdx);
    void UnstitchNavCell(NavCell &cell);
    void UnlinkNavFloorsOfCell(NavCell &cell);

    float m_altitudeTolerance = 0.5f;
    Database *m_database;
    Array<NavCell *> m_neighbours[4];

private:
    void StitchCellBoundaryEdge(NavCell &cell, u32 floorIdx, u32 edgeIdx, u32 side);
    void StitchFloorBoundaryEdge(NavCell &cell, u32 floorIdx, u32 edgeIdx);
};

} // namespace Ostra
