/*
 * Owns the nav graphs of a database and decides when each gets linked. Without metrics a new graph
 * is parked in the waiting list; with them it is boxed at once and counted as pending. Both
 * linking passes grow the cell grid before they hand graphs to the linker, which registers
 * vertices in that grid. A null blob pointer marks a graph as removed.
 */
#include "wendralruntime/database/navgraphmanager.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databasechangeset.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"

namespace Ostra {

NavGraphManager::~NavGraphManager() {
    // The arrays hold raw pointers, so the counts have to be dropped here before the storage goes.
    Clear();
    m_graphs.ClearAndRelease();
    m_waitingGraphs.ClearAndRelease();
}

NavGraph *NavGraphManager::AddNavGraph(const NavGraphBlob *blob, NavData *owner) {
    NavGraph *graph = NavGraph::Create(blob, m_database);
    // If the push fails the creation count is given back, and the caller gets null.
    if (!graph || !m_graphs.PushBack(graph)) {
        if (graph) graph->Release();
        OSTRA_LOG_ERROR("Error while allocating and initialising memory for the graph");
        return nullptr;
    }
    graph->m_navData = owner;
    graph->m_indexInManager = i32(m_graphs.GetSize() - 1);
    if (!m_database->HasMetrics()) {
        m_waitingGraphs.PushBack(graph);
    } else {
        graph->ComputeCellBox();
        WidenCellBox(m_pendingBox, graph->m_cellBox);
        ++m_pendingCount;
    }
    return graph;
}

void NavGraphManager::RemoveNavGraph(NavGraph *graph) {
    if (!graph->m_navGraphBlob) {
        OSTRA_LOG_ERROR(
            "You are removing a NavGraph that has not been added yet or has been already removed");
        return;
    }
    if (graph->m_linkedIndex == NavGraph::NotLinked) {
        for (uptr i = 0; i < m_waitingGraphs.GetSize(); ++i)
            if (m_waitingGraphs[i] == graph) {
                // The last entry takes the freed slot, so the order of waiting graphs may change.
                m_waitingGraphs[i] = m_waitingGraphs[m_waitingGraphs.GetSize() - 1];
                m_waitingGraphs.Resize(m_waitingGraphs.GetSize() - 1);
                break;
            }
    } else {
        m_linker.UnlinkNavGraph(graph);
    }
    graph->m_navGraphBlob = nullptr;

    // This extra count keeps the graph alive past the manager's own Release, since
    // m_indexInManager is still written after it.
    graph->AddRef();
    // An index of -1 becomes 4294967295 here and fails the bounds test.
    const u32 index = u32(graph->m_indexInManager);
    if (index < m_graphs.GetSize() && m_graphs[index] == graph) {
        const u32 last = u32(m_graphs.GetSize() - 1);
        m_graphs[index] = m_graphs[last];
        m_graphs[index]->m_indexInManager = i32(index);
        m_graphs.Resize(last);
        graph->Release();
    }
    graph->m_indexInManager = -1;
    graph->Release();
}

void NavGraphManager::LinkPendingGraphs() {
    if (m_pendingCount == 0) return;
    if (!m_pendingBox.IsEmpty()) m_database->m_navCellGrid->Resize(m_pendingBox);
    // Pending graphs are counted back from the end of the list: with 5 graphs and 2 pending, slots
    // 3 and 4 are linked in that order.
    for (; m_pendingCount != 0; --m_pendingCount)
        m_linker.LinkNavGraph(m_graphs[m_graphs.GetSize() - m_pendingCount]);
}

void NavGraphManager::LinkWaitingGraphs(CellBox &box) {
    CellBox waitingBox;
    // All boxes are merged first, so the grid is resized once for the whole batch.
    for (NavGraph *graph : m_waitingGraphs) {
        graph->ComputeCellBox();
        WidenCellBox(waitingBox, graph->m_cellBox);
    }
    if (!waitingBox.IsEmpty()) m_database->m_navCellGrid->Resize(waitingBox);
    WidenCellBox(box, waitingBox);
    for (NavGraph *&graph : m_waitingGraphs) {
        m_linker.LinkNavGraph(graph);
        graph = nullptr;
    }
    m_waitingGraphs.ClearAndRelease();
}

void NavGraphManager::Clear() {
    m_waitingGraphs.Resize(0);
    m_pendingCount = 0;
    m_pendingBox.Clear();
    for (NavGraph *graph : m_graphs) {
        // A graph still held elsewhere is left marked as removed, so a later RemoveNavGraph on it
        // logs and returns.
        graph->m_indexInManager = -1;
        graph->m_navGraphBlob = nullptr;
        graph->Release();
    }
    m_graphs.Resize(0);
}

} // namespace Ostra
