/*
 * Tests a query that starts on the floor at a box's centre, walks out over linked floors and graph
 * edges, and collects the SpatializedPoints inside the box. The fixture builds meshes and graphs
 * in memory, passes them to a Database through NavData, and makes points and queries bound to that
 * database. Data must be added and Update run before points are made, since a point looks for its
 * triangle when placed. Results are compared as plain numbers: 2 for no usable centre, 3 for a
 * walk cut short by lack of memory, 4 for a finished walk. Two later tests drive
 * SpatializedPointCollectorContext directly.
 */
#include "navigation/queries/raymesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/navdataupdatesteps.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/spatializedpointcollectorinaabbqueryblob.h"
#include "wendralruntime/queries/spatializedpointcollectorinaabbquery.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"
#include "wendralruntime/queries/utils/spatializedpointcollectorcontext.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

using navtest::At;
using navtest::Px;

// Extents from the centre, in pixels horizontally and world units vertically.
Box3f Extents(float west, float south, float down, float east, float north, float up) {
    // Both corners hold distances, not coordinates: m_min is subtracted from the centre, so
    // positive values reach west, south and down. With a centre at pixel 80, a west extent of 76
    // puts the west face at pixel 4.
    return Box3f{{west * Px, south * Px, down}, {east * Px, north * Px, up}};
}

using Collector = SpatializedPointCollectorInAABBQuery<>;

// Meshes and graphs brought in by NavData through the database's update steps, in a world whose
// one database the points are bound to.
class PointCollectorTest : public navtest::BaseSystemTest {
protected:
    // The database is constructed with its world and then registered in it, so the world comes
    // first. The binding refers to the database and is filled last; Point configures its points
    // with it.
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<World>();
        database = std::make_unique<Database>(world.get(), 0);
        world->AddDatabase(database.get());
        database->m_updateProgress = &progress;
        binding.Adopt(new DatabaseBinding());
        binding->AddDatabase(database.get());
    }
    // Releases run against the order of dependence: points before their binding, loaded data
    // before the database it was added to, the database before its world. The images go last, so
    // the bytes passed to LoadFromMemory outlive the NavData and the database that used them.
    void TearDown() override {
        points.clear();
        binding.Reset();
        loaded.clear();
        database.reset();
        world.reset();
        BaseSystemTest::TearDown();
        images.clear();
    }
    // A failed ASSERT_ returns from this helper but does not stop the calling test. These macros
    // also need a function returning void, which is why Point, returning a pointer, checks with
    // EXPECT_ instead.
    void Add(Ptr<NavData> navData) {
        ASSERT_TRUE(navData->Init(database.get()));
        ASSERT_TRUE(navData->AddToDatabase());
        loaded.push_back(navData);
    }
    // One square floor per cell (x, 0).
    void AddMesh(std::vector<i32> cells) {
        navtest::TestMesh mesh;
        for (i32 x : cells)
            mesh.AddFloor(x, 0).AddSquare(0, 0, 32, 32);
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        ASSERT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        Add(navData);
    }
    // Vertices at these pixels, each joined to the next both ways.
    void AddGraph(std::vector<Vec3f> vertices) {
        NavGraphBlobBuilder builder;
        for (const Vec3f &v : vertices)
            builder.AddVertex(v);
        // Written as v + 1 < size because the size is unsigned: size - 1 would wrap round for an
        // empty list and the loop would index past its end. Two vertices give the single edge 0 to
        // 1, and one vertex gives none.
        for (u32 v = 0; v + 1 < vertices.size(); ++v)
            builder.AddBidirectionalEdge(v, v + 1);
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        ASSERT_TRUE(navData->AddNavGraph(builder));
        Add(navData);
    }
    void Update() { navtest::RunNavDataUpdateSteps(*database, progress); }
    // Needs a floor already active at the position, so Update must have run; otherwise the
    // triangle check fails. The returned raw pointer stays valid until TearDown because the points
    // vector keeps a reference, and tests may ignore it when the point only has to exist.
    SpatializedPoint *Point(const Vec3f &position) {
        Ptr<SpatializedPoint> p;
        p.Adopt(new SpatializedPoint());
        SpatializedPointConfig config;
        config.InitFromPointOfInterest(binding.Get(), nullptr, 0.0f);
        p->InitFromConfig(config);
        p->UpdateSpatialization(position);
        EXPECT_TRUE(p->GetResult(0).m_triangle.IsValid()) << position.x << "," << position.y;
        points.push_back(p);
        return p.Get();
    }
    // Binding comes before Initialize because Initialize needs the database. The query is returned
    // ready but not performed, so a test can still set a centre triangle, an id or ranges first.
    Ptr<Collector> Query(const Vec3f &center, const Box3f &extents) {
        Ptr<Collector> q;
        q.Adopt(new Collector());
        q->BindToDatabase(database.get());
        q->Initialize(center, extents);
        return q;
    }
    // A query without output gives an empty vector, the same as a walk that found nothing, so
    // tests check the result code as well. The order of collection is kept, which lets a test
    // compare the order of the walk.
    static std::vector<SpatializedPoint *> Collected(const BaseSpatializedPointCollectorInAABBQuery &q) {
        std::vector<SpatializedPoint *> out;
        const QueryDynamicOutput *output = q.GetDynamicOutput();
        for (u32 i = 0; output && i < output->m_spatializedPoints.GetCount(); ++i)
            out.push_back(static_cast<SpatializedPoint *>(output->m_spatializedPoints[i].Get()));
        return out;
    }
    // Counts the log entries containing the text, not the occurrences within one entry, so a
    // message logged twice counts as 2. This lets tests check that an error is reported an exact
    // number of times.
    size_t Count(const std::string &part) const {
        size_t n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }

    std::unique_ptr<World> world;
    std::unique_ptr<Database> database;
    DatabaseUpdateProgress progress;
    Ptr<DatabaseBinding> binding;
    // A list does not move its elements when it grows, so an image whose address went to
    // LoadFromMemory stays in place while further meshes are added.
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
    std::vector<Ptr<SpatializedPoint>> points;
};

