/*
 * Builds a small database and checks how many triangles of floors, abstract graphs and nav graphs
 * are drawn from it. The fixture fills the database once for each test. Drawing goes into
 * recording geometries, whose triangles are then sorted into the three groups by colour alone. One
 * test drives a builder directly with a cell box and flags; the other lets the database's own
 * manager build a geometry for each tile and looks at what each received.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/fakegeometry.h"
#include "navigation/support/testabstractgraph.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/visualsystem/databasegeometrybuilder.h"

#include <list>
#include <memory>

using namespace Ostra;

namespace {

const VisualColor Lime(0x00, 0xFF, 0x00), Orange(0xFF, 0xA5, 0x00);

// Floors (two triangles each) in cells (0, 0), (1, 0) and (5, 0); an abstract graph of one node
// in cell (10, 10); a two-way nav graph of two vertices.
class DatabaseGeometryBuilderTest : public navtest::DatabaseTest {
protected:
    DatabaseGeometryBuilderTest() : DatabaseTest(true) {}
    void SetUp() override {
        DatabaseTest::SetUp();
        navtest::TestMesh mesh;
        // The tile test relies on this spread: cells 0 and 1 share tile (0, 0), while cell 5 falls
        // into tile (1, 0).
        for (i32 x : {0, 1, 5})
            mesh.AddFloor(x, 0).AddSquare(0, 0, 32, 32);
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::TestAbstractGraph far;
        // Cell (10, 10) holds no floor, so a cell box can take in the abstract graph while missing
        // the floors.
        far.AddCell(10, 10).sides[0] = {{32, 10, 0.0f}};
        // The database is handed a pointer into the image's bytes. A list leaves its elements in
        // place when more are added, so such pointers stay valid.
        graphImages.push_back(far.Build());
        ASSERT_NE(database->m_abstractGraphCellGrid->InsertAbstractGraph(
                      reinterpret_cast<const AbstractGraphBlob *>(graphImages.back().data())),
                  nullptr);
        navGraph = std::make_unique<navtest::TestNavGraph>(std::vector<std::vector<u16>>{{1}, {0}});
        database->m_activeNavFloorGrid->m_linkedNavGraphs.PushBack(navGraph->graph);
    }
    void TearDown() override {
        // The grid's list is emptied first, while the graph still exists, so that the grid does
        // not refer to a destroyed graph when the base class tears the database down.
        database->m_activeNavFloorGrid->m_linkedNavGraphs.Clear();
        navGraph.reset();
        DatabaseTest::TearDown();
    }

    // Floor triangles, abstract-graph triangles and nav-graph triangles drawn.
    struct Drawn {
        size_t floors = 0, abstractGraphs = 0, navGraphs = 0;
        bool operator==(const Drawn &) const = default;
    };
    // Colour is the sole clue to a triangle's source: lime or orange means abstract graph, opaque
    // black means floor, and what is left counts as nav graph. A nav graph drawn in opaque black
    // would therefore be counted as floor.
    static Drawn Sort(const navtest::RecordingVisualGeometry &g) {
        Drawn d;
        for (const VisualTriangleRecord &t : g.triangles) {
            if (t.m_color == Lime || t.m_color == Orange)
                ++d.abstractGraphs;
            else if (t.m_color.a == 255 && (t.m_color.r | t.m_color.g | t.m_color.b) == 0)
                ++d.floors; // tags without a colour
            else
                ++d.navGraphs;
        }
        return d;
    }

    navtest::BlobImage image;
    std::list<navtest::BlobImage> graphImages;
    std::unique_ptr<navtest::TestNavGraph> navGraph;
};

} // namespace

TEST_F(DatabaseGeometryBuilderTest, TheBoxAndFlagsChooseWhatIsDrawn) {
    // Two points of 12 triangles and the low-detail two-way edge's two.
    const size_t graph = 2 * 12 + 2;
    // The expected counts read floors, abstract graphs, nav graphs. The default box takes in all
    // three floors, 3 * 2 = 6 triangles. The box of cell (1, 0) cuts the floors to 2 but leaves
    // the nav graph whole at 26. The last two rows share one box outside both grids: the nav graph
    // is left out with all flags set, yet drawn in full when it alone is asked for.
    struct Row {
        const char *name;
        CellBox box;
        bool floors, navGraphs, abstractGraphs;
        Drawn drawn;
    } rows[] = {
        {"everything", CellBox(), true, true, true, {6, 1, graph}},
        {"one cell", CellBox(1, 0, 1, 0), true, true, false, {2, 0, graph}},
        {"off the grid", CellBox(10, 10, 12, 12), true, true, true, {0, 1, 0}},
        {"off both grids", CellBox(20, 20, 21, 21), true, true, true, {0, 0, 0}},
        {"graphs only", CellBox(20, 20, 21, 21), false, true, false, {0, 0, graph}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DatabaseGeometryBuilder builder(database.get());
        builder.m_cellBox = row.box;
        builder.m_drawFloors = row.floors;
        builder.m_drawNavGraphs = row.navGraphs;
        builder.m_drawAbstractGraphs = row.abstractGraphs;
        const auto g = navtest::Draw(builder);
        const Drawn drawn = Sort(*g);
        EXPECT_EQ(drawn.floors, row.drawn.floors);
        EXPECT_EQ(drawn.abstractGraphs, row.drawn.abstractGraphs);
        EXPECT_EQ(drawn.navGraphs, row.drawn.navGraphs);
    }
}

// Each tile's geometry gets its own cells' floors; the graphs' geometry gets the nav graph only.
TEST_F(DatabaseGeometryBuilderTest, InTileModeEachTileDrawsItsCells) {
    DatabaseGeometryBuildingManager &manager = database->m_geometryBuildingManager;
    Ptr<navtest::FakeGeometryFactory> factory;
    factory.Adopt(new navtest::FakeGeometryFactory());
    manager.SetVisualGeometryFactory(factory.Get());
    // The fixture put the nav graph straight into the grid's list, so the manager is told of the
    // change here, before it builds.
    manager.OnNavGraphLinkChange();
    manager.BuildGeometry(true);
    const DatabaseGeometryBuildingManager::Tile *first = manager.GetTile({0, 0});
    const DatabaseGeometryBuildingManager::Tile *second = manager.GetTile({1, 0});
    // Each pointer is tested before it is followed, and a missing tile ends the test before the
    // casts below.
    ASSERT_TRUE(first && first->m_geometry && second && second->m_geometry);
    EXPECT_EQ(Sort(*static_cast<navtest::RecordingVisualGeometry *>(first->m_geometry)), (Drawn{4, 0, 0}));
    EXPECT_EQ(Sort(*static_cast<navtest::RecordingVisualGeometry *>(second->m_geometry)), (Drawn{2, 0, 0}));
    bool sawGraphs = false;
    // The graphs' geometry is not fetched by tile, so it is looked for among all those the factory
    // made: one of them must hold the 26 nav-graph triangles and nothing else.
    for (const auto &made : factory->made)
        sawGraphs |= Sort(*made) == Drawn{0, 0, 2 * 12 + 2};
    EXPECT_TRUE(sawGraphs);
    // The manager belongs to the database, which outlives this test's factory, so it must let go
    // of the factory before the local pointer releases it.
    manager.SetVisualGeometryFactory(nullptr);
}
