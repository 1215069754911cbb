// The path finder's base: result texts and categories, binding and initialising defaults, the
// search bounds without abstract graphs, its blob, and the drawing of a failed search.
#include "navigation/queries/raymesh.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testabstractgraph.h"
#include "navigation/support/testastarquery.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/blobs/astarqueryblob.h"
#include "wendralruntime/querysystem/workingmemcontainers/nodeindexingrid.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cstring>
#include <list>

using namespace Ostra;
using navtest::At;

namespace {

// Each test builds a mesh, activates it, binds a query to the database and then calls Initialize.
// That order matters. Binding puts the settings back to their defaults, so a test changes them
// only afterwards. Initialize sets the result to 1 and drops the triangle handles, so results and
// triangles are set after it. The database, the log and the mesh helpers are inherited from the
// base fixture.
class AStarQueryTest : public navtest::RayMeshTest {
protected:
    // Every call hands out a separate query that is not yet bound, so settings changed on one
    // cannot leak into another.
    Ptr<navtest::TestAStarQuery> NewQuery() {
        Ptr<navtest::TestAStarQuery> q;
        q.Adopt(new navtest::TestAStarQuery());
        return q;
    }
};

TEST_F(AStarQueryTest, ResultTextsAndCategories) {
    // The rows take the edges of each range: 2, 7 and 12 are all still processing, while 13 and 17
    // are failures. 18 has a category of its own although failures lie on both sides of it. Past
    // 25 the text falls back to "Processing" but the category to NotInitialized, so neither can be
    // derived from the other.
    const struct {
        u32 result;
        const char *text;
        PathFinderResult category;
    } cases[] = {
        {0, "Not initialized", PathFinderResult_NotInitialized},
        {1, "Not processed yet", PathFinderResult_NotProcessed},
        {2, "Processing", PathFinderResult_Processing},
        {7, "Processing", PathFinderResult_Processing},
        {12, "Processing", PathFinderResult_Processing},
        {13, "Start outside", PathFinderResult_Failure},
        {17, "Path not found", PathFinderResult_Failure},
        {18, "NavData changed", PathFinderResult_NavDataChanged},
        {23, "Query Canceled", PathFinderResult_Failure},
        {24, "startPos=destPos, no Path computed", PathFinderResult_Failure},
        {25, "Path found", PathFinderResult_PathFound},
        {26, "Processing", PathFinderResult_NotInitialized},
        {0xFFFFFFFF, "Processing", PathFinderResult_NotInitialized},
    };
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    // The same query runs through all rows, so text and category must follow the current result
    // and not an earlier one. The streamed number names the failing row.
    for (const auto &c : cases) {
        q->SetResult(c.result);
        String text;
        q->GetResultText(text);
        EXPECT_STREQ(text.CStr(), c.text) << c.result;
        EXPECT_EQ(q->GetResultCategory(), c.category) << c.result;
    }
}

TEST_F(AStarQueryTest, BindingRestoresTheDefaultsAndInitializingKeepsTheSettings) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    // The second cell stretches the grid to two rows, which is where the m_countY of 2 further
    // down comes from.
    SquareCell(mesh, 2, 1);
    Activate(mesh);
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    // The channel settings every path finder and bot configuration starts from.
    const float channel[6] = {4.0f, 30.0f, 30.0f, 0.5f, 10.0f, 0.01f};
    // The defaults are checked in two places: in a configuration standing alone and in the one
    // held by a query that has not been bound.
    const ChannelComputerConfig defaults;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(q->m_channelConfig[i], channel[i]) << i;
        EXPECT_EQ(defaults.m_values[i], channel[i]) << i;
    }
    // Every value here is moved off its default before binding. Otherwise a bind that left the
    // settings alone would pass the checks below just as well.
    q->m_channelComputationMode = 1;
    q->m_channelConfig[3] = 9.0f;
    q->m_propagationBoxExtent = 5.0f;
    q->m_abstractGraphTraversalMode = 0;
    q->m_clampingFlags = 0;
    q->m_refinerConfig.m_maxAngleDegrees = 90.0f;
    q->GetPathFinderConfig().m_propagationBudget = 1;
    q->GetPathFinderConfig().m_fromOutsideNavMeshDistance = 0.0f;
    q->BindToDatabase(database.get());

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q->m_channelConfig[i], channel[i]) << i;
    const PathFinderConfig &config = q->GetPathFinderConfig();
    EXPECT_EQ(config.m_propagationBudget, 30u);
    EXPECT_EQ(config.m_refiningBudget, 15u);
    EXPECT_EQ(config.m_clampingBudget, 100u);
    EXPECT_EQ(config.m_fromOutsideNavMeshDistance, 1.5f);
    EXPECT_EQ(config.m_toOutsideNavMeshDistance, 1.5f);
    EXPECT_EQ(config.m_boundedByAbstractGraphs, 1u);
    // The vertical range is taken from the bound database, not from a constant, so a database with
    // other ranges gives other values here. The check that it is above zero keeps two unset values
    // from passing as equal.
    EXPECT_EQ(config.m_rangeAbove, database->m_positionSpatializationRange.m_rangeAbove);
    EXPECT_EQ(config.m_rangeBelow, database->m_positionSpatializationRange.m_rangeBelow);
    EXPECT_GT(config.m_rangeBelow, 0.0f);
    // The propagation box starts as the box of the whole active grid; only
    // SetupAbstractGraphPropagation narrows it.
    const CellBox grid = database->m_activeNavFloorGrid->GetCellBox();
    EXPECT_EQ(config.m_propagationCellBox.m_maxX, grid.m_maxX);
    EXPECT_EQ(config.m_propagationCellBox.m_countY, 2);
    EXPECT_EQ(q->m_propagationBoxExtent, 200.0f);
    EXPECT_EQ(q->m_abstractGraphTraversalMode, u32(PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS));
    EXPECT_EQ(q->m_channelComputationMode, 0u);
    EXPECT_EQ(q->m_clampingFlags, 0xFFFFFFFFu);
    EXPECT_EQ(q->m_refinerConfig.m_first, 0.1f);
    EXPECT_EQ(q->m_refinerConfig.m_second, 0.1f);
    EXPECT_EQ(q->m_refinerConfig.m_maxAngleDegrees, 170.0f);
    // Binding alone leaves the result at 0, not initialized. Initialize is what moves it to 1.
    EXPECT_EQ(q->GetResult(), 0u);

    // Second half: what is changed after binding must survive Initialize, whereas the start
    // triangle and the propagation box belong to one search and must be reset.
    q->m_channelComputationMode = 1;
    q->m_channelConfig[0] = 2.0f;
    q->m_abstractGraphTraversalMode = 0;
    q->m_propagationBoxExtent = 7.0f;
    q->GetStartTrianglePtr() = NavTrianglePtr(navtest::ActiveFloor(*database, CellPos{0, 0}), 1);
    // This box lies wholly outside the grid, whose largest x is 2, so a box that was not reset
    // would be noticed.
    q->GetPathFinderConfig().m_propagationCellBox = CellBox(5, 5, 6, 6);
    q->Initialize(At(1, 1), At(70, 40));
    EXPECT_EQ(q->GetResult(), 1u);
    EXPECT_EQ(q->m_channelComputationMode, 1u);
    EXPECT_EQ(q->m_channelConfig[0], 2.0f);
    EXPECT_EQ(q->m_abstractGraphTraversalMode, 0u);
    EXPECT_EQ(q->m_propagationBoxExtent, 7.0f);
    EXPECT_FALSE(q->GetStartTrianglePtr().IsValid());
    EXPECT_EQ(q->GetPathFinderConfig().m_propagationCellBox.m_maxX, grid.m_maxX);
    EXPECT_EQ(q->GetDestination().x, At(70, 40).x);
}