TEST_F(PointCollectorTest, NoCentreTriangleGivesTwoWithoutOutput) {
    AddMesh({0});
    Update();
    Point(At(8, 8));
    const struct {
        Vec3f center;
        Box3f extents;
    } cases[] = {
        {At(200, 8), Extents(300, 300, 1, 300, 300, 1)},               // off the mesh
        {Vec3f{NAN, 10.0f, 0.0f}, Extents(30, 30, 1, 30, 30, 1)},      // no number
        {At(8, 8), Box3f{{INFINITY, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}}, // an endless extent
    };
    // The first box runs from pixel -100 to 500 and so covers the point at (8, 8). Getting no
    // output there shows that the walk depends on a triangle under the centre, not on what the box
    // contains.
    for (const auto &c : cases) {
        Ptr<Collector> q = Query(c.center, c.extents);
        q->PerformQuery();
        EXPECT_EQ(q->GetResult(), 2u) << c.center.x << "," << c.extents.m_min.x;
        EXPECT_EQ(q->GetDynamicOutput(), nullptr);
    }
    // The largest finite box is walked like any other.
    Ptr<Collector> q = Query(At(8, 8), Box3f{{FLT_MAX, FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}});
    // Adding a small centre coordinate to FLT_MAX, or subtracting FLT_MAX from it, rounds back to
    // a finite value in float arithmetic. That separates this box from the infinite one above.
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    EXPECT_EQ(Collected(*q).size(), 1u);
}

TEST_F(PointCollectorTest, ABoxAboveTheFloorGivesFourAndNoPoint) {
    AddMesh({0});
    Update();
    Point(At(8, 8));
    // The box spans heights 0.3 to 1.4, while the point was placed at the floor's height. The
    // centre at 0.4 still finds a triangle, so the walk runs and ends with 4 and an empty list,
    // unlike the 2 of a query without a centre.
    Ptr<Collector> q = Query(At(16, 16, 0.4f), Extents(30, 30, 0.1f, 30, 30, 1));
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    EXPECT_TRUE(Collected(*q).empty());
    EXPECT_TRUE(q->GetCenterTrianglePtr().IsValid());
}

TEST_F(PointCollectorTest, FloorsComeBreadthFirstFromTheCentreAndTheFacesBelongToTheBox) {
    AddMesh({0, 1, 2});
    Update();
    // In pixels the box covers x from 4 to 92 and y from 4 to 28. The centre lies in cell 2, which
    // spans x from 64 to 96, so the walk has to go west through cell 1 to reach cell 0.
    const Vec3f center = At(80, 16);
    const Box3f extents = Extents(76, 12, 1, 12, 12, 1);
    const float west = center.x - extents.m_min.x; // the box's west face
    SpatializedPoint *far = Point(Vec3f{west, At(0, 8).y, 0.0f});
    // One float step west of the face, the smallest distance by which a point can be outside.
    // Together with far, which lies exactly on the face, it pins the face itself as part of the
    // box.
    SpatializedPoint *beyond = Point(Vec3f{std::nextafter(west, -INFINITY), At(0, 10).y, 0.0f});
    SpatializedPoint *middle = Point(At(40, 20));
    SpatializedPoint *near1 = Point(At(70, 10));
    SpatializedPoint *near2 = Point(At(90, 20));
    SpatializedPoint *north = Point(At(90, 30)); // past the north face
    Ptr<Collector> q = Query(center, extents);
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    // Cell 2 gives near1 and near2, then cell 1 gives middle and cell 0 gives far. The points were
    // created starting from the far end, so creation order alone could not produce this list.
    EXPECT_EQ(Collected(*q), (std::vector<SpatializedPoint *>{near1, near2, middle, far}));
    (void)beyond;
    (void)north;

    // Kept by the caller after the query is reused.
    Ptr<QueryDynamicOutput> kept(q->GetDynamicOutput());
    // Initialize drops the query's own reference to the output. The four points survive because
    // kept holds a reference of its own, taken before this call.
    q->Initialize(center, extents);
    EXPECT_EQ(q->GetDynamicOutput(), nullptr);
    EXPECT_EQ(kept->m_spatializedPoints.GetCount(), 4u);
}

TEST_F(PointCollectorTest, AGraphEdgeJoinsFloorsOnlyWhereItTouchesTheBox) {
    AddMesh({0, 2}); // no mesh in cell 1: the floors are not linked
    AddGraph({At(16, 24), At(80, 24)});
    Update();
    SpatializedPoint *home = Point(At(8, 4));
    SpatializedPoint *across = Point(At(72, 4));
    const Vec3f center = At(8, 8);

    // The box covers x from 0 to 88 and y from 0 to 28, so the graph edge at y = 24 is inside it
    // and leads over the gap between pixels 32 and 64.
    Ptr<Collector> q = Query(center, Extents(8, 8, 1, 80, 20, 1)); // reaches the graph's vertices
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    EXPECT_EQ(Collected(*q), (std::vector<SpatializedPoint *>{home, across}));

    // With a north extent of 12 the box ends at y = 20, below the edge at 24. The point across, at
    // (72, 4), is still inside the box, so its absence comes from its floor being out of reach and
    // not from its position.
    q->Initialize(center, Extents(8, 8, 1, 80, 12, 1)); // the edge runs north of the box
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    EXPECT_EQ(Collected(*q), (std::vector<SpatializedPoint *>{home}));
}

TEST_F(PointCollectorTest, NegativeExtentsAreReportedOnceEachAndTheQueryRuns) {
    AddMesh({0});
    Update();
    SpatializedPoint *p = Point(At(12, 12));
    Ptr<Collector> q = Query(At(8, 8), Box3f{{-0.5f, 5.0f, 1.0f}, {10.0f, -0.5f, 1.0f}});
    // Checked before PerformQuery runs, so both reports come from setting up the query: one for
    // the west extent of -0.5 and one for the north extent of -0.5. These extents are in world
    // units, not pixels.
    EXPECT_EQ(Count("Error, in an extentBox, all the coordinates must positive !"), 2u);
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 4u);
    EXPECT_TRUE(Collected(*q).empty()); // the point lies north of the box's top
    q->Initialize(At(8, 8), Box3f{{-0.5f, 5.0f, 1.0f}, {10.0f, 10.0f, 1.0f}});
    q->PerformQuery();
    EXPECT_EQ(Collected(*q), (std::vector<SpatializedPoint *>{p}));
}

