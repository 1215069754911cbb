#pragma once

#include "wendralruntime/navgraph/navgraph.h"

namespace Ostra {

// A counted hold on a nav graph block; copies count it again.
class NavGraphHolderPtr {
public:
    NavGraphHolderPtr() = default;
    explicit NavGraphHolderPtr(NavGraph *graph) { Set(graph); }
    NavGraphHolderPtr(const NavGraphHolderPtr &other) { Set(other.m_graph); }
    NavGraphHolderPtr &operator=(const NavGraphHolderPtr &other) {
        Set(other.m_graph);
        return *this;
    }
    ~NavGraphHolderPtr() { Release(); }

    // Counts the new graph before letting go of the old one.
    void Set(NavGraph *graph) {
        if (graph) graph->AddRef();
        NavGraph *old = m_graph;
        m_graph = graph;
        if (old) old->Release();
    }
    void Release() {
        NavGraph *old = m_graph;
        m_graph = nullptr;
        if (old) old->Release();
    }
    NavGraph *Get() const { return m_graph; }

private:
    NavGraph *m_graph = nullptr;
};

// A counted handle to one vertex of a nav graph; 0xFFFF for none.
struct NavGraphVertexPtr {
    NavGraphHolderPtr m_navGraph;
    u16 m_vertexIndex = 0xFFFF;

    bool IsValid() const {
        return m_navGraph.Get() && m_navGraph.Get()->IsLoaded() && m_vertexIndex != 0xFFFF;
    }
    void Invalidate() {
        m_navGraph.Release();
        m_vertexIndex = 0xFFFF;
    }
};

// A counted handle to one edge of a nav graph: its start vertex and the neighbour number of its
// end vertex in the start vertex's list; 0xFFFF for none.
struct NavGraphEdgePtr {
    NavGraphHolderPtr m_navGraph;
    u16 m_startVertexIndex = 0xFFFF;
    u16 m_neighborNumber = 0xFFFF;

    bool IsValid() const {
        return m_navGraph.Get() && m_navGraph.Get()->IsLoaded() && m_startVertexIndex != 0xFFFF &&
               m_neighborNumber != 0xFFFF;
    }
    void Invalidate() {
        m_navGraph.Release();
        m_startVertexIndex = 0xFFFF;
        m_neighborNumber = 0xFFFF;
    }
};

} // namespace Ostra
