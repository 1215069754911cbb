/*
 * Walks the floor grid and the abstract graph grid of a database and runs one short-lived
 * sub-builder per floor, nav graph or abstract graph. DoBuild draws floors first, then the nav
 * graphs linked to the same grid, then abstract graphs, each group under its own flag. The cell
 * box picks the floors and abstract graphs by cell, and the boxes used are first cut to the grid's
 * own box.
 */
#include "wendralruntime/visualsystem/databasegeometrybuilder.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/visualsystem/databasegeometrysubbuilders.h"

namespace Ostra {

void DatabaseGeometryBuilder::DoBuild() {
    if (!m_database) return;
    DrawFloorsAndNavGraphs();
    DrawAbstractGraphs();
}

// Compares with a default-constructed CellBox, so it stays right whatever the default bounds are.
bool DatabaseGeometryBuilder::IsFilterUnset() const {
    const CellBox unset;
    return m_cellBox.m_minX == unset.m_minX && m_cellBox.m_minY == unset.m_minY &&
           m_cellBox.m_maxX == unset.m_maxX && m_cellBox.m_maxY == unset.m_maxY;
}

void DatabaseGeometryBuilder::DrawFloorsAndNavGraphs() {
    const ActiveNavFloorGrid *grid = m_database->m_activeNavFloorGrid;
    if (!grid) return;
    if (m_drawFloors) {
        const CellBox &gridBox = grid->GetCellBox();
        CellBox box;
        // Nothing of the grid in the box: the nav graphs are left out too.
        if (!CellBox::Intersect(IsFilterUnset() ? gridBox : m_cellBox, gridBox, box)) return;
        const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
        // The iterator visits the clipped box row by row within the grid's box. A cell may have no
        // collection, which the inner loop's condition turns into zero rounds.
        for (Box2iRowMajorIterator it(&gridBox, &box); !it.IsFinished(); it.Next()) {
            const ActiveNavFloorCollection *floors = grid->GetCollection(CellPos{it.GetX(), it.GetY()});
            for (u32 f = 0; floors && f < floors->GetCount(); ++f) {
                const NavFloor *floor = floors->Get(f);
                if (!floor) continue;
                NavFloorGeometryBuilder child(*floor, metrics.cellSizeInPixel, metrics.integerPrecision);
                RunSubBuilder(child);
            }
        }
    }
    // With floors switched off the cell box is not consulted here, so every linked nav graph is
    // drawn.
    if (!m_drawNavGraphs) return;
    for (NavGraph *graph : grid->m_linkedNavGraphs) {
        if (!graph) continue;
        NavGraphGeometryBuilder child(*graph);
        RunSubBuilder(child);
    }
}

void DatabaseGeometryBuilder::DrawAbstractGraphs() {
    const AbstractGraphCellGrid *grid = m_database->m_abstractGraphCellGrid;
    if (!m_drawAbstractGraphs || !grid) return;
    const CellBox &gridBox = grid->GetCellBox();
    CellBox box = gridBox;
    // Counts below 1 mean no filter, and the whole grid box stays in use.
    if (m_cellBox.m_countX >= 1 && m_cellBox.m_countY >= 1) CellBox::Intersect(m_cellBox, gridBox, box);
    if (box.IsEmpty()) return;
    for (u32 i = 0; i < grid->GetAbstractGraphCount(); ++i) {
        const AbstractGraph *graph = grid->GetAbstractGraph(i);
        if (!graph || !graph->m_blob) continue;
        const CellBox &own = graph->m_blob->m_cellBox;
        // Inclusive bounds overlap when the smaller maximum reaches the larger minimum on both
        // axes. Cells 2..5 against 5..9 give 5 >= 5 and count as overlapping; 2..4 against 5..9
        // give 4 >= 5 and do not.
        const bool overlaps = (own.m_maxX < box.m_maxX ? own.m_maxX : box.m_maxX) >=
                                  (own.m_minX > box.m_minX ? own.m_minX : box.m_minX) &&
                              (own.m_maxY < box.m_maxY ? own.m_maxY : box.m_maxY) >=
                                  (own.m_minY > box.m_minY ? own.m_minY : box.m_minY);
        if (!overlaps) continue;
        AbstractGraphGeometryBuilder child(*graph);
        RunSubBuilder(child);
    }
}

} // namespace Ostra