TEST_F(AStarQueryTest, WithoutAbstractGraphsTheSearchMayEnterTheWholeGrid) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    SquareCell(mesh, 1, 3);
    Activate(mesh);
    // With no graphs in the grid both traversal modes must give the same unbounded search, and the
    // mode itself must stay as the caller set it.
    for (u32 mode : {0u, 1u}) {
        Ptr<navtest::TestAStarQuery> q = NewQuery();
        q->BindToDatabase(database.get());
        q->m_abstractGraphTraversalMode = mode;
        q->Initialize(At(1, 1), At(40, 100));
        // A leftover destination box is planted after Initialize, so it can only be the setup call
        // that empties the list.
        q->GetPathFinderConfig().m_destinationCellBoxes.PushBack(CellBox(0, 0, 0, 0));
        q->SetupAbstractGraphPropagation();
        const PathFinderConfig &config = q->GetPathFinderConfig();
        EXPECT_EQ(config.m_boundedByAbstractGraphs, 0u);
        EXPECT_EQ(q->GetCellFilter(), nullptr);
        EXPECT_TRUE(config.m_destinationCellBoxes.IsEmpty());
        // The cells (0, 0) and (1, 3) span the grid, so the whole box runs from x 0 to y 3.
        EXPECT_EQ(config.m_propagationCellBox.m_minX, 0);
        EXPECT_EQ(config.m_propagationCellBox.m_maxY, 3);
        EXPECT_EQ(q->m_abstractGraphTraversalMode, mode);
    }
}

