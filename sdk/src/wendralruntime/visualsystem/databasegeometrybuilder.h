#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

class Database;

// Draws a database's floors, nav graphs and abstract graphs, one sub-builder per object, optionally
// only those of a box of cells.
class DatabaseGeometryBuilder : public IVisualGeometryBuilder {
public:
    explicit DatabaseGeometryBuilder(Database *database) : m_database(database) {}

    Database *m_database;
    CellBox m_cellBox; // empty: every cell
    u8 m_drawFloors = 1;
    u8 m_drawNavGraphs = 1;
    u8 m_drawAbstractGraphs = 1;

protected:
    void DoBuild() override;

private:
    bool IsFilterUnset() const;
    void DrawFloorsAndNavGraphs();
    void DrawAbstractGraphs();
};

} // namespace Ostra
