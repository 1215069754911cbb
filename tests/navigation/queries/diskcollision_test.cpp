// The disk collision flood on real meshes, under the default logic and a logic that refuses
// triangles, its ring queue, and its blob; and a disk cast whose borders tie.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"
#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/diskcollisionqueryimpl.h"
#include "wendralruntime/querysystem/workingmemcontainers/triangleringqueue.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::FakeNavTagTest;
using navtest::Px;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicOf<FakeNavTagTest>;

class DiskCollisionTest : public navtest::LogicMeshTest {
protected:
    template <typename Logic> Ptr<DiskCollisionQuery<Logic>> Collide(const Vec3f &centre, float radius) {
        Ptr<DiskCollisionQuery<Logic>> q;
        q.Adopt(new DiskCollisionQuery<Logic>());
        q->BindToDatabase(database.get());
        q->SetTraverseLogicUserData(&data);
        q->Initialize(centre, radius);
        q->SetPositionSpatializationRange(0.5f, 0.5f);
        q->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles);
        q->PerformQuery();
        return q;
    }
};

// One square: triangle 0 below the diagonal (its borders y = 0 and x = 32), triangle 1 above it.
TEST_F(DiskCollisionTest, ResultsOnOneSquareUnderBothLogics) {
    struct Case {
        const char *what;
        u32 lower, upper;
        Vec3f centre;
        float radius; // pixels
        u32 logic, byDefault;
        std::vector<u32> logicVisits, defaultVisits;
    } const cases[] = {
        {"inside a triangle", 1, 1, At(24, 8), 2, 7, 7, {0}, {0}},
        {"touching a border of the centre triangle", 1, 1, At(24, 8), 9, 4, 4, {0}, {0}},
        {"reaching a refused neighbour", 1, FakeNavTagTest::Refused, At(20, 12), 7, 4, 7, {0}, {0, 1}},
        {"on a refused triangle", FakeNavTagTest::Refused, 1, At(24, 8), 2, 3, 7, {}, {0}},
        {"outside the mesh", 1, 1, At(-5, 8), 2, 2, 2, {}, {}},
    };
    navtest::TestMesh mesh;
    for (u32 i = 0; i < 5; ++i)
        TaggedSquare(mesh, cases[i].lower, cases[i].upper, i32(2 * i));
    Activate(mesh);
    for (u32 i = 0; i < 5; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const Vec3f centre =
            c.centre.x < 0.0f ? c.centre : Vec3f{c.centre.x + 64 * Px * float(i), c.centre.y, 0.0f};
        Ptr<DiskCollisionQuery<FakeLogic>> logic = Collide<FakeLogic>(centre, c.radius * Px);
        Ptr<DiskCollisionQuery<>> byDefault = Collide<DefaultTraverseLogic>(centre, c.radius * Px);
        EXPECT_EQ(logic->GetResult(), c.logic);
        EXPECT_EQ(byDefault->GetResult(), c.byDefault);
        EXPECT_EQ(navtest::TriangleIndices(logic->GetDynamicOutput()), c.logicVisits);
        EXPECT_EQ(navtest::TriangleIndices(byDefault->GetDynamicOutput()), c.defaultVisits);
    }
}

// A 3 x 3 grid of squares: the middle square's triangles have no border, so the flood must go out
// to a border triangle, breadth first, before it meets the border.
TEST_F(DiskCollisionTest, TheFloodVisitsInQueueOrderAndStopsOnTheCollidingTriangle) {
    navtest::TestMesh mesh;
    navtest::TestFloor &floor = mesh.AddFloor(0, 0);
    for (int y = 0; y < 24; y += 8)
        for (int x = 0; x < 24; x += 8)
            floor.AddSquare(x, y, x + 8, y + 8);
    Activate(mesh);

    Ptr<DiskCollisionQuery<>> free = Collide<DefaultTraverseLogic>(At(12.5f, 11.5f), 4 * Px);
    EXPECT_EQ(free->GetResult(), 7u);
    const std::vector<u32> reached = navtest::TriangleIndices(free->GetDynamicOutput());
    ASSERT_GT(reached.size(), 2u);

    Ptr<DiskCollisionQuery<>> hit = Collide<DefaultTraverseLogic>(At(12.5f, 11.5f), 12 * Px);
    EXPECT_EQ(hit->GetResult(), 4u);
    const std::vector<u32> visits = navtest::TriangleIndices(hit->GetDynamicOutput());
    ASSERT_GT(visits.size(), reached.size());
    // The same start, the same first ring; every triangle once.
    EXPECT_EQ(visits.front(), reached.front());
    EXPECT_EQ(std::vector<u32>(visits.begin(), visits.begin() + 3),
              std::vector<u32>(reached.begin(), reached.begin() + 3));
    for (size_t i = 0; i < visits.size(); ++i)
        for (size_t j = i + 1; j < visits.size(); ++j)
            EXPECT_NE(visits[i], visits[j]);
    // The last one holds a border edge the disk reaches: only the outer ring has borders.
    const NavTrianglePtr &last = hit->GetDynamicOutput()->m_triangles[visits.size() - 1];
    Vec3f v[3];
    last.GetRawPtr().GetVerticesPos3f(v[0], v[1], v[2]);
    bool outer = false;
    for (const Vec3f &p : v)
        outer |= p.x < 1e-3f || p.y < 1e-3f || p.x > 24 * Px - 1e-3f || p.y > 24 * Px - 1e-3f;
    EXPECT_TRUE(outer);
}

