/*
 * Follows triangles from a ClientInputConsumer into SectorInputData, which turns them into cell
 * blobs in memory or, in limited memory mode, into tile files. The sequence is Make, then pushing
 * triangles, then data->Init, with FinishConsumption in between when tiles are used. Run options
 * live in the record that Make hands to the system, so a test sets them before calling Make. The
 * owner collects the results that belong to the sector: the box of its cells, their count and, for
 * a patch sector, their list.
 */
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/inputproducerfromclientinput.h"
#include "wendralgeneration/input/sectorinputdata.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Ostra;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {
class SectorInputDataTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        record.Adopt(new GeneratorInputOutput());
        system = std::make_unique<GeneratorSystem>();
        system->GetFileSystem().Init(dir.c_str(), "out");
        owner = std::make_unique<SectorInputOwner>();
        owner->m_sector.Adopt(new GeneratorSector(OvGuid(7u, 7u, 7u, 7u), "S"));
    }
    void TearDown() override {
        // The consumer was built on the system and on the owner's sector, so it has to go before
        // both of them.
        data.reset();
        consumer.reset();
        owner.reset();
        system.reset();
        record.Reset();
        TempFolderTest::TearDown();
    }
    ClientInputConsumer &Make() {
        // Initialises the system from the record anew, so options changed since the last call take
        // effect now.
        system->Init(record.Get());
        // Both objects are replaced, so references obtained from an earlier Make are dead after
        // this call.
        data.reset();
        consumer.reset();
        consumer = std::make_unique<ClientInputConsumer>(*system, *owner->m_sector, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
        data = std::make_unique<SectorInputData>();
        return *consumer;
    }
    // A small triangle well inside cell (x, y) (cells of 20 m).
    void Push(i32 x, i32 y, float z = 0) {
        // Cell x covers 20 * x to 20 * x + 20, and the triangle stays between 9 and 10 m inside
        // it, far from the borders. Push(2, 0) therefore uses x from 49 to 50 and lands in one
        // cell.
        const float x0 = float(x) * 20 + 9, y0 = float(y) * 20 + 9;
        ASSERT_EQ(consumer->ConsumeTriangle({x0, y0, z}, {x0 + 1, y0, z}, {x0, y0 + 1, z},
                                            consumer->GetDefaultNavTag()),
                  1);
    }

    Ptr<GeneratorInputOutput> record;
    std::unique_ptr<GeneratorSystem> system;
    std::unique_ptr<SectorInputOwner> owner;
    std::unique_ptr<ClientInputConsumer> consumer;
    std::unique_ptr<SectorInputData> data;
};

const InputCellBlob &CellOf(const Ptr<BlobHandler> &h) {
    return *static_cast<const InputCellBlob *>(h->GetBlob());
}
} // namespace

TEST_F(SectorInputDataTest, CellBlobsComeOutSortedByPosition) {
    owner->m_sector->m_isPatch = 1;
    Make();
    // The cells are pushed out of order on purpose: the result is sorted by x first and then by y,
    // so (0, -1) and (0, 3) come before (2, 0).
    Push(2, 0);
    Push(0, 3);
    Push(0, -1);
    ASSERT_TRUE(data->Init(*system, *owner, *consumer));
    const auto &cells = data->GetCellBlobs();
    ASSERT_EQ(cells.GetSize(), 3u);
    const i32 expected[3][2] = {{0, -1}, {0, 3}, {2, 0}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(CellOf(cells[i]).m_cellX, expected[i][0]) << i;
        EXPECT_EQ(CellOf(cells[i]).m_cellY, expected[i][1]) << i;
        // The blob carries the sector's guid, set in SetUp.
        EXPECT_EQ(CellOf(cells[i]).m_guid, OvGuid(7u, 7u, 7u, 7u));
    }
    EXPECT_EQ(owner->m_inputCellBox.m_minY, -1);
    EXPECT_EQ(owner->m_inputCellBox.m_maxX, 2);
    // Rows -1 to 3 inclusive make 3 - (-1) + 1 = 5, counting rows that hold no triangle.
    EXPECT_EQ(owner->m_inputCellBox.m_countY, 5);
    EXPECT_EQ(owner->m_producedCellCount, 3u);
    EXPECT_EQ(owner->m_producedCells.GetSize(), 3u); // a patch sector lists them

    // No triangle: no cell, the box stays empty.
    owner = std::make_unique<SectorInputOwner>();
    owner->m_sector.Adopt(new GeneratorSector(OvGuid(), "E"));
    Make();
    ASSERT_TRUE(data->Init(*system, *owner, *consumer));
    EXPECT_TRUE(data->GetCellBlobs().IsEmpty());
    EXPECT_TRUE(owner->m_inputCellBox.IsEmpty());
    EXPECT_EQ(owner->m_producedCellCount, 0u);
}