TEST_F(PointCollectorTest, AQueueThatCannotGrowEndsWithThreeAndThePointsSoFar) {
    AddMesh({0, 1, 2});
    Update();
    SpatializedPoint *middle = Point(At(48, 16));
    Point(At(16, 16));
    Point(At(80, 16));

    // Buffers sized up front, in the order the walk takes them: the queue's with room for one
    // entry, then the visit marks, floors, edges and collected points; nothing may grow afterwards.
    WorkingMemory memory(WorkingMemory::DefaultMemoryLimit, 8);
    // Taking the five buffers in turn fixes their indices at 0 to 4, so the sizes below reach the
    // intended uses. They are given back afterwards because the query has to take them again
    // itself, in the same order.
    for (u32 i = 0; i < 5; ++i)
        ASSERT_EQ(memory.TakeFreeBuffer(), i);
    ASSERT_NE(memory.ResizeBuffer(0, 8), nullptr);
    for (u32 i = 1; i < 5; ++i)
        ASSERT_NE(memory.ResizeBuffer(i, 4096), nullptr);
    for (u32 i = 0; i < 5; ++i)
        memory.GiveBackBuffer(i);
    // The limit is lowered once the buffers have their sizes, since those resizes would otherwise
    // be refused too. The heap is then filled with large blocks first and 16-byte blocks next, so
    // that the small ones use up what the large ones left.
    memory.SetMemoryLimit(1);
    std::vector<void *> filler; // the heap's room used up
    for (uptr size : {uptr(4096), uptr(16)})
        while (void *p = memory.GetHeap()->Alloc(size))
            filler.push_back(p);

    Ptr<Collector> q = Query(At(48, 16), Extents(64, 16, 1, 64, 16, 1));
    NavTrianglePtr centre = middle->GetNavTrianglePtr(database.get());
    q->SetCenterTrianglePtr(centre); // no search: it would use the buffers first
    q->PerformQuery(&memory);
    // The box spans pixels -16 to 112 and covers all three cells. The centre floor's point was
    // collected, but the queue has no room for both neighbours, so the walk stops there and the
    // points at 16 and 80 are missing.
    EXPECT_EQ(q->GetResult(), 3u);
    EXPECT_EQ(Count("Not enough working memory for storing all the CollectorTraversalNodeIdx"), 1u);
    EXPECT_EQ(Collected(*q), (std::vector<SpatializedPoint *>{middle}));
    // A walk that fails must still give its buffers back, or later queries sharing this working
    // memory would run out of them.
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        EXPECT_FALSE(memory.GetBuffer(i).m_inUse) << i;
    for (void *p : filler)
        memory.GetHeap()->Free(p);
}

