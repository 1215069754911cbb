/*
 * Tests how the cell grid of a database takes in abstract graphs, joins facing nodes of
 * neighbouring cells and lets graphs go again. Small graphs in adjoining cells are inserted
 * directly or arrive with NavData, and the tests then read the links kept in each graph and the
 * grid's entry for each cell. Links name their partner by its index in the grid, so much of the
 * checking is about keeping them right when that index changes. The last tests cover the debug
 * drawing and the tiles marked for rebuilding.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/fakegeometry.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testabstractgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <list>
#include <string>

using namespace Ostra;
using navtest::TestAbstractGraph;

namespace {

class AbstractGraphCellGridTest : public navtest::DatabaseTest {
protected:
    AbstractGraphCellGridTest() : DatabaseTest(true) {}
    AbstractGraphCellGrid &Grid() { return *database->m_abstractGraphCellGrid; }
    // Builds the graph and gives the grid a pointer into the stored image. Returns null when the
    // grid refuses the graph.
    AbstractGraph *Insert(const TestAbstractGraph &graph) {
        images.push_back(graph.Build());
        return Grid().InsertAbstractGraph(reinterpret_cast<const AbstractGraphBlob *>(images.back().data()));
    }
    // Loads graphs, with a navmesh if one is given, as one NavData. The update carries out the
    // requested add before returning, so callers can look at the grid at once.
    NavData *Add(const std::vector<navtest::BlobImage> &graphs, const navtest::TestMesh *mesh = nullptr) {
        navtest::BlobImage element;
        if (mesh) element = mesh->Build();
        NavData *navData =
            LoadAndRequestAdd(navtest::AggregateImageWithGraphs(graphs, mesh ? &element : nullptr));
        database->UpdateNavDataImmediate();
        return navData;
    }
    // A link is the partner graph's index in the grid plus the node's number in that graph.
    // 0xFFFFFFFF with 0xFFFF means no partner.
    static void ExpectLink(const AbstractGraph &graph, u32 node, u32 graphIdx, u32 nodeIdx) {
        EXPECT_EQ(graph.m_links[node].m_graphIdx, graphIdx) << "node " << node;
        EXPECT_EQ(graph.m_links[node].m_nodeIdx, nodeIdx) << "node " << node;
    }
    static void ExpectUnlinked(const AbstractGraph &graph, u32 node) {
        EXPECT_FALSE(graph.IsNodeLinked(node)) << "node " << node;
    }

    // A list, because adding to it never moves the images already stored, and the grid was given
    // pointers to their data.
    std::list<navtest::BlobImage> images;
};

// Cell (0, 0): +x nodes at y 10 and 20 (nodes 0, 1), a -x node at y 5 (node 2); all at altitude 0.
TestAbstractGraph GraphA() {
    TestAbstractGraph g;
    auto &cell = g.AddCell(0, 0);
    // Nodes are numbered side by side in the order +x, +y, -x, -y, and within a side as listed.
    cell.sides[0] = {{32, 10, 0.0f}, {32, 20, 0.0f}};
    cell.sides[2] = {{0, 5, 0.0f}};
    return g;
}

// Cell (1, 0): a +x node at y 7 (node 0); -x nodes at y 20 and 10 (nodes 1, 2), 0.6 and 0.5 above
// A's, listed out of order so that joining has to sort them.
TestAbstractGraph GraphB() {
    TestAbstractGraph g;
    auto &cell = g.AddCell(1, 0);
    cell.sides[0] = {{32, 7, 0.0f}};
    // The node at y 20 gets number 1 and the one at y 10 number 2, so B's numbers run against A's.
    cell.sides[2] = {{0, 20, 0.6f}, {0, 10, 0.5f}};
    return g;
}

// Cell (2, 0): a -x node facing B's +x node.
TestAbstractGraph GraphC() {
    TestAbstractGraph g;
    g.AddCell(2, 0).sides[2] = {{0, 7, 0.2f}};
    return g;
}

// Nodes join when they lie at the same place along the shared border and their altitudes differ by
// at most 0.5. At y 10 the gap is 0.5 and A's node 0 meets B's node 2; at y 20 it is 0.6 and both
// stay single. The links must come out the same whichever graph is there first, apart from the
// grid indices.
TEST_F(AbstractGraphCellGridTest, FacingNodesWithinHalfAUnitJoinInEitherInsertionOrder) {
    for (bool aFirst : {true, false}) {
        AbstractGraph *a = aFirst ? Insert(GraphA()) : nullptr;
        AbstractGraph *b = Insert(GraphB());
        if (!aFirst) a = Insert(GraphA());
        ASSERT_TRUE(a && b);
        const u32 ia = u32(a->m_indexInGrid), ib = u32(b->m_indexInGrid);
        EXPECT_EQ(ia, aFirst ? 0u : 1u);
        ExpectLink(*a, 0, ib, 2); // 0.5 apart
        ExpectLink(*b, 2, ia, 0);
        ExpectUnlinked(*a, 1); // 0.6 apart
        ExpectUnlinked(*b, 1);
        ExpectUnlinked(*a, 2); // nothing faces it
        for (u32 n = 0; n < 3; ++n)
            EXPECT_EQ(a->m_links[n].m_meshPresent, 0u); // no navmesh

        EXPECT_EQ(Grid().GetCellEntry({0, 0}).m_graphIdx, ia);
        EXPECT_EQ(Grid().GetCellEntry({1, 0}).m_graphIdx, ib);
        EXPECT_EQ(Grid().GetCellEntry({1, 0}).m_cellIdx, 0u);
        EXPECT_EQ(Grid().GetAbstractCell({1, 0}), b);
        // Cells outside the grid's box can be asked for and answer with no graph.
        EXPECT_EQ(Grid().GetAbstractCell({5, 0}), nullptr);
        EXPECT_EQ(Grid().GetCellEntry({0, -1}).m_cellIdx, 0xFFFFu);
        // Empties the grid so that the second round starts again at index 0.
        Grid().Clear();
        EXPECT_TRUE(Grid().GetCellBox().IsEmpty());
    }
}

// Indices stay dense: A, B and C hold 0, 1 and 2, and when A goes, C takes index 0. The cell entry
// of C and B's link to it must follow from 2 to 0, while B's link to A is cleared.
TEST_F(AbstractGraphCellGridTest, RemovingTheFirstGraphMovesTheLastIntoItsSlot) {
    AbstractGraph *a = Insert(GraphA());
    AbstractGraph *b = Insert(GraphB());
    AbstractGraph *c = Insert(GraphC());
    ASSERT_TRUE(a && b && c);
    ExpectLink(*b, 0, 2, 0);
    // The extra reference keeps A alive after the grid drops it, so that its reset fields can
    // still be read.
    a->AddRef();
    Grid().RemoveAbstractGraph(a);

    ASSERT_EQ(Grid().GetAbstractGraphCount(), 2u);
    EXPECT_EQ(Grid().GetAbstractGraph(0), c);
    EXPECT_EQ(c->m_indexInGrid, 0);
    EXPECT_EQ(Grid().GetCellEntry({2, 0}).m_graphIdx, 0u);
    EXPECT_EQ(Grid().GetCellEntry({0, 0}).m_graphIdx, 0xFFFFFFFFu);
    ExpectLink(*b, 0, 0, 0); // its partner's new index
    ExpectLink(*c, 0, 1, 0);
    ExpectLink(*b, 2, 0xFFFFFFFF, 0xFFFF); // A's partner let go
    EXPECT_EQ(a->m_indexInGrid, -1);
    ExpectLink(*a, 0, 0xFFFFFFFF, 0xFFFF);
    for (u32 n = 0; n < 3; ++n)
        EXPECT_EQ(a->m_links[n].m_meshPresent, 0xFFFFFFFFu);
    a->Release();

    // Removing the last graph moves nothing.
    Grid().RemoveAbstractGraph(b);
    EXPECT_EQ(Grid().GetAbstractGraphCount(), 1u);
    ExpectUnlinked(*c, 0);
}

// The database already has generation parameters, and a graph with twice the entity radius does
// not match them. Clear drops the parameters too, and the next graph inserted then sets its own.
TEST_F(AbstractGraphCellGridTest, IncompatibleParametersAreRefusedAndAnEmptyDatabaseTakesThem) {
    TestAbstractGraph other = GraphA();
    other.parameters.m_entityRadius *= 2.0f;
    EXPECT_EQ(Insert(other), nullptr);
    // Each text stops at the bracket, as what follows it is not part of the check.
    for (const char *text :
         {"Difference in generation parameters prevents to load the AbstractGraphBlob with the data "
          "currently in "
          "the Database [",
          "Input AbstractGraphBlob is not compatible with the current generation parameters of the database. "
          "It "
          "won't be added [",
          "If you are trying to add a NavData after a database became empty, you should probably call the "
          "World::ClearDatabase() function before beeing able to add navData with different generation "
          "parameters ["})
        EXPECT_TRUE(log.Saw(text)) << text;
    EXPECT_EQ(Grid().GetAbstractGraphCount(), 0u);

    database->Clear();
    ASSERT_FALSE(database->HasMetrics());
    ASSERT_NE(Insert(other), nullptr);
    EXPECT_EQ(database->m_genMetrics.entityRadius, other.parameters.m_entityRadius);
}

// Two graphs far apart would stretch the grid over billions of empty cells: the second is refused
// and the grid keeps the first.
TEST_F(AbstractGraphCellGridTest, AGraphThatWouldStretchTheGridPastItsLimitIsRefused) {
    ASSERT_NE(Insert(GraphA()), nullptr);
    TestAbstractGraph far;
    // Together with cell (0, 0) the box would be 5001 by 5001, about 25 million cells for two
    // graphs.
    far.AddCell(5000, 5000).sides[2] = {{0, 5, 0.0f}};
    EXPECT_EQ(Insert(far), nullptr);
    EXPECT_TRUE(log.Saw("The AbstractGraphCellGrid would span"));
    EXPECT_EQ(Grid().GetAbstractGraphCount(), 1u);
    // The refused graph must not have widened the box.
    EXPECT_EQ(Grid().GetCellBox().m_countX, 1);
}

// The graphs of NavData come and go with it; each node knows whether its cell has navmesh, and a
// border half-edge of that navmesh leads to the node on its side.
TEST_F(AbstractGraphCellGridTest, GraphsFollowTheirNavDataAndHalfEdgesLeadToTheirNodes) {
    navtest::TestMesh mesh;
    // The square fills the whole cell (0, 0), so the floor has half-edges on all four borders.
    mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    NavData *graphs = Add({GraphA().Build(), GraphB().Build()});
    ASSERT_EQ(graphs->m_abstractGraphs.GetSize(), 2u);
    AbstractGraph *a = graphs->m_abstractGraphs[0];
    ASSERT_EQ(Grid().GetAbstractGraph(0), a);
    EXPECT_EQ(database->m_publishedCounters[2], 2u);
    EXPECT_EQ(a->m_links[0].m_meshPresent, 0u);

    NavData *meshData = Add({}, &mesh);
    // The graph was there first: adding a navmesh later has to update the nodes of graphs already
    // in the grid.
    EXPECT_EQ(a->m_links[0].m_meshPresent, 1u);
    EXPECT_EQ(graphs->m_abstractGraphs[1]->m_links[0].m_meshPresent, 0u); // cell (1, 0) has none

    NavFloor *floor = database->m_activeNavFloorGrid->GetCollection({0, 0})->Get(0);
    const NavFloorBlob &blob = *floor->m_navFloorBlob;
    // Counts half-edges by type: 0 to 3 are the sides in node order, 7 is an inner one.
    u32 seen[8] = {};
    for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h) {
        const u32 type = NavHalfEdgeWord::GetType(blob.GetHalfEdgeWord(h));
        ++seen[type];
        AbstractGraphNodeRawPtr node;
        const bool found = Grid().GetNodeFromNavHalfEdge(NavHalfEdgeRawPtr(floor, h), node);
        // +x leads to the first node on that side, -x to its one node; the other sides have none
        // and an inner half-edge is no border.
        EXPECT_EQ(found, type == 0 || type == 2) << "type " << type;
        if (!found) continue;
        EXPECT_EQ(node.m_graph, a);
        EXPECT_EQ(node.m_nodeIdx, type == 0 ? 0u : 2u);
    }
    // Makes sure that the loop met each of these types, so that no expectation above passed for
    // lack of a case.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3] && seen[7]);

    // The navmesh leaves first, which shows that the flag falls back to 0 while the graph stays in
    // the grid.
    meshData->RemoveFromDatabase();
    database->UpdateNavDataImmediate();
    EXPECT_EQ(a->m_links[0].m_meshPresent, 0u);
    graphs->RemoveFromDatabase();
    database->UpdateNavDataImmediate();
    EXPECT_TRUE(graphs->m_abstractGraphs.IsEmpty());
    EXPECT_EQ(Grid().GetAbstractGraphCount(), 0u);
    EXPECT_EQ(Grid().GetCellEntry({0, 0}).m_graphIdx, 0xFFFFFFFFu);
}

// Three graphs are drawn together: A shares cell (0, 0) with the first graph, and B lies in that
// graph's uncovered cell (1, 0). Unlinked nodes, costs and uncovered cells are then counted in the
// single list.
TEST_F(AbstractGraphCellGridTest, DrawingMarksUnlinkedNodesCostsAndUncoveredCells) {
    TestAbstractGraph corners; // cells (0, 0) and (1, 1) of a 2 x 2 box
    corners.AddCell(0, 0).sides[1] = {{3, 32, 0.0f}};
    corners.AddCell(1, 1).sides[3] = {{3, 0, 0.0f}};
    // Row by row over the 2 x 2 box, entries 1 and 2 are (1, 0) and (0, 1), the cells that the two
    // corner nodes face.
    corners.uncovered = {false, true, true, false};
    corners.costs = {2.5f};
    ASSERT_NE(Insert(corners), nullptr);
    EXPECT_EQ(Grid().GetCellEntry({1, 0}).m_graphIdx, 0xFFFFFFFFu);
    EXPECT_EQ(Grid().GetCellEntry({1, 1}).m_cellIdx, 1u);
    ASSERT_NE(Insert(GraphA()), nullptr);
    ASSERT_NE(Insert(GraphB()), nullptr);

    navtest::RecordingDisplayListManager manager;
    {
        DisplayListScope scope(&manager, true);
        Grid().SendVisualDebug(scope);
    }
    ASSERT_EQ(manager.committed.size(), 1u);
    const navtest::CommittedList &list = manager.committed[0];
    std::vector<std::string> unlinked;
    int costs = 0;
    for (const auto &text : list.texts) {
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (text.text.rfind("Unlinked Node #", 0) == 0) unlinked.push_back(text.text);
        costs += text.text == "2.500000" || text.text == "1.000000";
    }
    // Both corner nodes; A's 1 and 2, B's 0 and 1.
    EXPECT_EQ(unlinked,
              (std::vector<std::string>{"Unlinked Node #0", "Unlinked Node #1", "Unlinked Node #1",
                                        "Unlinked Node #2", "Unlinked Node #0", "Unlinked Node #1"}));
    // The corner graph has one pair of nodes, costing 2.5; A and B have three nodes each, so 3 * 2
    // / 2 = 3 pairs at 1.0.
    EXPECT_EQ(costs, 1 + 3 + 3);
    // One quad for each uncovered cell, and one box for each graph.
    EXPECT_EQ(list.ShapesOfKind(DisplayShape_Quad).size(), 2u);
    EXPECT_EQ(list.ShapesOfKind(DisplayShape_Box).size(), 3u);
}

// With 5 cells to a tile, cell (12, 3) falls in tile (12 / 5, 3 / 5) = (2, 0), so the tile box
// must reach from 0 to 2. Inserting or removing a graph marks the tiles whose drawing changes, and
// building clears the marks.
TEST_F(AbstractGraphCellGridTest, InTileModeTheGridWidensTheTilesAndDirtiesTheOnesItChanges) {
    DatabaseGeometryBuildingManager &tiles = database->m_geometryBuildingManager;
    Ptr<navtest::FakeGeometryFactory> factory;
    factory.Adopt(new navtest::FakeGeometryFactory());
    tiles.SetVisualGeometryFactory(factory.Get());
    TestAbstractGraph far;
    far.AddCell(12, 3);
    AbstractGraph *a = Insert(GraphA());
    ASSERT_NE(Insert(far), nullptr);
    EXPECT_EQ(tiles.GetTileBox().m_minX, 0); // 5-cell tiles
    EXPECT_EQ(tiles.GetTileBox().m_maxX, 2);
    EXPECT_TRUE(tiles.GetTile({0, 0})->m_dirty && tiles.GetTile({2, 0})->m_dirty);
    // Without this build the tiles would still be marked from the inserts, and the checks after
    // the removal would show nothing.
    tiles.BuildGeometry(false);
    EXPECT_FALSE(tiles.GetTile({0, 0})->m_dirty || tiles.GetTile({2, 0})->m_dirty);

    // The far graph takes the freed index: its cells are redrawn too.
    Grid().RemoveAbstractGraph(a);
    EXPECT_TRUE(tiles.GetTile({0, 0})->m_dirty);
    EXPECT_TRUE(tiles.GetTile({2, 0})->m_dirty);
    // Tile (1, 0) covers cells 5 to 9, where no graph lies, so it must stay unmarked.
    EXPECT_FALSE(tiles.GetTile({1, 0})->m_dirty);
    EXPECT_FALSE(log.Saw("The tile box has not been enlarged enough"));
}

} // namespace
