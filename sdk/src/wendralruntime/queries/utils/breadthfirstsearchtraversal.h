#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/querysystem/workingmemcontainers/triangleringqueue.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// Floods triangles in the order they are met: the visitor looks at each triangle, says which of
// its three neighbours to go on with and when to stop. Every triangle is queued at most once
// (visited marks over the cell box the visitor also limits itself to).
//
// Visitor: void Visit(const NavTriangleRawPtr &, const TriangleStatusInGrid &); bool ShouldStop();
// and per edge i the members m_neighbours[i] and m_push[i] set by Visit.
template <typename Visitor> class BreadthFirstSearchTraversal {
public:
    enum Code : u32 { Code_Done = 0, Code_NoVisitedStorage = 1, Code_QueueFull = 2, Code_OutputFull = 3 };

    BreadthFirstSearchTraversal(const ActiveNavFloorGrid &grid, Visitor &visitor, TriangleRingQueue &queue,
                                TriangleStatusInGrid &visited, const CellBox &cellBox,
                                WorkingMemArray<NavTrianglePtr> *output)
        : m_grid(grid), m_visitor(visitor), m_queue(queue), m_visited(visited), m_cellBox(cellBox),
          m_output(output) {}

    // Nothing is queued when the triangle's cell lies outside the box.
    u32 SetStartTriangle(const NavTriangleRawPtr &triangle) {
        const CellPos &cell = triangle.m_navFloor->m_cellPos;
        if (!m_cellBox.ContainsPos(cell.x, cell.y)) return Code_Done;
        if (!m_queue.Push(triangle)) return Code_QueueFull;
        bool newly = false;
        return m_visited.SetTriangleVisited(m_grid, triangle, newly);
    }

    u32 AddTriangleIfNeverEncountered(const NavTriangleRawPtr &triangle) {
        bool newly = false;
        const u32 code = m_visited.SetTriangleVisited(m_grid, triangle, newly);
        if (code != TriangleStatusInGrid::Code_Done) return code;
        if (!newly) return Code_Done;
        return m_queue.Push(triangle) ? Code_Done : Code_QueueFull;
    }

    u32 Search() {
        while (!m_queue.IsEmpty()) {
            const NavTriangleRawPtr triangle = m_queue.Pop();
            m_visitor.Visit(triangle, m_visited);
            if (m_output && !m_output->PushBack(NavTrianglePtr(triangle))) return Code_OutputFull;
            if (m_visitor.ShouldStop()) return Code_Done;
            for (u32 i = 0; i < 3; ++i) {
                if (!m_visitor.m_push[i]) continue;
                const u32 code = AddTriangleIfNeverEncountered(m_visitor.m_neighbours[i]);
                if (code != Code_Done) return code;
            }
        }
        return Code_Done;
    }

private:
    const ActiveNavFloorGrid &m_grid;
    Visitor &m_visitor;
    TriangleRingQueue &m_queue;
    TriangleStatusInGrid &m_visited;
    CellBox m_cellBox;
    WorkingMemArray<NavTrianglePtr> *m_output;
};

} // namespace Ostra
