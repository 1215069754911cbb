/*
 * Runs the sector builder over small hand-made grounds and checks its element blobs, files and log
 * messages. The fixture keeps one record, system, sector, builder and tile loader; Make() ties
 * them together, and AddCells() stands between input production and cell generation to tell the
 * element which cells to build. A full run goes ProduceInputs, AddCells, GenerateCells,
 * IntegrateTagVolumes, FilterSeedOrSurface, AggregateNavDataElements, and RunAll() does it in one
 * call. Tests that need a special option set it on the record or sector before Make(). Output goes
 * to the "out" folder of a temporary directory, which several tests empty or damage on purpose.
 */
#include "navigation/support/navdatapath.h"
#include "navigation/support/quadproducer.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatornavdataelement.h"
#include "wendralgeneration/generator/generatorreport.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/generator/tbbparallelforinterface.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/collision/indexedmesharray.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/coldata.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {

using navtest::ProducerBox;
using navtest::QuadProducer;

// A 60 m x 40 m ground with three crates and a wall across x = 30 that leaves a way round at y > 30.
std::vector<ProducerBox> SectorGroundWithWall() {
    // Each box is min x, min y, max x, max y and height. The wall spans y from 0 to 30 on a ground
    // that ends at 40, so the only passage is a strip 10 m wide.
    return {{0, 0, 60, 40, 0},
            {8, 8, 10, 10, 1},
            {44, 20, 46, 22, 1},
            {20, 30, 22, 32, 1},
            {29.5f, 0, 30.5f, 30, 2}};
}