TEST_F(SectorInputDataTest, TilePartsMergeIntoOneTileFile) {
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    // With 4 cells to a tile side, cell (1, 2) falls in tile (0, 0), and cell (5, 0) in tile (1,
    // 0), because 5 / 4 = 1.
    record->m_runOptions.m_limitedMemoryModeTileSizeInNbCells = 4;
    ClientInputConsumer &k = Make();
    // Cell (1, 2) in three parts; cell (5, 0) of tile (1, 0) in one.
    for (float z : {1.0f, 2.0f, 3.0f}) {
        Push(1, 2, z);
        // Flushing after each triangle ends the current part, so one cell is spread over parts 0,
        // 1 and 2 of its tile.
        ASSERT_TRUE(k.GetSpatializedInput().FlushTilesToDisk());
    }
    Push(5, 0);
    // Writes what has not been flushed yet, here the triangle of cell (5, 0); the merge reads the
    // parts from disk.
    ASSERT_TRUE(k.FinishConsumption());
    // The last number is the part's index, so _2 is the third flush.
    ASSERT_TRUE(fs::exists(Out("TempParts/S/Tile_0_0_2")));

    ASSERT_TRUE(data->Init(*system, *owner, *consumer));
    // The parts are only a stage on the way: a successful merge removes their folder.
    EXPECT_FALSE(fs::exists(Out("TempParts/S")));
    ASSERT_EQ(data->GetTiles().GetSize(), 2u);
    const SectorInputTile &tile = *data->GetTiles()[0];
    EXPECT_EQ(tile.m_x, 0);
    ASSERT_EQ(tile.m_cells.GetSize(), 1u);
    EXPECT_EQ(tile.m_cells[0], (CellPos{1, 2}));
    EXPECT_EQ(owner->m_producedCellCount, 2u);

    Ptr<BlobHandler> merged;
    merged.Adopt(new TypedBlobHandler<InputTileBlob>());
    ASSERT_NE(system->LoadBlobFile("TempTiles/S/Tile_0_0", *merged), nullptr);
    ASSERT_TRUE(IsInputTileBlobReadable(*merged));
    const auto &t = *static_cast<const InputTileBlob *>(merged->GetBlob());
    ASSERT_EQ(t.m_cells.GetCount(), 1u);
    const InputCellBlob &cell = t.m_cells.GetValues()[0];
    EXPECT_EQ(cell.m_cellX, 1);
    ASSERT_EQ(cell.m_triangles.GetCount(), 3u); // one from each part, in part order
    // Altitudes are stored in units of 0.2 / 128 m, so 1, 2 and 3 m become 640, 1280 and 1920.
    // Rising values prove that the parts were joined in order.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(cell.m_triangles.GetValues()[i].m_vertices[0][2], i32(std::lround((i + 1) * 128 / 0.2)));
    // The index table runs row by row, four cells to a row: cell (1, 2) sits at 2 * 4 + 1 = 9 and
    // holds 0, its place in m_cells.
    EXPECT_EQ(t.m_cellIndices.GetValues()[2 * 4 + 1], 0u);
    EXPECT_TRUE(fs::exists(Out("TempTiles/S/Tile_1_0")));
}

