/*
 * Runs whole NavData updates against a database and checks what they leave behind: statuses,
 * active floors, links, published counters and listener calls. A mesh is built into an image,
 * loaded as NavData, queued with AddToDatabase or RemoveFromDatabase, and takes effect only when
 * the update steps run: start, stitch, finalize. Most tests use Update for all the steps; those
 * that look at the state in between set the progress step by hand and call the three steps
 * themselves. The last test checks the change set's counters alone, without a database.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/navdataupdatesteps.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/navmesh/navmeshelement.h"
#include "wendralruntime/queries/trianglefromposquery.h"

#include <cstring>
#include <list>
#include <vector>

using namespace Ostra;

namespace {

// Drives a database's NavData update steps in the update manager's order.
class NavDataUpdateTest : public navtest::DatabaseTest {
protected:
    // The database keeps a pointer to the fixture's progress object, so both the update steps and
    // the tests that alter its fields see the same state.
    void SetUp() override {
        DatabaseTest::SetUp();
        database->m_updateProgress = &progress;
    }
    // The order matters: the NavData references go first, then the base fixture is torn down, and
    // the image bytes they were loaded from go last.
    void TearDown() override {
        loaded.clear();
        DatabaseTest::TearDown();
        images.clear();
    }
    // Returns a plain pointer; the reference stored in loaded keeps the NavData alive until
    // tear-down. The checks are EXPECTs, so the caller gets the pointer even when loading or Init
    // fails.
    NavData *Load(const navtest::TestMesh &mesh) {
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        EXPECT_TRUE(navData->Init(database.get()));
        loaded.push_back(navData);
        return navData.Get();
    }
    void Update() { navtest::RunNavDataUpdateSteps(*database, progress); }
    // One floor per listed position, each a square from 0 to 32 on both axes, so squares in
    // adjacent cells meet along their common side. The guids and stamp apply to the whole mesh.
    static navtest::TestMesh Squares(std::initializer_list<CellPos> cells, std::vector<OvGuid> guids = {},
                                     u32 stamp = 0) {
        navtest::TestMesh mesh;
        for (const CellPos &c : cells)
            mesh.AddFloor(c.x, c.y).AddSquare(0, 0, 32, 32);
        mesh.guids = guids;
        mesh.guidStamp = stamp;
        return mesh;
    }
    // The result is dereferenced unchecked, so pos must lie within what the grid already covers.
    const ActiveNavFloorCollection &Collection(CellPos pos) {
        return *database->m_activeNavFloorGrid->GetCollection(pos);
    }
    // Runs the query to its end in one call and unbinds it before it goes out of scope. The result
    // is the query's outcome code, not a triangle.
    i32 Locate(float x, float y) {
        TriangleFromPosQuery query;
        query.BindToDatabase(database.get());
        query.Initialize({x, y, 0.0f});
        query.PerformQuery();
        const i32 result = query.GetResult();
        query.BindToDatabase(nullptr);
        return result;
    }

    DatabaseUpdateProgress progress;
    // A list leaves its existing elements where they are when another image is added, so data
    // loaded from earlier images keeps valid addresses.
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
};

TEST_F(NavDataUpdateTest, AddedNavMeshBecomesActiveStitchedAndVisibleAndGoesAgainOnRemoval) {
    NavData *navData = Load(Squares({{0, 0}, {1, 0}}));
    ASSERT_TRUE(navData->AddToDatabase());
    Update();
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_InDatabase);
    ASSERT_EQ(Collection({0, 0}).GetCount(), 1u);
    NavFloor *west = Collection({0, 0}).Get(0);
    NavFloor *east = Collection({1, 0}).Get(0);
    EXPECT_EQ(west->m_activeIdx, 0u);
    EXPECT_EQ(Collection({0, 0}).m_stamp, database->m_publishedCounters[0]);
    // The counter starts at 1, so the first navmesh change publishes 2 and the removal below
    // publishes 3, which is also the stamp left on the emptied collection.
    EXPECT_EQ(database->m_publishedCounters[0], 2u);
    EXPECT_EQ(database->m_publishedCounters[3], 2u);
    EXPECT_EQ(west->m_navCell->m_status, 1u);
    // The two cells meet: one link each way.
    EXPECT_EQ(west->m_unlinkedCount, west->m_linkCount - 1);
    EXPECT_EQ(east->m_unlinkedCount, east->m_linkCount - 1);
    EXPECT_EQ(Locate(10.0f, 10.0f), TriangleFromPosResult_TriangleFound);
    EXPECT_EQ(Locate(50.0f, 10.0f), TriangleFromPosResult_TriangleFound);

    ASSERT_TRUE(navData->RemoveFromDatabase());
    Update();
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_NotInDatabase);
    // The grid does not shrink on removal, so the position can still be asked for and simply has
    // no active floors.
    EXPECT_EQ(Collection({0, 0}).GetCount(), 0u);
    EXPECT_EQ(Collection({0, 0}).m_stamp, 3u);
    EXPECT_EQ(database->m_inDatabase.GetSize(), 0u);
    EXPECT_TRUE(navData->m_navMeshElements.IsEmpty());
    EXPECT_EQ(Locate(10.0f, 10.0f), TriangleFromPosResult_NoTriangleFound);
}

// Both elements cover the same cell with an identical guid, so only one may be active. Stamp 2
// beats stamp 1, and the loser stays in the database with status 2, ready to take over once the
// winner is removed.
TEST_F(NavDataUpdateTest, OfTwoElementsWithTheSameGuidsTheLaterStampIsActive) {
    const OvGuid sector(1u, 2u, 3u, 4u);
    NavData *older = Load(Squares({{0, 0}}, {sector}, 1));
    NavData *newer = Load(Squares({{0, 0}}, {sector}, 2));
    older->AddToDatabase();
    newer->AddToDatabase();
    Update();
    ASSERT_EQ(Collection({0, 0}).GetCount(), 1u);
    EXPECT_EQ(Collection({0, 0}).Get(0)->m_navCell->m_element, newer->m_navMeshElements[0]);
    EXPECT_EQ(older->m_navMeshElements[0]->GetNavCell(0)->m_status, 2u);

    newer->RemoveFromDatabase();
    Update();
    ASSERT_EQ(Collection({0, 0}).GetCount(), 1u);
    EXPECT_EQ(Collection({0, 0}).Get(0)->m_navCell->m_element, older->m_navMeshElements[0]);
}

TEST_F(NavDataUpdateTest, TheDecisionKeepsTheHigherRankedCellAndThoseItsGuidsDoNotCover) {
    const OvGuid a(1u, 0u, 0u, 0u), b(2u, 0u, 0u, 0u);
    // The guid sets overlap on one side only: {a, b} covers {a}, but {a} leaves b uncovered. The
    // expected outcomes below rest on that.
    NavData *both = Load(Squares({{0, 0}}, {a, b}));
    NavData *onlyA = Load(Squares({{0, 0}}, {a}));
    navtest::TestMesh floorless;
    floorless.AddCell(0, 0);
    NavData *empty = Load(floorless);
    both->AddToDatabase();
    onlyA->AddToDatabase();
    empty->AddToDatabase();
    // Set by hand because the steps are called one by one here instead of through Update.
    progress.m_step = 1;
    database->StartNavDataAddRemoveUpdate(false);
    NavCell *ab = both->m_navMeshElements[0]->GetNavCell(0);
    NavCell *aOnly = onlyA->m_navMeshElements[0]->GetNavCell(0);
    NavCell *none = empty->m_navMeshElements[0]->GetNavCell(0);
    NavCellGridEntry &entry = *database->m_navCellGrid->GetEntry({0, 0});
    const struct {
        i32 abRank, aRank;
        u8 abNext, aNext;
    } cases[] = {{2, 1, 1, 2}, {1, 2, 1, 1}};
    for (const auto &c : cases) {
        // Overrides the activity and ranks that the start step gave the elements, so each case
        // decides from known input alone.
        ab->m_element->m_isActive = aOnly->m_element->m_isActive = none->m_element->m_isActive = 1;
        ab->m_element->m_rank = c.abRank;
        aOnly->m_element->m_rank = c.aRank;
        none->m_element->m_rank = 0;
        // Cleared so that a set flag afterwards can only come from this call.
        entry.m_changed = 0;
        database->m_navCellGrid->UpdateActivenessOfCell(entry);
        EXPECT_EQ(ab->m_nextStatus, c.abNext) << c.abRank;
        EXPECT_EQ(aOnly->m_nextStatus, c.aNext) << c.abRank;
        EXPECT_EQ(none->m_nextStatus, 2u); // no floors: never active
        EXPECT_TRUE(entry.m_changed);
    }
    // Settled: nothing changes, the cell is not marked.
    ab->m_status = ab->m_nextStatus = 1;
    aOnly->m_status = aOnly->m_nextStatus = 2;
    none->m_status = none->m_nextStatus = 2;
    // Same ranks as the first case, whose decision (1 and 2) is what the statuses above already
    // hold.
    ab->m_element->m_rank = 2;
    aOnly->m_element->m_rank = 1;
    entry.m_changed = 0;
    database->m_navCellGrid->UpdateActivenessOfCell(entry);
    EXPECT_FALSE(entry.m_changed);
    // Completes the update begun above, so the database is not torn down in the middle of one.
    database->StitchUpdatedNavMesh(false);
    database->FinalizeNavDataAddRemoveUpdate();
}

TEST_F(NavDataUpdateTest, RequestsMoveFirstThenFormerLastAndBothKindsCompleteInOneUpdate) {
    NavData *staying = Load(Squares({{4, 4}}));
    staying->AddToDatabase();
    Update();
    NavData *requests[3] = {Load(Squares({{0, 0}})), Load(Squares({{1, 0}})), Load(Squares({{2, 0}}))};
    for (NavData *n : requests)
        n->AddToDatabase();
    // Queued in the same round as the three additions, so a single update has to carry an addition
    // list and a removal list side by side.
    staying->RemoveFromDatabase();
    progress.m_step = 1;
    database->StartNavDataAddRemoveUpdate(false);
    ASSERT_EQ(database->m_beingAdded.GetSize(), 3u);
    EXPECT_EQ(database->m_beingAdded[0].Get(), requests[0]);
    // Taking a request fills its place with the last one: from 0, 1, 2 the first goes and leaves
    // 2, 1, then 2 goes and leaves 1. Hence the order 0, 2, 1.
    EXPECT_EQ(database->m_beingAdded[1].Get(), requests[2]);
    EXPECT_EQ(database->m_beingAdded[2].Get(), requests[1]);
    EXPECT_EQ(staying->GetStatus(), NavDataStatus_BeingRemoved);
    EXPECT_TRUE(database->IsDatabaseUpdatingNavData());
    database->StitchUpdatedNavMesh(false);
    database->FinalizeNavDataAddRemoveUpdate();
    for (NavData *n : requests)
        EXPECT_EQ(n->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_EQ(staying->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_EQ(Collection({4, 4}).GetCount(), 0u);
    EXPECT_EQ(Collection({2, 0}).GetCount(), 1u);
    EXPECT_FALSE(database->IsDatabaseUpdatingNavData());
}

TEST_F(NavDataUpdateTest, AFailedInsertionLeavesANullElementThatLaterStepsSkip) {
    NavData *good = Load(Squares({{0, 0}}));
    NavData *broken = Load(Squares({{1, 0}}));
    auto *blob =
        static_cast<NavMeshElementBlob *>(broken->GetNavMeshElementCollection()->GetHandler(0)->GetBlob());
    // Patching after Load works because cells are inserted only during the update. The element's
    // box still says x = 1, so a cell at x = 40 falls outside it.
    const_cast<NavCellBlob *>(blob->GetCell(0))->m_cellPos.x = 40; // outside its own box
    good->AddToDatabase();
    broken->AddToDatabase();
    Update();
    EXPECT_TRUE(log.Saw("Failed to insert NavMesh"));
    // A failed element does not stop its NavData: it still reaches InDatabase, with a null entry
    // in place of the element, and the removal below has to pass over that null.
    EXPECT_EQ(broken->GetStatus(), NavDataStatus_InDatabase);
    ASSERT_EQ(broken->m_navMeshElements.GetSize(), 1u);
    EXPECT_EQ(broken->m_navMeshElements[0], nullptr);
    broken->RemoveFromDatabase();
    good->RemoveFromDatabase();
    Update();
    EXPECT_EQ(broken->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_EQ(Collection({0, 0}).GetCount(), 0u);
}

// Stands in for a graph builder: it fills the handler with a zeroed blob and reports failure if
// the allocation gives nothing.
struct FakeNavGraphBuilder {
    bool Build(BlobHandler &handler) {
        void *blob = handler.AllocateBlob(36, 36);
        if (blob) std::memset(blob, 0, 36);
        return blob != nullptr;
    }
};

TEST_F(NavDataUpdateTest, AGraphOnlyNavDataArrivesWithoutTouchingTheNavMesh) {
    Ptr<NavData> graphs;
    // Held by this local pointer and not by loaded, so the test takes it out of the database again
    // before the pointer goes out of scope.
    graphs.Adopt(new NavData());
    FakeNavGraphBuilder builder;
    ASSERT_TRUE(graphs->AddNavGraph(builder));
    ASSERT_TRUE(graphs->Init(database.get()));
    ASSERT_TRUE(graphs->AddToDatabase());
    Update();
    EXPECT_EQ(graphs->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_EQ(database->m_publishedCounters[0], 1u); // navmesh
    EXPECT_EQ(database->m_publishedCounters[1], 2u); // nav graph
    EXPECT_TRUE(database->m_accumulatedChangeSet.m_boxes[DatabaseChangeSet::Box_NavMesh].IsEmpty());
    graphs->RemoveFromDatabase();
    Update();
}

TEST_F(NavDataUpdateTest, ActivenessIsNotAppliedWhileRebuildOrStitchQueriesRun) {
    NavData *navData = Load(Squares({{0, 0}}));
    navData->AddToDatabase();
    progress.m_step = 1;
    database->StartNavDataAddRemoveUpdate(false);
    database->StitchUpdatedNavMesh(false);
    // Pretends that a stitch query is still running, without starting one.
    progress.m_runningRuntimeStitchQueries = 1;
    database->m_navCellGrid->ApplyActivenessChanges(CellBox(0, 0, 0, 0));
    EXPECT_TRUE(log.Saw("We should wait for the queries to be finished before calling this function"));
    EXPECT_EQ(Collection({0, 0}).GetCount(), 0u);
    // The refused call must leave the decision pending, because the finalize step applies it once
    // the count is back at 0.
    EXPECT_EQ(navData->m_navMeshElements[0]->GetNavCell(0)->m_nextStatus, 1u);
    progress.m_runningRuntimeStitchQueries = 0;
    database->FinalizeNavDataAddRemoveUpdate();
    EXPECT_EQ(Collection({0, 0}).GetCount(), 1u);
}

struct CountingListener final : DatabaseChangeListener {
    std::vector<u32> navMeshCounters;
    void OnChange(const DatabaseChangeSet &s) override { navMeshCounters.push_back(s.m_navMeshCounter); }
};

TEST_F(NavDataUpdateTest, ListenersAreToldOfTheChange) {
    Ptr<CountingListener> listener;
    listener.Adopt(new CountingListener());
    database->AddChangeListener(listener.Get());
    NavData *navData = Load(Squares({{0, 0}, {1, 1}}));
    navData->AddToDatabase();
    Update();
    // Two cells change, but the listener is called once for the whole update.
    ASSERT_EQ(listener->navMeshCounters.size(), 1u);
    EXPECT_EQ(listener->navMeshCounters[0], 2u);
}

TEST(DatabaseChangeSetTest, CountersBumpOncePerSetAndSkipZero) {
    DatabaseChangeSet set;
    EXPECT_EQ(set.m_navMeshCounter, 1u);
    EXPECT_EQ(set.m_generalCounter, 1u);
    set.OnNavDataNavMeshChange(CellBox(0, 0, 1, 1));
    // The second change before a Reset widens the general navmesh box to x = 5 but bumps no
    // counter again. The NavData box keeps its maximum of 1, since a dynamic floor change is not
    // counted there.
    set.OnDynamicFloorChange(CellBox(5, 5, 5, 5));
    EXPECT_EQ(set.m_navMeshCounter, 2u);
    EXPECT_EQ(set.m_generalCounter, 2u);
    EXPECT_EQ(set.m_navGraphCounter, 1u);
    EXPECT_EQ(set.m_boxes[DatabaseChangeSet::Box_NavMesh].m_maxX, 5);
    EXPECT_TRUE(set.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh].m_maxX == 1);
    // Empties the boxes but keeps the counters, which go on from their last values.
    set.Reset();
    EXPECT_FALSE(set.IsSet(DatabaseChangeSet::Box_NavMesh));
    // The next increment would give 0; that value is skipped and the counter goes on at 1.
    set.m_navGraphCounter = 0xFFFFFFFF;
    set.OnNavGraphChange();
    EXPECT_EQ(set.m_navGraphCounter, 1u);
    EXPECT_EQ(set.m_navMeshCounter, 2u);
}

} // namespace
