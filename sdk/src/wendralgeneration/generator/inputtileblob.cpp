/*
 * Builds the input blobs of tiles and cells, and checks loaded ones before their arrays are read.
 * The builders' DoBuild serves a counting pass, in which root and records are null, and a writing
 * pass; array allocations and copies therefore run in both, plain field writes only in the second.
 * A tile build lays out the header, the grid and the cell records, then asks BuildCell for each
 * entry. That nests a cell builder, fed either from spatialised cells or from cell blobs built
 * earlier.
 */
#include "wendralgeneration/generator/inputtileblob.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/input/spatializedsectorinput.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
// Tile (tx, ty) covers cells (tx T, ty T) to ((tx + 1) T - 1, (ty + 1) T - 1).
void FillTileHeader(InputTileBlob *root, const GeneratorSystem &system, i32 tx, i32 ty) {
    if (!root) return;
    const u32 t = system.GetRunOptions().m_limitedMemoryModeTileSizeInNbCells;
    // An edge of 0 counts as 1, so each tile is then a single cell; GridCount makes the same
    // substitution, which keeps grid and box in step.
    const i64 size = t == 0 ? 1 : i64(t);
    root->m_tileX = tx;
    root->m_tileY = ty;
    // The multiplications run in 64 bits. With an edge of 4, tile -1 covers cells -4 to -1 and
    // tile 0 covers 0 to 3, so neighbours meet without gap or overlap on the negative side too.
    root->m_cellBox = {i32(tx * size), i32(ty * size), i32((tx + 1) * size - 1), i32((ty + 1) * size - 1)};
    root->m_cellBoxSize = {i32(size), i32(size)};
}

// The grid's entry count; a tile edge too large for any real layout gets no grid.
u32 GridCount(const GeneratorSystem &system) {
    const u64 t = system.GetRunOptions().m_limitedMemoryModeTileSizeInNbCells;
    const u64 n = t == 0 ? 1 : t * t;
    // The square of a 32-bit edge fits in 64 bits, so this test cannot wrap. An edge of 4096 gives
    // exactly 2^24 entries and is kept; 4097 gives 0.
    return n > (u64(1) << 24) ? 0 : u32(n);
}

void SetGridEntry(InputTileBlob *root, u32 *grid, u32 gridCount, i32 x, i32 y, u32 index) {
    if (!root || !grid) return;
    const GeneratorIntBox &box = root->m_cellBox;
    if (x < box.minX || x > box.maxX || y < box.minY || y > box.maxY) return;
    // Row-major offset from the box's minimum corner: with minX 4, minY 8 and width 4, cell (6, 9)
    // lands at 1 * 4 + 2 = 6. Two entries for one cell leave the later index in the grid.
    const u64 at = u64(i64(y) - box.minY) * u64(root->m_cellBoxSize.width) + u64(i64(x) - box.minX);
    if (at < gridCount) grid[at] = index;
}
} // namespace

bool IsInputCellBlobReadable(const InputCellBlob &cell, const BlobBounds &bounds) {
    // The record itself must lie inside the bounds before its triangle count may be read.
    if (!bounds.Contains(&cell, sizeof(cell))) return false;
    const u32 count = cell.m_triangles.GetCount();
    if (count == 0) return true;
    const GeneratorInputTriangle *triangles = bounds.Values(cell.m_triangles);
    if (!triangles) return false;
    for (u32 i = 0; i < count; ++i)
        if (triangles[i].m_navTag.m_words.GetCount() && !bounds.Values(triangles[i].m_navTag.m_words))
            return false;
    return true;
}

bool IsInputTileBlobReadable(const BlobHandler &handler) {
    const u8 *blob = static_cast<const u8 *>(handler.GetBlob());
    // The size test comes before the cast, since the checks below read the root's fields.
    if (!blob || handler.GetDeepSize() < sizeof(InputTileBlob)) return false;
    const BlobBounds bounds{blob, blob + handler.GetDeepSize()};
    const InputTileBlob &tile = *reinterpret_cast<const InputTileBlob *>(blob);
    if (tile.m_cellIndices.GetCount() && !bounds.Values(tile.m_cellIndices)) return false;
    if (tile.m_cells.GetCount() == 0) return true;
    const InputCellBlob *cells = bounds.Values(tile.m_cells);
    if (!cells) return false;
    for (u32 i = 0; i < tile.m_cells.GetCount(); ++i)
        if (!IsInputCellBlobReadable(cells[i], bounds)) return false;
    return true;
}

void InputCellBlobBuilder::DoBuild() {
    InputCellBlob *root = GetRoot();
    const u32 count = u32(m_cell.m_triangles.GetSize());
    // The records are allocated as one block before any triangle is built, so they stay contiguous
    // and each nested builder fills its own element.
    GeneratorInputTriangle *records = AllocArray(BlobField(root, &InputCellBlob::m_triangles), count);
    for (u32 i = 0; i < count; ++i) {
        InputTriangleBlobBuilder triangle(m_cell.m_triangles[i]);
        BuildRecordWith(triangle, BlobElement(records, i));
    }
    if (IsWriting()) {
        root->m_pixelSize = m_system.GetParameters().m_pixelSize;
        root->m_guid = m_cell.m_guid;
        root->m_cellX = m_cell.m_x;
        root->m_cellY = m_cell.m_y;
        root->m_bounds[0] = m_cell.m_minAltitude;
        root->m_bounds[1] = m_cell.m_maxAltitude;
    }
}

