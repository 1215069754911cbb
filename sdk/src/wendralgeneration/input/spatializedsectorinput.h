#pragma once

#include "wendralgeneration/common/sparsecellgrid.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class GeneratorSystem;
struct GeneratorInputTriangle;

// A quantised input triangle: vertices A, B, C as (x, y, altitude) integer coordinates, and its tag.
struct InputTriangle {
    i32 m_vertices[3][3] = {};
    DynamicNavTag m_navTag;

    // Its record in a cell blob: 52 bytes and the tag's words.
    u32 GetBlobSize() const { return 52 + 4 * u32(m_navTag.m_words.GetSize()); }
};

// The triangles that touch one cell (widened by the overlap), with their altitude range.
struct SpatializedCell : HeapAllocated {
    OvGuid m_guid;
    i32 m_x = 0, m_y = 0;
    i32 m_minAltitude = 0x7fffffff;
    i32 m_maxAltitude = i32(0x80000000u);
    Array<InputTriangle> m_triangles;

    bool AddTriangle(const InputTriangle &triangle);
};

// One 52-byte triangle record of an input cell blob; the tag index is written as -1.
class InputTriangleBlobBuilder final : public BlobBuilder<GeneratorInputTriangle> {
public:
    explicit InputTriangleBlobBuilder(const InputTriangle &triangle) : m_triangle(triangle) {}
    void DoBuild() override;

private:
    const InputTriangle &m_triangle;
};

// One sector's quantised triangles sorted into the cells they touch. In limited-memory mode the
// cells are also grouped into tiles and, whenever the pushed bytes reach the threshold, written to
// tile part files ("TempParts/<sector>/Tile_x_y_n") and dropped from memory.
class SpatializedSectorInput {
public:
    struct TileCells : HeapAllocated {
        Array<SpatializedCell *> m_cells;
        i32 m_x = 0, m_y = 0;
    };
    struct TileParts : HeapAllocated {
        Array<String> m_fileNames;
        i32 m_x = 0, m_y = 0;
    };

    explicit SpatializedSectorInput(GeneratorSystem &system);
    SpatializedSectorInput(const SpatializedSectorInput &) = delete;
    SpatializedSectorInput &operator=(const SpatializedSectorInput &) = delete;

    void SetSector(const OvGuid &guid, const char *name);
    // -1: never flush.
    void SetFlushThreshold(i32 bytes) { m_flushThreshold = bytes; }

    // False when a cell could not be made (the triangle is then partly spread).
    bool PushTriangle(const InputTriangle &triangle);
    // False, with the error logged, when a part cannot be written: the parts this flush wrote are
    // removed again and every cell stays in memory for the next flush.
    bool FlushTilesToDisk();

    String GetTempPartsDirectory() const;
    String GetTilePartFileName(i32 tileX, i32 tileY, u32 part) const;
    void RemoveTempPartsDirectory();
    void ClearCells();
    void ClearTileParts() { m_tileParts.Clear(); }

    u32 GetPushedBytes() const { return m_pushedBytes; }
    // Every cell made since the last flush, in creation order.
    const Array<SpatializedCell *> &GetCells() const { return m_cells.GetItems(); }
    SpatializedCell *GetCell(i32 x, i32 y) const { return m_cells.Get(x, y); }
    const Array<TileCells *> &GetTiles() const { return m_tiles.GetItems(); }
    // Every tile's part files, tiles in the order they were first written.
    const Array<TileParts *> &GetTileParts() const { return m_tileParts.GetItems(); }
    const OvGuid &GetSectorGuid() const { return m_sectorGuid; }
    const String &GetSectorName() const { return m_sectorName; }

private:
    bool IsLimitedMemoryMode() const;
    i32 GetTileSize() const;

    GeneratorSystem &m_system;
    u32 m_pushedBytes = 0;
    i32 m_flushThreshold = -1;
    SparseCellGrid<SpatializedCell> m_cells;
    SparseCellGrid<TileCells> m_tiles;
    SparseCellGrid<TileParts> m_tileParts;
    OvGuid m_sectorGuid;
    String m_sectorName;
};

} // namespace Ostra
