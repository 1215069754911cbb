/*
 * Turns the cells gathered by the consumer into the sector's final input, either as one blob per
 * cell in memory or as one merged file per tile. Init picks the path and stores the system and
 * owner that both paths use, so it has to be the entry point. In limited-memory mode only parts
 * already on disk are merged, so the consumer's FinishConsumption must have run before. Both paths
 * report their cells through RecordProducedCell, which keeps the owner's box, count and patch list
 * in step; cells recorded before a failure stay recorded.
 */
#include "wendralgeneration/input/sectorinputdata.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralruntime/base/quicksort.h"

#include <cstdio>

namespace Ostra {

namespace {
const InputCellBlob &CellOf(const Ptr<BlobHandler> &handler) {
    return *static_cast<const InputCellBlob *>(handler->GetBlob());
}

bool IsBefore(const Ptr<BlobHandler> &a, const Ptr<BlobHandler> &b) {
    const InputCellBlob &p = CellOf(a), &q = CellOf(b);
    // Orders by x and then y, so (1, 9) comes before (2, 0).
    return p.m_cellX != q.m_cellX ? p.m_cellX < q.m_cellX : p.m_cellY < q.m_cellY;
}
} // namespace

String SectorInputOwner::GetTileFileName(const GeneratorSystem &system, i32 u, i32 v) const {
    char tail[48];
    std::snprintf(tail, sizeof(tail), "/Tile_%d_%d", int(u), int(v));
    const String folder(system.GetTempTilesDirectory().CStr(), "/", m_sector->m_sectorName.CStr());
    return String(folder.CStr(), tail, "");
}

bool SectorInputData::Init(GeneratorSystem &system, SectorInputOwner &owner, ClientInputConsumer &consumer) {
    m_system = &system;
    m_owner = &owner;
    if (system.GetRunOptions().m_doEnableLimitedMemoryMode) return InitFromTiles(consumer);
    return InitFromCells(consumer);
}

void SectorInputData::RecordProducedCell(const CellPos &position) {
    m_owner->m_inputCellBox.ExpandByPos(position.x, position.y);
    if (m_owner->m_sector->m_isPatch == 1) m_owner->m_producedCells.PushBack(position);
    ++m_owner->m_producedCellCount;
}

bool SectorInputData::InitFromCells(ClientInputConsumer &consumer) {
    const Array<SpatializedCell *> &cells = consumer.GetSpatializedInput().GetCells();
    if (cells.IsEmpty()) return true;
    m_cellBlobs.Reserve(m_cellBlobs.GetSize() + cells.GetSize());
    for (const SpatializedCell *cell : cells) {
        if (cell->m_triangles.IsEmpty()) continue;
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<InputCellBlob>());
        InputCellBlobBuilder builder(*m_system, *cell);
        if (!builder.Build(*handler)) return false;
        m_cellBlobs.PushBack(handler);
        RecordProducedCell(CellPos{cell->m_x, cell->m_y});
    }
    // Sorting moves only the blobs: the owner's produced cells keep the order in which they were
    // found.
    if (m_cellBlobs.GetSize() > 1) QuickSort(m_cellBlobs.GetData(), 0, m_cellBlobs.GetSize(), &IsBefore);
    return true;
}