TEST_F(AStarQueryTest, AbstractGraphsUnderStartAndDestinationBoundTheSearch) {
    navtest::TestMesh mesh;
    // Seven cells in a row: 0 and 1 go to the first graph, 3 and 5 to the second, and 2 and 6 have
    // mesh but no graph.
    for (i32 x : {0, 1, 2, 3, 4, 5, 6})
        SquareCell(mesh, x, 0);
    Activate(mesh);
    // Graph A over cells 0-1; graph B over the box 3-5 without cell 4.
    navtest::TestAbstractGraph a, b;
    for (i32 x : {0, 1})
        a.AddCell(x, 0).sides[0].push_back({31, 10, 0.0f});
    for (i32 x : {3, 5})
        b.AddCell(x, 0).sides[0].push_back({31, 10, 0.0f});
    // One entry per cell of the box from 3 to 5, so the middle one is cell 4.
    b.uncovered = {false, true, false};
    // The grid is given raw pointers into these images. The list lives to the end of the test and
    // so outlasts the Clear call that empties the grid.
    std::list<navtest::BlobImage> graphImages{a.Build(), b.Build()};
    AbstractGraphCellGrid &grid = *database->m_abstractGraphCellGrid;
    AbstractGraph *graphA = nullptr;
    for (navtest::BlobImage &image : graphImages) {
        AbstractGraph *g =
            grid.InsertAbstractGraph(reinterpret_cast<const AbstractGraphBlob *>(image.data()));
        ASSERT_NE(g, nullptr);
        // The images are inserted in list order, so the first graph returned is A.
        if (!graphA) graphA = g;
    }
    auto floorAt = [&](i32 x) { return navtest::ActiveFloor(*database, CellPos{x, 0}); };
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    q->BindToDatabase(database.get());
    // Prepares one search. The triangles are set after Initialize because it clears them, and a
    // negative start cell leaves the start without a triangle. The positions are the same in each
    // call, so the differing outcomes come from the triangles alone. Clearing the log keeps a
    // warning from an earlier call from satisfying a later check.
    auto setup = [&](i32 startCell, i32 destCell) {
        q->Initialize(At(1, 1), At(40, 1));
        if (startCell >= 0) q->GetStartTrianglePtr() = NavTrianglePtr(floorAt(startCell), 0);
        q->GetDestTrianglePtr() = NavTrianglePtr(floorAt(destCell), 0);
        log.seen.clear();
        q->SetupAbstractGraphPropagation();
    };

    setup(0, 5);
    // This is a reference into the query, so the checks in the fallback loop below read the values
    // of the newest setup.
    const PathFinderConfig &config = q->GetPathFinderConfig();
    EXPECT_EQ(config.m_boundedByAbstractGraphs, 1u);
    ASSERT_NE(q->GetCellFilter(), nullptr);
    std::vector<i32> allowed;
    // The probe runs one cell past both ends of the row. Cell 4 is refused though it lies in B's
    // box, as the filter goes by the cells a graph covers.
    for (i32 x = -1; x <= 7; ++x)
        if (q->GetCellFilter()->IsCellAllowed(CellPos{x, 0})) allowed.push_back(x);
    EXPECT_EQ(allowed, (std::vector<i32>{0, 1, 3, 5}));
    // The propagation box is that of the start's graph, cells 0 to 1. The destination's graph adds
    // its own box, 3 to 5, which still includes the uncovered cell 4.
    EXPECT_EQ(config.m_propagationCellBox.m_minX, 0);
    EXPECT_EQ(config.m_propagationCellBox.m_maxX, 1);
    ASSERT_EQ(config.m_destinationCellBoxes.GetSize(), 1u);
    EXPECT_EQ(config.m_destinationCellBoxes[0].m_minX, 3);
    EXPECT_EQ(config.m_destinationCellBoxes[0].m_maxX, 5);

    // The node index grid of such a search holds the destination's box and a slot per graph.
    NodeIndexInGrid nodeIndices;
    ASSERT_TRUE(nodeIndices.InitWorkingMemory(&database->m_workingMemory, database.get(), config));
    EXPECT_EQ(nodeIndices.GetAbstractGraphCount(), 2u);
    u32 *block = nullptr;
    EXPECT_TRUE(nodeIndices.GetOrCreateTriangleSlot(floorAt(4), block)); // in the box, if not the graph
    // Cell 2 lies between the two boxes and belongs to neither, so it gets no slot.
    EXPECT_FALSE(nodeIndices.GetOrCreateTriangleSlot(floorAt(2), block));
    // A graph slot is found by the graph itself. A newly made one must read None in its entries,
    // or a search would take a vertex for already visited.
    ASSERT_TRUE(nodeIndices.GetOrCreateAbstractGraphSlot(graphA, block));
    EXPECT_EQ(block[0], NodeIndexInGrid::None);
    EXPECT_EQ(block[1], NodeIndexInGrid::None);
    // The buffer comes from the database's working memory, so it is given back before the query is
    // set up again.
    nodeIndices.ReleaseWorkingMemoryBuffer();

    // A start on a graph vertex, then a destination no graph covers: the whole grid, no filter,
    // and the traversal mode as it was.
    const struct {
        i32 startCell, destCell;
        const char *warning;
    } fallbacks[] = {
        {-1, 5,
         "Propagation over AbstractGraphs is currently supported only when starting and ending on a "
         "NavMesh."},
        {0, 6, "Start and/or destination are not covered by an AbstractGraph."},
    };
    // The same query is reused right after a bounded search, so a filter or destination box left
    // from it would show up here.
    for (const auto &f : fallbacks) {
        setup(f.startCell, f.destCell);
        EXPECT_TRUE(log.Saw(f.warning)) << f.warning;
        EXPECT_EQ(config.m_boundedByAbstractGraphs, 0u);
        EXPECT_EQ(q->GetCellFilter(), nullptr);
        EXPECT_EQ(config.m_propagationCellBox.m_maxX, 6);
        EXPECT_TRUE(config.m_destinationCellBoxes.IsEmpty());
        EXPECT_EQ(q->m_abstractGraphTraversalMode, u32(PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS));
    }
    // The query lets go of the database before the graphs are taken out of the grid.
    q->BindToDatabase(nullptr);
    grid.Clear();
}