TEST_F(PointCollectorTest, QueryBlobHoldsTheOutputOnceProcessed) {
    AddMesh({0});
    Update();
    Point(At(8, 8));
    Ptr<Collector> q = Query(At(200, 8), Extents(1, 2, 3, 4, 5, 6));
    q->SetPositionSpatializationRange(0.25f, 0.75f);
    q->SetQueryId(7);

    // Resetting the handler lets go of the blob built before, so a pointer from an earlier call
    // must not be used again. That is why blob is assigned anew after each build.
    auto build = [&](Ptr<BlobHandler> &handler) {
        handler.Reset();
        q->CreateQueryBlobHandler(handler);
        q->BuildQueryBlob(handler.Get());
        return static_cast<SpatializedPointCollectorInAABBQueryBlob *>(handler->GetBlob());
    };
    Ptr<BlobHandler> handler;
    SpatializedPointCollectorInAABBQueryBlob *blob = build(handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(handler->GetBlobTypeId(), 1546u);
    EXPECT_EQ(handler->GetDeepSize(), 60u);
    EXPECT_EQ(blob->m_queryId, 7u);
    // Index 5 is the last of the six flattened extents, m_max.z. It is compared with a plain 6
    // because vertical extents are not scaled by Px.
    EXPECT_EQ(blob->m_extentBox[5], 6.0f);
    EXPECT_EQ(blob->GetOutput(), nullptr);

    q->PerformQuery();
    blob = build(handler);
    ASSERT_EQ(blob->m_output.m_array.GetCount(), 108u); // five empty arrays, nothing behind them
    // The 60 bytes of the blob without output plus the 108 bytes of the output record. A query
    // that ended with 2 still writes that record, with m_noTriangle set and no points.
    EXPECT_EQ(handler->GetDeepSize(), 168u);
    EXPECT_EQ(blob->GetOutput()->m_result, 2u);
    EXPECT_EQ(blob->GetOutput()->m_centerTriangle.m_noTriangle, 1u);
    EXPECT_EQ(blob->GetOutput()->m_dynamicOutput.m_spatializedPoints.GetCount(), 0u);

    // Initialize restarts the query but keeps its id and spatialization ranges: the blob built
    // from this second run still hands 7 and 0.25 to the copy below.
    q->Initialize(At(8, 8), Extents(8, 8, 1, 8, 8, 1));
    q->PerformQuery();
    blob = build(handler);
    const SpatializedPointCollectorInAABBOutputBlob *output = blob->GetOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_result, 4u);
    EXPECT_EQ(output->m_centerTriangle.m_noTriangle, 0u);
    ASSERT_EQ(output->m_dynamicOutput.m_spatializedPoints.GetCount(), 1u);
    EXPECT_EQ(output->m_dynamicOutput.m_spatializedPoints.GetValues()[0].m_position.x, At(8, 8).x);

    const u32 size = handler->GetDeepSize();
    std::vector<u8> before(reinterpret_cast<u8 *>(blob), reinterpret_cast<u8 *>(blob) + size);
    ASSERT_TRUE(handler->SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(before.data(), blob, size), 0);
    ASSERT_TRUE(handler->SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), blob, size), 0);

    Ptr<Collector> copy;
    copy.Adopt(new Collector());
    // Only the inputs are restored: the result is 1, initialized but not yet performed, although
    // the blob holds a finished output. The copy finds its database through the world, so
    // performing it collects the very same point objects as q.
    copy->InitFromQueryBlob(world.get(), blob, size);
    EXPECT_EQ(copy->GetResult(), 1u);
    EXPECT_EQ(copy->GetQueryId(), 7u);
    EXPECT_EQ(copy->GetRangeAbove(), 0.25f);
    EXPECT_EQ(copy->GetExtentBox().m_max.x, 8 * Px);
    copy->PerformQuery();
    EXPECT_EQ(copy->GetResult(), 4u);
    EXPECT_EQ(Collected(*copy), Collected(*q));

    // An output reference too short for the record, or reaching past the blob, is refused unread.
    for (u32 count : {107u, 200u}) {
        // A count of 107 is one byte short of the 108-byte record, and 200 exceeds the whole
        // 168-byte blob. Each count gets a fresh copy of the intact bytes, and the id left at 0
        // shows that nothing was taken from the refused blob.
        std::vector<u8> damaged = before;
        auto *d = reinterpret_cast<SpatializedPointCollectorInAABBQueryBlob *>(damaged.data());
        d->m_output.m_array.m_count = count;
        EXPECT_FALSE(CheckNativeBlobOfType<SpatializedPointCollectorInAABBQueryBlob>(d, size)) << count;
        Ptr<Collector> refused;
        refused.Adopt(new Collector());
        refused->InitFromQueryBlob(world.get(), d, size);
        EXPECT_EQ(refused->GetQueryId(), 0u);
    }
}

} // namespace

