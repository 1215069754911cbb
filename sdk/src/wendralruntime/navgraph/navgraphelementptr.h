#pragma once

#include "wendralruntime/navgraph/navgraphptr.h"

namespace Ostra {

// Operations on nav-graph handles that read the graph's vertex records.
struct NavGraphElementPtr {
    // The same edge seen from its end vertex: the end vertex and the neighbour number under which it
    // lists the start vertex, with its own count on the graph. The invalid handle when the end vertex
    // does not list the start vertex or an index is out of range; a handle whose graph was unloaded
    // has its holder released and cleared first.
    static NavGraphEdgePtr Resolve(NavGraphEdgePtr &edge);
};

} // namespace Ostra
