// Development build only: the abstract graph of one chunk of a sector, built over the sector's
// navigation mesh loaded alone in a database.
#pragma once

#if defined(WENDRAL_DEV)

#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

class AbstractGraphDataGenerator;
class BlobHandler;
class CellBoxFilter;
class NavCell;
class NavData;
struct NavMeshElementBlob;

// Six values, in this order: graph count, average node and neighbour counts, node-creation,
// cost-computation and total times in seconds.
struct AbstractGraphStatistics {
    u32 m_graphCount = 0;
    u32 m_averageNodeCount = 0;
    u32 m_averageNeighbourCount = 0;
    float m_nodeCreationTime = 0.0f;
    float m_costComputationTime = 0.0f;
    float m_totalGenerationTime = 0.0f;
};

// Nodes where the mesh crosses the chunk's border (one per cell-boundary half-edge on a flagged
// side of a border cell), joined by the costs of costs-only multi-destination searches.
class AbstractGraphGenerator {
public:
    struct Node {
        NavTrianglePtr m_triangle;
        AbstractGraphNodeBlob m_record;
        AbstractGraphNodePosBlob m_pixel;
        float m_altitude = 0.0f;
        Vec3f m_position{0.0f, 0.0f, 0.0f};
    };
    // The nodes of one kept floor of a cell, consecutive and in side order.
    struct Floor {
        u32 m_floorIdx = 0;
        u32 m_firstNodeIdx = 0;
        u32 m_nodeCount = 0;
        u16 m_firstNodeOnSide[4] = {0, 0, 0, 0};
        u16 m_nodeCountOnSide[4] = {0, 0, 0, 0};
    };
    struct Cell {
        CellPos m_pos;
        u32 m_firstFloor = 0;
        u32 m_floorCount = 0;
    };
    static constexpr u32 MaxIndex = 0xFFFF; // node, cell and floor indices are 16-bit

    AbstractGraphGenerator() = default;
    ~AbstractGraphGenerator();
    AbstractGraphGenerator(const AbstractGraphGenerator &) = delete;
    AbstractGraphGenerator &operator=(const AbstractGraphGenerator &) = delete;

    void Init(AbstractGraphDataGenerator &data);
    // Takes a reference to the filter for the graph. `out` holds the new graph blob's handler, or
    // none when the chunk has no node; false when a border cell cannot make nodes.
    bool Generate(Ptr<BlobHandler> &out, CellBoxFilter *filter, const CellPos *positions, const u8 *masks,
                  u32 count);
    bool CreateNodes(const CellPos *positions, const u8 *masks, u32 count);
    void ComputeCosts();
    Vec3f GetNodePosition(u32 nodeIdx) const { return m_nodes[nodeIdx].m_position; }

    u32 GetNodeCount() const { return u32(m_nodes.GetSize()); }
    const Node &GetNode(u32 i) const { return m_nodes[i]; }
    const Array<u16> &GetNeighbours(u32 i) const { return m_neighbours[i]; }
    const Array<float> &GetCosts(u32 i) const { return m_costs[i]; }
    const Array<Cell> &GetCells() const { return m_cells; }
    const Array<Floor> &GetFloors() const { return m_floors; }
    const CellBoxFilter *GetFilter() const { return m_filter.Get(); }
    const NavMeshElementBlob *GetNavMeshBlob() const { return m_navMeshBlob; }

private:
    void ClearGraph();
    bool CollectFloorNodes(const NavCell &cell, u32 floorIdx, u8 mask, u32 keptFloorIdx, u32 cellIdx);

    AbstractGraphStatistics *m_statistics = nullptr;
    NavData *m_navData = nullptr;
    const NavMeshElementBlob *m_navMeshBlob = nullptr;
    Array<Node> m_nodes;
    Array<Array<u16>> m_neighbours;
    Array<Array<float>> m_costs;
    Array<Cell> m_cells;
    Array<Floor> m_floors;
    Ptr<CellBoxFilter> m_filter;
};

// Side s of a cell's floor has a cell-boundary half-edge: bit s of the result.
u8 AbstractGraphFloorBoundarySides(const NavCell &cell, u32 floorIdx);

} // namespace Ostra

#endif
