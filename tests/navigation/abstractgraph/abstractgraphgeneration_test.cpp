// Abstract graphs made from a sector's mesh: the chunk split, the border cells of a chunk, the
// nodes and their floors, the cost table and the checks before a sector is taken.
#include "wendralruntime/abstractgraph/blobs/abstractgraphdatagenerator.h"

#if defined(WENDRAL_DEV)

#include "navigation/queries/raymesh.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

class AbstractGraphGenerationTest : public navtest::DatabaseTest {
protected:
    AbstractGraphGenerationTest() : DatabaseTest(true) {}
    void SetUp() override {
        DatabaseTest::SetUp();
        data = std::make_unique<AbstractGraphDataGenerator>();
    }
    void TearDown() override {
        data.reset();
        navData.Reset();
        DatabaseTest::TearDown();
    }
    // The mesh as a NavData associated with the database, not added; one sector's GUID makes it
    // the main mesh.
    Ptr<NavData> Load(navtest::TestMesh mesh) {
        if (mesh.guids.empty()) mesh.guids = {OvGuid(1u, 0u, 0u, 0u)};
        navDataImages.push_back(mesh.BuildAggregateImage());
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(navDataImages.back().data(), navDataImages.back().size()));
        EXPECT_TRUE(navData->Init(database.get()));
        return navData;
    }
    static navtest::TestFloor &Square(navtest::TestMesh &mesh, i32 x, i32 y, int x0 = 0, int x1 = 32) {
        navtest::TestFloor &f = mesh.AddFloor(x, y);
        f.AddSquare(x0, 0, x1, 32);
        return f;
    }
    // Generates with one chunk over the box; the first graph's blob.
    const AbstractGraphBlob *GenerateOne(const navtest::TestMesh &mesh) {
        EXPECT_TRUE(data->InitFromNavData(Load(mesh)));
        data->SetExtentInNumberOfCells(0);
        EXPECT_TRUE(data->Generate());
        return data->GetGraphCount() ? static_cast<const AbstractGraphBlob *>(data->GetGraph(0)->GetBlob())
                                     : nullptr;
    }
    static const AbstractGraphFloorBlob &Floor(const AbstractGraphBlob &g, u32 cell, u32 floor) {
        return *g.m_cells.GetValues()[cell].Get()->m_floors.GetValues()[floor].Get();
    }
    static float Cost(const AbstractGraphBlob &g, u32 a, u32 b) {
        const u32 n = g.GetNodeCount(), i = a < b ? a : b, j = a < b ? b : a;
        return g.m_costs.GetValues()[i * n - i * (i + 1) / 2 + j - i - 1];
    }

    std::unique_ptr<AbstractGraphDataGenerator> data;
    Ptr<NavData> navData;
};

TEST(AbstractGraphChunkSplit, RemainderSharedByFirstAndLast) {
    struct Row {
        i32 width;
        u32 extent;
        std::vector<i32> sizes;
    };
    const Row rows[] = {{23, 10, {7, 10, 6}}, {21, 10, {6, 10, 5}}, {11, 10, {6, 5}}, {20, 10, {10, 10}},
                        {10, 10, {10}},       {7, 10, {7}},         {5, 0, {5}},      {0, 10, {}}};
    for (const Row &row : rows) {
        Array<i32> sizes;
        AbstractGraphDataGenerator::SplitAxis(row.width, row.extent, sizes);
        EXPECT_EQ(std::vector<i32>(sizes.GetData(), sizes.GetData() + sizes.GetSize()), row.sizes)
            << row.width << " by " << row.extent;
    }
}