// Owns the objects of a run. The builder and the loader are made from the system, so a test calls
// Make() or RunAll() before it touches either of them.
class GeneratorSectorBuilderTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The folder has to exist before files are written to it; it is the same "out" that the
        // file system is given below.
        fs::create_directories(dir + "/out");
        record.Adopt(new GeneratorInputOutput());
        record->m_runOptions.m_doWriteColDataFiles = 1;
        system = std::make_unique<GeneratorSystem>();
        system->GetFileSystem().Init(dir.c_str(), "out");
        stats = std::make_unique<GeneratorProfilingStats>();
        // The system gets a raw pointer, so the stats have to outlive it; TearDown resets the
        // system and leaves the stats to the fixture's destructor.
        system->SetProfilingStats(stats.get());
        sector.Adopt(new GeneratorSector(OvGuid(3u, 1u, 4u, 1u), "S"));
        sector->m_isClientInputSaveEnabled = 0;
        sector->m_colDataSwitch = 0;
    }
    // Goes from user to used: the builder and loader were constructed on the system, and the
    // builder also on the sector, so they go first. The base class comes last, once nothing here
    // is left that works in its folder.
    void TearDown() override {
        builder.Reset();
        loader.reset();
        system.reset();
        sector.Reset();
        record.Reset();
        TempFolderTest::TearDown();
    }
    // Starts a fresh run on the current record and sector. Init comes first because the builder
    // and loader are constructed on a system that should already have the record's parameters and
    // sector list. Any earlier builder is released, so references to its elements or blobs must
    // not be used after this call.
    GeneratorSectorBuilder &Make() {
        system->Init(record.Get());
        builder.Reset();
        builder.Adopt(new GeneratorSectorBuilder(*system, *sector));
        loader = std::make_unique<GeneratorTileInputLoader>(*system);
        return *builder;
    }
    // Built from the sector's GUID and the system's time stamp, so two calls in the same run give
    // equal keys. That is how a test gets back the very element AddCells() filled, through
    // GetOrCreateNavDataElement(Key()).
    GuidCompound Key() const {
        GuidCompound key;
        key.AppendGuid(sector->m_sectorGuid);
        key.m_timeStamp = system->GetTimeStamp();
        return key;
    }
    // One record per produced cell, into the sector's own element.
    void AddCells() {
        // Creates the element on first use. A run that never calls AddCells() therefore has no
        // element from here, which the "no element" case relies on.
        GeneratorNavDataElement *element = builder->GetOrCreateNavDataElement(Key());
        ASSERT_NE(element, nullptr);
        // Wraps one cell in a record with a single entry. The local record hides the fixture
        // member of the same name.
        auto add = [&](const CellPos &at, BlobHandler *input) {
            Ptr<CellInputRecord> record;
            record.Adopt(new CellInputRecord());
            record->m_position = at;
            CellInputRecord::Entry entry;
            entry.m_builder = builder.Get();
            entry.m_position = at;
            entry.m_inputCell = input;
            record->m_entries.PushBack(entry);
            element->AddCellInput(record.Get());
        };
        // Inputs held in memory: the blob itself tells which cell it belongs to, and it goes into
        // the entry.
        for (const Ptr<BlobHandler> &cell : builder->GetInputData()->GetCellBlobs()) {
            const auto &blob = *static_cast<const InputCellBlob *>(cell->GetBlob());
            add(CellPos{blob.m_cellX, blob.m_cellY}, cell.Get());
        }
        // Limited-memory mode: only the positions are known here, so the entry's input is null and
        // the tile loader brings the data from the tile files during GenerateCells().
        for (const Ptr<SectorInputTile> &tile : builder->GetInputData()->GetTiles())
            for (const CellPos &at : tile->m_cells)
                add(at, nullptr);
    }
    // Input to aggregation: the element blobs after it (their bytes), empty when a step failed.
    std::vector<std::vector<char>> RunAll(QuadProducer *producer) {
        std::vector<std::vector<char>> blobs;
        // Takes ownership before anything can fail, so the producer is released on each return
        // path. A caller must not use its pointer after RunAll().
        Ptr<QuadProducer> owned;
        owned.Adopt(producer);
        GeneratorSectorBuilder &b = Make();
        if (!b.ProduceInputs(producer)) return blobs;
        AddCells();
        // The steps run from left to right and stop at the first that fails, since each works on
        // what the one before left in the builder. The empty result then makes the caller's ASSERT
        // fail.
        if (!b.GenerateCells(loader.get()) || !b.IntegrateTagVolumes() || !b.FilterSeedOrSurface() ||
            !b.AggregateNavDataElements())
            return blobs;
        for (GeneratorNavDataElement *e : b.GetNavDataElements())
            if (BlobHandler *h = e->GetNavMeshElementBlob()) {
                // Copies the whole blob, because the next Make() drops the builder that holds it.
                // The copies let two runs be compared byte by byte.
                const char *bytes = static_cast<const char *>(h->GetBlob());
                blobs.emplace_back(bytes, bytes + h->GetDeepSize());
            }
        // The builder stays alive after the return, so a test can go on to ask it for its report
        // or extent.
        return blobs;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const auto &s : log.seen)
            texts.push_back(s.second);
        return texts;
    }

    // Tests change its run options or replace it whole; Make() then passes it to the system.
    Ptr<GeneratorInputOutput> record;
    std::unique_ptr<GeneratorSystem> system;
    std::unique_ptr<GeneratorProfilingStats> stats;
    Ptr<GeneratorSector> sector;
    Ptr<GeneratorSectorBuilder> builder;
    std::unique_ptr<GeneratorTileInputLoader> loader;
};

// The nodes of an A* path over the NavData file.
std::vector<Vec3f> PathOverFile(const std::string &file, const Vec3f &from, const Vec3f &to) {
    // Reads the file into a new NavData instead of using the one the sector holds, so the path
    // proves what was written to disk. A failed load is recorded as a test failure but doesn't
    // stop the function.
    Ptr<NavData> navData;
    navData.Adopt(new NavData());
    EXPECT_TRUE(navData->Load(file.c_str()));
    return navtest::PathOverNavData(*navData, from, to);
}

} // namespace

