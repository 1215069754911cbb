/*
 * Keeps the visual geometry of a database in one of two modes: a single geometry holding
 * everything, or, with a factory, one geometry per square tile of cells plus one for the nav
 * graphs. In tile mode, changes only mark a tile or the nav graph geometry dirty, and
 * BuildGeometry later rebuilds what is marked. The tile box must cover a cell, through
 * EnlargeTileBox, before InvalidateCell is called for it. Setting either a geometry or a factory
 * clears what the previous mode had built.
 */
#include "wendralruntime/database/databasegeometrybuildingmanager.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualsystem/databasegeometrybuilder.h"

#include <new>

namespace Ostra {

namespace {
// C++ division truncates towards zero, which would put cells on both sides of 0 into the same
// tile. With a size of 8, cell -1 gives quotient 0 and remainder -1, corrected to tile -1, while
// cell 7 stays in tile 0.
i32 FloorDiv(i32 a, i32 b) {
    const i32 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

void DatabaseGeometryBuildingManager::SetTileSize(i32 cells) {
    // Existing tiles were laid out with the old size, so their indices and cell boxes would no
    // longer match a new one.
    if (m_tiles != nullptr || !m_tileBox.IsEmpty()) {
        OSTRA_LOG_ERROR("tile size can be changed only when the database is clear");
        return;
    }
    m_tileSize = cells;
}

void DatabaseGeometryBuildingManager::SetVisualGeometry(IVisualGeometry *geometry) {
    if (m_factory) OSTRA_LOG_WARNING("You are switching from tile mode off.");
    if (m_visualGeometry && geometry && geometry != m_visualGeometry.Get())
        OSTRA_LOG_WARNING("You are overwritting the IVisualGeometry.");
    Ptr<IVisualGeometry> keep(geometry); // the geometry may be the one Clear lets go of
    // Clear needs the old factory to release this database's geometries, so the factory is dropped
    // only afterwards.
    Clear();
    m_factory.Reset();
    m_visualGeometry = keep;
}

void DatabaseGeometryBuildingManager::SetVisualGeometryFactory(IVisualGeometryFactory *factory) {
    if (m_factory && factory && factory != m_factory.Get())
        OSTRA_LOG_WARNING("You are overwritting the IVisualGeometryFactory.");
    if (m_visualGeometry && factory)
        OSTRA_LOG_WARNING("switching to tile mode. the provided m_visualGeometry won't be built anymore");
    Ptr<IVisualGeometryFactory> keep(factory);
    Clear();
    m_factory = keep;
    // Without metrics there are no cells to cover yet; the factory is kept, and tiles get their
    // geometry later through InvalidateCell.
    if (!factory || !m_database || !m_database->m_genMetrics.IsDefined()) return;
    EnlargeTileBox(m_database->m_activeNavFloorGrid->m_cellBox);
    for (Box2iRowMajorIterator it(&m_tileBox, &m_tileBox); !it.IsFinished(); it.Next()) {
        Tile &tile = m_tiles[it.GetOuterIdx()];
        // Every tile starts dirty, so the next BuildGeometry fills them all even without force.
        tile.m_dirty = 1;
        if (!tile.m_geometry) tile.m_geometry = CreateGeometry();
    }
}

void DatabaseGeometryBuildingManager::Clear() {
    // The factory itself is kept, so tile mode survives a Clear.
    if (m_factory) m_factory->ReleaseIVisualGeometriesOfDatabase(u32(m_databaseIndex));
    if (m_tiles) {
        // The count comes from the tile box, which therefore has to be cleared after the tiles are
        // released.
        const i32 count = m_tileBox.IsEmpty() ? 0 : m_tileBox.m_countX * m_tileBox.m_countY;
        for (i32 i = count; i-- > 0;) {
            if (m_tiles[i].m_geometry) m_tiles[i].m_geometry->Release();
            m_tiles[i].~Tile();
        }
        MemoryHeap::GetGlobalHeap()->Free(m_tiles);
        m_tiles = nullptr;
    }
    m_tileBox.Clear();
    m_navGraphGeometry.Reset();
    m_visualGeometry.Reset();
}

CellPos DatabaseGeometryBuildingManager::GetTileOfCell(const CellPos &cell) const {
    return CellPos{FloorDiv(cell.x, m_tileSize), FloorDiv(cell.y, m_tileSize)};
}

Box2i DatabaseGeometryBuildingManager::TileCellBox(i32 tx, i32 ty) const {
    const i32 s = m_tileSize;
    // Both ends are inclusive: with a size of 8, tile -1 covers cells -8 to -1 and tile 0 covers 0
    // to 7.
    return Box2i(tx * s, ty * s, (tx + 1) * s - 1, (ty + 1) * s - 1);
}

DatabaseGeometryBuildingManager::Tile *DatabaseGeometryBuildingManager::GetTile(const CellPos &tile) {
    const Box2i &b = m_tileBox;
    if (b.IsEmpty() || tile.x < b.m_minX || tile.x > b.m_maxX || tile.y < b.m_minY || tile.y > b.m_maxY)
        return nullptr;
    // Tiles are stored row by row from the box's lowest corner: with minimum (2, 1) and 4 columns,
    // tile (3, 2) is at 1 * 4 + 1 = 5. The pointer lasts only until EnlargeTileBox replaces the
    // array.
    return &m_tiles[(tile.y - b.m_minY) * b.m_countX + (tile.x - b.m_minX)];
}

// The box only grows. With a size of 8, cells -3 to 9 in x need tiles -1 to 1, so three columns.
void DatabaseGeometryBuildingManager::EnlargeTileBox(const CellBox &cellBox) {
    if (cellBox.IsEmpty()) return;
    const CellPos lo = GetTileOfCell(CellPos{cellBox.m_minX, cellBox.m_minY});
    const CellPos hi = GetTileOfCell(CellPos{cellBox.m_maxX, cellBox.m_maxY});
    Box2i grown = m_tileBox;
    grown.ExpandByPos(lo.x, lo.y);
    grown.ExpandByPos(hi.x, hi.y);
    if (grown.m_minX == m_tileBox.m_minX && grown.m_minY == m_tileBox.m_minY &&
        grown.m_maxX == m_tileBox.m_maxX && grown.m_maxY == m_tileBox.m_maxY)
        return;
    const uptr count = uptr(grown.m_countX) * uptr(grown.m_countY);
    auto *tiles = static_cast<Tile *>(MemoryHeap::GetGlobalHeap()->Alloc(count * sizeof(Tile), nullptr));
    // The old array and box are still in place here, so a failed allocation leaves the manager as
    // it was.
    if (!tiles) return;
    for (uptr i = 0; i < count; ++i)
        new (&tiles[i]) Tile();
    if (m_tiles) {
        // Each old tile is copied to its place in the grown box, outer index for the new array and
        // inner for the old. The copy takes over the geometry pointer with its count, so the old
        // array is freed without a Release.
        for (Box2iRowMajorIterator it(&grown, &m_tileBox); !it.IsFinished(); it.Next())
            tiles[it.GetOuterIdx()] = m_tiles[it.GetInnerIdx()];
        MemoryHeap::GetGlobalHeap()->Free(m_tiles);
    }
    m_tiles = tiles;
    m_tileBox = grown;
    for (Box2iRowMajorIterator it(&m_tileBox, &m_tileBox); !it.IsFinished(); it.Next()) {
        Tile &tile = m_tiles[it.GetOuterIdx()];
        const Box2i expected = TileCellBox(it.GetX(), it.GetY());
        // Tiles are aligned to cell 0 and not to the box corner, so growing the box must not alter
        // the cells of a tile that already has a geometry.
        if (!tile.m_geometry) {
            tile.m_cellBox = expected;
        } else if (tile.m_cellBox.m_minX != expected.m_minX || tile.m_cellBox.m_minY != expected.m_minY ||
                   tile.m_cellBox.m_maxX != expected.m_maxX || tile.m_cellBox.m_maxY != expected.m_maxY) {
            OSTRA_LOG_ERROR("Error in database visual representation grid");
        }
    }
}

// Needs a factory, which callers check first. A null result is logged and passed on;
// InvalidateCell tries again for a tile left without one.
IVisualGeometry *DatabaseGeometryBuildingManager::CreateGeometry() {
    IVisualGeometry *geometry = m_factory->CreateIVisualGeometryForDatabase(u32(m_databaseIndex));
    if (!geometry)
        OSTRA_LOG_ERROR(
            "Failed to create an IVisualGeometry from the IVisualGeometryFactory. A portion of the "
            "Database won't be displayed.");
    return geometry;
}

void DatabaseGeometryBuildingManager::OnNavGraphLinkChange() {
    if (!IsInTileMode()) return;
    m_navGraphGeometryDirty = 1;
    if (!m_navGraphGeometry) m_navGraphGeometry.Adopt(CreateGeometry());
}

void DatabaseGeometryBuildingManager::InvalidateCell(const CellPos &pos) {
    Tile *tile = GetTile(GetTileOfCell(pos));
    if (!tile) {
        OSTRA_LOG_ERROR("The tile box has not been enlarged enough");
        return;
    }
    tile->m_dirty = 1;
    if (!tile->m_geometry && m_factory) tile->m_geometry = CreateGeometry();
}

void DatabaseGeometryBuildingManager::Run(IVisualGeometry *geometry, const CellBox *box, bool cells,
                                          bool navGraphs, bool abstractGraphs) {
    DatabaseGeometryBuilder builder(m_database);
    // Without a box the builder keeps its own default cell box.
    if (box) builder.m_cellBox = *box;
    builder.m_drawFloors = cells;
    builder.m_drawNavGraphs = navGraphs;
    builder.m_drawAbstractGraphs = abstractGraphs;
    builder.SetAltitudeOffsetAndLevel(
        AltitudeOffsetAndLevel::FromWords(u32(m_buildSettings[0]), u32(m_buildSettings[1])));
    builder.SetVisualGeometry(geometry);
    builder.BuildGeometry();
}

void DatabaseGeometryBuildingManager::BuildGeometry(bool force) {
    if (!m_factory) {
        // A single geometry has no dirty state: it is rebuilt whole on each call, whatever force
        // says.
        if (m_visualGeometry) Run(m_visualGeometry.Get(), nullptr, true, true, true);
        return;
    }
    for (Box2iRowMajorIterator it(&m_tileBox, &m_tileBox); !it.IsFinished(); it.Next()) {
        Tile &tile = m_tiles[it.GetOuterIdx()];
        if (!tile.m_dirty && !force) continue;
        // Nav graphs are left out of the tiles because they go into their own geometry below,
        // built without a box.
        if (tile.m_geometry) Run(tile.m_geometry, &tile.m_cellBox, true, false, true);
        tile.m_dirty = 0;
    }
    if (m_navGraphGeometryDirty || force) {
        if (m_navGraphGeometry) Run(m_navGraphGeometry.Get(), nullptr, false, true, false);
        m_navGraphGeometryDirty = 0;
    }
}

} // namespace Ostra