// Cells (0,0), (1,0) and (0,1), with no NavCell at (1,1): sides between two cells of the chunk
// go, sides facing the chunk's outside or the hole stay.
TEST_F(AbstractGraphGenerationTest, BorderCellsKeepOutsideAndHoleSides) {
    navtest::TestMesh mesh;
    Square(mesh, 0, 0);
    Square(mesh, 1, 0);
    Square(mesh, 0, 1);
    ASSERT_TRUE(data->InitFromNavData(Load(mesh)));
    ASSERT_TRUE(navData->AddToDatabaseImmediate());
    struct Row {
        CellBox chunk;
        std::vector<std::pair<CellPos, u8>> border;
    };
    const Row rows[] = {
        // One chunk: (1,0) keeps +x, +y (the hole) and -y, (0,1) +x (the hole), +y and -x; (0,0)
        // only -x and -y.
        {CellBox(0, 0, 1, 1), {{{0, 0}, 0b1100}, {{0, 1}, 0b0111}, {{1, 0}, 0b1011}}},
        // Each cell its own chunk: every side stays.
        {CellBox(0, 0, 0, 0), {{{0, 0}, 0b1111}}},
        {CellBox(1, 0, 1, 0), {{{1, 0}, 0b1111}}},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(data->ComputeBorderCells(row.chunk));
        std::vector<std::pair<CellPos, u8>> got;
        for (uptr i = 0; i < data->GetBorderCells().GetSize(); ++i)
            got.push_back({data->GetBorderCells()[i], data->GetBorderMasks()[i]});
        EXPECT_EQ(got, row.border) << row.chunk.m_minX << "," << row.chunk.m_minY;
        EXPECT_EQ(data->GetChunkFilter()->IsCellAllowed(CellPos{1, 1}), false);
    }
    navData->RemoveFromDatabaseImmediate();
}

// A row of two cells in one chunk: side order inside a floor, offsets of flagged sides without a
// half-edge and of unflagged ones, cell and floor indices, midpoints, and one connected group.
TEST_F(AbstractGraphGenerationTest, NodesOfFloorsAndSides) {
    navtest::TestMesh mesh;
    Square(mesh, 0, 0);
    Square(mesh, 1, 0);
    // Cell (3,0): a floor from pixel 3 to 6 (half-edges on +y and -y only) and one on the right
    // part (none on -x), so -x is not flagged. Cell (5,0): the same with a left floor from pixel
    // 0, so -x is flagged and the right floor has none there.
    Square(mesh, 3, 0, 3, 6);
    Square(mesh, 3, 0, 20, 32);
    Square(mesh, 5, 0, 0, 6);
    Square(mesh, 5, 0, 20, 32);
    const AbstractGraphBlob *g = GenerateOne(mesh);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->m_cells.GetCount(), 4u);
    ASSERT_EQ(g->GetNodeCount(), 3u + 3u + 2u + 3u + 3u + 3u);
    struct Row {
        u32 cell, floor, floorIdx, first;
        u16 firstOnSide[4], countOnSide[4];
    };
    const Row rows[] = {
        {0, 0, 0, 0, {0, 0, 1, 2}, {0, 1, 1, 1}}, // +x meets cell 1
        {1, 0, 0, 3, {0, 1, 0, 2}, {1, 1, 0, 1}}, // -x meets cell 0: offset 0
        {2, 0, 0, 6, {0, 0, 0, 1}, {0, 1, 0, 1}}, // flagged +x without half-edge, -x unflagged
        {2, 1, 1, 8, {0, 1, 0, 2}, {1, 1, 0, 1}},  {3, 0, 0, 11, {0, 0, 1, 2}, {0, 1, 1, 1}},
        {3, 1, 1, 14, {0, 1, 2, 2}, {1, 1, 0, 1}}, // flagged -x without half-edge: the running offset
    };
    for (const Row &row : rows) {
        const AbstractGraphFloorBlob &f = Floor(*g, row.cell, row.floor);
        EXPECT_EQ(f.m_floorIdx, row.floorIdx) << row.cell;
        EXPECT_EQ(f.m_firstNodeIdx, row.first) << row.cell;
        for (u32 s = 0; s < 4; ++s) {
            EXPECT_EQ(f.m_firstNodeOnSide[s], row.firstOnSide[s]) << row.cell << " side " << s;
            EXPECT_EQ(f.m_nodeCountOnSide[s], row.countOnSide[s]) << row.cell << " side " << s;
        }
        for (u32 i = 0; i < f.m_positions.GetCount(); ++i)
            EXPECT_EQ(g->m_nodes.GetValues()[row.first + i].m_cellIdx, row.cell);
    }
    // The +y node of the narrow floor: pixels 3 and 6 give 4.
    EXPECT_EQ(Floor(*g, 2, 0).m_positions.GetValues()[0].x, 4);
    EXPECT_EQ(Floor(*g, 2, 0).m_positions.GetValues()[0].y, 32);
    EXPECT_EQ(g->m_nodes.GetValues()[8].m_floorIdx, 1u);
    // Cells 0 and 1 are one group, each floor of cell 3 its own.
    const std::vector<std::vector<u32>> groups = {
        {0, 1, 2, 3, 4, 5}, {6, 7}, {8, 9, 10}, {11, 12, 13}, {14, 15, 16}};
    auto groupOf = [&groups](u32 n) {
        for (u32 k = 0; k < groups.size(); ++k)
            for (u32 m : groups[k])
                if (m == n) return k;
        return 99u;
    };
    for (u32 a = 0; a < 17; ++a)
        for (u32 b = a + 1; b < 17; ++b) {
            if (groupOf(a) == groupOf(b))
                EXPECT_GT(Cost(*g, a, b), 0.0f) << a << "-" << b;
            else
                EXPECT_EQ(Cost(*g, a, b), -1.0f) << a << "-" << b;
        }
    EXPECT_EQ(g->m_costs.GetCount(), 17u * 16u / 2u);
    // Across cell 0 from its +y node (16, 32) to its -y node (16, 0): a search's polyline, no
    // shorter than the straight line and not far above it.
    EXPECT_GE(Cost(*g, 0, 2), 31.9f * navtest::Px);
    EXPECT_LT(Cost(*g, 0, 2), 1.2f * 32 * navtest::Px);
    EXPECT_EQ(data->GetStatistics().m_graphCount, 1u);
    EXPECT_EQ(data->GetStatistics().m_averageNodeCount, 17u);
    // 30 + 2 + 3 x 6 ordered linked pairs over 17 nodes.
    EXPECT_EQ(data->GetStatistics().m_averageNeighbourCount, 50u / 17u);
}

