#pragma once

#include "wendralgeneration/common/sparsecellgrid.h"
#include "wendralgeneration/generator/guidcompound.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

struct GeneratorNavDataElementView;

class CellGenerationTask;
class GeneratorSectorBuilder;
class GeneratorSystem;
class GeneratorTileInputLoader;
struct InputCellBlob;

// One cell of an element: where it lies and, per sector with input there, that sector's builder
// and input cell blob (null in limited-memory mode, where tiles give the input).
struct CellInputRecord : RefCountNTSImpl {
    struct Entry {
        GeneratorSectorBuilder *m_builder = nullptr;
        CellPos m_position;
        Ptr<BlobHandler> m_inputCell;
    };
    CellPos m_position;
    Array<Entry> m_entries;
};

// One tile of the limited-memory mode: its cell range, the sectors with input in it (and their
// loaded tile blobs while the tile is generated) and, per cell, the sectors with input there.
class GeneratorInputTile : public HeapAllocated {
public:
    struct Entry {
        GeneratorSectorBuilder *m_builder = nullptr;
        Ptr<BlobHandler> m_tileBlob;
    };

    GeneratorInputTile() = default;
    GeneratorInputTile(const GeneratorInputTile &) = delete;
    GeneratorInputTile &operator=(const GeneratorInputTile &) = delete;

    void SetTileSize(i32 size);
    // The builder joins the tile's entries once, and the cell's list.
    void AddEntry(GeneratorSectorBuilder *builder, const CellPos &cell);
    u32 CountCellsWithInput() const;
    bool HasInput(i32 x, i32 y) const;
    // The input cell blob of every sector of the cell, null for a sector without a loaded blob.
    void GetCellInputs(i32 x, i32 y, Array<const InputCellBlob *> &inputs) const;
    void ReleaseInputs();

    CellPos m_position;
    i32 m_minX = 0, m_minY = 0, m_maxX = -1, m_maxY = -1, m_width = 0, m_height = 0;
    Array<Entry> m_entries;
    Array<Array<GeneratorSectorBuilder *>> m_cellBuilders; // row-major over the range

private:
    const Array<GeneratorSectorBuilder *> *CellList(i32 x, i32 y) const;
};

// Loads the input tiles of the run's sectors, keeping what it loaded until told to drop it.
class GeneratorTileInputLoader {
public:
    explicit GeneratorTileInputLoader(GeneratorSystem &system) : m_system(system) {}
    // Fills the blob of every entry of the tile; when one cannot be loaded the tile's blobs are
    // cleared, the kept tiles dropped, and false returned.
    bool LoadTileInputs(GeneratorInputTile &tile);
    void DropLoadedTiles() { m_loaded.Clear(); }
    uptr GetLoadedCount() const { return m_loaded.GetSize(); }

private:
    struct Loaded {
        GeneratorSectorBuilder *m_builder = nullptr;
        CellPos m_position;
        Ptr<BlobHandler> m_blob;
    };
    GeneratorSystem &m_system;
    Array<Loaded> m_loaded;
};

// The NavCells generated for one set of overlapping sectors (one sector alone included), and the
// NavMeshElementBlob made of them.
class GeneratorNavDataElement {
public:
    GeneratorNavDataElement(GeneratorSystem &system, const GuidCompound &key, GeneratorSectorBuilder &owner);
    ~GeneratorNavDataElement();
    GeneratorNavDataElement(const GeneratorNavDataElement &) = delete;
    GeneratorNavDataElement &operator=(const GeneratorNavDataElement &) = delete;

    const GuidCompound &GetGuidCompound() const { return m_key; }
    GeneratorSectorBuilder &GetOwner() const { return m_owner; }

    void AddCellInput(CellInputRecord *record);
    // The cells come out sorted by position (x, then y); the inputs are released either way.
    bool GenerateCells(GeneratorTileInputLoader *loader);
    bool GenerateCellsFromInputs();
    bool GenerateCellsByTile(GeneratorTileInputLoader &loader);
    // False when any cell failed; every cell still has its (floorless) blob.
    bool GenerateNavCells(Array<CellGenerationTask *> &tasks);

    // Mode 0: every cell; mode 1: the cells with floors. No cell leaves no blob.
    bool BuildNavMeshElementBlob(u32 mode);
    bool IntegrateTagVolumes();
    bool FilterSeedOrSurface();
    void ClearCells() { m_cells.ClearAndRelease(); }
    void DropNavMeshElementBlob() { m_navMeshElement.Reset(); }

    const Array<Ptr<BlobHandler>> &GetCells() const { return m_cells; }
    BlobHandler *GetNavMeshElementBlob() const { return m_navMeshElement.Get(); }
    u32 GetBlobMode() const { return m_blobMode; }
    const Array<Ptr<CellInputRecord>> &GetCellInputs() const { return m_cellInputs; }
    uptr GetTileCount() const { return m_tileGrid.GetItems().GetSize(); }
    GeneratorInputTile *FindTile(i32 x, i32 y) const;

private:
    // The elements of the smaller combinations of its sectors, for the seed filter.
    void CollectSubCombinations(GeneratorNavDataElementView &view) const;
    void SortCells();
    void ReleaseInputs();
    void MakeTask(Array<CellGenerationTask *> &tasks, const CellPos &position);

    GeneratorSystem &m_system;
    GuidCompound m_key;
    GeneratorSectorBuilder &m_owner;
    Array<Ptr<CellInputRecord>> m_cellInputs;
    SparseCellGrid<GeneratorInputTile> m_tileGrid; // its items are the tiles, in creation order
    Array<Ptr<BlobHandler>> m_cells;
    u32 m_blobMode = 0;
    Ptr<BlobHandler> m_navMeshElement;
};

} // namespace Ostra
