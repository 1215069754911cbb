#pragma once

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class DisplayListScope;
struct NavHalfEdgeRawPtr;

// One node of an abstract graph, not counted; no graph means none.
struct AbstractGraphNodeRawPtr {
    AbstractGraph *m_graph = nullptr;
    u32 m_nodeIdx = 0xFFFFFFFF;
};

// Which graph covers a cell position, and which cell blob of that graph describes it.
struct AbstractGraphCellEntry {
    u32 m_graphIdx = 0xFFFFFFFF;
    u32 m_cellIdx = 0xFFFF;
};

// Every abstract graph of a database, and per cell of its box the graph that covers it. Facing
// border nodes of touching graphs are joined both ways while both graphs are in; each node also
// knows whether its cell has active navigation mesh.
class AbstractGraphCellGrid {
public:
    static constexpr float DefaultAltitudeTolerance = 0.5f;

    explicit AbstractGraphCellGrid(Database *database) : m_database(database) {}
    ~AbstractGraphCellGrid() { Clear(); }
    AbstractGraphCellGrid(const AbstractGraphCellGrid &) = delete;
    AbstractGraphCellGrid &operator=(const AbstractGraphCellGrid &) = delete;

    // Null (logged) when the blob's generation parameters do not fit the database's metrics or
    // the graph cannot be made. A database without metrics takes the blob's.
    AbstractGraph *InsertAbstractGraph(const AbstractGraphBlob *blob);
    // Unjoins the graph's nodes, frees its cells and gives its slot to the last graph.
    void RemoveAbstractGraph(AbstractGraph *graph);
    void Clear();
    // Grows the box to the union; entries keep their cells.
    // False when the grid cannot grow over the box (too many cells, or no memory); it is unchanged.
    static constexpr u32 MaxCellCount = 1u << 24;
    bool EnlargeCellBox(const CellBox &box);
    // The navigation mesh of the cells of the box changed: nodes there learn whether it is present.
    void UpdateNodesMeshStatus(const CellBox &box);

    u32 GetAbstractGraphCount() const { return u32(m_graphs.GetSize()); }
    AbstractGraph *GetAbstractGraph(u32 index) const {
        return index < m_graphs.GetSize() ? m_graphs[index] : nullptr;
    }
    // The graph covering the cell; null outside the box or where none does.
    AbstractGraph *GetAbstractCell(const CellPos &pos) const;
    // (0xFFFFFFFF, 0xFFFF) outside the box.
    AbstractGraphCellEntry GetCellEntry(const CellPos &pos) const;
    const CellBox &GetCellBox() const { return m_cellBox; }
    // The node that a cell-boundary half-edge leads to: the first node on the edge's side of its
    // floor whose position and altitude lie between the edge's two vertices.
    bool GetNodeFromNavHalfEdge(const NavHalfEdgeRawPtr &halfEdge, AbstractGraphNodeRawPtr &out) const;
    // Every graph in a colour of its own, with nodes, costs and cells.
    void SendVisualDebug(DisplayListScope &list) const;

    float m_altitudeTolerance = DefaultAltitudeTolerance;

private:
    // A node as the side walks see it: sorted by its place along the side, then by altitude.
    struct SideNode {
        u32 m_nodeIdx;
        u32 m_pos;
        float m_altitude;
    };

    AbstractGraphCellEntry *FindEntry(const CellPos &pos) const;
    bool IsTileMode() const;
    void InvalidateCellAndNeighbours(const CellPos &pos);
    // The graph takes a new index: its partners' links and its cells' entries follow.
    void SetGraphIndex(AbstractGraph &graph, i32 index);
    void CollectSideNodes(const AbstractGraph &graph, u32 cellIdx, u32 side, Array<SideNode> &out) const;
    void SetMeshPresent(AbstractGraph &graph, const Array<SideNode> &nodes, const CellPos &pos) const;
    void JoinSide(AbstractGraph &graph, u32 cellIdx, const CellPos &pos, u32 side);
    template <typename F> void ForEachCoveredCell(const AbstractGraph &graph, F f);

    Database *m_database;
    AbstractGraphCellEntry *m_entries = nullptr;
    u32 m_entryCount = 0;
    CellBox m_cellBox;
    Array<AbstractGraph *> m_graphs; // one reference each
    Array<SideNode> m_sideNodes;
    Array<SideNode> m_otherSideNodes;
};

} // namespace Ostra