TEST_F(SectorInputDataTest, UnreadablePartsAndUnwritableTilesFailTheSector) {
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    record->m_runOptions.m_limitedMemoryModeTileSizeInNbCells = 4;
    ClientInputConsumer &k = Make();
    Push(1, 1);
    ASSERT_TRUE(k.FinishConsumption());
    // The stream is a temporary, so it is closed at the end of this statement and the damaged
    // content is on disk before Init reads it.
    std::ofstream(Out("TempParts/S/Tile_0_0_0"), std::ios::trunc) << "damaged";
    EXPECT_FALSE(data->Init(*system, *owner, *consumer));
    EXPECT_TRUE(log.Saw("Failed to merge Tile (0, 0), can't load blob from file TempParts/S/Tile_0_0_0"));

    // A tile that cannot be written leaves no file behind.
    ClientInputConsumer &again = Make();
    Push(1, 1);
    ASSERT_TRUE(again.FinishConsumption());
    fs::create_directories(Out("TempTiles/S/Tile_0_0")); // a folder where the tile goes
    // Drops the messages of the first failure, so that the check below can only match what the
    // second run logs.
    log.seen.clear();
    EXPECT_FALSE(data->Init(*system, *owner, *consumer));
    EXPECT_TRUE(log.Saw("Failed to save Tile (0, 0) to file [TempTiles/S/Tile_0_0]"));
    // The folder put in the way still exists, so the check asks for a regular file and not for
    // mere existence.
    EXPECT_FALSE(fs::is_regular_file(Out("TempTiles/S/Tile_0_0")));
}

TEST_F(SectorInputDataTest, ASavedClientInputProducesTheSameCells) {
    ClientInputConsumer &k = Make();
    DynamicNavTag tagged;
    tagged.m_words.PushBack(3);
    tagged.SetColor(255, 140, 0);
    Push(0, 0, 1);
    Push(3, -2, 2);
    // The legs of 30 m reach beyond one 20 m cell, so this triangle has to be shared out among
    // several cells again on replay.
    ASSERT_EQ(k.ConsumeTriangle({0, 0, 0}, {30, 0, 0}, {0, 30, 5}, tagged), 1);
    ASSERT_EQ(k.ConsumeTriangle({5, 5, 0}, {5, 6, 0}, {6, 5, 0}, tagged), 1); // facing down
    ASSERT_TRUE(data->Init(*system, *owner, *consumer));
    // Copying the pointers keeps the first run's blobs alive when Make discards the data they came
    // from.
    Array<Ptr<BlobHandler>> original = data->GetCellBlobs();
    // Saving has to happen before the next Make, which destroys the consumer k refers to.
    ASSERT_TRUE(k.SaveClientInput("S.ClientInput"));

    ClientInputConsumer &replay = Make();
    // The owner is used for both runs, so the first run's count is cleared by hand.
    owner->m_producedCellCount = 0;
    ASSERT_TRUE(InputProducerFromClientInput::Produce(Out("S.ClientInput").c_str(), replay));
    ASSERT_TRUE(data->Init(*system, *owner, *consumer));
    const auto &cells = data->GetCellBlobs();
    ASSERT_EQ(cells.GetSize(), original.GetSize());
    for (uptr i = 0; i < cells.GetSize(); ++i) {
        // Sizes must agree first, or the comparison of bytes could read past the end of the
        // shorter blob.
        ASSERT_EQ(cells[i]->GetDeepSize(), original[i]->GetDeepSize()) << i;
        EXPECT_EQ(std::memcmp(cells[i]->GetBlob(), original[i]->GetBlob(), cells[i]->GetDeepSize()), 0) << i;
    }

    EXPECT_FALSE(InputProducerFromClientInput::Produce(Out("none.ClientInput").c_str(), replay));
    EXPECT_TRUE(log.Saw("Could not load ClientInput File [" + Out("none.ClientInput") + "]"));
}
