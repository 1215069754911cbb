/*
 * Follows input triangles from the push into cells, through the flush of whole tiles into numbered
 * part files, to the blobs built from tiles and from merged cells. Each test pushes triangles with
 * known boxes and compares cells, byte counts, file names or blob fields with values worked out by
 * hand. The fixture's system holds the cell size, overlap and tile size, so a test sets up limited
 * memory mode before it creates its input.
 */
#include "navigation/support/seedfiles.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralgeneration/input/spatializedsectorinput.h"
#include "wendralruntime/blob/blobhandler.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Ostra;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {
class SpatializedInputTest : public TempFolderTest {
protected:
    void SetUp() override {
        // The base class goes first, before dir is handed to Init; files then end up under
        // dir/out.
        TempFolderTest::SetUp();
        system = new GeneratorSystem();
        system->GetFileSystem().Init(dir.c_str(), "out");
        // Cells of 1000 units without overlap.
        system->GetPixelMetrics().m_cellSizeInCoord = 1000;
        system->GetPixelMetrics().m_overlapInCoord = 0;
    }
    void TearDown() override {
        delete system;
        // The seed files are copied before the base class's TearDown, while dir can still be
        // relied on.
        navtest::CopySeedFiles(dir, "ULM_INPUT_TILE_SEEDS");
        TempFolderTest::TearDown();
    }
    // Tiles are squares of tileSize by tileSize cells. With 4, cells 4 to 7 of an axis fall in
    // tile 1, so cell (5, 1) belongs to tile (1, 0).
    void LimitedMemory(u32 tileSize) {
        system->GetRunOptions().m_doEnableLimitedMemoryMode = 1;
        system->GetRunOptions().m_limitedMemoryModeTileSizeInNbCells = tileSize;
    }
    std::string Out(const String &relative) const { return TempFolderTest::Out(relative.CStr()); }

    GeneratorSystem *system = nullptr;
};

// A triangle over x0..x1 and y0..y1 at altitude z, with one tag word.
InputTriangle Triangle(i32 x0, i32 x1, i32 y0, i32 y1, i32 z = 0, u32 word = 7) {
    InputTriangle t;
    // The corners lie at z, z + 1 and z - 1, so a triangle at z = 50 spans altitudes 49 to 51. The
    // expected bounds below are one off the given z for this reason.
    const i32 v[3][3] = {{x0, y0, z}, {x1, y0, z + 1}, {x0, y1, z - 1}};
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 3; ++k)
            t.m_vertices[i][k] = v[i][k];
    t.m_navTag.m_words.PushBack(word);
    t.m_navTag.m_flags = 4;
    return t;
}

Ptr<BlobHandler> TileOf(const GeneratorSystem &system, const SpatializedSectorInput::TileCells &tile) {
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<InputTileBlob>());
    InputTileBlobWriter writer(system, tile.m_x, tile.m_y, tile.m_cells);
    // An ASSERT macro returns without a value, which a function returning a handler can't do, so a
    // failed build is recorded here and the handler is returned anyway.
    EXPECT_NE(writer.Build(*handler), nullptr);
    return handler;
}
} // namespace

TEST_F(SpatializedInputTest, TrianglesLandInEveryCellTheirClosedBoxMeets) {
    SpatializedSectorInput input(*system);
    OvGuid guid(1u, 2u, 3u, 4u);
    input.SetSector(guid, "S");
    // The box starts exactly on the edge at 1000. Cell 0 ends there and cell 1 begins there, and a
    // closed box meets both; y stays inside row 0, which makes two cells.
    const InputTriangle t = Triangle(1000, 1500, 100, 200, 50);
    ASSERT_TRUE(input.PushTriangle(t));
    ASSERT_EQ(input.GetCells().GetSize(), 2u);
    for (i32 x : {0, 1}) {
        const SpatializedCell *cell = input.GetCell(x, 0);
        ASSERT_NE(cell, nullptr) << x;
        EXPECT_EQ(cell->m_guid, guid);
        EXPECT_EQ(cell->m_triangles.GetSize(), 1u);
        EXPECT_EQ(cell->m_minAltitude, 49);
        EXPECT_EQ(cell->m_maxAltitude, 51);
    }
    // A triangle is counted once for each cell it lands in: 52 bytes plus 4 for its single tag
    // word, so two cells make 112.
    EXPECT_EQ(input.GetPushedBytes(), 2 * (52u + 4u));

    // Negative coordinates use floor and ceiling too: -1500..-1000 meets cells -2 and -1.
    ASSERT_TRUE(input.PushTriangle(Triangle(-1500, -1000, -10, 10)));
    EXPECT_NE(input.GetCell(-2, -1), nullptr);
    EXPECT_NE(input.GetCell(-1, 0), nullptr);
    EXPECT_EQ(input.GetCell(-3, 0), nullptr);
    // Columns -2 and -1 in rows -1 and 0 are four new cells beside the first two.
    EXPECT_EQ(input.GetCells().GetSize(), 6u);

    // The overlap widens the box.
    system->GetPixelMetrics().m_overlapInCoord = 100;
    SpatializedSectorInput wide(*system);
    // Widened by 100 on each side, the box is 1000..1600 by 0..300. It now touches the edges at x
    // = 1000 and y = 0, so it meets columns 0 and 1 in rows -1 and 0.
    ASSERT_TRUE(wide.PushTriangle(Triangle(1100, 1500, 100, 200)));
    EXPECT_NE(wide.GetCell(0, -1), nullptr);
    EXPECT_EQ(wide.GetCells().GetSize(), 4u);
}