// One sector from a producer's triangles to its ".NavData": tile by tile (on the parallel
// executor) gives the same element blobs as from the inputs at once, and the file's mesh leads a
// path round the wall's free end.
TEST_F(GeneratorSectorBuilderTest, GroundWithAWallToANavDataWhosePathGoesRoundIt) {
    // First run with limited-memory mode not switched on, so all inputs stay in memory. Its blobs
    // are the reference for the second run.
    const std::vector<std::vector<char>> atOnce = RunAll(new QuadProducer(SectorGroundWithWall()));
    ASSERT_FALSE(atOnce.empty());
    const std::string file = Out("S.NavData");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(sector->m_navDataAbsoluteFileName.CStr(), file);
    EXPECT_TRUE(fs::exists(Out("S.ColData")));
    EXPECT_NE(sector->m_navData.Get(), nullptr);
    builder->FillReport();
    // One sector and one time stamp make one key, hence one element.
    EXPECT_EQ(builder->GetReport().m_navDataElementCount, 1u);
    // With cells of 20 m, a ground of 60 by 40 covers 3 x 2 = 6 cells.
    EXPECT_GE(builder->GetReport().m_navDataCellCount, 6u);

    // Both ends lie at y = 5 on opposite sides of the wall, so the straight line between them is
    // blocked.
    const std::vector<Vec3f> path = PathOverFile(file, Vec3f{10, 5, 0}, Vec3f{50, 5, 0});
    // Start, end and at least one bend; two nodes would mean a path straight through the wall.
    ASSERT_GE(path.size(), 3u);
    float highestY = 0.0f;
    for (const Vec3f &p : path)
        highestY = p.y > highestY ? p.y : highestY;
    EXPECT_GT(highestY, 30.0f); // round the wall's free end

    // Without this the first run's file would satisfy the existence check after the second run.
    fs::remove(file);
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    // The 3 x 2 cells split into two tiles along x: columns 0 and 1 fall into tile (0, 0), column
    // 2 into tile (1, 0). That is why Tile_1_0 has to exist below.
    record->m_runOptions.m_limitedMemoryModeTileSizeInNbCells = 2;
    Ptr<TbbParallelForInterface> executor;
    executor.Adopt(new TbbParallelForInterface());
    ASSERT_EQ(executor->Init(), 1);
    system->SetParallelFor(executor.Get());
    const std::vector<std::vector<char>> byTile = RunAll(new QuadProducer(SectorGroundWithWall()));
    // The executor is a local, while the system lives until TearDown, so the system has to let go
    // of it here.
    system->SetParallelFor(nullptr);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(Out("TempTiles/S/Tile_1_0"))); // the cells came from tile files
    // Compares bytes, so neither the tiles nor the order in which the parallel cells finish may
    // influence the result.
    EXPECT_EQ(byTile, atOnce);
    // Both runs should be silent; whatever was logged is reported with its own text.
    for (const auto &seen : log.seen)
        ADD_FAILURE() << seen.second;
}

