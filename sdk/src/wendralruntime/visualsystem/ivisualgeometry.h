#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;

// What one geometry run over a database draws: the build-setting words, the cells (all, or those
// of the box), nav graphs and abstract graphs.
struct DatabaseGeometryContent {
    i32 m_buildSettings[2] = {0, 0};
    const CellBox *m_cellBox = nullptr; // null: everything
    bool m_navMeshCells = true;
    bool m_navGraphs = true;
    bool m_abstractGraphs = true;
};

// The host's receiver of a database's render geometry; a run refills it.
class IVisualGeometry : public RefCountImpl {
public:
    virtual void Build(Database &database, const DatabaseGeometryContent &content) = 0;
};

// Makes the host's geometries in tile mode, one per tile and one for nav graphs.
class IVisualGeometryFactory : public RefCountImpl {
public:
    // A new reference, or null.
    virtual IVisualGeometry *CreateIVisualGeometryForDatabase(u32 databaseIndex) = 0;
    // The database dropped every geometry it had from this factory.
    virtual void ReleaseIVisualGeometriesOfDatabase(u32 databaseIndex) = 0;
};

} // namespace Ostra
