#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;

// The bounds and budgets a path finder's stages read. The cell boxes are recomputed by every run.
struct PathFinderConfig {
    float m_rangeAbove = 0.0f; // where the start and destination triangles are looked for
    float m_rangeBelow = 0.0f;
    float m_fromOutsideNavMeshDistance = 1.5f; // > 0: a start outside looks for a way in this far
    float m_toOutsideNavMeshDistance = 1.5f;
    u32 m_propagationBudget = 30; // steps per call; also the nodes of one refining step
    u32 m_refiningBudget = 15;
    u32 m_clampingBudget = 100;
    u32 m_boundedByAbstractGraphs = 1;
    CellBox m_propagationCellBox;
    Array<CellBox> m_destinationCellBoxes; // the destination's abstract graph boxes

    // Empty boxes and bounded by abstract graphs; with a database the whole active floor grid and
    // its spatialization range. Budgets and outside distances are kept.
    void Reset(Database *database);
};

} // namespace Ostra