// The sector's ".ColData" holds its meshes in one IndexedMeshArrayBlob: the input mesh, then the
// collision triangles the sector consumed.
TEST_F(GeneratorSectorBuilderTest, TheColDataHoldsTheSectorsMeshesInOneArrayBlob) {
    // RunAll() adopts this pointer, so the mesh has to be set up before the call and the producer
    // left alone after it.
    auto *producer = new QuadProducer({{0, 0, 60, 40, 0}});
    producer->m_indexedMesh.Adopt(new SharedIndexedMesh());
    // The two triangles form a 2 m square and share the diagonal from (10, 10) to (12, 12). Their
    // six corners are four distinct points, which gives the 4 vertices and 6 indices expected
    // below.
    producer->m_indexedMesh->m_mesh->AddTriangle({10, 10, 0}, {12, 10, 0}, {12, 12, 0});
    producer->m_indexedMesh->m_mesh->AddTriangle({10, 10, 0}, {12, 12, 0}, {10, 12, 0});
    ASSERT_FALSE(RunAll(producer).empty());

    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    ASSERT_TRUE(aggregate->LoadFromFile(Out("S.ColData").c_str(), nullptr));
    // The meshes must not also appear as blobs of their own next to the array.
    EXPECT_EQ(aggregate->FindCollection(BlobTypeTraits<IndexedMeshBlob>::typeId), nullptr);
    const BlobHandler *handler = aggregate->FindSingleHandler(BlobTypeTraits<IndexedMeshArrayBlob>::typeId);
    ASSERT_NE(handler, nullptr);
    const auto &array = *static_cast<const IndexedMeshArrayBlob *>(handler->GetBlob());
    ASSERT_EQ(array.m_meshes.GetCount(), 2u);
    const IndexedMeshBlob &input = array.m_meshes.GetValues()[0], &consumed = array.m_meshes.GetValues()[1];
    EXPECT_EQ(input.m_vertices.GetCount(), 4u); // welded
    ASSERT_EQ(input.m_indices.GetCount(), 6u);
    // The second index belongs to the second corner of the first triangle, (12, 10, 0), so x is
    // 12. Going through the index keeps the check free of the order in which welding stores the
    // vertices.
    EXPECT_EQ(input.m_vertices.GetValues()[input.m_indices.GetValues()[1]].x, 12.0f);
    // The ground's two triangles: the input mesh's stay in its own entry.
    EXPECT_EQ(consumed.m_indices.GetCount(), 6u);
}

// Cells (0, 0) and (3, 1) of 20 m give the extent 0, 0, 80, 40; without any element the box is the
// empty one.
TEST_F(GeneratorSectorBuilderTest, ExtentOfTheGeneratedCells) {
    // Each box lies inside one cell: 5 / 20 gives 0 on both axes, while 65 / 20 = 3.25 and 25 / 20
    // = 1.25 give cell (3, 1).
    ASSERT_FALSE(RunAll(new QuadProducer({{5, 5, 15, 15, 0}, {65, 25, 75, 35, 0}})).empty());
    const float c = system->GetParameters().m_effectiveCellSize;
    // The expected numbers below hold for 20 m cells only, so a changed default stops the test
    // here.
    ASSERT_EQ(c, 20.0f);
    CellBox box;
    builder->ComputeCellBox(box);
    // The box spans from the lowest to the highest cell with both included: x 0 to 3 is 4 columns,
    // y 0 to 1 is 2 rows. Times 20 m, that makes 80 and 40. The two cells between the occupied
    // ones count although they hold nothing.
    EXPECT_EQ(box.m_countX, 4);
    EXPECT_EQ(box.m_countY, 2);
    float extent[4];
    builder->ComputeExtent(extent);
    const float expected[4] = {0, 0, 80, 40};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(extent[i], expected[i]) << i;

    // A fresh builder has no elements yet. The output array still holds the former extent, so the
    // comparison also shows that all four values are written.
    Make().ComputeExtent(extent);
    // The minimum lies far above the maximum, which no real extent can do. The products are formed
    // in float, as exact equality is asked for below.
    const float empty[4] = {2147483647.0f * c, 2147483647.0f * c, -2147483646.0f * c, -2147483646.0f * c};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(extent[i], empty[i]) << i;
}

