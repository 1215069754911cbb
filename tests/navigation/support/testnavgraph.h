// A runtime nav graph over a built blob, outside any database, that the handles see as loaded.
// Needs a started base system.
#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"

#include <vector>

namespace navtest {

struct TestNavGraph {
    Ostra::Ptr<Ostra::BlobHandler> handler;
    Ostra::NavGraph *graph = nullptr; // one count held by this object

    // neighbours[v]: the end vertex of each outgoing edge of vertex v.
    explicit TestNavGraph(const std::vector<std::vector<Ostra::u16>> &neighbours) {
        Ostra::NavGraphBlobBuilder builder;
        for (Ostra::u32 v = 0; v < neighbours.size(); ++v)
            builder.AddVertex({float(v), 0.0f, 0.0f});
        for (Ostra::u32 v = 0; v < neighbours.size(); ++v)
            for (Ostra::u16 end : neighbours[v])
                builder.AddEdge(v, end);
        handler.Adopt(new Ostra::TypedBlobHandler<Ostra::NavGraphBlob>());
        graph = Ostra::NavGraph::Create(builder.Build(*handler), nullptr);
        graph->m_linkedIndex = 0;
    }
    TestNavGraph(const TestNavGraph &) = delete;
    TestNavGraph &operator=(const TestNavGraph &) = delete;
    ~TestNavGraph() { graph->Release(); }

    // The graph is removed from its database: the holders see it unloaded.
    void Unload() { graph->m_navGraphBlob = nullptr; }
};

} // namespace navtest