namespace {

TEST_F(PointCollectorTest, TheQueueKeepsItsOrderWhenItGrowsAroundTheRing) {
    WorkingMemory memory(WorkingMemory::DefaultMemoryLimit, 8); // two words: one entry at first
    SpatializedPointCollectorContext context;
    ASSERT_TRUE(context.Init(&memory, database.get(), CellBox(0, 0, 1, 1)));
    std::vector<u32> popped;
    u32 next = 0, node = 0;
    // Round r pushes r + 1 entries and pops one, so the backlog grows as 0, 1, 3, 6, 10, 15. The
    // queue therefore has to grow while its first entry is no longer at the start of the buffer.
    // In total 21 entries go in and 15 are left for the drain below.
    for (u32 round = 0; round < 6; ++round) {
        for (u32 i = 0; i <= round; ++i)
            ASSERT_TRUE(context.PushNode(next++));
        ASSERT_TRUE(context.PopNode(node)); // the first entry moves along the ring
        popped.push_back(node);
    }
    while (context.PopNode(node))
        popped.push_back(node);
    // Has to stop the test on a mismatch, because the loop below indexes popped up to next.
    ASSERT_EQ(popped.size(), next);
    for (u32 i = 0; i < next; ++i)
        EXPECT_EQ(popped[i], i);
    context.ReleaseWorkingMemory();
    for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
        EXPECT_FALSE(memory.GetBuffer(i).m_inUse) << i;
}

} // namespace

