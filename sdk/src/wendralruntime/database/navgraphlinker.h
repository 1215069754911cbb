#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class Database;
class NavGraph;
class TriangleFromPosQuery;
struct NavGraphVertexData;

// Connects the linkable vertices of a database's nav graphs to the triangles under them, and
// registers every vertex in the cell grid so that cells whose mesh changes can retry theirs.
class NavGraphLinker {
public:
    explicit NavGraphLinker(Database *database = nullptr) : m_database(database) {}

    // The graph's cell box must be known and inside the cell grid. Vertices over no triangle stay
    // unconnected (warned).
    u32 LinkNavGraph(NavGraph *graph);
    // True when the vertex got connected; the query is bound to the database.
    bool LinkVertex(NavGraph *graph, u32 vertexIdx, TriangleFromPosQuery &query);
    u32 UnlinkNavGraph(NavGraph *graph);
    u32 UnlinkVertex(NavGraphVertexData &vertexData);

    Database *m_database;

private:
    void OnLinkChange(NavGraph *graph);
};

} // namespace Ostra