TEST_F(SpatializedInputTest, LimitedMemoryFlushesTilePartsNumberedPerTile) {
    LimitedMemory(4);
    SpatializedSectorInput input(*system);
    input.SetSector(OvGuid(9u, 9u, 9u, 9u), "S");

    // Without a threshold nothing is flushed.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(input.PushTriangle(Triangle(100, 200, 100, 200)));
    EXPECT_EQ(input.GetPushedBytes(), 50u * 56u);
    EXPECT_TRUE(input.GetTileParts().IsEmpty());

    // Cell (0, 0) is in tile (0, 0); cell (5, 0) in tile (1, 0).
    input.SetFlushThreshold(56 * 52);
    // This is the 51st entry, 2856 bytes in all and still below the threshold of 2912. The next
    // push makes exactly 2912, so reaching the threshold is enough to flush.
    ASSERT_TRUE(input.PushTriangle(Triangle(5100, 5200, 100, 200)));
    EXPECT_TRUE(input.PushTriangle(Triangle(100, 200, 100, 200))); // reaches the threshold
    // The flush ran inside PushTriangle and emptied the cells, so counting starts again from zero.
    EXPECT_EQ(input.GetPushedBytes(), 0u);
    EXPECT_TRUE(input.GetCells().IsEmpty());
    ASSERT_TRUE(input.PushTriangle(Triangle(100, 200, 100, 200)));
    ASSERT_TRUE(input.FlushTilesToDisk());
    ASSERT_TRUE(input.PushTriangle(Triangle(100, 200, 100, 200)));
    ASSERT_TRUE(input.FlushTilesToDisk());

    const auto &parts = input.GetTileParts();
    ASSERT_EQ(parts.GetSize(), 2u);
    // Tile (0, 0) had cells in all three flushes, the one set off by the threshold and the two
    // explicit ones. Each of them added a file, numbered 0 to 2.
    ASSERT_EQ(parts[0]->m_fileNames.GetSize(), 3u);
    for (u32 n = 0; n < 3; ++n) {
        EXPECT_EQ(std::string(parts[0]->m_fileNames[n].CStr()), "TempParts/S/Tile_0_0_" + std::to_string(n));
        EXPECT_TRUE(fs::exists(Out(parts[0]->m_fileNames[n])));
    }
    // The tile that got nothing after the first flush has one part.
    EXPECT_EQ(parts[1]->m_x, 1);
    ASSERT_EQ(parts[1]->m_fileNames.GetSize(), 1u);
    EXPECT_STREQ(parts[1]->m_fileNames[0].CStr(), "TempParts/S/Tile_1_0_0");
    // The name is built from the numbers alone, so it can be asked for a tile that holds nothing,
    // and negative tile indices keep their sign.
    EXPECT_STREQ(input.GetTilePartFileName(-3, 2, 7).CStr(), "TempParts/S/Tile_-3_2_7");

    input.RemoveTempPartsDirectory();
    EXPECT_FALSE(fs::exists(dir + "/out/TempParts/S"));
}

TEST_F(SpatializedInputTest, AFailedFlushKeepsTheCellsAndWritesNoPart) {
    LimitedMemory(4);
    SpatializedSectorInput input(*system);
    input.SetSector(OvGuid(), "S");
    ASSERT_TRUE(input.PushTriangle(Triangle(100, 200, 100, 200)));
    // Cell 9 lies in tile 2 (cells 8 to 11), so the flush has two tiles to write.
    ASSERT_TRUE(input.PushTriangle(Triangle(9100, 9200, 100, 200)));
    // A file where the parts folder should be.
    fs::create_directories(dir + "/out/TempParts");
    std::ofstream(dir + "/out/TempParts/S") << "x";

    EXPECT_FALSE(input.FlushTilesToDisk());
    EXPECT_TRUE(log.Saw("Could not save [TempParts/S/Tile_0_0_0]"));
    // Cells and byte count stay as they were, which is what lets the same flush be repeated later
    // without pushing the triangles again.
    EXPECT_EQ(input.GetCells().GetSize(), 2u);
    EXPECT_EQ(input.GetPushedBytes(), 2u * 56u);
    // A tile may already have its record after the failure, but the record must not name a file
    // that was never written.
    for (const SpatializedSectorInput::TileParts *parts : input.GetTileParts())
        EXPECT_TRUE(parts->m_fileNames.IsEmpty());

    // Once the folder can be made, the next flush writes every cell once.
    fs::remove(dir + "/out/TempParts/S");
    ASSERT_TRUE(input.FlushTilesToDisk());
    u32 files = 0;
    for (const SpatializedSectorInput::TileParts *parts : input.GetTileParts())
        files += u32(parts->m_fileNames.GetSize());
    // One file each for tiles 0 and 2. A higher count would mean that something was written twice,
    // a lower one that a tile was lost.
    EXPECT_EQ(files, 2u);
}