namespace {

TEST_F(PointCollectorTest, RemovingTheMeshLeavesNoPointOnAFloorThatWent) {
    AddMesh({0});
    Update();
    SpatializedPoint *p = Point(At(8, 8));
    // Cleared by hand so that a flag found set after the removal can only come from the removal
    // and its update steps.
    p->SetNeedsUpdate(false);
    loaded[0]->RemoveFromDatabase();
    Update();
    EXPECT_TRUE(p->GetNeedsUpdate());
    EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid());
    // Moves the point by one pixel to make it search again from a new position. The search must
    // find nothing, rather than a triangle of the removed floor.
    p->UpdateSpatialization(At(8, 9));
    EXPECT_FALSE(p->GetResult(0).m_triangle.IsValid());
    Ptr<Collector> q = Query(At(8, 8), Extents(8, 8, 1, 8, 8, 1));
    q->PerformQuery();
    EXPECT_EQ(q->GetResult(), 2u);
}

} // namespace

namespace {

// Two active NavCells in one cell number their floors from 0 each: marking one's floor must not
// mark the other's, and a floor numbered past the first NavCell's count must stay inside the marks.
TEST_F(PointCollectorTest, FloorsOfTwoNavCellsInOneCellAreMarkedApart) {
    // No mesh is loaded: the NavCells and floors are plain local objects carrying just the cell
    // position, floor index and floor count set here. The context covers the single cell (0, 0),
    // where the two NavCells have 41 floors between them.
    WorkingMemory memory;
    SpatializedPointCollectorContext context;
    ASSERT_TRUE(context.Init(&memory, database.get(), CellBox(0, 0, 0, 0)));
    NavCell first, second;
    first.m_floorCount = 1;
    second.m_floorCount = 40;
    NavFloor a, b, c;
    a.m_navCell = &first;
    a.m_floorIdx = 0;
    b.m_navCell = &second;
    b.m_floorIdx = 0;
    c.m_navCell = &second;
    c.m_floorIdx = 39;
    for (NavFloor *f : {&a, &b, &c})
        f->m_cellPos = CellPos{0, 0};
    ASSERT_TRUE(context.MarkFloorVisited(&a));
    EXPECT_TRUE(context.IsFloorVisited(&a));
    EXPECT_FALSE(context.IsFloorVisited(&b));
    EXPECT_FALSE(context.IsFloorVisited(&c));
    // Marking c before b means b is read while both a, which has the same index, and c, which is
    // in the same NavCell, are marked. A mark leaking from either one would show up here.
    ASSERT_TRUE(context.MarkFloorVisited(&c));
    EXPECT_TRUE(context.IsFloorVisited(&c));
    EXPECT_FALSE(context.IsFloorVisited(&b));
    ASSERT_TRUE(context.MarkFloorVisited(&b));
    EXPECT_TRUE(context.IsFloorVisited(&a));
    EXPECT_TRUE(context.IsFloorVisited(&b));
    context.ReleaseWorkingMemory();
}

} // namespace