// Which files a run writes: the regular and the patch NavData, the warning of a sector without
// elements, and when ColData is kept in memory only.
TEST_F(GeneratorSectorBuilderTest, OutputFiles) {
    // One run: the kind of sector and its input, the ColData option and the change state, then the
    // NavData file name and whether a ColData file is expected.
    struct Row {
        const char *what;
        bool patch;
        bool noInput;
        u8 writeColData;
        u32 change;
        const char *navData;
        bool colDataFile;
    };
    // Each row departs from the regular one in a single respect. A ColData file needs both the
    // option and a changed sector, while the NavData file is written in all of these rows.
    const Row rows[] = {
        {"regular", false, false, 1, GeneratorSector::Change_Changed, "S.NavData", true},
        {"patch at revision 7", true, false, 1, GeneratorSector::Change_Changed, "S.Patch.7.NavData", true},
        {"no element", false, true, 1, GeneratorSector::Change_Changed, "S.NavData", true},
        {"ColData files off", false, false, 0, GeneratorSector::Change_Changed, "S.NavData", false},
        {"unchanged sector", false, false, 1, GeneratorSector::Change_Unchanged, "S.NavData", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Empties the folder so that a file left by the row before can't pass for this row's
        // output.
        fs::remove_all(dir + "/out");
        fs::create_directories(dir + "/out");
        log.seen.clear();
        // A new sector has none of the NavData or ColData of the former row, which the pointer
        // checks at the end depend on.
        sector.Adopt(new GeneratorSector(OvGuid(3u, 1u, 4u, 1u), "S"));
        sector->m_isClientInputSaveEnabled = 0;
        sector->m_colDataSwitch = 0;
        sector->m_inputSource = GeneratorSector::InputSource_Producer;
        sector->m_sectorChange = row.change;
        sector->m_isPatch = row.patch ? 1 : 0;
        record.Adopt(new GeneratorInputOutput());
        record->m_runOptions.m_doWriteColDataFiles = row.writeColData;
        // Becomes part of a patch file's name, as in S.Patch.7.NavData; the regular name doesn't
        // carry it.
        record->m_runOptions.m_generationRevision = 7;
        // Has to come before Make(), because the system's Init works out the generation mode from
        // the sectors in the record.
        record->m_sectorList.AddSector(sector); // a changed patch sector makes a patch run
        Make();
        Ptr<QuadProducer> producer;
        producer.Adopt(new QuadProducer(row.noInput ? std::vector<ProducerBox>{}
                                                    : std::vector<ProducerBox>{{5, 5, 15, 15, 0}}));
        ASSERT_TRUE(builder->ProduceInputs(producer.Get()));
        // Without cells no element is created, which leads to the warning. The steps below must
        // still succeed.
        if (!row.noInput) AddCells();
        ASSERT_TRUE(builder->GenerateCells(loader.get()));
        ASSERT_TRUE(builder->AggregateNavDataElements());
        EXPECT_TRUE(fs::exists(Out(row.navData)));
        // A patch run must leave the regular result alone, both on disk and in the sector.
        if (row.patch) {
            EXPECT_FALSE(fs::exists(Out("S.NavData")));
            EXPECT_EQ(sector->m_navData.Get(), nullptr);
            EXPECT_NE(sector->m_patchNavData.Get(), nullptr);
        }
        EXPECT_EQ(fs::exists(Out("S.ColData")), row.colDataFile);
        // Holds for each row, also where no ColData file is written.
        EXPECT_NE(sector->m_colData.Get(), nullptr);
        // The emptiness test guards the index. Only the first message is looked at, so the log has
        // to be cleared at the start of each row.
        const bool warned =
            !log.seen.empty() && log.seen[0].second.find("nothing worth saving") != std::string::npos;
        EXPECT_EQ(warned, row.noInput);
        // Even without elements the file has to be one that loads.
        if (row.noInput) {
            NavData loaded;
            EXPECT_TRUE(loaded.Load(Out("S.NavData").c_str())); // the SectorDescriptor alone
        }
    }
}

namespace {

// Runs every element in order and reports one of them failed, as a loop whose cell failed does.
class OneFailureExecutor final : public ParallelForInterface {
public:
    int Init() override { return 1; }
    int Terminate() override { return 1; }
    // Runs the elements one after another on the calling thread, so the cells really are
    // generated. Only the count set afterwards says that one failed.
    int ParallelFor(void **elements, u64 count, IParallelElementFunctor &functor) override {
        for (u64 i = 0; i < count; ++i)
            functor.DoOneElement(elements[i]);
        // The return value stays 1, so a caller that looks at it alone would take the loop for a
        // success.
        m_failedCount.store(1);
        return 1;
    }
};

} // namespace

// Limited-memory tiles: a negative cell lies in the tile left of 0, the loader keeps and reuses
// what it loaded, and a tile that cannot be loaded fails the element with nothing kept.
TEST_F(GeneratorSectorBuilderTest, TilesOfTheLimitedMemoryMode) {
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    // A tile covers 25 x 25 cells, so tile 0 holds cells 0 to 24 and tile -1 holds cells -25 to
    // -1.
    record->m_runOptions.m_limitedMemoryModeTileSizeInNbCells = 25;
    Ptr<QuadProducer> producer;
    // With cells of 20 m the first box lies in cell (-1, 0) and the second in cell (0, 0). They
    // are neighbours, yet belong to different tiles.
    producer.Adopt(new QuadProducer({{-15, 5, -5, 15, 0}, {5, 5, 15, 15, 0}}));
    ASSERT_TRUE(Make().ProduceInputs(producer.Get()));
    AddCells();
    GeneratorNavDataElement &element = *builder->GetOrCreateNavDataElement(Key());
    // Cell -1 has to be divided by 25 rounding down, which gives tile -1. Rounding toward zero
    // would put it into tile 0 together with cell 0.
    const GeneratorInputTile *tile = element.FindTile(-1, 0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->m_minX, -25);
    EXPECT_EQ(tile->m_maxX, -1);
    EXPECT_EQ(tile->m_minY, 0);
    EXPECT_EQ(tile->m_maxY, 24);
    EXPECT_TRUE(tile->HasInput(-1, 0));
    EXPECT_EQ(tile->CountCellsWithInput(), 1u);
    ASSERT_EQ(element.GetTileCount(), 2u);

    GeneratorInputTile &left = *element.FindTile(-1, 0);
    ASSERT_TRUE(loader->LoadTileInputs(left));
    // Remembered as a bare address, to tell a reused blob from one that was read again.
    const BlobHandler *first = left.m_entries[0].m_tileBlob.Get();
    ASSERT_NE(first, nullptr);
    // Only the tile gives up its inputs; the loader keeps its own hold on the blob, so the next
    // load can return the same one.
    left.ReleaseInputs();
    ASSERT_TRUE(loader->LoadTileInputs(left));
    EXPECT_EQ(left.m_entries[0].m_tileBlob.Get(), first); // reused, not read again
    EXPECT_EQ(loader->GetLoadedCount(), 1u);
    Array<const InputCellBlob *> inputs;
    // Asks for a single cell of the tile by its position; the blob found must carry that same
    // position.
    left.GetCellInputs(-1, 0, inputs);
    ASSERT_EQ(inputs.GetSize(), 1u);
    ASSERT_NE(inputs[0], nullptr);
    EXPECT_EQ(inputs[0]->m_cellX, -1);
    left.ReleaseInputs();
    // Empties the loader, so the loads that follow can't be served from what it kept.
    loader->DropLoadedTiles();

    // Takes away the file of tile (0, 0) alone; the left tile can still be read.
    fs::remove(Out("TempTiles/S/Tile_0_0"));
    GeneratorInputTile &right = *element.FindTile(0, 0);
    // Gives the loader something to hold, so that the count of 0 after the failure below means it
    // was dropped and not that it was never there.
    ASSERT_TRUE(loader->LoadTileInputs(left));
    EXPECT_FALSE(loader->LoadTileInputs(right));
    EXPECT_EQ(loader->GetLoadedCount(), 0u);
    for (const GeneratorInputTile::Entry &e : right.m_entries)
        EXPECT_EQ(e.m_tileBlob.Get(), nullptr);
    // The left tile still has its inputs from the successful load; they are let go before the
    // builder works through the same tiles.
    left.ReleaseInputs();
    // The missing file makes the whole step fail, not just the cell that needed it.
    EXPECT_FALSE(builder->GenerateCells(loader.get()));
    // The tiles are gone from the element now, so the references left and right must not be used
    // past this point.
    EXPECT_EQ(element.GetTileCount(), 0u); // released whatever the result
    EXPECT_FALSE(log.seen.empty());
}

// The cells come out sorted by (x, then y); a floorless element gives no blob in mode 1; a cell
// counted failed by the executor fails the element; equal largest timings keep the first cell.
TEST_F(GeneratorSectorBuilderTest, ElementCellsBlobsAndTimings) {
    Ptr<QuadProducer> producer;
    // The boxes are given out of order. They lie in cells (2, 0), (0, 1), (0, 0) and (-1, 3), so
    // the sorted result is (-1, 3), (0, 0), (0, 1), (2, 0).
    producer.Adopt(
        new QuadProducer({{45, 5, 55, 15, 0}, {5, 25, 15, 35, 0}, {5, 5, 15, 15, 0}, {-15, 65, -5, 75, 0}}));
    ASSERT_TRUE(Make().ProduceInputs(producer.Get()));
    AddCells();
    GeneratorNavDataElement &element = *builder->GetOrCreateNavDataElement(Key());
    ASSERT_TRUE(element.GenerateCells(loader.get()));
    std::vector<std::pair<i32, i32>> order;
    for (const Ptr<BlobHandler> &cell : element.GetCells()) {
        const auto *blob = static_cast<const NavCellBlob *>(cell->GetBlob());
        order.emplace_back(blob->m_cellPos.x, blob->m_cellPos.y);
    }
    // Pairs compare their first member and then the second, which is just the order by x, then y.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << order.size();
    // An empty or shortened list would also count as sorted, so the number is checked too.
    EXPECT_EQ(order.size(), 4u);

    // Only a sliver under a wall: no floor anywhere.
    Ptr<QuadProducer> sliver;
    // A square 0.1 m wide, far narrower than the default entity radius of 0.4 m, so no walkable
    // floor is left.
    sliver.Adopt(new QuadProducer({{5, 5, 5.1f, 5.1f, 0}}));
    // Replaces the builder, so the element taken from the former one is not used from here on.
    ASSERT_TRUE(Make().ProduceInputs(sliver.Get()));
    AddCells();
    GeneratorNavDataElement &floorless = *builder->GetOrCreateNavDataElement(Key());
    ASSERT_TRUE(floorless.GenerateCells(loader.get()));
    // Mode 0 gives a blob even for an element without floor.
    ASSERT_TRUE(floorless.BuildNavMeshElementBlob(0));
    EXPECT_NE(floorless.GetNavMeshElementBlob(), nullptr);
    // Mode 1 succeeds as well but leaves no blob, and the one from mode 0 is gone. A true result
    // therefore doesn't promise a blob, and callers have to test the pointer, as RunAll() does.
    ASSERT_TRUE(floorless.BuildNavMeshElementBlob(1));
    EXPECT_EQ(floorless.GetNavMeshElementBlob(), nullptr);

    Ptr<OneFailureExecutor> executor;
    executor.Adopt(new OneFailureExecutor());
    system->SetParallelFor(executor.Get());
    // The producer of the first part serves again with a new builder; its four cells generate
    // well, so the failure can only come from the executor's count.
    ASSERT_TRUE(Make().ProduceInputs(producer.Get()));
    AddCells();
    EXPECT_FALSE(builder->GenerateCells(loader.get()));
    system->SetParallelFor(nullptr);

    GeneratorProfilingStats profile;
    float timings[GeneratorProfilingStats::EntryCount] = {2, 3, 0, 0, 0, 0};
    // The arguments after the timings are the x and y of the cell they were measured in.
    profile.Accumulate(timings, 1, 1);
    timings[1] = 3.0f; // equal: the first cell stays
    timings[0] = 2.5f; // larger: this cell takes it
    profile.Accumulate(timings, 2, 5);
    EXPECT_EQ(profile.m_entries[0].x, 2);
    // Sums keep growing whichever cell holds the maximum: 2 + 2.5 = 4.5. Cell (2, 5) takes entry 0
    // because 2.5 is larger than 2.
    EXPECT_EQ(profile.m_entries[0].sumMs, 4.5f);
    // Entry 1 got 3 twice, and an equal time doesn't displace the cell already there.
    EXPECT_EQ(profile.m_entries[1].x, 1);
    EXPECT_EQ(profile.m_entries[1].y, 1);
}

// Every failing step logs what failed, naming the file before the sector, and answers false.
TEST_F(GeneratorSectorBuilderTest, FailuresNameTheFileThenTheSector) {
    // One way to fail: its name, which also selects the set-up below, the step that has to fail,
    // and the texts the log must contain in this order.
    struct Row {
        const char *what;
        int step; // 0 production, 1 aggregation
        std::vector<std::string> texts;
    };
    const Row rows[] = {
        {"no producer", 0, {"Sector [S] has no input producer"}},
        {"failing producer", 0, {"producer->ProduceSectorInputs() FAILED"}},
        {"missing ClientInput", 0, {"InputProducerFromClientInput::Produce(", "S.ClientInput"}},
        {"unwritable NavData", 1, {"Could not save NavData [", "Could not Save NavData for sector [S]"}},
        {"unwritable tile parts", 0, {"Could not finish the input of sector [S]"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        log.seen.clear();
        sector.Adopt(new GeneratorSector(OvGuid(3u, 1u, 4u, 1u), "S"));
        sector->m_isClientInputSaveEnabled = 0;
        // For this row the producer passed below isn't the source; the sector reads S.ClientInput,
        // which nothing in the test writes.
        sector->m_inputSource = std::string(row.what) == "missing ClientInput"
                                    ? GeneratorSector::InputSource_ClientInputFile
                                    : GeneratorSector::InputSource_Producer;
        const bool parts = std::string(row.what) == "unwritable tile parts";
        record->m_runOptions.m_doEnableLimitedMemoryMode = parts ? 1 : 0;
        // A plain file with the folder's name keeps the folder from being created, so the parts
        // can't be written.
        if (parts) std::ofstream(dir + "/out/TempParts") << "a file where the folder goes";
        Make();
        Ptr<QuadProducer> producer;
        // The second argument makes the producer report failure when it is asked for inputs.
        producer.Adopt(new QuadProducer({{5, 5, 15, 15, 0}}, std::string(row.what) == "failing producer"));
        const bool produced =
            builder->ProduceInputs(std::string(row.what) == "no producer" ? nullptr : producer.Get());
        if (row.step == 0) {
            EXPECT_FALSE(produced);
            // A failed production must not leave the sector marked as ready for the next step.
            EXPECT_FALSE(builder->AreInputsProduced());
        } else {
            ASSERT_TRUE(produced);
            AddCells();
            ASSERT_TRUE(builder->GenerateCells(loader.get()));
            // Done only after the cells are generated, so that saving is the first thing to meet
            // the missing folder. A file in its place also prevents it from being created again.
            fs::remove_all(dir + "/out");
            std::ofstream(dir + "/out") << "a file where the folder was";
            EXPECT_FALSE(builder->AggregateNavDataElements());
            // The file has to go first, since a directory can't be created under a name that a
            // file holds. The next row needs the folder back.
            fs::remove(dir + "/out");
            fs::create_directories(dir + "/out");
        }
        // Joins the messages in the order they were logged, so one search covers texts from
        // different messages.
        std::string all;
        for (const auto &s : log.seen)
            all += s.second;
        size_t at = 0;
        for (const std::string &text : row.texts) {
            // Starts where the previous text was found, so a text that occurs only earlier counts
            // as missing. This is what checks that the file is named before the sector.
            const size_t found = all.find(text, at);
            EXPECT_NE(found, std::string::npos) << text << " in " << all;
            // After a miss the position stays, so the remaining texts are still looked for and
            // reported one by one.
            at = found == std::string::npos ? at : found;
        }
    }
}