void InputCellBlobMergeBuilder::DoBuild() {
    InputCellBlob *root = GetRoot();
    if (m_count == 0) return;
    // A blob stays below 2 GiB: entries that would pass 1 GiB of records are left out, once said.
    u64 total = 0;
    u32 used = 0;
    for (; used < m_count; ++used) {
        const u64 next = total + m_entries[used]->m_triangles.GetCount();
        // With 52-byte records the limit admits 20,648,881 triangles. The loop stops at the first
        // entry that would pass it, so a smaller one further on is left out as well.
        if (next * sizeof(GeneratorInputTriangle) > (u64(1) << 30)) break;
        total = next;
    }
    // Logging only while counting keeps the message from appearing again in the writing pass.
    if (used < m_count && !IsWriting())
        OSTRA_LOG_ERROR("Input cell (%d, %d): %u of its %u entries are too large to merge",
                        int(m_entries[0]->m_cellX), int(m_entries[0]->m_cellY), unsigned(m_count - used),
                        unsigned(m_count));
    GeneratorInputTriangle *records = AllocArray(BlobField(root, &InputCellBlob::m_triangles), u32(total));
    u32 at = 0;
    for (u32 e = 0; e < used; ++e) {
        const InputCellBlob &entry = *m_entries[e];
        const GeneratorInputTriangle *source = entry.m_triangles.GetValues();
        for (u32 i = 0; i < entry.m_triangles.GetCount(); ++i, ++at) {
            GeneratorInputTriangle *record = BlobElement(records, at);
            const NavTag &tag = source[i].m_navTag;
            const u32 words = tag.m_words.GetCount();
            // The tag words are copied in both passes so that their size is counted. The other
            // fields follow one by one, not as a whole struct, which would overwrite the m_words
            // just set for this blob.
            CopyArray(BlobField(record ? &record->m_navTag : nullptr, &NavTag::m_words),
                      words ? tag.m_words.GetValues() : nullptr, words);
            if (record) {
                std::memcpy(record->m_vertices, source[i].m_vertices, sizeof(record->m_vertices));
                std::memcpy(record->m_navTag.m_flags, tag.m_flags, 4);
                // A tag index is only valid within the table of one generator run, so it is reset
                // here and assigned again by NavCellGenerator.
                record->m_navTagIndex = -1;
            }
        }
    }
    if (IsWriting()) {
        const InputCellBlob &first = *m_entries[0];
        root->m_pixelSize = first.m_pixelSize;
        root->m_guid = first.m_guid;
        root->m_cellX = first.m_cellX;
        root->m_cellY = first.m_cellY;
        root->m_bounds[0] = first.m_bounds[0];
        root->m_bounds[1] = first.m_bounds[1];
        // Only merged entries widen the bounds: -5 to 10 joined with 0 to 30 gives -5 to 30.
        for (u32 e = 1; e < used; ++e) {
            root->m_bounds[0] =
                m_entries[e]->m_bounds[0] < root->m_bounds[0] ? m_entries[e]->m_bounds[0] : root->m_bounds[0];
            root->m_bounds[1] =
                m_entries[e]->m_bounds[1] > root->m_bounds[1] ? m_entries[e]->m_bounds[1] : root->m_bounds[1];
        }
    }
}

void InputTileBlobBuilderBase::DoBuild() {
    InputTileBlob *root = GetRoot();
    FillTileHeader(root, m_system, m_tileX, m_tileY);
    const u32 gridCount = GridCount(m_system);
    u32 *grid = AllocArray(BlobField(root, &InputTileBlob::m_cellIndices), gridCount);
    InputCellBlob *cells = AllocArray(BlobField(root, &InputTileBlob::m_cells), m_cellCount);
    for (u32 i = 0; i < m_cellCount; ++i) {
        i32 x = 0, y = 0;
        // BuildCell must give the position in both passes, although SetGridEntry drops it while
        // root is null.
        BuildCell(i, BlobElement(cells, i), x, y);
        SetGridEntry(root, grid, gridCount, x, y, i);
    }
}

void InputTileBlobWriter::BuildCell(u32 i, InputCellBlob *record, i32 &x, i32 &y) {
    InputCellBlobBuilder cell(m_system, *m_cells[i]);
    BuildRecordWith(cell, record);
    x = m_cells[i]->m_x;
    y = m_cells[i]->m_y;
}

void InputTileBlobRewriter::BuildCell(u32 i, InputCellBlob *record, i32 &x, i32 &y) {
    const InputCellBlob *entry = static_cast<const InputCellBlob *>(m_cells[i]->GetBlob());
    // A merge of a single entry acts as a deep copy. The builder keeps the address of the local
    // entry pointer, which must therefore outlive the build.
    InputCellBlobMergeBuilder cell(&entry, 1);
    BuildRecordWith(cell, record);
    x = entry->m_cellX;
    y = entry->m_cellY;
}

} // namespace Ostra
