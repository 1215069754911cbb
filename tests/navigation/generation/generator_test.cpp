#include "navigation/support/navdatapath.h"
#include "navigation/support/quadproducer.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/generator/generateddataindexbuilders.h"
#include "wendralgeneration/generator/generator.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/parallelforinterface.h"
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/navdata/generateddataindex.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/world.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::ProducerBox;
using navtest::QuadProducer;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {

// Runs every cell and reports one of them failed.
class FailingCellExecutor final : public ParallelForInterface {
public:
    int Init() override { return 1; }
    int Terminate() override {
        ++m_terminated;
        return 1;
    }
    int ParallelFor(void **elements, u64 count, IParallelElementFunctor &functor) override {
        for (u64 i = 0; i < count; ++i)
            functor.DoOneElement(elements[i]);
        m_failedCount.store(1);
        return 1;
    }
    int m_terminated = 0;
};

class GeneratorTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        record.Adopt(new GeneratorInputOutput());
        record->m_runOptions.m_doLogReport = 0;
    }
    void TearDown() override {
        generator.Reset();
        record.Reset();
        TempFolderTest::TearDown();
    }
    Generator &Make(std::vector<ProducerBox> quads, ParallelForInterface *executor = nullptr,
                    bool fails = false) {
        Ptr<QuadProducer> producer;
        producer.Adopt(new QuadProducer(std::move(quads), fails));
        generator.Adopt(new Generator(producer.Get(), executor));
        generator->SetOutputDirectory(dir.c_str(), "out");
        return *generator;
    }
    GeneratorSector &AddSector(const char *name, u32 id) {
        Ptr<GeneratorSector> sector;
        sector.Adopt(new GeneratorSector(OvGuid(id, 0u, 0u, 0u), name));
        record->AddSector(sector);
        return *sector;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto &s : log.seen)
            texts.push_back(s.second);
        return texts;
    }

    Ptr<GeneratorInputOutput> record;
    Ptr<Generator> generator;
};

u32 EntryCount(const Ptr<BlobHandler> &handler) {
    return handler && handler->GetBlob()
               ? static_cast<const BlobArray<DataIndexEntryBlob> *>(handler->GetBlob())->GetCount()
               : 0;
}

std::vector<ProducerBox> GroundWithWall() {
    return {{0, 0, 40, 40, 0}, {8, 8, 10, 10, 1}, {19.5f, 0, 20.5f, 30, 2}};
}

} // namespace

// No sector: success, an index listing nothing and the record file; the revision grows per run.
TEST_F(GeneratorTest, ARunWithoutSectors) {
    Make({});
    EXPECT_EQ(generator->Generate(*record), 1);
    EXPECT_EQ(generator->Generate(*record), 1);
    EXPECT_EQ(record->m_runOptions.m_generationRevision, 2u);
    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    ASSERT_TRUE(index->Load((dir + "/out/Generator.DataIndex").c_str(), nullptr, 7));
    EXPECT_EQ(EntryCount(index->m_navDataIndex) + EntryCount(index->m_colDataIndex) +
                  EntryCount(index->m_abstractDataIndex),
              0u);
    Ptr<GeneratorInputOutput> saved;
    saved.Adopt(new GeneratorInputOutput());
    ASSERT_EQ(saved->Load((dir + "/out/Generator.GenIO").c_str()), 1);
    EXPECT_EQ(saved->GetSectorCount(), 0u);
}