bool SectorInputData::InitFromTiles(ClientInputConsumer &consumer) {
    SpatializedSectorInput &input = consumer.GetSpatializedInput();
    const i64 t = m_system->GetRunOptions().m_limitedMemoryModeTileSizeInNbCells;
    // At most 4096 * 4096 = 2^24 lists are made below, one for each cell place in a tile.
    if (t < 1 || t * t > (i64(1) << 24)) {
        OSTRA_LOG_ERROR("Limited memory mode tile size %u is not between 1 and 4096 cells", unsigned(t));
        return false;
    }
    // The lists serve each tile in turn, so they have to be empty again before the next one
    // starts. They hold pointers into the loaded parts, not copies.
    Array<Array<const InputCellBlob *>> lists;
    if (!lists.Resize(uptr(t * t))) return false;

    for (const SpatializedSectorInput::TileParts *parts : input.GetTileParts()) {
        const i32 u = parts->m_x, v = parts->m_y;
        const i64 minX = i64(u) * t, minY = i64(v) * t;
        Array<Ptr<BlobHandler>> loaded;
        u32 cellCount = 0;
        for (const String &name : parts->m_fileNames) {
            Ptr<BlobHandler> part;
            part.Adopt(new TypedBlobHandler<InputTileBlob>());
            bool read = m_system->LoadBlobFile(name.CStr(), *part) && IsInputTileBlobReadable(*part);
            const auto *tile = static_cast<const InputTileBlob *>(part->GetBlob());
            // Testing read first keeps the loop out of a part that failed to load or was found
            // unreadable.
            for (u32 i = 0; read && i < tile->m_cells.GetCount(); ++i) {
                const InputCellBlob &cell = tile->m_cells.GetValues()[i];
                const i64 dx = i64(cell.m_cellX) - minX, dy = i64(cell.m_cellY) - minY;
                read = dx >= 0 && dx < t && dy >= 0 && dy < t; // a cell of another tile: a damaged part
                if (!read) break;
                // With t = 4 and tile (-1, 0), minX is -4, so cell (-3, 2) gives dx 1, dy 2 and
                // list 4 * 2 + 1 = 9. Pieces of one cell from several parts meet in one list,
                // which cellCount counts once.
                Array<const InputCellBlob *> &list = lists[uptr(t * dy + dx)];
                if (list.IsEmpty()) ++cellCount;
                list.PushBack(&cell);
            }
            if (!read) {
                OSTRA_LOG_ERROR("Failed to merge Tile (%i, %i), can't load blob from file %s", int(u), int(v),
                                name.CStr());
                for (Array<const InputCellBlob *> &list : lists)
                    list.Clear();
                return false;
            }
            // Keeps the part's blob alive, as the lists point into it until its cells are merged.
            loaded.PushBack(part);
            m_system->GetFileSystem().RemoveFile(name.CStr());
        }

        Ptr<SectorInputTile> record;
        record.Adopt(new SectorInputTile());
        record->m_owner = m_owner;
        record->m_x = u;
        record->m_y = v;
        record->m_cells.Reserve(cellCount);
        Array<Ptr<BlobHandler>> merged;
        // The lists run row by row, so the tile's cells come out by y and then x, unlike the
        // sorted cell blobs.
        for (Array<const InputCellBlob *> &list : lists) {
            if (list.IsEmpty()) continue;
            Ptr<BlobHandler> handler;
            handler.Adopt(new TypedBlobHandler<InputCellBlob>());
            InputCellBlobMergeBuilder builder(list.GetData(), u32(list.GetSize()));
            const CellPos position{list[0]->m_cellX, list[0]->m_cellY};
            list.Clear();
            if (!builder.Build(*handler)) return false;
            record->m_cells.PushBack(position);
            merged.PushBack(handler);
            RecordProducedCell(position);
        }

        Ptr<BlobHandler> tile;
        tile.Adopt(new TypedBlobHandler<InputTileBlob>());
        InputTileBlobRewriter rewriter(*m_system, u, v, merged);
        const String fileName = m_owner->GetTileFileName(*m_system, u, v);
        if (!rewriter.Build(*tile) || !m_system->SaveBlobFile(fileName.CStr(), *tile, 1)) {
            OSTRA_LOG_ERROR("Failed to save Tile (%i, %i) to file [%s]", int(u), int(v), fileName.CStr());
            m_system->GetFileSystem().RemoveFile(fileName.CStr());
            return false;
        }
        // Only the record is kept; the parts and merged blobs are let go when this turn of the
        // loop ends, so that tiles do not pile up in memory.
        m_tiles.PushBack(record);
    }
    // Reached only when every tile is merged; an earlier failure returns with the directory left
    // in place.
    input.RemoveTempPartsDirectory();
    return true;
}

} // namespace Ostra
