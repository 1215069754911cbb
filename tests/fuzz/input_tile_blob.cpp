// Arbitrary bytes as a tile part file: the blob is read or refused without reading outside the
// bytes; a tile found readable can be merged into one cell and rewritten, and nothing stays
// allocated afterwards.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobhandler.h"

#include <vector>

using namespace Ostra;

// Each stage runs only if the one before it succeeded: read the blob, check it, merge up to eight
// of its cells, then rewrite the tile from that single merged cell. A refusal at any stage simply
// ends the run; the one result that traps is a rewrite that reports success yet fails the same
// readability check the input passed.
extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    return navtest::FuzzWithoutLeaks(data, size, [](const u8 *data, size_t size) {
        Ptr<File> file;
        file.Adopt(new navtest::MemoryFile(std::vector<u8>(data, data + size)));
        Ptr<BlobHandler> tile;
        tile.Adopt(new TypedBlobHandler<InputTileBlob>());
        if (BlobFile::Read(file.Get(), *tile) && IsInputTileBlobReadable(*tile)) {
            // The cast relies on both checks above, which short-circuit in that order.
            const auto &t = *static_cast<const InputTileBlob *>(tile->GetBlob());
            std::vector<const InputCellBlob *> entries;
            // The entries point into the blob held by tile, so tile must outlive the merge. A tile
            // with 20 cells contributes its first 8; one with none passes a count of 0.
            for (u32 i = 0; i < t.m_cells.GetCount() && i < 8; ++i)
                entries.push_back(&t.m_cells.GetValues()[i]);
            Ptr<BlobHandler> merged;
            merged.Adopt(new TypedBlobHandler<InputCellBlob>());
            InputCellBlobMergeBuilder merge(entries.data(), u32(entries.size()));
            if (merge.Build(*merged)) {
                Array<Ptr<BlobHandler>> cells;
                cells.PushBack(merged);
                GeneratorSystem system;
                system.GetRunOptions().m_limitedMemoryModeTileSizeInNbCells = 4;
                Ptr<BlobHandler> rewritten;
                rewritten.Adopt(new TypedBlobHandler<InputTileBlob>());
                InputTileBlobRewriter rewriter(system, t.m_tileX, t.m_tileY, cells);
                if (rewriter.Build(*rewritten) && !IsInputTileBlobReadable(*rewritten)) __builtin_trap();
            }
        }
    });
}