// With an extent of one cell, two touching cells are two chunks and both keep their shared side.
TEST_F(AbstractGraphGenerationTest, EachChunkItsGraph) {
    navtest::TestMesh mesh;
    Square(mesh, 0, 0);
    Square(mesh, 1, 0);
    ASSERT_TRUE(data->InitFromNavData(Load(mesh)));
    data->SetExtentInNumberOfCells(1);
    ASSERT_TRUE(data->Generate());
    ASSERT_EQ(data->GetGraphCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const auto &g = *static_cast<const AbstractGraphBlob *>(data->GetGraph(i)->GetBlob());
        EXPECT_EQ(g.GetNodeCount(), 4u);
        EXPECT_EQ(g.m_cellBox.m_minX, i32(i));
        EXPECT_TRUE(g.IsConsistent(data->GetGraph(i)->GetDeepSize()));
    }
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_NotInDatabase);
}

// 1024 cells in a row, each 32 squares one pixel wide: 64 half-edges on the +y and -y sides of
// every cell, 65,538 nodes in one chunk, more than 16-bit indices hold.
TEST_F(AbstractGraphGenerationTest, TooManyNodesFailTheChunk) {
    navtest::TestMesh mesh;
    for (i32 cell = 0; cell < 1024; ++cell) {
        navtest::TestFloor &strip = mesh.AddFloor(cell, 0);
        for (int x = 0; x < 32; ++x)
            strip.AddSquare(x, 0, x + 1, 32);
    }
    ASSERT_TRUE(data->InitFromNavData(Load(mesh)));
    data->SetExtentInNumberOfCells(2048);
    EXPECT_FALSE(data->Generate());
    EXPECT_EQ(data->GetGraphCount(), 0u);
    EXPECT_TRUE(log.Saw("The chunk CellBox(0, 0, 1023, 0) needs more than 65535 nodes"));
    EXPECT_TRUE(log.Saw("Aborting AbtsractGraph Generation"));
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_NotInDatabase);
}

