/*
 * Sorts a sector's triangles into the grid cells their boxes touch and, in limited-memory mode,
 * writes these cells to disk in parts. PushTriangle copies a triangle into each cell it reaches;
 * once enough bytes are pushed, FlushTilesToDisk writes one part file per tile and clears the
 * cells. m_tileParts outlives that clearing and lists the files to merge later. The tile lists
 * point to cells held in m_cells, so the two are cleared together. SetSector has to come before
 * the first push, because the guid goes into the cells and the name into the part paths.
 */
#include "wendralgeneration/input/spatializedsectorinput.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

#include <cstdio>

namespace Ostra {

namespace {
i64 FloorDiv(i64 a, i64 b) {
    // Division truncates towards zero, so a negative inexact quotient is one too high: -1 / 4 is 0
    // and becomes -1, while -8 / 4 stays -2.
    const i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
i64 CeilDiv(i64 a, i64 b) {
    return -FloorDiv(-a, b);
}
} // namespace

bool SpatializedCell::AddTriangle(const InputTriangle &triangle) {
    for (const i32 *v : triangle.m_vertices) {
        m_minAltitude = v[2] < m_minAltitude ? v[2] : m_minAltitude;
        m_maxAltitude = v[2] > m_maxAltitude ? v[2] : m_maxAltitude;
    }
    return m_triangles.PushBack(triangle);
}

void InputTriangleBlobBuilder::DoBuild() {
    NavTagBlobBuilder tag(m_triangle.m_navTag);
    BuildRecordWith(tag, BlobField(GetRoot(), &GeneratorInputTriangle::m_navTag));
    if (IsWriting()) {
        GeneratorInputTriangle &root = *GetRoot();
        for (u32 v = 0; v < 3; ++v)
            for (u32 k = 0; k < 3; ++k)
                root.m_vertices[v][k] = m_triangle.m_vertices[v][k];
        root.m_navTagIndex = -1;
    }
}

SpatializedSectorInput::SpatializedSectorInput(GeneratorSystem &system) : m_system(system) {}

void SpatializedSectorInput::SetSector(const OvGuid &guid, const char *name) {
    m_sectorGuid = guid;
    m_sectorName = name;
}

bool SpatializedSectorInput::IsLimitedMemoryMode() const {
    return m_system.GetRunOptions().m_doEnableLimitedMemoryMode != 0;
}

i32 SpatializedSectorInput::GetTileSize() const {
    const u32 t = m_system.GetRunOptions().m_limitedMemoryModeTileSizeInNbCells;
    // At least 1, since PushTriangle divides by it, and at most the i32 maximum, so the cast keeps
    // the value.
    return t == 0 ? 1 : t > 0x7FFFFFFFu ? 0x7FFFFFFF : i32(t);
}

bool SpatializedSectorInput::PushTriangle(const InputTriangle &triangle) {
    const i64 h = m_system.GetPixelMetrics().m_cellSizeInCoord;
    const i64 m = m_system.GetPixelMetrics().m_overlapInCoord;
    if (h <= 0) return false;
    i64 lo[2], hi[2];
    for (u32 axis = 0; axis < 2; ++axis) {
        lo[axis] = hi[axis] = triangle.m_vertices[0][axis];
        for (u32 v = 1; v < 3; ++v) {
            const i64 c = triangle.m_vertices[v][axis];
            lo[axis] = c < lo[axis] ? c : lo[axis];
            hi[axis] = c > hi[axis] ? c : hi[axis];
        }
        // Every cell whose closed range meets the closed box: a box edge on a border takes both.
        lo[axis] = CeilDiv(lo[axis] - m, h) - 1;
        // With h = 100 and m = 10, x from 120 to 185 gives CeilDiv(110, 100) - 1 = 1 and
        // FloorDiv(195, 100) = 1, a single column. Ending at 190 reaches 200, a border, so hi
        // becomes 2.
        hi[axis] = FloorDiv(hi[axis] + m, h);
        // Past this test the cell indices fit in i32, so the casts below lose nothing.
        if (lo[axis] < -0x7FFFFFFFll || hi[axis] > 0x7FFFFFFFll) return false;
    }
    const u32 size = triangle.GetBlobSize();
    const bool limited = IsLimitedMemoryMode();
    const i64 t = GetTileSize();
    for (i64 i = lo[0]; i <= hi[0]; ++i) {
        for (i64 j = lo[1]; j <= hi[1]; ++j) {
            const bool existed = m_cells.Get(i32(i), i32(j)) != nullptr;
            SpatializedCell *cell = m_cells.GetOrCreate(i32(i), i32(j));
            if (!cell) return false;
            // A new cell joins its tile just once; a cell met again is already in the tile's list.
            // FloorDiv puts cell -1 in tile -1, not in tile 0.
            if (!existed) {
                cell->m_x = i32(i);
                cell->m_y = i32(j);
                if (limited) {
                    const i32 tx = i32(FloorDiv(i, t)), ty = i32(FloorDiv(j, t));
                    const bool tileExisted = m_tiles.Get(tx, ty) != nullptr;
                    TileCells *tile = m_tiles.GetOrCreate(tx, ty);
                    if (!tile) return false;
                    if (!tileExisted) {
                        tile->m_x = tx;
                        tile->m_y = ty;
                    }
                    if (!tile->m_cells.PushBack(cell)) return false;
                }
            }
            cell->m_guid = m_sectorGuid;
            if (!cell->AddTriangle(triangle)) return false;
            // Counts each copy: a triangle in four cells adds its size four times.
            m_pushedBytes += size;
        }
    }
    // Flushing waits until the triangle is in all its cells, since it clears the cells the loop
    // works on. A negative threshold turns it off. After a failed flush the byte count stays, so
    // the next triangle pushed tries again.
    if (limited && m_flushThreshold != -1 && m_flushThreshold >= 0 && m_pushedBytes >= u32(m_flushThreshold))
        FlushTilesToDisk();
    return true;
}

bool SpatializedSectorInput::FlushTilesToDisk() {
    Array<TileParts *> written;
    for (TileCells *tile : m_tiles.GetItems()) {
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<InputTileBlob>());
        InputTileBlobWriter writer(m_system, tile->m_x, tile->m_y, tile->m_cells);
        TileParts *parts = m_tileParts.GetOrCreate(tile->m_x, tile->m_y);
        bool saved = false;
        String name;
        if (parts && writer.Build(*handler)) {
            if (parts->m_fileNames.IsEmpty()) {
                parts->m_x = tile->m_x;
                parts->m_y = tile->m_y;
            }
            // The number of names so far is the next part number: a tile with parts 0 and 1 gets
            // 2, and a number taken back after a failure is used again.
            name = GetTilePartFileName(tile->m_x, tile->m_y, u32(parts->m_fileNames.GetSize()));
            saved = m_system.SaveBlobFile(name.CStr(), *handler, 1);
        }
        if (!saved) {
            if (name.IsEmpty()) name = GetTilePartFileName(tile->m_x, tile->m_y, 0);
            OSTRA_LOG_ERROR("Could not save [%s]", name.CStr());
            // The cells stay for the next flush, so what this one wrote would be found twice.
            for (TileParts *undo : written) {
                // The last name is the one this call added, because a name is stored only after
                // its file was saved.
                m_system.GetFileSystem().RemoveFile(
                    undo->m_fileNames[undo->m_fileNames.GetSize() - 1].CStr());
                undo->m_fileNames.PopBack();
            }
            return false;
        }
        parts->m_fileNames.PushBack(name);
        written.PushBack(parts);
    }
    // The cells may go only once each tile's part is saved; the byte count restarts with them.
    ClearCells();
    return true;
}

String SpatializedSectorInput::GetTempPartsDirectory() const {
    return String(m_system.GetTempPartsDirectory().CStr(), "/", m_sectorName.CStr());
}

String SpatializedSectorInput::GetTilePartFileName(i32 tileX, i32 tileY, u32 part) const {
    char tail[64];
    std::snprintf(tail, sizeof(tail), "/Tile_%d_%d_%u", int(tileX), int(tileY), unsigned(part));
    return String(GetTempPartsDirectory().CStr(), tail, "");
}

void SpatializedSectorInput::RemoveTempPartsDirectory() {
    if (!IsLimitedMemoryMode()) return;
    const String directory = GetTempPartsDirectory();
    // The folder is made with the first part written: an input without triangles made none.
    const GeneratorFileSystem &files = m_system.GetFileSystem();
    if (!GeneratorFileSystem::Exists(files.GetAbsolutePath(directory.CStr()).CStr())) return;
    // A folder that cannot be removed brings only a warning, as the merged tiles have files of
    // their own.
    if (!files.RemoveDirectory(directory.CStr()))
        OSTRA_LOG_WARNING("Failed to cleanup the temporary tiles parts directory [%s] ", directory.CStr());
}

void SpatializedSectorInput::ClearCells() {
    m_pushedBytes = 0;
    m_cells.Clear();
    m_tiles.Clear();
}

} // namespace Ostra
