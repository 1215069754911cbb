#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class BlobHandler;
class GeneratorSystem;
struct SpatializedCell;

// The input cells of one square tile of T x T cells: the tile position, its cell box and size, a
// row-major grid of entry indices over the box (0 for a cell without entry), and the entries.
struct InputTileBlob {
    i32 m_tileX = 0, m_tileY = 0;
    GeneratorIntBox m_cellBox;
    GeneratorIntSize m_cellBoxSize;
    BlobArray<u32> m_cellIndices;
    BlobArray<InputCellBlob> m_cells;
};
static_assert(sizeof(InputTileBlob) == 48);

// Whether every array of a loaded cell or tile, down to the triangles' tag words, lies inside the
// blob at its alignment: only then may the entries be read.
bool IsInputCellBlobReadable(const InputCellBlob &cell, const BlobBounds &bounds);
bool IsInputTileBlobReadable(const BlobHandler &handler);

// One cell's spatialised triangles as a cell blob.
class InputCellBlobBuilder final : public BlobBuilder<InputCellBlob> {
public:
    InputCellBlobBuilder(const GeneratorSystem &system, const SpatializedCell &cell)
        : m_system(system), m_cell(cell) {}
    void DoBuild() override;

private:
    const GeneratorSystem &m_system;
    const SpatializedCell &m_cell;
};

// Several readable entries of one cell merged into one: the first entry's pixel size, GUID and
// position, the widest altitude bounds, every entry's triangles in order with the tag index -1.
class InputCellBlobMergeBuilder final : public BlobBuilder<InputCellBlob> {
public:
    InputCellBlobMergeBuilder(const InputCellBlob *const *entries, u32 count)
        : m_entries(entries), m_count(count) {}
    void DoBuild() override;

private:
    const InputCellBlob *const *m_entries;
    u32 m_count;
};

// The tile header, the grid and the entries; each entry is written by the writer below.
class InputTileBlobBuilderBase : public BlobBuilder<InputTileBlob> {
public:
    void DoBuild() override;

protected:
    InputTileBlobBuilderBase(const GeneratorSystem &system, i32 tileX, i32 tileY, u32 cellCount)
        : m_system(system), m_tileX(tileX), m_tileY(tileY), m_cellCount(cellCount) {}
    // Writes entry i into record (null while counting); gives its cell position.
    virtual void BuildCell(u32 i, InputCellBlob *record, i32 &x, i32 &y) = 0;

    const GeneratorSystem &m_system;

private:
    i32 m_tileX, m_tileY;
    u32 m_cellCount;
};

// A tile blob from the tile's spatialised cells.
class InputTileBlobWriter final : public InputTileBlobBuilderBase {
public:
    InputTileBlobWriter(const GeneratorSystem &system, i32 tileX, i32 tileY,
                        const Array<SpatializedCell *> &cells)
        : InputTileBlobBuilderBase(system, tileX, tileY, u32(cells.GetSize())), m_cells(cells) {}

private:
    void BuildCell(u32 i, InputCellBlob *record, i32 &x, i32 &y) override;
    const Array<SpatializedCell *> &m_cells;
};

// A tile blob from merged cell blobs (one handler per cell, each readable).
class InputTileBlobRewriter final : public InputTileBlobBuilderBase {
public:
    InputTileBlobRewriter(const GeneratorSystem &system, i32 tileX, i32 tileY,
                          const Array<Ptr<BlobHandler>> &cells)
        : InputTileBlobBuilderBase(system, tileX, tileY, u32(cells.GetSize())), m_cells(cells) {}

private:
    void BuildCell(u32 i, InputCellBlob *record, i32 &x, i32 &y) override;
    const Array<Ptr<BlobHandler>> &m_cells;
};

} // namespace Ostra