TEST_F(AbstractGraphGenerationTest, RefusedNavData) {
    navtest::TestMesh mesh;
    Square(mesh, 0, 0);
    {
        // A database that already holds a NavData.
        Ptr<NavData> other = Load(mesh);
        ASSERT_TRUE(other->AddToDatabaseImmediate());
        navtest::TestMesh second;
        Square(second, 4, 0);
        EXPECT_FALSE(data->InitFromNavData(Load(second)));
        EXPECT_TRUE(log.Saw("Database should be empty"));
        EXPECT_FALSE(data->InitFromNavData(other));
        EXPECT_TRUE(log.Saw("NavData should not be added to any Databases"));
        other->RemoveFromDatabaseImmediate();
    }
    {
        // Two meshes in one NavData.
        std::vector<navtest::BlobImage> images{mesh.Build(), mesh.Build()};
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        for (const navtest::BlobImage &image : images) {
            Ptr<BlobHandler> handler;
            handler.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
            std::memcpy(handler->AllocateBlob(image.size, sizeof(NavMeshElementBlob)), image.data(),
                        image.size);
            aggregate->AddBlobHandler(handler.Get());
        }
        Ptr<NavData> two;
        two.Adopt(new NavData());
        two->SetBlobAggregate(aggregate.Get());
        ASSERT_TRUE(two->Init(database.get()));
        EXPECT_FALSE(data->InitFromNavData(two));
        EXPECT_TRUE(
            log.Saw("NavData should be made of one ond only one NavMesh, overlap are not supported by "
                    "AbstractGraphs"));
    }
    EXPECT_FALSE(data->InitFromNavData(Ptr<NavData>()));
    EXPECT_TRUE(log.Saw("No database associated to this NavData"));
}

// A mesh without cells: nothing generated, the save only warns and writes no file.
TEST_F(AbstractGraphGenerationTest, MeshWithoutCellGivesNoGraph) {
    navtest::TestMesh empty;
    ASSERT_TRUE(data->InitFromNavData(Load(empty)));
    ASSERT_TRUE(data->Generate());
    EXPECT_EQ(data->GetGraphCount(), 0u);
    data->SetOutputDirectories("/nonexistent-folder", "sub");
    EXPECT_TRUE(data->SaveAbstractData("lonely", nullptr, 0));
    EXPECT_TRUE(log.Saw("No AbstractGraph to be saved for sector [lonely]"));
}

// A chunk whose border cells have half-edges only on their unflagged sides makes no node.
TEST_F(AbstractGraphGenerationTest, NoNodeGivesNoGraph) {
    navtest::TestMesh mesh;
    Square(mesh, 0, 0);
    ASSERT_TRUE(data->InitFromNavData(Load(mesh)));
    ASSERT_TRUE(navData->AddToDatabaseImmediate());
    AbstractGraphGenerator generator;
    generator.Init(*data);
    Ptr<CellBoxFilter> filter;
    filter.Adopt(new CellBoxFilter());
    filter->EnlargeAndAllowAll(CellBox(0, 0, 0, 0));
    const CellPos inside[] = {{0, 0}}, outside[] = {{2, 0}};
    const u8 none[] = {0};
    Ptr<BlobHandler> out;
    EXPECT_TRUE(generator.Generate(out, filter.Get(), inside, none, 1));
    EXPECT_EQ(out.Get(), nullptr);
    EXPECT_TRUE(log.Saw("AbstractGraph has no AbstractGraphNode"));
    const u8 all[] = {0xF};
    EXPECT_FALSE(generator.Generate(out, filter.Get(), outside, all, 1));
    EXPECT_TRUE(
        log.Saw("Given CellPosBorder #0 at (2, 0) is not inside the ActiveData's CellBox(0, 0, 0, 0)"));
    navData->RemoveFromDatabaseImmediate();
}

} // namespace

#endif
