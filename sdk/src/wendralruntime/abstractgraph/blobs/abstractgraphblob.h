#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"

namespace Ostra {

struct DatabaseGenMetrics;

// Node position inside its cell, in pixels of the cell.
struct AbstractGraphNodePosBlob {
    u8 x = 0;
    u8 y = 0;
};

// The nodes of one floor of a cell, consecutive in the graph and ordered by side (0 = +x, 1 = +y,
// 2 = -x, 3 = -y).
struct AbstractGraphFloorBlob {
    u32 m_floorIdx = 0;
    u32 m_firstNodeIdx = 0; // graph-wide
    u16 m_firstNodeOnSide[4] = {0, 0, 0, 0};
    u16 m_nodeCountOnSide[4] = {0, 0, 0, 0};
    BlobArray<float> m_altitudes;
    BlobArray<AbstractGraphNodePosBlob> m_positions;
};
static_assert(sizeof(AbstractGraphFloorBlob) == 40);

struct AbstractGraphCellBlob {
    CellPos m_cellPos;
    BlobArray<BlobRef<AbstractGraphFloorBlob>> m_floors; // floors of the cell that have nodes
};
static_assert(sizeof(AbstractGraphCellBlob) == 16);

struct AbstractGraphNodeBlob {
    u16 m_cellIdx = 0;
    u16 m_floorIdx = 0; // in the cell blob's floor array
};

// A coarse graph over a rectangle of cells: nodes on the cell borders and the precomputed costs
// between every two of them.
struct AbstractGraphBlob {
    NavMeshGenParameters m_genParameters;
    BlobArray<u8> m_unused28;
    u32 m_unused36 = 0;
    CellBox m_cellBox;
    u32 m_coveredCellBitCount = 0;
    BlobArray<u32> m_coveredCellBits; // row-major over the cell box
    BlobArray<AbstractGraphNodeBlob> m_nodes;
    BlobArray<float> m_costs; // strict upper triangle, row by row; negative: not connected
    BlobArray<BlobRef<AbstractGraphCellBlob>> m_cells;

    u32 GetNodeCount() const { return m_nodes.GetCount(); }
    // Bit i of the covered-cell field: the i-th cell of the box, row-major. Bits past the count
    // or the words are clear (a byte swap leaves this field as stored).
    bool IsCellCovered(u32 i) const {
        return i < m_coveredCellBitCount && (i >> 5) < m_coveredCellBits.GetCount() &&
               ((m_coveredCellBits.GetValues()[i >> 5] >> (i & 31)) & 1);
    }
    // The side (0 to 3) of a floor-local node by the per-side counts; -1 past the last.
    static i32 GetNodeCardinalDir(const AbstractGraphFloorBlob &floor, u32 localIdx);
    // The node's position record and altitude, read through its cell and floor.
    void GetNodeFloorAndAltitude(u32 nodeIdx, AbstractGraphNodePosBlob &pos, float &altitude) const;
    // Every array and nested blob inside the blob's `size` bytes, N(N-1)/2 costs for N nodes, and
    // every node's cell and floor and every floor's nodes in range; the first fault is logged.
    bool IsConsistent(u32 size) const;
    // World position of a node of a floor of the cell: one coordinate inside the cell on the node's
    // side, at the node's altitude. Reported (and zero) without metrics.
    static Vec3f GetNodePosition(const AbstractGraphCellBlob &cell, u32 nodeIdx, u32 floorIdx,
                                 const DatabaseGenMetrics &metrics);
};
static_assert(sizeof(AbstractGraphBlob) == 100);

} // namespace Ostra