TEST_F(SpatializedInputTest, TileBlobsCoverTheirSquareOfCells) {
    LimitedMemory(4);
    // A value set here so that its copy in the cell blob can be recognised below.
    system->GetParameters().m_pixelSize = 0.25f;
    SpatializedSectorInput input(*system);
    const OvGuid guid(5u, 6u, 7u, 8u);
    input.SetSector(guid, "S");
    // Cells (5, 1), (7, 3) and (6, 2) of tile (1, 0), met in that order.
    ASSERT_TRUE(input.PushTriangle(Triangle(5100, 5200, 1100, 1200, 3, 11)));
    ASSERT_TRUE(input.PushTriangle(Triangle(7100, 7200, 3100, 3200, 9, 12)));
    ASSERT_TRUE(input.PushTriangle(Triangle(6100, 6200, 2100, 2200, -4, 13)));
    ASSERT_TRUE(input.PushTriangle(Triangle(6300, 6400, 2300, 2400, 20, 14)));
    // All three cells lie in columns 4 to 7 and rows 0 to 3, hence a single tile.
    ASSERT_EQ(input.GetTiles().GetSize(), 1u);
    Ptr<BlobHandler> handler = TileOf(*system, *input.GetTiles()[0]);
    ASSERT_TRUE(IsInputTileBlobReadable(*handler));
    // Written in the other byte order, as parts are, it reads back the same.
    ASSERT_TRUE(system->SaveBlobFile("TempParts/S/Tile_1_0_9", *handler, 1));
    Ptr<BlobHandler> back;
    back.Adopt(new TypedBlobHandler<InputTileBlob>());
    // Loading has to undo the swapped byte order by itself, as the call is not told about it. The
    // size is compared first because memcmp reads that many bytes from both blobs.
    ASSERT_NE(system->LoadBlobFile("TempParts/S/Tile_1_0_9", *back), nullptr);
    ASSERT_EQ(back->GetDeepSize(), handler->GetDeepSize());
    EXPECT_EQ(std::memcmp(back->GetBlob(), handler->GetBlob(), handler->GetDeepSize()), 0);

    const auto *tile = static_cast<const InputTileBlob *>(handler->GetBlob());
    EXPECT_EQ(tile->m_tileX, 1);
    EXPECT_EQ(tile->m_tileY, 0);
    // The box spans the tile's full square, not just the filled cells: it starts at 1 * 4 = 4 and
    // its maximum is inclusive, so 4..7 has width 4.
    EXPECT_EQ(tile->m_cellBox.minX, 4);
    EXPECT_EQ(tile->m_cellBox.minY, 0);
    EXPECT_EQ(tile->m_cellBox.maxX, 7);
    EXPECT_EQ(tile->m_cellBox.maxY, 3);
    EXPECT_EQ(tile->m_cellBoxSize.width, 4);
    EXPECT_EQ(tile->m_cellBoxSize.height, 4);
    ASSERT_EQ(tile->m_cellIndices.GetCount(), 16u);
    const u32 *grid = tile->m_cellIndices.GetValues();
    // The grid is stored row by row, at (y - minY) * 4 + (x - minX). Cell (5, 1) is entry 5, (7,
    // 3) entry 15 and (6, 2) entry 10, holding 0, 1 and 2 in the order the cells were met. Empty
    // entries hold 0 too, so a 0 alone doesn't tell the first cell from an empty one.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(grid[i], i == 1 * 4 + 1 ? 0u : i == 3 * 4 + 3 ? 1u : i == 2 * 4 + 2 ? 2u : 0u) << i;

    ASSERT_EQ(tile->m_cells.GetCount(), 3u);
    const InputCellBlob &cell = tile->m_cells.GetValues()[2];
    EXPECT_EQ(cell.m_pixelSize, 0.25f);
    EXPECT_EQ(cell.m_guid, guid);
    EXPECT_EQ(cell.m_cellX, 6);
    EXPECT_EQ(cell.m_cellY, 2);
    // Cell (6, 2) got triangles at z = -4 and z = 20, so its altitudes run from -4 - 1 to 20 + 1.
    EXPECT_EQ(cell.m_bounds[0], -5);
    EXPECT_EQ(cell.m_bounds[1], 21);
    ASSERT_EQ(cell.m_triangles.GetCount(), 2u);
    const GeneratorInputTriangle &t = cell.m_triangles.GetValues()[1];
    EXPECT_EQ(t.m_vertices[1][0], 6400);
    EXPECT_EQ(t.m_vertices[2][1], 2400);
    EXPECT_EQ(t.m_navTagIndex, -1);
    ASSERT_EQ(t.m_navTag.m_words.GetCount(), 1u);
    EXPECT_EQ(t.m_navTag.m_words.GetValues()[0], 14u);
    EXPECT_EQ(t.m_navTag.m_flags[0], 4);
}