// A 40 m ground with a wall: ".NavData" and ".GenIO" (the sector unchanged, with its cell box) are
// written, the progress lines come in order, and a path goes round the wall. A removed sector is
// gone from the record afterwards.
TEST_F(GeneratorTest, OneSectorToItsNavDataAndRecord) {
    record->m_runOptions.m_doLogProgress = 1;
    AddSector("arena", 1);
    AddSector("gone", 2).m_sectorChange = GeneratorSector::Change_Removed;
    Make(GroundWithWall());
    ASSERT_EQ(generator->Generate(*record), 1);
    std::vector<std::string> progress;
    for (const std::string &t : Texts())
        if (t.rfind("Generator Progress: ", 0) == 0) progress.push_back(t.substr(20));
    const std::vector<std::string> expected = {
        "ProduceSectorInputs() BEGIN...\n",         "ProduceSectorInputs() DONE\n",
        "GenerateRawNavCells() BEGIN...\n",         "GenerateRawNavCells() DONE\n",
        "PerformIntegrationOfTagvolumes() BEGIN\n", "PerformIntegrationOfTagvolumes() DONE\n",
        "PerformSeedOrSurfaceFiltering() BEGIN\n",  "PerformSeedOrSurfaceFiltering() DONE\n"};
    EXPECT_EQ(progress, expected);

    Ptr<GeneratorInputOutput> saved;
    saved.Adopt(new GeneratorInputOutput());
    ASSERT_EQ(saved->Load((dir + "/out/Generator.GenIO").c_str()), 1);
    ASSERT_EQ(saved->GetSectorCount(), 1u);
    const GeneratorSector &sector = *saved->GetSector(0);
    EXPECT_STREQ(sector.m_sectorName.CStr(), "arena");
    EXPECT_EQ(sector.m_sectorChange, u32(GeneratorSector::Change_Unchanged));
    EXPECT_FALSE(sector.m_generatedCellBox.IsEmpty());
    EXPECT_LE(sector.m_generatedCellBox.m_minX, 0);
    EXPECT_GE(sector.m_generatedCellBox.m_maxX, 1);
    EXPECT_EQ(record->GetSectorCount(), 1u);

    Ptr<NavData> navData;
    navData.Adopt(new NavData());
    ASSERT_TRUE(navData->Load((dir + "/out/arena.NavData").c_str()));
    const std::vector<Vec3f> path = navtest::PathOverNavData(*navData, Vec3f{5, 5, 0}, Vec3f{35, 5, 0});
    float highestY = 0.0f;
    for (const Vec3f &p : path)
        highestY = p.y > highestY ? p.y : highestY;
    EXPECT_GT(highestY, 30.0f);
}

