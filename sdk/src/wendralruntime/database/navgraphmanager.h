#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/database/navgraphlinker.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class NavData;
class NavGraph;
struct NavGraphBlob;

// Every nav graph of a database. A graph is boxed and linked once the database knows its metrics;
// graphs that arrive before any navigation mesh wait here until the first one comes in.
class NavGraphManager {
public:
    explicit NavGraphManager(Database *database) : m_database(database), m_linker(database) {}
    ~NavGraphManager();
    NavGraphManager(const NavGraphManager &) = delete;
    NavGraphManager &operator=(const NavGraphManager &) = delete;

    // The new graph (the manager keeps the count), or null (logged).
    NavGraph *AddNavGraph(const NavGraphBlob *blob, NavData *owner);
    // Unlinks or un-parks the graph, unloads it and drops the manager's count.
    void RemoveNavGraph(NavGraph *graph);
    // Links the graphs added since the last pass, oldest first.
    void LinkPendingGraphs();
    // Boxes and links the waiting graphs; `box` is widened by their cells.
    void LinkWaitingGraphs(CellBox &box);
    bool HasWaitingGraphs() const { return !m_waitingGraphs.IsEmpty(); }
    void Clear();

    Database *m_database;
    NavGraphLinker m_linker;
    u32 m_pendingCount = 0;
    CellBox m_pendingBox;
    Array<NavGraph *> m_waitingGraphs; // no count held
    Array<NavGraph *> m_graphs;        // one count each
};

} // namespace Ostra