TEST_F(SpatializedInputTest, MergedCellsKeepEveryEntrysTrianglesAndResetTheTagIndex) {
    LimitedMemory(4);
    // Three entries of cell (5, 1), as three parts would hold them.
    Array<Ptr<BlobHandler>> entries;
    const i32 altitudes[3] = {10, -30, 4};
    for (u32 e = 0; e < 3; ++e) {
        SpatializedCell cell;
        cell.m_x = 5;
        cell.m_y = 1;
        cell.m_guid = OvGuid(1u, 1u, 1u, 1u);
        // The second corner's x (5200, 5201, 5202) and the tag word (20, 21, 22) differ per entry,
        // so each triangle can be told apart after the merge.
        ASSERT_TRUE(cell.AddTriangle(Triangle(5100, 5200 + i32(e), 1100, 1200, altitudes[e], 20 + e)));
        Ptr<BlobHandler> h;
        h.Adopt(new TypedBlobHandler<InputCellBlob>());
        InputCellBlobBuilder builder(*system, cell);
        ASSERT_NE(builder.Build(*h), nullptr);
        // A freshly built cell has the tag index -1, so another value is written straight into the
        // blob. Without it a merge that simply copied the index would pass as well.
        static_cast<InputCellBlob *>(h->GetBlob())->m_triangles.GetValues()[0].m_navTagIndex = 5;
        entries.PushBack(h);
    }
    const InputCellBlob *blobs[3];
    // These are plain pointers into blobs held by entries, which therefore has to outlive the
    // merge.
    for (u32 e = 0; e < 3; ++e)
        blobs[e] = static_cast<const InputCellBlob *>(entries[e]->GetBlob());
    Ptr<BlobHandler> merged;
    merged.Adopt(new TypedBlobHandler<InputCellBlob>());
    InputCellBlobMergeBuilder merge(blobs, 3);
    ASSERT_NE(merge.Build(*merged), nullptr);
    const auto *m = static_cast<const InputCellBlob *>(merged->GetBlob());
    EXPECT_EQ(m->m_cellX, 5);
    // The lowest altitude comes from the second entry (-30 - 1) and the highest from the first (10
    // + 1), so no single entry could supply both bounds.
    EXPECT_EQ(m->m_bounds[0], -31);
    EXPECT_EQ(m->m_bounds[1], 11);
    ASSERT_EQ(m->m_triangles.GetCount(), 3u);
    // Triangles follow the order of the entries they came from.
    for (u32 e = 0; e < 3; ++e) {
        const GeneratorInputTriangle &t = m->m_triangles.GetValues()[e];
        EXPECT_EQ(t.m_vertices[1][0], 5200 + i32(e));
        EXPECT_EQ(t.m_navTag.m_words.GetValues()[0], 20 + e);
        EXPECT_EQ(t.m_navTagIndex, -1);
    }

    // The rewriter puts each merged cell in its grid entry, tag indices reset.
    Array<Ptr<BlobHandler>> cells;
    // This entry was given tag index 5 above, so the -1 expected below must come from the rewriter
    // itself.
    cells.PushBack(entries[1]);
    Ptr<BlobHandler> tile;
    tile.Adopt(new TypedBlobHandler<InputTileBlob>());
    InputTileBlobRewriter rewriter(*system, 1, 0, cells);
    ASSERT_NE(rewriter.Build(*tile), nullptr);
    ASSERT_TRUE(IsInputTileBlobReadable(*tile));
    const auto *t = static_cast<const InputTileBlob *>(tile->GetBlob());
    ASSERT_EQ(t->m_cells.GetCount(), 1u);
    EXPECT_EQ(t->m_cells.GetValues()[0].m_triangles.GetValues()[0].m_navTagIndex, -1);
    EXPECT_EQ(t->m_cells.GetValues()[0].m_bounds[0], -31);
    // The index grid has all 4 * 4 entries even though the tile holds one cell.
    EXPECT_EQ(t->m_cellIndices.GetCount(), 16u);
}