// Failures after the run started: the revision still grows, the parallel work is ended, the
// temporary folders go, and the record's sectors are left as they were.
TEST_F(GeneratorTest, FailuresEndTheRunCleanly) {
    struct Row {
        const char *what;
        bool producerFails;
        const char *text;
    };
    const Row rows[] = {
        {"production", true, "ProduceSectorInputs() FAILED"},
        {"raw generation", false, "Could not generate raw navCells for sector [arena]"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        log.seen.clear();
        fs::remove_all(dir + "/out");
        record.Adopt(new GeneratorInputOutput());
        record->m_runOptions.m_doLogReport = 0;
        record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
        record->m_runOptions.m_limitedMemoryModeTileSizeInNbCells = 1;
        AddSector("arena", 1);
        Ptr<FailingCellExecutor> executor;
        executor.Adopt(new FailingCellExecutor());
        Make(GroundWithWall(), executor.Get(), row.producerFails);
        EXPECT_EQ(generator->Generate(*record), 0);
        EXPECT_EQ(record->m_runOptions.m_generationRevision, 1u);
        EXPECT_EQ(executor->m_terminated, 1);
        EXPECT_FALSE(fs::exists(dir + "/out/TempParts"));
        EXPECT_FALSE(fs::exists(dir + "/out/TempTiles"));
        EXPECT_FALSE(fs::exists(dir + "/out/arena.NavData"));
        ASSERT_EQ(record->GetSectorCount(), 1u);
        EXPECT_EQ(record->GetSector(0)->m_sectorChange, u32(GeneratorSector::Change_Changed));
        bool found = false;
        for (const std::string &t : Texts())
            found = found || t.find(row.text) != std::string::npos;
        EXPECT_TRUE(found) << row.text;
        generator.Reset();
    }
}

// A single-core run with visual debugging records a capture file; without a file name it runs on
// without a server, saying so.
TEST_F(GeneratorTest, VisualDebugRecordsTheRun) {
    record->m_runOptions.m_doMultiCore = 0;
    record->m_runOptions.m_doVisualDebug = 1;
    const std::string capture = dir + "/generation.capture";
    std::snprintf(record->m_runOptions.m_visualDebugFileName,
                  sizeof(record->m_runOptions.m_visualDebugFileName), "%s", capture.c_str());
    AddSector("arena", 1);
    Make(GroundWithWall());
    ASSERT_EQ(generator->Generate(*record), 1);
    EXPECT_NE(generator->GetSystem().GetVisualDebugServer(), nullptr);
    generator.Reset(); // stops the server, closing the file
    EXPECT_TRUE(fs::exists(capture));
    EXPECT_GT(fs::file_size(capture), 0u);
    // The floor builder's drawings of each refined triangulation are in it.
    std::ifstream in(capture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("DynamicTriangulation"), std::string::npos);
    EXPECT_NE(bytes.find("DynamicNavFloorBuilder"), std::string::npos);

    record->m_runOptions.m_visualDebugFileName[0] = 0;
    log.seen.clear();
    Make(GroundWithWall());
    ASSERT_EQ(generator->Generate(*record), 1);
    EXPECT_EQ(generator->GetSystem().GetVisualDebugServer(), nullptr);
    bool said = false;
    for (const std::string &t : Texts())
        said = said || t.find("the generation will run with visual debug deactivated") != std::string::npos;
    EXPECT_TRUE(said);
}

// Regular mode: with every sector changed none is read back; in the next run the unchanged sector
// whose cells meet the changed one's input is produced from its ClientInput, one that left no
// cell is not.
TEST_F(GeneratorTest, UnchangedNeighboursOfChangedSectors) {
    AddSector("a", 1);
    AddSector("b", 2);
    Make({{5, 5, 15, 15, 0}});
    ASSERT_EQ(generator->Generate(*record), 1);
    EXPECT_EQ(generator->GetReport().m_clientInputLoadedCount, 0u);
    EXPECT_EQ(generator->GetReport().m_inputProducedCount, 2u);
    ASSERT_TRUE(fs::exists(dir + "/out/b.ClientInput"));

    ASSERT_EQ(record->GetSectorCount(), 2u);
    record->GetSectorByName("a")->m_sectorChange = GeneratorSector::Change_Changed;
    GeneratorSector &empty = AddSector("c", 3); // never generated: no cell, no ClientInput
    empty.m_sectorChange = GeneratorSector::Change_Unchanged;
    Make({{5, 5, 15, 15, 0}});
    ASSERT_EQ(generator->Generate(*record), 1) << (log.seen.empty() ? "" : log.seen.back().second);
    const GeneratorReport &report = generator->GetReport();
    EXPECT_EQ(report.m_inputProducedCount, 1u);
    EXPECT_EQ(report.m_clientInputLoadedCount, 1u);
    for (const GeneratorSectorReport &r : report.m_sectorReports)
        if (std::string(r.m_sectorName.CStr()) == "c") EXPECT_FALSE(r.HasEvent());
}

namespace {
// Each sector's own boxes.
class SectorQuadProducer final : public GeneratorInputProducer {
public:
    explicit SectorQuadProducer(std::map<std::string, std::vector<ProducerBox>> quads) {
        for (auto &[name, boxes] : quads)
            m_producers[name].Adopt(new QuadProducer(boxes));
    }
    bool ProduceSectorInputs(GeneratorSector &sector, ClientInputConsumer &consumer) override {
        const auto found = m_producers.find(sector.m_sectorName.CStr());
        return found == m_producers.end() || found->second->ProduceSectorInputs(sector, consumer);
    }

private:
    std::map<std::string, Ptr<QuadProducer>> m_producers;
};
} // namespace

// Two sectors along one 20 m wide strip, overlapping over x = 40 to 60, the only seed in the first
// one's own part: the overlap's navigation continues into both sectors' own, so it stays, and with
// both sectors' files in a world a path runs from one end of the strip to the other.
TEST_F(GeneratorTest, TheSeedOfOneSectorKeepsTheOverlapThatContinuesIntoItsMesh) {
    AddSector("a", 1).m_seedPoints.PushBack(Vec3f{5, 10, 0});
    AddSector("b", 2);
    Ptr<SectorQuadProducer> producer;
    producer.Adopt(new SectorQuadProducer({{"a", {{0, 0, 60, 20, 0}}}, {"b", {{40, 0, 100, 20, 0}}}}));
    generator.Adopt(new Generator(producer.Get(), nullptr));
    generator->SetOutputDirectory(dir.c_str(), "out");
    ASSERT_EQ(generator->Generate(*record), 1) << (log.seen.empty() ? "" : log.seen.back().second);

    World *world = new World(1);
    Ptr<NavData> navData[2];
    for (int i = 0; i < 2; ++i) {
        navData[i].Adopt(new NavData());
        ASSERT_TRUE(navData[i]->Load((dir + (i ? "/out/b.NavData" : "/out/a.NavData")).c_str()));
        ASSERT_TRUE(navData[i]->Init(world->GetDatabase(0)));
        ASSERT_TRUE(navData[i]->AddToDatabaseImmediate());
    }
    Ptr<AStarQuery<DefaultTraverseLogic>> query;
    query.Adopt(new AStarQuery<DefaultTraverseLogic>());
    query->BindToDatabase(world->GetDatabase(0));
    query->Initialize(Vec3f{5, 10, 0}, Vec3f{95, 10, 0});
    query->PerformQueryBlocking(nullptr);
    EXPECT_EQ(query->GetResult(), u32(AStarQueryResult_PathFound));
    query.Reset();
    for (Ptr<NavData> &n : navData)
        n->RemoveFromDatabaseImmediate();
    delete world;
}

// A 100 m x 40 m sector with a wall, abstract graphs in chunks of two cells, and a sector without
// ground that gets none: the first one's ".AbstractData" loads beside its ".NavData", and a path from one end
// to the other over the graphs costs about what the same path over the mesh alone costs.
TEST_F(GeneratorTest, AbstractGraphsOfASectorServeAPathAcrossChunks) {
    record->m_abstractGraphParameters.m_doGenerateAbstractGraphs = 1;
    record->m_abstractGraphParameters.m_abstractGraphExtentsInNumberOfCells = 2;
    AddSector("arena", 1).m_navDataCellBox = CellBox(0, 0, 4, 1);    // cells of 20 m
    AddSector("bare", 2).m_navDataCellBox = CellBox(10, 10, 11, 11); // no ground: no graph
    Make({{0, 0, 100, 40, 0}, {49, 0, 51, 30, 2}});
    ASSERT_EQ(generator->Generate(*record), 1) << (log.seen.empty() ? "" : log.seen.back().second);
    EXPECT_EQ(generator->GetReport().m_abstractGraph.m_abstractGraphCount, 3u); // x chunks 2, 2, 1
    EXPECT_EQ(generator->GetReport().m_abstractGraph.m_navDataProcessedCount, 2u);
    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    ASSERT_TRUE(index->Load((dir + "/out/Generator.DataIndex").c_str(), nullptr, 7));
    EXPECT_EQ(EntryCount(index->m_abstractDataIndex), 1u); // arena's alone
    EXPECT_FALSE(fs::exists(dir + "/out/bare.AbstractData"));

    World *world = new World(1);
    {
        Database *database = world->GetDatabase(0);
        Ptr<NavData> mesh, graphs;
        mesh.Adopt(new NavData());
        graphs.Adopt(new NavData());
        ASSERT_TRUE(mesh->Load((dir + "/out/arena.NavData").c_str()));
        ASSERT_TRUE(graphs->Load((dir + "/out/arena.AbstractData").c_str()));
        EXPECT_STREQ(graphs->GetSectorName().CStr(), "arena");
        EXPECT_STREQ(graphs->GetGeneratorRelativeOutputDirectory().CStr(), "out");
        ASSERT_TRUE(mesh->Init(database) && mesh->AddToDatabaseImmediate());
        ASSERT_TRUE(graphs->Init(database) && graphs->AddToDatabaseImmediate());
        EXPECT_EQ(database->m_abstractGraphCellGrid->GetAbstractGraphCount(), 3u);

        auto cost = [database](u32 mode, bool &coarse) {
            Ptr<AStarQuery<DefaultTraverseLogic>> query;
            query.Adopt(new AStarQuery<DefaultTraverseLogic>());
            query->BindToDatabase(database);
            query->m_abstractGraphTraversalMode = mode;
            query->Initialize(Vec3f{3, 5, 0}, Vec3f{97, 5, 0});
            query->PerformQueryBlocking(nullptr);
            EXPECT_EQ(query->GetResult(), u32(AStarQueryResult_PathFound)) << mode;
            coarse = false;
            const Path *abstract = query->GetAbstractPath();
            for (u32 e = 0; abstract && e < abstract->GetEdgeCount(); ++e)
                coarse = coarse || abstract->GetEdgeType(e) == PathEdgeType_AbstractGraph;
            // Over the graphs the built path stops at the first graph node: the coarse path spans it all.
            const Path *whole = abstract ? abstract : query->GetPath();
            return whole ? whole->m_pathCost : 0.0f;
        };
        bool overGraphs = false, overMesh = true;
        const float viaGraphs = cost(PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS, overGraphs);
        const float viaMesh = cost(PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS, overMesh);
        EXPECT_TRUE(overGraphs);
        EXPECT_FALSE(overMesh);
        EXPECT_GT(viaMesh, 100.0f); // round the wall, not 94 m straight
        EXPECT_NEAR(viaGraphs, viaMesh, 0.1f * viaMesh);
        graphs->RemoveFromDatabaseImmediate();
        mesh->RemoveFromDatabaseImmediate();
    }
    delete world;
}