// Two cells in a row with a box of the centre cell only: the neighbour across the open link is
// reached but neither queued nor a collision.
TEST_F(DiskCollisionTest, ANeighbourOutsideTheCellBoxIsNeitherQueuedNorACollision) {
    navtest::TestMesh mesh;
    SquareCell(mesh, 0);
    SquareCell(mesh, 1);
    Activate(mesh);
    WorldIntegerPos pos;
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(At(31, 20), pos);
    NavTrianglePtr start;
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(start, At(31, 20), pos, 0.5f, 0.5f));

    DiskCollisionVisitor<DefaultTraverseLogic> visitor;
    visitor.m_integerPrecision = database->m_genMetrics.integerPrecision;
    visitor.m_centre = At(31, 20);
    visitor.m_radius = 2 * Px;
    visitor.m_cellBox = CellBox(0, 0, 0, 0);
    TriangleRingQueue queue;
    TriangleStatusInGrid visited;
    ASSERT_TRUE(queue.Init(&database->m_workingMemory));
    ASSERT_TRUE(visited.Init(&database->m_workingMemory, visitor.m_cellBox));
    WorkingMemArray<NavTrianglePtr> out(&database->m_workingMemory);
    BreadthFirstSearchTraversal<DiskCollisionVisitor<DefaultTraverseLogic>> traversal(
        *database->m_activeNavFloorGrid, visitor, queue, visited, visitor.m_cellBox, &out);
    ASSERT_EQ(traversal.SetStartTriangle(start.GetRawPtr()), 0u);
    ASSERT_EQ(traversal.Search(), 0u);
    EXPECT_FALSE(visitor.m_collision);
    ASSERT_EQ(out.GetCount(), 1u); // the start triangle only
    EXPECT_EQ(out[0].GetNavFloor()->m_cellPos.x, 0);

    // A start outside the box queues nothing.
    visitor.m_cellBox = CellBox(1, 0, 1, 0);
    BreadthFirstSearchTraversal<DiskCollisionVisitor<DefaultTraverseLogic>> outside(
        *database->m_activeNavFloorGrid, visitor, queue, visited, visitor.m_cellBox, nullptr);
    EXPECT_EQ(outside.SetStartTriangle(start.GetRawPtr()), 0u);
    EXPECT_TRUE(queue.IsEmpty());
}

// A lone triangle: its three edges are floor borders, so no visit goes on from it, and the visit
// collides exactly when the disk reaches one of them (the nearest, y = 0 and x = 0, 8 pixels away).
TEST_F(DiskCollisionTest, ALoneTriangleIsNeverLeftAndCollidesWhenTheDiskReachesABorder) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddTriangleAt(0, 0, 32, 0, 0, 32);
    Activate(mesh);
    WorldIntegerPos pos;
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(At(8, 8), pos);
    NavTrianglePtr start;
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(start, At(8, 8), pos, 0.5f, 0.5f));
    const struct {
        float radius; // in pixels
        bool collision;
    } cases[] = {{2.0f, false}, {7.5f, false}, {8.5f, true}, {40.0f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radius);
        DiskCollisionVisitor<DefaultTraverseLogic> visitor;
        visitor.m_integerPrecision = database->m_genMetrics.integerPrecision;
        visitor.m_centre = At(8, 8);
        visitor.m_radius = c.radius * Px;
        visitor.m_cellBox = CellBox(-1, -1, 1, 1);
        TriangleStatusInGrid visited;
        ASSERT_TRUE(visited.Init(&database->m_workingMemory, visitor.m_cellBox));
        visitor.Visit(start.GetRawPtr(), visited);
        EXPECT_EQ(visitor.m_collision, c.collision);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_FALSE(visitor.m_push[i]) << i;
    }
}

