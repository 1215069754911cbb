#pragma once

#include "wendralruntime/queries/utils/astarnode.h"

namespace Ostra {

class AStarTraversalContext;
class PathRefinerContext;
class WorkingMemory;

class AbstractGraphPathRefiner {
public:
    // Prepares the refiner from the found chain, `last` back to the start: the working memory's
    // path cell filter gets the cells of the chain's navmesh nodes with the stamps the search saw,
    // and the refiner context its nodes. With `release`, the search's node-index grid and side
    // arrays are given back once read, as later stages no longer need them. False when working
    // memory is short.
    static bool ComputeCellBoxOfPath(PathRefinerContext &refiner, WorkingMemory *workingMemory,
                                     AStarTraversalContext &astar, AstarNodeIndex last, bool release);
};

} // namespace Ostra
