#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"

namespace Ostra {

class Database;

// Decides which of a database's render geometries are rebuilt and when: one geometry for
// everything, or (with a factory) one per square tile of cells, rebuilt when a cell of it changed,
// plus one for the nav graphs.
class DatabaseGeometryBuildingManager {
public:
    struct Tile {
        IVisualGeometry *m_geometry = nullptr; // holds a count
        Box2i m_cellBox;
        u8 m_dirty = 0;
    };

    DatabaseGeometryBuildingManager() = default;
    ~DatabaseGeometryBuildingManager() { Clear(); }
    DatabaseGeometryBuildingManager(const DatabaseGeometryBuildingManager &) = delete;
    DatabaseGeometryBuildingManager &operator=(const DatabaseGeometryBuildingManager &) = delete;

    void Bind(Database *database, i32 databaseIndex) {
        m_database = database;
        m_databaseIndex = databaseIndex;
    }
    bool IsInTileMode() const { return m_factory.Get() != nullptr; }

    void SetTileSize(i32 cells);
    i32 GetTileSize() const { return m_tileSize; }
    void SetVisualGeometry(IVisualGeometry *geometry);
    void SetVisualGeometryFactory(IVisualGeometryFactory *factory);
    void Clear();
    void EnlargeTileBox(const CellBox &cellBox);
    void InvalidateCell(const CellPos &pos);
    void InvalidateNavGraphs() { m_navGraphGeometryDirty = 1; }
    // A nav graph was linked or unlinked: in tile mode the graphs' geometry is rebuilt, asked from
    // the factory first when there is none yet.
    void OnNavGraphLinkChange();
    void BuildGeometry(bool force);

    // Floor division on both axes.
    CellPos GetTileOfCell(const CellPos &cell) const;
    const Box2i &GetTileBox() const { return m_tileBox; }
    Tile *GetTile(const CellPos &tile);

    // Handed to every run: the altitude offset (as its bits) and the detail level.
    i32 m_buildSettings[2] = {0, 0};

private:
    void Run(IVisualGeometry *geometry, const CellBox *box, bool cells, bool navGraphs, bool abstractGraphs);
    // The factory's geometry for this database; null is reported.
    IVisualGeometry *CreateGeometry();
    Box2i TileCellBox(i32 tx, i32 ty) const;

    Database *m_database = nullptr;
    i32 m_databaseIndex = 0;
    i32 m_tileSize = 5;
    Box2i m_tileBox;
    Tile *m_tiles = nullptr;
    Ptr<IVisualGeometry> m_navGraphGeometry;
    u8 m_navGraphGeometryDirty = 0;
    Ptr<IVisualGeometryFactory> m_factory;
    Ptr<IVisualGeometry> m_visualGeometry;
};

} // namespace Ostra