TEST_F(AStarQueryTest, BlobRecordsSettingsAndOutputOnceStarted) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    World world;
    // The blob stores the database as an index in its world, here 0, and InitFromQueryBlob is
    // given the same world to read it back.
    world.AddDatabase(database.get());
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    q->BindToDatabase(database.get());
    q->Initialize(At(1, 2, 0.5f), At(20, 25));
    q->SetQueryId(9);
    // These values differ from the defaults, so a field that is not written shows up. The
    // toOutside distance is left alone and must come out as its default 1.5.
    q->m_tryCanGoFirst = 1;
    q->m_channelComputationMode = 3;
    q->m_abstractGraphTraversalMode = 0;
    q->m_debugDisplay = 7;
    q->m_propagationBoxExtent = 12.0f;
    q->GetPathFinderConfig().m_fromOutsideNavMeshDistance = 2.5f;
    q->GetPathFinderConfig().m_rangeAbove = 0.125f;

    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetBlobTypeId(), 1537u);
    EXPECT_EQ(handler->GetBlobTypeVersion(), 3u);
    q->BuildQueryBlob(handler.Get());
    ASSERT_EQ(handler->GetDeepSize(), 64u); // result 1: no output
    {
        const auto &root = *static_cast<const AStarQueryBlob *>(handler->GetBlob());
        EXPECT_EQ(root.m_queryId, 9u);
        EXPECT_EQ(root.m_databaseIdx, 0u);
        EXPECT_EQ(root.m_fromOutsideNavMeshDistance, 2.5f);
        EXPECT_EQ(root.m_toOutsideNavMeshDistance, 1.5f);
        EXPECT_EQ(root.m_propagationBoxExtent, 12.0f);
        // The four small settings are read by byte offset, which pins their order and their width
        // of one byte in the stored format.
        const u8 *bytes = static_cast<const u8 *>(handler->GetBlob());
        EXPECT_EQ(bytes[20], 1);
        EXPECT_EQ(bytes[21], 3);
        EXPECT_EQ(bytes[22], 0);
        EXPECT_EQ(bytes[23], 1); // any display value is written as 1
        EXPECT_EQ(root.m_startPos.z, 0.5f);
        EXPECT_EQ(root.m_rangeAbove, 0.125f);
        EXPECT_EQ(root.m_output.m_array.m_count, 0u);
    }

    // Started, with a start triangle and a path that is not found yet: the output without paths.
    q->GetStartTrianglePtr() = NavTrianglePtr(navtest::ActiveFloor(*database, CellPos{0, 0}), 1);
    // The path is attached while the result is still Clamping, so the checks below show that the
    // result, not the presence of a path, decides whether it is recorded.
    Ptr<Path> path = Path::CreatePath(3);
    ASSERT_TRUE(path);
    for (u32 i = 0; i < 3; ++i)
        path->NodePosition(i) = Vec3f{float(i), float(i), 0.0f};
    path->m_pathCost = 4.5f;
    q->SetPath(path.Get());
    q->SetResult(AStarQueryResult_Clamping);
    handler.Reset();
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    const auto *root = static_cast<const AStarQueryBlob *>(handler->GetBlob());
    // The count of the output reference is in bytes: everything beyond the 64 bytes of the root.
    ASSERT_EQ(root->m_output.m_array.m_count, handler->GetDeepSize() - 64u);
    const AStarQueryOutputBlob *output = root->m_output.Get();
    EXPECT_EQ(output->m_result, 9u);
    EXPECT_EQ(output->m_startTriangle.m_triangleIdx, 1u);
    EXPECT_EQ(output->m_startTriangle.m_noTriangle, 0u);
    // No destination triangle was set after Initialize, so its record carries the noTriangle mark.
    EXPECT_EQ(output->m_destTriangle.m_noTriangle, 1u);
    EXPECT_EQ(output->m_path.m_nodePositions.m_count, 0u);

    // Found: the path record with its positions.
    q->SetResult(AStarQueryResult_PathFound);
    handler.Reset();
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    // The handler was reset, so both pointers have to be fetched again; the old ones refer to the
    // previous blob.
    root = static_cast<const AStarQueryBlob *>(handler->GetBlob());
    output = root->m_output.Get();
    ASSERT_EQ(output->m_path.m_nodePositions.m_count, 3u);
    EXPECT_EQ(output->m_path.m_nodePositions.GetValues()[2].y, 2.0f);
    EXPECT_EQ(output->m_path.m_cost, 4.5f);
    EXPECT_EQ(output->m_abstractPath.m_nodePositions.m_count, 0u);

    // A byte-order swap reverses every word but the four setting bytes, and comes back.
    const u32 size = handler->GetDeepSize();
    u8 *bytes = static_cast<u8 *>(handler->GetBlob());
    // The swap works in place on the handler's memory, so a copy is needed to compare against.
    const std::vector<u8> before(bytes, bytes + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    // Bytes 20 to 23 are four separate one-byte settings. Reversing them as a word would exchange
    // the first with the last and the two in the middle.
    EXPECT_EQ(std::memcmp(bytes + 20, before.data() + 20, 4), 0);
    EXPECT_EQ(bytes[0], before[3]);
    EXPECT_EQ(bytes[64 + 3], before[64]); // the output's result word
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), bytes, size), 0);

    // Settings come back, handles do not.
    Ptr<navtest::TestAStarQuery> copy = NewQuery();
    copy->InitFromQueryBlob(&world, bytes, size);
    EXPECT_EQ(copy->GetQueryId(), 9u);
    // The recorded query had found its path, but the copy starts at 1, ready to be processed anew.
    EXPECT_EQ(copy->GetResult(), 1u);
    EXPECT_EQ(copy->m_tryCanGoFirst, 1u);
    EXPECT_EQ(copy->m_channelComputationMode, 3u);
    EXPECT_EQ(copy->m_abstractGraphTraversalMode, 0u);
    // The 7 set on the source returns as 1, because the blob keeps only whether display was on.
    EXPECT_EQ(copy->m_debugDisplay, 1u);
    EXPECT_EQ(copy->m_propagationBoxExtent, 12.0f);
    EXPECT_EQ(copy->GetPathFinderConfig().m_fromOutsideNavMeshDistance, 2.5f);
    EXPECT_EQ(copy->GetPathFinderConfig().m_rangeAbove, 0.125f);
    EXPECT_EQ(copy->GetStartPos().z, 0.5f);
    // The blob does hold a start triangle and a path; the copy must nevertheless leave both unset.
    EXPECT_FALSE(copy->GetStartTrianglePtr().IsValid());
    EXPECT_EQ(copy->GetPath(), nullptr);

    Ptr<navtest::TestAStarQuery> refused = NewQuery();
    // One word too short: the whole blob is refused and the query keeps its id of 0, rather than
    // being partly filled.
    refused->InitFromQueryBlob(&world, bytes, size - 4);
    EXPECT_EQ(refused->GetQueryId(), 0u);
    EXPECT_TRUE(log.Saw("AStarQueryBlob refused"));
    // The path is declared after the query and so is destroyed first; the query drops it before
    // that happens.
    q->SetPath(nullptr);
}

