#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class ClientInputConsumer;
class GeneratorSector;
class GeneratorSystem;

// What the sector's input data needs of the sector builder that owns it: the sector, the box of
// the cells it produced, those cells (patch sectors only) and their count.
struct SectorInputOwner {
    Ptr<GeneratorSector> m_sector;
    CellBox m_inputCellBox;
    Array<CellPos> m_producedCells;
    u32 m_producedCellCount = 0;

    // "TempTiles/<sector>/Tile_u_v": the merged tile of the limited-memory mode.
    String GetTileFileName(const GeneratorSystem &system, i32 u, i32 v) const;
};

// A merged tile on disk: its position and its non-empty cells, in the order they were merged.
struct SectorInputTile : RefCountNTSImpl {
    SectorInputOwner *m_owner = nullptr;
    i32 m_x = 0, m_y = 0;
    Array<CellPos> m_cells;
};

// A sector's input once consumed: one input cell blob per cell holding triangles, sorted by (x, y);
// in limited-memory mode the tile parts merged into one tile file each, and only their records.
class SectorInputData {
public:
    bool Init(GeneratorSystem &system, SectorInputOwner &owner, ClientInputConsumer &consumer);
    bool InitFromCells(ClientInputConsumer &consumer);
    // False, with the error logged, when a part cannot be read or a merged tile cannot be written;
    // a tile that failed to be written leaves no file.
    bool InitFromTiles(ClientInputConsumer &consumer);
    void RecordProducedCell(const CellPos &position);

    const Array<Ptr<BlobHandler>> &GetCellBlobs() const { return m_cellBlobs; }
    const Array<Ptr<SectorInputTile>> &GetTiles() const { return m_tiles; }

private:
    GeneratorSystem *m_system = nullptr;
    SectorInputOwner *m_owner = nullptr;
    Array<Ptr<BlobHandler>> m_cellBlobs;
    Array<Ptr<SectorInputTile>> m_tiles;
};

} // namespace Ostra