// Straight at the right-angled corner of a lone triangle, along its bisector: both borders are met
// at the same distance, and the first in edge order (y = 0, before x = 0) stays the contact.
TEST_F(DiskCollisionTest, OfTwoBordersACastMeetsAtOneDistanceTheFirstInEdgeOrderIsTheContact) {
    navtest::TestMesh mesh;
    mesh.AddFloor(0, 0).AddTriangleAt(0, 0, 32, 0, 0, 32);
    Activate(mesh);
    const float h = std::sqrt(0.5f);
    Ptr<DiskCastQuery<>> q;
    q.Adopt(new DiskCastQuery<>());
    q->BindToDatabase(database.get());
    q->Initialize(Vec3f{10.0f, 10.0f, 0.0f}, 1.0f, Vec2f{-h, -h}, 30.0f);
    q->SetPositionSpatializationRange(0.5f, 0.5f);
    q->PerformQuery();
    ASSERT_EQ(q->GetResult(), 9u);
    ASSERT_TRUE(q->GetCollisionNavHalfEdgePtr().IsValid());
    EXPECT_NEAR(q->GetCollisionPos().x, 1.0f, 1e-4f);
    EXPECT_NEAR(q->GetCollisionPos().y, 0.0f, 1e-4f);
}

TEST_F(DiskCollisionTest, ARadiusNoCellBoxHoldsIsALackOfWorkingMemory) {
    TaggedSquare(1, 1);
    for (float radius : {1.0e5f * Px, FLT_MAX}) {
        EXPECT_EQ(Collide<DefaultTraverseLogic>(At(24, 8), radius)->GetResult(), 5u) << radius;
        EXPECT_EQ(Collide<FakeLogic>(At(24, 8), radius)->GetResult(), 5u) << radius;
    }
    database->m_workingMemory.CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("realeased"));
}

// Small steps of memory: the queue wraps, then grows while wrapped, and still hands the triangles
// back in the order they came.
TEST_F(DiskCollisionTest, TheQueueGrownWhileWrappedKeepsItsOrder) {
    WorkingMemory memory(1 << 16, 4 * sizeof(NavTriangleRawPtr));
    TriangleRingQueue queue;
    ASSERT_TRUE(queue.Init(&memory));
    ASSERT_EQ(queue.GetCapacity(), 4u);
    auto t = [](u32 i) { return NavTriangleRawPtr{nullptr, i}; };
    u32 next = 0, expected = 0;
    for (; next < 3; ++next)
        ASSERT_TRUE(queue.Push(t(next)));
    for (; expected < 2; ++expected)
        EXPECT_EQ(queue.Pop().m_triangleIndex, expected);
    for (; next < 5; ++next) // wraps: write index back at 1, read index 2
        ASSERT_TRUE(queue.Push(t(next)));
    ASSERT_LT(queue.GetWriteIndex(), queue.GetReadIndex());
    for (; next < 12; ++next) // full while wrapped: grows
        ASSERT_TRUE(queue.Push(t(next)));
    EXPECT_GT(queue.GetCapacity(), 4u);
    while (!queue.IsEmpty())
        EXPECT_EQ(queue.Pop().m_triangleIndex, expected++);
    EXPECT_EQ(expected, next);
}

TEST_F(DiskCollisionTest, TheBlobKeepsItsInputsThroughARebuild) {
    TaggedSquare(1, 1);
    Ptr<DiskCollisionQuery<>> q;
    q.Adopt(new DiskCollisionQuery<>());
    q->BindToDatabase(database.get());
    q->Initialize(At(24, 8), 2 * Px);
    q->SetPositionSpatializationRange(0.25f, 0.75f);
    q->SetDynamicOutputMode(QueryDynamicOutputMode_Triangles);
    Ptr<BlobHandler> handler;
    q->CreateQueryBlobHandler(handler);
    q->BuildQueryBlob(handler.Get());
    EXPECT_EQ(handler->GetDeepSize(), 44u);
    const auto *blob = static_cast<const DiskCollisionQueryBlob *>(handler->GetBlob());
    EXPECT_EQ(blob->m_results.GetCount(), 0u);

    Ptr<DiskCollisionQuery<>> copy;
    copy.Adopt(new DiskCollisionQuery<>());
    copy->InitFromQueryBlob(world.get(), blob, handler->GetDeepSize());
    EXPECT_EQ(copy->GetResult(), 1u);
    Ptr<BlobHandler> again;
    copy->CreateQueryBlobHandler(again);
    copy->BuildQueryBlob(again.Get());
    EXPECT_EQ(std::memcmp(again->GetBlob(), blob, 36), 0);
    copy->PerformQuery();
    EXPECT_EQ(copy->GetResult(), 7u);
}

} // namespace
