/*
 * Checks the whole path from a tag volume to a changed floor, on a real world with one cell. Some
 * tests add a box or volume to the world and update until it is integrated, then look at the
 * cell's current floor and at paths over it. Others make a rebuild or stitch query themselves and
 * run it in one go or call by call, to see its steps, its drawings, its use of working memory and
 * its failures. A cell keeps its static floor beside the rebuilt one and returns to it when the
 * volumes are gone. Results are compared by area or byte for byte.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testtagvolume.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// One 32-pixel cell (40.96 m) of open ground, and a 4 m box in its middle whose tag volume cuts
// it out of the floor.
class TagVolumeFloorCutTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        // The world creates the database itself, so TearDown deletes the world alone.
        world = new World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
        navtest::TestMesh mesh;
        // One square over the whole cell, two triangles. Tests tell an untouched floor from a cut
        // one by that number.
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);
    }
    void TearDown() override {
        // The box leaves the world while the world still exists, and the reset leaves box null, so
        // SetUp and TearDown may run more than once within a test.
        if (box) box->RemoveFromWorld();
        box.Reset();
        delete world;
        world = nullptr;
        BaseSystemTest::TearDown();
    }
    void PlaceBox() {
        BoxObstacleInitConfig config;
        config.m_world = world;
        // The centre is lifted by its half height, so the box stands on the ground and reaches
        // from altitude 0 to 1.
        config.m_localCenter = Vec3f{0, 0, 0.5f};
        config.m_localHalfExtents = Vec3f{HalfSize, HalfSize, 0.5f};
        config.m_position = Vec3f{Centre, Centre, 0};
        config.m_rotationMode = BoxObstacleRotationMode_Yaw;
        box.Adopt(new BoxObstacle(config));
        // Asks the box for a tag volume of its own, before it enters the world. The tests wait for
        // that volume to be integrated.
        box->SetDoesTriggerTagVolume(true);
        box->AddToWorld();
    }
    // World updates until the test holds; false when 300 frames were not enough.
    template <typename F> bool UpdateUntil(F done) {
        // The condition is tested before the first update as well, so no frame is spent on one
        // that holds already. 300 frames of 1/30 s are ten simulated seconds.
        for (int frame = 0; frame < 300; ++frame) {
            if (done()) return true;
            world->Update(1.0f / 30.0f);
        }
        return done();
    }
    std::vector<Vec3f> PathAcross() {
        Ptr<AStarQuery<DefaultTraverseLogic>> q;
        q.Adopt(new AStarQuery<DefaultTraverseLogic>());
        q->BindToDatabase(database);
        // From x = 5 to x = 35 at the height of the box's centre, so the straight line runs
        // through the middle of the box. On open ground the path has two nodes, its start and its
        // end.
        q->Initialize(Vec3f{5, Centre, 0}, Vec3f{35, Centre, 0});
        q->PerformQueryBlocking(nullptr);
        EXPECT_EQ(q->GetResult(), u32(AStarQueryResult_PathFound));
        std::vector<Vec3f> nodes;
        // No path gives an empty list. The EXPECT above has reported it, and callers see a size
        // that cannot match.
        if (!q->GetPath()) return nodes;
        for (u32 i = 0; i < q->GetPath()->GetNodeCount(); ++i)
            nodes.push_back(q->GetPath()->GetNodePosition(i));
        return nodes;
    }
    // Points along the path strictly inside the box's footprint.
    static int PointsInside(const std::vector<Vec3f> &nodes) {
        // Takes 101 samples on each segment, both ends included, and counts the hits. The
        // footprint is narrowed by 0.01, to 18.01 up to 21.99 on both axes, so that a path running
        // along a side or round a corner does not count as inside.
        int inside = 0;
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            for (int k = 0; k <= 100; ++k) {
                const float t = float(k) / 100.0f;
                const float x = nodes[i].x + t * (nodes[i + 1].x - nodes[i].x);
                const float y = nodes[i].y + t * (nodes[i + 1].y - nodes[i].y);
                inside +=
                    std::fabs(x - Centre) < HalfSize - 0.01f && std::fabs(y - Centre) < HalfSize - 0.01f;
            }
        return inside;
    }

    // Together with HalfSize this puts the footprint at 18 to 22 on both axes, close to the middle
    // of the cell's 40.96.
    static constexpr float Centre = 20.0f;
    static constexpr float HalfSize = 2.0f;
    World *world = nullptr;
    Database *database = nullptr;
    navtest::BlobImage image;
    Ptr<BoxObstacle> box;
};

} // namespace

TEST_F(TagVolumeFloorCutTest, AnIntegratedBoxIsCutOutOfTheFloorAndPathsGoRoundIt) {
    std::vector<Vec3f> straight = PathAcross();
    ASSERT_EQ(straight.size(), 2u);

    PlaceBox();
    ASSERT_TRUE(UpdateUntil([&] {
        // The box may have no volume yet in the first frames, so the pointer is tested before its
        // status.
        return box->GetTagVolume() && box->GetTagVolume()->GetStatus() == TagVolumeStatus_Integrated;
    }));
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    ASSERT_NE(cell, nullptr);
    // Read after the integration, because the rebuild gives the cell another current floor.
    const NavFloorBlob *floor = cell->GetCurrentFloor(0)->m_navFloorBlob;
    EXPECT_EQ(floor->m_rebuilt, 1u);
    EXPECT_TRUE(floor->IsValid());
    EXPECT_GT(floor->GetTriangleCount(), 2u);

    const std::vector<Vec3f> around = PathAcross();
    // Start, end and at least one corner of the box in between.
    ASSERT_GE(around.size(), 3u);
    EXPECT_EQ(PointsInside(around), 0);
    EXPECT_NEAR(around.back().x, 35.0f, 1e-3f);

    box->RemoveFromWorld();
    // Removal takes effect over later updates. The cell then points to the very same static floor
    // again, not to a rebuilt copy of it.
    ASSERT_TRUE(UpdateUntil([&] { return cell->GetCurrentFloor(0) == cell->m_floors[0].m_staticFloor; }));
    EXPECT_EQ(PathAcross().size(), 2u);
}

TEST_F(TagVolumeFloorCutTest, EachVolumeGivesTheFloorItsNewShapeOrLeavesIt) {
    const struct {
        const char *name;
        Box3f box;
        bool exclusive;
        bool rebuilt;
        u32 triangles; // 0xFFFFFFFF: more than two
        u32 navTags;
    } cases[] = {
        {"exclusive over the whole cell", Box3f{{-5, -5, -1}, {50, 50, 1}}, true, true, 0, 0},
        {"a NavTag over a part", Box3f{{10, 10, -1}, {20, 20, 1}}, false, true, 0xFFFFFFFF, 2},
        {"above the floor", Box3f{{10, 10, 5}, {20, 20, 8}}, true, false, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case. The fixture's own SetUp has run before the first one, so the
        // teardown comes first here.
        TearDown();
        SetUp();
        Ptr<TagVolume> volume = navtest::MakeTagVolume(world, c.box);
        // Flag 1 makes the volume exclusive, which cuts the ground out. Without it the ground
        // stays and takes the volume's NavTag.
        volume->m_navTag.m_flags = c.exclusive ? 1 : 0;
        volume->m_navTag.m_words.PushBack(42);
        volume->AddToWorld();
        ASSERT_TRUE(UpdateUntil([&] { return volume->GetStatus() == TagVolumeStatus_Integrated; }));
        NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetCurrentFloor(0) != cell->m_floors[0].m_staticFloor, c.rebuilt);
        const NavFloorBlob *floor = cell->GetCurrentFloor(0)->m_navFloorBlob;
        EXPECT_TRUE(floor->IsValid());
        if (c.triangles == 0xFFFFFFFF)
            EXPECT_GT(floor->GetTriangleCount(), 2u);
        else
            EXPECT_EQ(floor->GetTriangleCount(), c.triangles);
        // Two where the volume covers a part: the floor's own NavTag and the volume's. Where the
        // whole floor is cut away, its NavTag goes too.
        EXPECT_EQ(floor->m_navTags.GetCount(), c.navTags);
        volume->RemoveFromWorld();
        ASSERT_TRUE(UpdateUntil([&] { return cell->GetCurrentFloor(0) == cell->m_floors[0].m_staticFloor; }));
    }
}

// The update manager's six stage lists, given to a rebuild: each stage draws into its own, in world
// metres over the cell.
TEST_F(TagVolumeFloorCutTest, ARebuildDrawsEachStageIntoTheListItIsGiven) {
    Ptr<TagVolume> volume = navtest::MakeTagVolume(world, Box3f{{10, 10, -1}, {20, 20, 1}});
    volume->m_navTag.m_words.PushBack(42);
    // The volume is never added to the world, so its extents in the database are computed by hand.
    volume->m_dbData.Compute(volume->m_box, volume->m_extentFlags);
    DynamicNavMeshQuery::TagVolumeList volumes;
    volumes.PushBack(volume);
    navtest::RecordingDisplayListManager lists;
    // The order matters: the query finds a stage's list by its place in m_mergerDisplayLists.
    const char *const stages[6] = {"slicing",       "intersection", "sweep line",
                                   "polygon input", "polygons",     "triangulation"};
    std::vector<std::unique_ptr<DisplayListScope>> scopes;
    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(new DynamicNavMeshQuery());
    for (const char *stage : stages) {
        scopes.push_back(std::make_unique<DisplayListScope>(&lists, true));
        scopes.back()->SetNameAndGroup(stage, "test");
        // The query gets plain pointers. Each scope sits in its own allocation, so growing the
        // vector does not move it, and all of them have to stay until the query has run.
        query->m_mergerDisplayLists.PushBack(scopes.back().get());
    }
    query->BindToDatabase(database);
    // The volumes come from the list in the third argument here. The second, which takes the
    // grid's own list, stays null.
    query->Initialize(database->m_navCellGrid->GetNavCellAtCellPos({0, 0}), nullptr, &volumes);
    query->PerformQueryBlocking(&database->m_workingMemory);
    ASSERT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    query->UnlinkFromNavCell();
    scopes.clear(); // commits them

    for (const char *stage : stages)
        EXPECT_EQ(lists.Named(stage).size(), 1u) << stage;
    // The floor's region and the volume's: two outer contours, labelled by polygon.
    ASSERT_EQ(lists.Named("polygons").size(), 1u);
    // A set, since the test asks which labels occur, not how often or in what order.
    std::set<std::string> labels;
    for (const navtest::DrawnText &t : lists.Named("polygons")[0]->texts) {
        labels.insert(t.text);
        EXPECT_TRUE(t.position.x >= 0 && t.position.x <= 40.96f && t.position.y >= 0 &&
                    t.position.y <= 40.96f)
            << t.text << " at " << t.position.x << ", " << t.position.y;
    }
    EXPECT_TRUE(labels.count(" P 0")) << "an outer boundary";
    EXPECT_TRUE(labels.count(" P 0 - H 0")) << "the volume's hole in the floor's region";
}

TEST_F(TagVolumeFloorCutTest, TheRebuildQueryNamesItsKindAndStartsUnprocessed) {
    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(new DynamicNavMeshQuery());
    EXPECT_EQ(query->GetType(), 18u);
    query->BindToDatabase(database);
    EXPECT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_NotInitialized));
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    // Neither of the two volume lists is given, so the query has nothing to do.
    query->Initialize(cell, nullptr, nullptr);
    EXPECT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_NotProcessed));
    // Nothing over the cell and nothing rebuilt: the cell keeps its floors.
    query->PerformQueryBlocking(&database->m_workingMemory);
    EXPECT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    // Success does not promise a floor: callers have to ask HasResults before they read one.
    EXPECT_FALSE(query->HasResults());
    query->UnlinkFromNavCell();
}

// Random exclusive boxes on pixel lines over the cell: the rebuilt floor is valid and covers the
// cell minus the boxes, to the pixel.
TEST_F(TagVolumeFloorCutTest, RandomBoxesAreCutOutExactly) {
    // The numbers are taken from the generator by remainder, not through a distribution, and the
    // standard fixes the output of mt19937. The same boxes therefore come up with any standard
    // library.
    std::mt19937 random(7);
    int cut = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<Ptr<TagVolume>> volumes;
        std::set<std::pair<int, int>> covered; // pixels of the cell under a box
        const int count = 1 + int(random() % 4);
        for (int b = 0; b < count; ++b) {
            // The low corner lies between -4 and 31 and the size between 2 and 11, so boxes may
            // cross the border or miss the cell.
            const int x0 = int(random() % 36) - 4, y0 = int(random() % 36) - 4;
            const int x1 = x0 + 2 + int(random() % 10), y1 = y0 + 2 + int(random() % 10);
            // Clamped to the cell, with the high limit left out. Since covered is a set, a pixel
            // under two boxes counts once.
            for (int x = std::max(x0, 0); x < std::min(x1, 32); ++x)
                for (int y = std::max(y0, 0); y < std::min(y1, 32); ++y)
                    covered.insert({x, y});
            Ptr<TagVolume> volume = navtest::MakeTagVolume(
                world, Box3f{{x0 * 1.28f, y0 * 1.28f, -1}, {x1 * 1.28f, y1 * 1.28f, 1}});
            volume->m_navTag.m_flags = 1;
            volume->AddToWorld();
            volumes.push_back(volume);
        }
        // Waits for all volumes together, as the floor may be rebuilt more than once while they
        // arrive one after another.
        ASSERT_TRUE(UpdateUntil([&] {
            for (const Ptr<TagVolume> &v : volumes)
                if (v->GetStatus() != TagVolumeStatus_Integrated) return false;
            return true;
        }));
        NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
        const NavFloorBlob *floor = cell->GetCurrentFloor(0)->m_navFloorBlob;
        // A round whose boxes all miss the cell has nothing to compare.
        if (!covered.empty()) {
            EXPECT_EQ(floor->m_rebuilt, 1u);
            EXPECT_TRUE(floor->IsValid());
            i64 twiceArea = 0;
            for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
                // The half-edges of triangle t are 3t, 3t + 1 and 3t + 2, so their start vertices
                // are its corners.
                const NavVertex &a = floor->GetStartVertex(3 * t), &b = floor->GetStartVertex(3 * t + 1),
                                &c = floor->GetStartVertex(3 * t + 2);
                twiceArea += i64(b.x - a.x) * (c.y - a.y) - i64(b.y - a.y) * (c.x - a.x);
            }
            // Twice the area keeps the sum in whole numbers. A single box of 10 by 5 pixels, for
            // example, leaves 2 x (1024 - 50) = 1948. The terms are signed, so a triangle wound
            // the wrong way would lower the sum.
            EXPECT_EQ(twiceArea, 2 * (1024 - i64(covered.size())));
            cut += floor->GetTriangleCount() > 2;
        }
        for (const Ptr<TagVolume> &v : volumes)
            v->RemoveFromWorld();
        // The next round has to start from the untouched floor, without boxes left over from this
        // one.
        ASSERT_TRUE(UpdateUntil([&] { return cell->GetCurrentFloor(0) == cell->m_floors[0].m_staticFloor; }));
    }
    // Makes sure that most of the 40 rounds did cut something, so the test cannot pass on boxes
    // that missed.
    EXPECT_GE(cut, 30);
}

// The rebuild the world's queue ran for the box is the one a blocking query makes of the same cell.
TEST_F(TagVolumeFloorCutTest, TheQueuedRebuildEqualsABlockingOne) {
    PlaceBox();
    ASSERT_TRUE(UpdateUntil([&] {
        return box->GetTagVolume() && box->GetTagVolume()->GetStatus() == TagVolumeStatus_Integrated;
    }));
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    // The blob the cell keeps from the queued rebuild. The box stays in the world, so the cell
    // still holds it when the two are compared.
    const BlobHandler *queued = cell->m_floors[0].m_rebuiltBlob.Get();
    ASSERT_NE(queued, nullptr);

    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(new DynamicNavMeshQuery());
    query->BindToDatabase(database);
    NavCellGridEntry *entry = database->m_navCellGrid->GetEntry({0, 0});
    // Gives the query the grid's own list for this cell, the volumes the queued rebuild had to
    // deal with.
    query->Initialize(cell, database->m_navCellGrid->GetTagVolumes(*entry, false), nullptr);
    query->PerformQueryBlocking(&database->m_workingMemory);
    ASSERT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    const BlobHandler *blocking = query->GetResultFloor(0);
    ASSERT_NE(blocking, nullptr);
    // Equal sizes are required first, since memcmp reads that many bytes from both blobs.
    ASSERT_EQ(blocking->GetDeepSize(), queued->GetDeepSize());
    EXPECT_EQ(std::memcmp(blocking->GetBlob(), queued->GetBlob(), queued->GetDeepSize()), 0);
    // A finished rebuild leaves no buffer marked as in use.
    for (u32 b = 0; b < WorkingMemory::BufferCount; ++b)
        EXPECT_FALSE(database->m_workingMemory.GetBuffer(b).m_inUse) << b;
    query->UnlinkFromNavCell();
}

// A cell under a grid of 100 exclusive boxes: the rebuild takes one step a call, one call per volume
// to slice it, and the ear clipping of its one polygon pauses and resumes across calls. A queue whose budget
// allows no more than one call a frame spreads it over as many frames as it takes calls, and takes it in one
// frame when the budget is wide.
TEST_F(TagVolumeFloorCutTest, ARebuildTakesOneStepACallAndAQueueSpreadsItOverFrames) {
    DynamicNavMeshQuery::TagVolumeList volumes;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            // One-pixel boxes at pixels 1, 4, 7 and so on up to 28, with gaps of two. None touches
            // another or the border, so the ground stays one polygon with 100 holes.
            const float x = (1 + 3 * i) * 1.28f, y = (1 + 3 * j) * 1.28f;
            Ptr<TagVolume> volume =
                navtest::MakeTagVolume(world, Box3f{{x, y, -1}, {x + 1.28f, y + 1.28f, 1}});
            volume->m_navTag.m_flags = 1;
            volume->m_dbData.Compute(volume->m_box, volume->m_extentFlags); // as added to the world
            volumes.PushBack(volume);
        }
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    // Makes a query that is ready but has not run. It is given the address of volumes, which is
    // declared before the queries and outlives them.
    auto rebuild = [&] {
        Ptr<DynamicNavMeshQuery> query;
        query.Adopt(new DynamicNavMeshQuery());
        query->BindToDatabase(database);
        query->Initialize(cell, nullptr, &volumes);
        return query;
    };

    Ptr<DynamicNavMeshQuery> stepped = rebuild();
    std::map<u32, int> calls; // per step, the calls that ran it
    u32 total = 0;
    for (; stepped->GetProcessStatus() != QueryProcessStatus_Done && total < 100000; ++total) {
        // Read before the call, because the call leaves the next step in the result. The limit on
        // total only keeps a query that never ends from hanging the test.
        const u32 step = stepped->GetResult();
        stepped->ProcessAPI(&database->m_workingMemory);
        ++calls[step];
        // The first call just prepares: it moves the query from NotProcessed to PrepareFloor.
        if (total == 0) {
            EXPECT_EQ(stepped->GetProcessStatus(), QueryProcessStatus_InProgress);
            EXPECT_EQ(stepped->GetResult(), u32(DynamicNavMeshQueryResult_PrepareFloor));
        }
    }
    ASSERT_EQ(stepped->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    const BlobHandler *floor = stepped->GetResultFloor(0);
    ASSERT_NE(floor, nullptr);
    EXPECT_TRUE(static_cast<const NavFloorBlob *>(floor->GetBlob())->IsValid());
    EXPECT_EQ(calls[DynamicNavMeshQueryResult_ExtractTagVolumeEdges], 100);
    EXPECT_EQ(calls[DynamicNavMeshQueryResult_StartTriangulation], 1); // one polygon with 100 holes
    EXPECT_GT(calls[DynamicNavMeshQueryResult_ContinueTriangulation], 1);
    for (u32 step : {DynamicNavMeshQueryResult_NotProcessed, DynamicNavMeshQueryResult_PrepareFloor,
                     DynamicNavMeshQueryResult_ExtractNavTags, DynamicNavMeshQueryResult_ExtractFloorEdges,
                     DynamicNavMeshQueryResult_IntersectEdges, DynamicNavMeshQueryResult_SortEdges,
                     DynamicNavMeshQueryResult_Sweepline, DynamicNavMeshQueryResult_SortClassifiedEdges,
                     DynamicNavMeshQueryResult_BuildDynamicFloor, DynamicNavMeshQueryResult_ComputeAltitudes,
                     DynamicNavMeshQueryResult_BuildFloorBlob})
        EXPECT_EQ(calls[step], 1) << step;
    for (u32 b = 0; b < WorkingMemory::BufferCount; ++b)
        EXPECT_FALSE(database->m_workingMemory.GetBuffer(b).m_inUse) << b;
    stepped->UnlinkFromNavCell();

    // A budget of zero still lets one call through in each frame, so the frames must equal the
    // calls counted above. The huge budget lets the queue finish within the first.
    for (const float budgetMs : {0.0f, 1e9f}) {
        SCOPED_TRACE(budgetMs);
        Ptr<DynamicNavMeshQuery> queued = rebuild();
        ASSERT_TRUE(world->PushAsyncQuery(queued.Get(), 2));
        QueryQueue &queue = navtest::FlushedQueue(*world, 2);
        queue.SetBudgetMs(budgetMs);
        u32 frames = 0;
        for (; queued->GetProcessStatus() != QueryProcessStatus_Done && frames < 100000; ++frames) {
            // One frame of the queue, driven by hand: process within the budget, then flush what
            // is finished.
            queue.ProcessQueries();
            queue.FlushQueries();
        }
        EXPECT_EQ(frames, budgetMs == 0.0f ? total : 1u);
        ASSERT_EQ(queued->GetResult(), u32(DynamicNavMeshQueryResult_Success));
        const BlobHandler *same = queued->GetResultFloor(0);
        ASSERT_NE(same, nullptr);
        // Pausing between calls must not change the result, so the bytes have to match those of
        // the stepped rebuild, which is still alive and owns floor.
        ASSERT_EQ(same->GetDeepSize(), floor->GetDeepSize());
        EXPECT_EQ(std::memcmp(same->GetBlob(), floor->GetBlob(), floor->GetDeepSize()), 0);
        queued->UnlinkFromNavCell();
    }
}

// Two volumes sliced while the working memory has no free buffer: the floor is rebuilt without their
// edges, as if only the third one were there, and that is said once.
TEST_F(TagVolumeFloorCutTest, AVolumeThatCannotBeSlicedIsLeftOutOfTheFloor) {
    DynamicNavMeshQuery::TagVolumeList starved, kept;
    for (const float x : {4.0f, 16.0f, 28.0f}) {
        Ptr<TagVolume> volume = navtest::MakeTagVolume(world, Box3f{{x, 10, -1}, {x + 5, 15, 1}});
        volume->m_navTag.m_flags = 1;
        volume->m_dbData.Compute(volume->m_box, volume->m_extentFlags);
        (x < 20 ? starved : kept).PushBack(volume);
    }
    // The two volumes to be starved come first in the list, so the first two slicing calls are
    // theirs. The one at x = 28 is sliced with memory available.
    DynamicNavMeshQuery::TagVolumeList all = starved;
    all.PushBack(kept[0]);
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    WorkingMemory &memory = database->m_workingMemory;
    auto rebuild = [&](const DynamicNavMeshQuery::TagVolumeList &volumes, u32 starvedSlices) {
        Ptr<DynamicNavMeshQuery> query;
        query.Adopt(new DynamicNavMeshQuery());
        query->BindToDatabase(database);
        query->Initialize(cell, nullptr, &volumes);
        for (int calls = 0; query->GetProcessStatus() != QueryProcessStatus_Done && calls < 100000; ++calls) {
            std::vector<u32> taken;
            // The result names the step the next call will run, so the buffers can be taken away
            // just before a slicing call.
            if (query->GetResult() == DynamicNavMeshQueryResult_ExtractTagVolumeEdges && starvedSlices > 0) {
                --starvedSlices;
                // Takes buffers until none is free, and remembers them.
                for (u32 b; (b = memory.TakeFreeBuffer()) != WorkingMemory::InvalidBufferIndex;)
                    taken.push_back(b);
            }
            query->ProcessAPI(&memory);
            // Given back straight after the call, so the slicing of the third volume and all later
            // steps find memory again.
            for (u32 b : taken)
                memory.GiveBackBuffer(b);
        }
        query->UnlinkFromNavCell();
        return query;
    };
    // The first rebuild has three volumes, two of them starved, and the second has the third
    // volume alone. Both must give the same bytes.
    const Ptr<DynamicNavMeshQuery> without = rebuild(all, 2), alone = rebuild(kept, 0);
    ASSERT_EQ(without->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    ASSERT_EQ(alone->GetResult(), u32(DynamicNavMeshQueryResult_Success));
    const BlobHandler *floor = without->GetResultFloor(0), *expected = alone->GetResultFloor(0);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(floor->GetDeepSize(), expected->GetDeepSize());
    EXPECT_EQ(std::memcmp(floor->GetBlob(), expected->GetBlob(), floor->GetDeepSize()), 0);
    // Two volumes fail, but the message for this floor may appear only once.
    EXPECT_EQ(std::count_if(log.seen.begin(), log.seen.end(),
                            [](const auto &s) {
                                return s.second.find("could not be sliced on floor 0 of cell (0, 0)") !=
                                       std::string::npos;
                            }),
              1);
}

// Two cells side by side, the east one's west side split at y = 10 and y = 20, the west cell's east
// side linked to the middle piece: stitching the west floor inserts that piece's ends at x = 32,
// nothing at its own ends, and each position once (a piece at an end gives its other end only);
// the west cell's second floor is stitched by a call of its own.
TEST_F(TagVolumeFloorCutTest, StitchingInsertsTheNeighboursBorderVerticesStrictlyInside) {
    // Replaces the world made by SetUp, which has a single cell. TearDown deletes the new one.
    delete world;
    world = new World(1);
    database = world->GetDatabase(0);
    ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    navtest::TestFloor &east = mesh.AddFloor(1, 0);
    // The four triangles fill the cell and put vertices at 0, 10, 20 and 32 on its west side.
    east.AddTriangleAt(0, 0, 32, 0, 0, 10);
    east.AddTriangleAt(0, 10, 32, 0, 32, 32);
    east.AddTriangleAt(0, 10, 32, 32, 0, 20);
    east.AddTriangleAt(0, 20, 32, 32, 0, 32);
    navtest::TestFloor &upper = mesh.AddFloor(0, 0); // linked to nothing: its slot stays null
    upper.altitude = 5.0f;
    upper.AddSquare(4, 4, 8, 8);
    image = mesh.Build();
    ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
    NavCell *west = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    NavCell *eastCell = database->m_navCellGrid->GetNavCellAtCellPos({1, 0});
    ASSERT_NE(west, nullptr);
    ASSERT_NE(eastCell, nullptr);
    // The record edge of each floor between the two positions.
    auto recordEdge = [](const NavFloorRecord &record, CoordPos a, CoordPos b) {
        const NavFloorBoundaryBlob &boundary = *record.m_boundary;
        for (u32 e = 0; e < boundary.m_edges.GetCount(); ++e) {
            const u32 word = boundary.m_edges.GetValues()[e];
            const NavVertex &s = boundary.m_vertices.GetValues()[NavFloorBoundaryBlob::EdgeStart(word)];
            const NavVertex &t = boundary.m_vertices.GetValues()[NavFloorBoundaryBlob::EdgeEnd(word)];
            // An edge matches in either direction, as the two cells walk their common border in
            // opposite ways. With no match the result is 0xFFFFFFFF.
            if ((CoordPos{s.x, s.y} == a && CoordPos{t.x, t.y} == b) ||
                (CoordPos{s.x, s.y} == b && CoordPos{t.x, t.y} == a))
                return e;
        }
        return 0xFFFFFFFFu;
    };
    // Positions are local to each cell: x = 32 in the west cell is x = 0 in the east one.
    const u32 i = recordEdge(west->m_floors[0], {32, 0}, {32, 32}),
              j = recordEdge(eastCell->m_floors[0], {0, 10}, {0, 20});
    // Also rules out the not-found value, which is greater than any link count here.
    ASSERT_LT(i, west->m_floors[0].m_linkCount);
    ASSERT_NE(j, 0xFFFFFFFFu);
    // The link is written by hand, so the west side names one chosen piece of its neighbour. The
    // test takes it back after each stitch.
    west->m_floors[0].m_staticLinks[i] =
        NavFloorStaticLink{eastCell->m_floors[0].m_staticFloor, u16(j), 0xFFFF};

    Ptr<MakeNavFloorStitchQuery> stitch;
    stitch.Adopt(new MakeNavFloorStitchQuery());
    stitch->BindToDatabase(database);
    stitch->Initialize(west);
    EXPECT_EQ(stitch->GetType(), 21u);
    EXPECT_EQ(stitch->GetResult(), u32(MakeNavFloorStitchQueryResult_NotProcessed));
    // One floor a call.
    stitch->ProcessAPI(&database->m_workingMemory);
    EXPECT_EQ(stitch->GetResult(), u32(MakeNavFloorStitchQueryResult_Stitching));
    EXPECT_EQ(stitch->GetProcessStatus(), QueryProcessStatus_InProgress);
    // One slot for each floor of the cell, there from the first call on. The second slot stays
    // null because that floor has no link.
    ASSERT_EQ(stitch->m_results.GetSize(), 2u);
    ASSERT_NE(stitch->m_results[0].Get(), nullptr);
    stitch->ProcessAPI(&database->m_workingMemory);
    EXPECT_EQ(stitch->GetResult(), u32(MakeNavFloorStitchQueryResult_Done));
    EXPECT_EQ(stitch->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_EQ(stitch->m_results[1].Get(), nullptr);
    west->m_floors[0].m_staticLinks[i].Reset();
    const NavFloorBlob *floor = static_cast<const NavFloorBlob *>(stitch->m_results[0]->GetBlob());
    EXPECT_TRUE(floor->IsValid());
    EXPECT_EQ(floor->m_rebuilt, 1u);
    std::vector<std::pair<int, int>> onEastSide;
    for (u32 v = 0; v < floor->GetVertexCount(); ++v)
        if (floor->m_vertices.GetValues()[v].x == 32)
            onEastSide.push_back({32, floor->m_vertices.GetValues()[v].y});
    std::sort(onEastSide.begin(), onEastSide.end());
    EXPECT_EQ(onEastSide, (std::vector<std::pair<int, int>>{{32, 0}, {32, 10}, {32, 20}, {32, 32}}));
    // Each vertex put on a side splits one triangle in two, so the two new ones turn 2 triangles
    // into 4.
    EXPECT_EQ(floor->GetTriangleCount(), 4u);
    EXPECT_FALSE(log.Saw("The cut should be exactly on the edge"));
    EXPECT_FALSE(log.Saw("Error in vertex insertion result"));

    // A piece sharing an end with the linked side gives only its other end: the shared one is a
    // vertex of the side already, which the triangulation refuses with an error.
    const struct {
        CoordPos a, b;
        int inserted;
    } pieces[] = {{{0, 0}, {0, 10}, 10}, {{0, 20}, {0, 32}, 20}};
    for (const auto &piece : pieces) {
        SCOPED_TRACE(piece.inserted);
        // Emptied so that the checks below see only the messages of this piece.
        log.seen.clear();
        const u32 k = recordEdge(eastCell->m_floors[0], piece.a, piece.b);
        ASSERT_NE(k, 0xFFFFFFFFu);
        west->m_floors[0].m_staticLinks[i] =
            NavFloorStaticLink{eastCell->m_floors[0].m_staticFloor, u16(k), 0xFFFF};
        // The same query is used again: Initialize starts it afresh after a finished run.
        stitch->Initialize(west);
        stitch->PerformQueryBlocking(&database->m_workingMemory);
        west->m_floors[0].m_staticLinks[i].Reset();
        ASSERT_EQ(stitch->m_results.GetSize(), 2u);
        ASSERT_NE(stitch->m_results[0].Get(), nullptr);
        const NavFloorBlob *pieceFloor = static_cast<const NavFloorBlob *>(stitch->m_results[0]->GetBlob());
        std::vector<int> side;
        for (u32 v = 0; v < pieceFloor->GetVertexCount(); ++v)
            if (pieceFloor->m_vertices.GetValues()[v].x == 32)
                side.push_back(pieceFloor->m_vertices.GetValues()[v].y);
        std::sort(side.begin(), side.end());
        EXPECT_EQ(side, (std::vector<int>{0, piece.inserted, 32}));
        EXPECT_FALSE(log.Saw("You are duplicating a point in triangulation"));
        EXPECT_FALSE(log.Saw("Error in vertex insertion result"));
    }

    // Without a linked neighbour nothing is stitched: the cell keeps its floors.
    stitch->Initialize(west);
    EXPECT_EQ(stitch->PerformQueryBlocking(&database->m_workingMemory), 2u);
    EXPECT_EQ(stitch->GetResult(), u32(MakeNavFloorStitchQueryResult_Done));
    // Empty altogether, unlike the linked cell above, where a floor without a result had a null
    // slot.
    EXPECT_TRUE(stitch->m_results.IsEmpty());
}

// A working memory that cannot give a buffer ends the rebuild with 18, every buffer given back and
// the cell's floors as they were.
TEST_F(TagVolumeFloorCutTest, ARebuildWithoutWorkingMemoryFailsAndGivesEverythingBack) {
    Ptr<TagVolume> volume = navtest::MakeTagVolume(world, Box3f{{10, 10, -1}, {20, 20, 1}});
    volume->m_navTag.m_flags = 1;
    volume->AddToWorld();
    // The world first integrates the volume with its own working memory. The grid then lists it
    // for the cell, and the starved query gets real work.
    ASSERT_TRUE(UpdateUntil([&] { return volume->GetStatus() == TagVolumeStatus_Integrated; }));
    NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
    NavCellGridEntry *entry = database->m_navCellGrid->GetEntry({0, 0});

    WorkingMemory starved(1, 1);
    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(new DynamicNavMeshQuery());
    // Binding to null is reported in the log and leaves the query usable: the next line binds it
    // properly.
    query->BindToDatabase(nullptr);
    EXPECT_TRUE(log.Saw("The database you are bounding the query to is not valid."));
    query->BindToDatabase(database);
    query->Initialize(cell, database->m_navCellGrid->GetTagVolumes(*entry, false), nullptr);
    // Runs on the small memory instead of the database's own.
    query->PerformQueryBlocking(&starved);
    EXPECT_EQ(query->GetResult(), u32(DynamicNavMeshQueryResult_LackOfWorkingMemory));
    EXPECT_TRUE(query->HasFailed());
    for (u32 b = 0; b < WorkingMemory::BufferCount; ++b)
        EXPECT_FALSE(starved.GetBuffer(b).m_inUse) << b;
    query->UnlinkFromNavCell();
    volume->RemoveFromWorld();
    // The failed query has not disturbed the cell: removing the volume still brings back the
    // static floor.
    ASSERT_TRUE(UpdateUntil([&] { return cell->GetCurrentFloor(0) == cell->m_floors[0].m_staticFloor; }));
}