TEST_F(AStarQueryTest, WithoutDatabaseOnlyTheQueryIdIsWritten) {
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    q->BindToDatabase(nullptr);
    q->SetQueryId(4);
    // This setting and the found result must not reach the blob, as the query has no database.
    q->m_tryCanGoFirst = 1;
    q->SetResult(AStarQueryResult_PathFound);
    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    ASSERT_EQ(handler->GetDeepSize(), 64u);
    const AStarQueryBlob fresh;
    // The expected blob is a default one with only the id changed. Comparing all 64 bytes catches
    // any other field that was written.
    AStarQueryBlob expected = fresh;
    expected.m_queryId = 4;
    EXPECT_EQ(std::memcmp(handler->GetBlob(), &expected, 64), 0);
    EXPECT_EQ(fresh.m_databaseIdx, 0xFFFFFFFFu);
}

TEST_F(AStarQueryTest, AFailedSearchDrawsItsPropagationBox) {
    navtest::RecordingDisplayListManager manager;
    Ptr<navtest::TestAStarQuery> q = NewQuery();
    q->BindToDatabase(nullptr);
    // Set after binding, which would put the extent back to 200.
    q->m_propagationBoxExtent = 3.0f;
    q->SetResult(AStarQueryResult_PathNotFound);
    {
        // The inner block ends the scope before the manager's lists are examined.
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("failure", "test");
        q->SetResult(AStarQueryResult_ComputationError);
        q->DisplayFailure(scope); // nothing for any other result
        q->SetResult(AStarQueryResult_PathNotFound);
        q->Initialize(Vec3f{10.0f, 20.0f, 1.0f}, Vec3f{10.0f, 20.0f, 1.0f});
        // Initialize has just set the result to 1, for which nothing would be drawn, so the
        // failure is set again.
        q->SetResult(AStarQueryResult_PathNotFound);
        q->DisplayFailure(scope);
    }
    // Exactly one list, although DisplayFailure was called twice within the scope.
    ASSERT_EQ(manager.Named("failure").size(), 1u);
    const navtest::CommittedList &list = *manager.Named("failure")[0];
    EXPECT_EQ(list.ShapesOfKind(DisplayShape_Line).size(), 8u);
    // Four grey walls, each behind a white plate; together they enclose a 6 x 6 square.
    std::vector<const navtest::DrawnShape *> walls;
    for (const navtest::DrawnShape *quad : list.ShapesOfKind(DisplayShape_Quad))
        if (quad->color.m_triangleColor == VisualColor(105, 105, 105, 255)) walls.push_back(quad);
    ASSERT_EQ(walls.size(), 4u);
    EXPECT_EQ(list.ShapesOfKind(DisplayShape_Triangle).size(), 32u);
    // The limits start far beyond any expected corner, so the first corner replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const navtest::DrawnShape *wall : walls)
        for (int k = 0; k < 4; ++k) {
            // A quad keeps its four corners as consecutive x, y, z triples, so corner k starts at
            // 3 * k.
            minX = std::min(minX, wall->params[3 * k]);
            maxX = std::max(maxX, wall->params[3 * k]);
            minY = std::min(minY, wall->params[3 * k + 1]);
            maxY = std::max(maxY, wall->params[3 * k + 1]);
            minZ = std::min(minZ, wall->params[3 * k + 2]);
            maxZ = std::max(maxZ, wall->params[3 * k + 2]);
        }
    // Start and destination coincide at (10, 20), so the extent of 3 gives 10 - 3 = 7 to 10 + 3 =
    // 13 in x and 17 to 23 in y.
    EXPECT_FLOAT_EQ(minX, 7.0f);
    EXPECT_FLOAT_EQ(maxX, 13.0f);
    EXPECT_FLOAT_EQ(minY, 17.0f);
    EXPECT_FLOAT_EQ(maxY, 23.0f);
    // The height does not follow the extent, which would give -2 to 4; the walls reach 100 below
    // and above the start's z of 1.
    EXPECT_FLOAT_EQ(minZ, -99.0f);
    EXPECT_FLOAT_EQ(maxZ, 101.0f);
}

} // namespace
