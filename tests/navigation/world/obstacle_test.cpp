/*
 * Drives box and cylinder obstacles through their life in a world: spatialization as upright
 * cylinders, the tag volume that marks them in the mesh, the world's obstacle lists, and the blobs
 * that describe them. A box that turns about the vertical is covered by a row of cylinders, a free
 * one by a single bounding cylinder. World updates move these with the obstacle and advance the
 * tag volume; once the mesh carries the volume, the cylinders have no usable triangle. The blob
 * tests compare sizes and bytes at fixed offsets, so a changed layout shows up there.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakedynamicnavmesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/obstacleblobs.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

class ObstacleTest : public navtest::BaseSystemTest {
protected:
    // The defaults make a box that turns about the vertical and stands on a z face. The face
    // number divided by 2 gives the axis: 0 is x, 4 is z.
    static Ptr<BoxObstacle> NewBox(World *world, Vec3f halfExtents, u32 bottomFace = 4,
                                   u32 mode = BoxObstacleRotationMode_Yaw, Vec3f centre = Vec3f{}) {
        BoxObstacleInitConfig config;
        config.m_world = world;
        config.m_localHalfExtents = halfExtents;
        config.m_localCenter = centre;
        config.m_bottomFace = bottomFace;
        config.m_rotationMode = mode;
        Ptr<BoxObstacle> box;
        box.Adopt(new BoxObstacle(config));
        return box;
    }
    static Ptr<CylinderObstacle> NewCylinder(World *world, Vec3f position = Vec3f{}) {
        CylinderObstacleInitConfig config;
        config.m_world = world;
        config.m_position = position;
        Ptr<CylinderObstacle> cylinder;
        cylinder.Adopt(new CylinderObstacle(config));
        return cylinder;
    }
    // Updates until the tag volume's integration settles.
    static void Settle(World &world) {
        for (int i = 0; i < 10; ++i)
            world.Update(0.1f);
    }
    // One square floor at altitude 0 in the world's only database.
    void AddMesh(World &world) {
        // Metrics come first, then the active element, then the floor links. A failed ASSERT
        // leaves this function alone, not the calling test, which would go on without a mesh.
        Database &database = *world.GetDatabase(0);
        ASSERT_TRUE(database.SetupGenMetrics(navtest::TestMesh().parameters));
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        // Held by the fixture, so the bytes outlive a World that is local to a test. A second call
        // replaces them, so the earlier world must be gone by then.
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(database, image), nullptr);
        navtest::LinkActiveFloors(database);
    }
    int Count(const std::string &part) const {
        int n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }

    navtest::BlobImage image;
};

// The row of upright cylinders a box turning about the vertical stands on.
TEST_F(ObstacleTest, YawCylindersCoverTheBox) {
    // The row cuts the footprint into squares and puts a cylinder around each, so the radius is
    // side * 0.7071. Half extents {0.5, 2, 1} give a footprint of 1 by 4: four squares of side 1,
    // radius 0.7071, height 2 * 1 = 2, centres 1 apart. At the cap the squares grow instead:
    // length 2000 over 256 gives side 7.8125 and radius about 5.52. A footprint of zero width has
    // no square to start from, so one cylinder of radius 2, half the length, encloses it.
    const float inf = INFINITY, nan = NAN;
    const struct {
        const char *name;
        Vec3f halfExtents, centre;
        u32 bottomFace;
        u32 count;
        float radius, height, spacing;
    } rows[] = {
        {"a long box: a row along y", {0.5f, 2, 1}, {}, 4, 4, 0.70710677f, 2, 1},
        {"a cube: one", {1, 1, 1}, {}, 4, 1, 2 * 0.70710677f, 2, 0},
        {"on its x face: the row along z", {1, 0.5f, 2}, {}, 0, 4, 0.70710677f, 2, 1},
        {"a face that does not exist: none", {0.5f, 2, 1}, {}, 7, 0, 0, 0, 0},
        {"a wall without thickness: one around it", {0, 2, 1}, {}, 4, 1, 2, 2, 0},
        {"too long: capped, wider",
         {0.0005f, 1000, 1},
         {},
         4,
         BoxObstacle::MaxCylinderCount,
         2000.0f / 256 * 0.70710677f,
         2,
         2000.0f / 256},
        {"an infinite extent: none", {0.5f, inf, 1}, {}, 4, 0, 0, 0, 0},
        {"a NaN extent: none", {nan, 2, 1}, {}, 4, 0, 0, 0, 0},
        {"an infinite centre: none", {0.5f, 2, 1}, {0, -inf, 0}, 4, 0, 0, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        World world(1);
        Ptr<BoxObstacle> box =
            NewBox(&world, row.halfExtents, row.bottomFace, BoxObstacleRotationMode_Yaw, row.centre);
        box->UpdateSpatialization();
        EXPECT_EQ(box->GetCylinderCount(), row.count);
        EXPECT_EQ(box->GetCylindersInUseCount(), box->GetCylinderCount());
        // With no cylinders the reads below would be out of range, and with a wrong count the
        // expected numbers do not apply.
        if (box->GetCylinderCount() != row.count || row.count == 0) continue; // the next rows still run
        for (u32 i = 0; i < row.count; ++i) {
            EXPECT_FLOAT_EQ(box->GetCylinder(i).m_radius, row.radius);
            EXPECT_FLOAT_EQ(box->GetCylinder(i).m_spatializedPoint->GetHeight(), row.height);
            EXPECT_EQ(box->GetCylinder(i).m_spatializedPoint->GetSubIndex(), i);
        }
        // Face 0 has the x axis upright and the row along z; face 4 has z upright and the row
        // along y. These two are the faces of the rows that get this far.
        const u32 up = row.bottomFace / 2, along = row.bottomFace == 0 ? 2 : 1;
        auto at = [](const Vec3f &v, u32 axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        // Standing on the bottom face.
        EXPECT_FLOAT_EQ(at(box->GetCylinderCenter(0), up), -at(row.halfExtents, up));
        const float first = at(box->GetCylinderCenter(0), along);
        const float last = at(box->GetCylinderCenter(row.count - 1), along);
        if (row.count > 1) {
            EXPECT_NEAR(at(box->GetCylinderCenter(1), along) - first, row.spacing, 1e-3f);
        }
        // The row reaches both ends of the box.
        const float half = at(row.halfExtents, along), side = row.radius / 0.70710677f;
        if (row.count > 1) {
            EXPECT_NEAR(first - side / 2, -half, 1e-3f);
            EXPECT_NEAR(last + side / 2, half, 1e-3f);
        } else {
            // The wall's radius does not come from a square, so a lone cylinder is asked just to
            // reach the ends: 1.414 against 1 for the cube, 2 against 2 for the wall.
            EXPECT_GE(row.radius, half);
        }
    }
}

TEST_F(ObstacleTest, FreeBoxStandsOnOneBoundingCylinder) {
    World world(1);
    Ptr<BoxObstacle> box = NewBox(&world, {1, 2, 2}, 4, BoxObstacleRotationMode_Free, {-1, 0, 0});
    Transform at;
    at.m_translation = {3, 4, 10};
    box->SetTransform(at);
    box->SetLinearVelocity({1, 0, 0});
    box->UpdateSpatialization();
    // A free box can turn any way about its position, so the radius is a bound on the distance
    // from there to the farthest corner: the centre offset (1, 0, 0) plus the half extents (1, 2,
    // 2) gives (2, 2, 2), length 3.46. The cylinder is twice that high, and its base lies at 10 -
    // 3.46 = 6.54.
    const float expected = std::sqrt(12.0f); // |(|c| + h)| = |(2, 2, 2)|
    ASSERT_EQ(box->GetCylindersInUseCount(), 1u);
    const SpatializedCylinder &cylinder = box->GetCylinderInUse(0);
    EXPECT_EQ(&cylinder, &box->GetBoundingCylinder());
    EXPECT_FLOAT_EQ(cylinder.m_radius, expected);
    EXPECT_FLOAT_EQ(cylinder.m_spatializedPoint->GetHeight(), 2 * expected);
    EXPECT_FLOAT_EQ(cylinder.m_spatializedPoint->GetPosition().z, 10 - expected);
    EXPECT_EQ(cylinder.m_velocity.x, 1.0f);
    EXPECT_EQ(box->GetCylinderCount(), 0u); // no row is built for a free box
}

// Once its tag volume is in the mesh, the box's cylinders stay where they were; while the floor is
// not cut (no rebuild took the volume) they go on following the box, or bots would walk through it.
TEST_F(ObstacleTest, TheBoxCylindersStayLiveUntilTheMeshCarriesTheBox) {
    for (bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "floor rebuilt around the box" : "floor not cut");
        // The factories are declared before the world, whose update manager is given a pointer to
        // one of them, so they are destroyed after it.
        navtest::FakeDynamicNavMesh fake;
        navtest::UncutDynamicNavMesh uncut;
        World world(1);
        AddMesh(world);
        // The two fakes are different classes, so one side must be cast to the common base for the
        // conditional to have a type.
        world.GetDatabaseUpdateManager()->SetDynamicNavMeshQueryFactory(
            rebuilt ? static_cast<DynamicNavMeshQueryFactory *>(&fake) : &uncut);
        Ptr<BoxObstacle> box = NewBox(&world, {0.5f, 2, 1});
        Transform at;
        at.m_translation = {10, 10, 0};
        box->SetTransform(at);
        box->SetDoesTriggerTagVolume(true);
        box->AddToWorld();
        Settle(world);
        ASSERT_NE(box->GetTagVolume(), nullptr);
        // The volume counts as integrated in both rounds; IsCarriedByMesh is what tells a cut
        // floor from an uncut one.
        ASSERT_EQ(box->GetTagVolume()->GetStatus(), TagVolumeStatus_Integrated);
        EXPECT_EQ(box->GetTagVolume()->GetObstacleType(), TagVolumeObstacleType_BoxObstacle);
        EXPECT_EQ(box->GetTagVolume()->IsCarriedByMesh(), rebuilt);
        ASSERT_EQ(box->GetCylinderCount(), 4u);
        std::vector<Vec3f> before;
        for (u32 i = 0; i < 4; ++i)
            before.push_back(box->GetCylinder(i).m_spatializedPoint->GetPosition());
        Transform moved;
        moved.m_translation = {14, 10, 0};
        box->SetTransform(moved);
        box->SetLinearVelocity({3, 0, 0});
        world.Update(0.1f);
        for (u32 i = 0; i < 4; ++i) {
            const SpatializedCylinder &cylinder = box->GetCylinder(i);
            // The box went from x 10 to 14. Cylinders that the mesh has replaced stay put with
            // zero velocity and no usable triangle; the live ones move by 4 and take the box's
            // velocity.
            EXPECT_EQ(cylinder.m_spatializedPoint->GetPosition().x, rebuilt ? before[i].x : before[i].x + 4);
            EXPECT_EQ(cylinder.m_spatializedPoint->GetPosition().y, before[i].y);
            EXPECT_EQ(cylinder.m_velocity.x, rebuilt ? 0.0f : 3.0f);
            EXPECT_EQ(cylinder.m_spatializedPoint->GetResult(0).IsTriangleUsable(), !rebuilt);
        }
        box->RemoveFromWorld();
        EXPECT_EQ(box->GetTagVolume(), nullptr);
    }
}

// On the mesh until its tag volume is in it; then the point only follows the obstacle.
TEST_F(ObstacleTest, CylinderTagVolumeIsItsHexagonAndTakesItOffTheMesh) {
    navtest::FakeDynamicNavMesh fake;
    World world(1);
    AddMesh(world);
    world.GetDatabaseUpdateManager()->SetDynamicNavMeshQueryFactory(&fake);
    Ptr<CylinderObstacle> cylinder = NewCylinder(&world, {10, 12, 0});
    cylinder->SetDoesTriggerTagVolume(true);
    cylinder->AddToWorld();
    // One update creates the volume but does not integrate it, so the point still has its
    // triangle.
    world.Update(0.1f);
    const SpatializedPoint &point = *cylinder->GetSpatializedCylinder().m_spatializedPoint;
    EXPECT_TRUE(point.GetResult(0).IsTriangleUsable());
    TagVolume *volume = cylinder->GetTagVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetObstacleType(), TagVolumeObstacleType_CylinderObstacle);
    ASSERT_EQ(volume->m_contour.GetSize(), 7u);
    EXPECT_EQ(volume->m_extentFlags, 6u);
    EXPECT_FLOAT_EQ(volume->m_box.m_min.z, 0);
    EXPECT_FLOAT_EQ(volume->m_box.m_max.z, 1.8f);
    // Every corner on the circle through the corners of the hexagon whose edges touch the cylinder.
    const float corner = 0.3f / 0.8660254f;
    for (const Vec2f &p : volume->m_contour)
        EXPECT_NEAR(std::hypot(p.x - 10, p.y - 12), corner, 1e-5f);

    Settle(world);
    ASSERT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    // Unlike a box's cylinders, this point still follows the obstacle after integration; it just
    // gets no usable triangle there.
    cylinder->SetPosition({14, 14, 0});
    world.Update(0.1f);
    EXPECT_EQ(point.GetPosition().x, 14.0f);
    EXPECT_EQ(point.GetPosition().y, 14.0f);
    EXPECT_FALSE(point.GetResult(0).IsTriangleUsable());
    cylinder->RemoveFromWorld();
    EXPECT_EQ(cylinder->GetTagVolume(), nullptr);
}

TEST_F(ObstacleTest, CylinderInitKeepsTheVelocityAndLeavesTheWorld) {
    World world(1);
    Ptr<CylinderObstacle> cylinder = NewCylinder(&world);
    cylinder->SetVelocity({1, 2, 0});
    cylinder->AddToWorld();
    CylinderObstacleInitConfig config;
    config.m_world = &world;
    config.m_radius = 0.7f;
    // Init on a listed cylinder takes it out of the world and applies the new configuration, but
    // the velocity set before survives.
    cylinder->Init(config);
    EXPECT_EQ(cylinder->GetVelocity().y, 2.0f);
    EXPECT_FALSE(cylinder->IsInWorld());
    EXPECT_TRUE(world.m_cylinderObstacles.IsEmpty());
    EXPECT_EQ(cylinder->GetSpatializedCylinder().m_radius, 0.7f);
}

// Both obstacle lists: a second add is warned about once and lists once; a removal moves the last
// one into the gap.
TEST_F(ObstacleTest, WorldListsKeepEachObstacleOnce) {
    World world(1);
    std::vector<Ptr<BoxObstacle>> boxes;
    std::vector<Ptr<CylinderObstacle>> cylinders;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(NewBox(&world, {1, 1, 1}));
        boxes.back()->AddToWorld();
        cylinders.push_back(NewCylinder(&world));
        cylinders.back()->AddToWorld();
    }
    boxes[1]->AddToWorld();
    cylinders[1]->AddToWorld();
    EXPECT_EQ(Count("BoxObstacle has already been added to the world"), 1);
    EXPECT_EQ(Count("CylinderObstacle has already been added to the world"), 1);
    ASSERT_EQ(world.m_boxObstacles.GetSize(), 3u);
    ASSERT_EQ(world.m_cylinderObstacles.GetSize(), 3u);

    boxes[0]->RemoveFromWorld();
    cylinders[0]->RemoveFromWorld();
    ASSERT_EQ(world.m_boxObstacles.GetSize(), 2u);
    ASSERT_EQ(world.m_cylinderObstacles.GetSize(), 2u);
    EXPECT_EQ(world.m_boxObstacles[0].Get(), boxes[2].Get());
    EXPECT_EQ(world.m_cylinderObstacles[0].Get(), cylinders[2].Get());
    EXPECT_EQ(world.m_boxObstacles[1].Get(), boxes[1].Get());
    EXPECT_FALSE(boxes[0]->IsInWorld());

    // Removed again: nothing happens.
    boxes[0]->RemoveFromWorld();
    // Slot 0 now holds box 2, so a repeated removal that still used the old index would take out
    // the wrong one.
    EXPECT_EQ(world.m_boxObstacles.GetSize(), 2u);
    world.RemoveAllElements();
    EXPECT_TRUE(world.m_boxObstacles.IsEmpty());
    EXPECT_TRUE(world.m_cylinderObstacles.IsEmpty());
}

// A blob's bytes, and whether two swaps give them back after changing them.
template <typename Root, typename Builder> std::vector<u8> BuildBlob(Builder &&builder, u32 expectedSize) {
    // Builds the blob, checks its version and size, and returns its bytes in native order, or
    // nothing after a null root. The blob needs some value whose bytes change when reversed, or
    // the first swap would seem to have done nothing.
    TypedBlobHandler<Root> handler;
    const Root *root = builder.Build(handler);
    EXPECT_NE(root, nullptr);
    if (!root) return {};
    EXPECT_EQ(BlobTypeTraits<Root>::version, 0u);
    EXPECT_EQ(handler.GetDeepSize(), expectedSize) << BlobTypeTraits<Root>::name;
    const u8 *p = static_cast<const u8 *>(handler.GetBlob());
    // Copied, because the swaps below work in place and p keeps pointing at the handler's own
    // bytes.
    const std::vector<u8> bytes(p, p + handler.GetDeepSize());
    EXPECT_TRUE(handler.SwapBlob(Endianness_NativeToForeign));
    // Without this, a swap that does nothing would also pass the round trip.
    EXPECT_NE(std::vector<u8>(p, p + handler.GetDeepSize()), bytes) << BlobTypeTraits<Root>::name;
    EXPECT_TRUE(handler.SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::vector<u8>(p, p + handler.GetDeepSize()), bytes) << BlobTypeTraits<Root>::name;
    return bytes;
}

float LoadF32(const u8 *p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The bytes of the obstacles' blobs and of the cylinder blobs they send, on a mesh, where each
// cylinder finds its triangle.
TEST_F(ObstacleTest, BlobLayoutsOfTheObstaclesAndTheirCylinders) {
    EXPECT_EQ(BlobTypeTraits<BoxObstacleBlob>::typeId, 256u);
    EXPECT_EQ(BlobTypeTraits<BoxObstacleSpatializedCylindersBlob>::typeId, 257u);
    EXPECT_EQ(BlobTypeTraits<CylinderObstacleBlob>::typeId, 259u);
    EXPECT_EQ(BlobTypeTraits<SpatializedCylinderConfigBlob>::typeId, 264u);
    EXPECT_EQ(BlobTypeTraits<SpatializedCylinderBlob>::typeId, 265u);
    EXPECT_EQ(BlobTypeTraits<SpatializationResultBlob>::typeId, 272u);
    EXPECT_EQ(BlobTypeTraits<BoxObstacleSpatializedCylinderConfigsBlob>::typeId, 273u);
    EXPECT_EQ(BlobTypeTraits<BoxObstacleSpatializationResultsBlob>::typeId, 274u);

    World world(1);
    AddMesh(world);
    Ptr<BoxObstacle> box = NewBox(&world, {0.5f, 2, 1});
    Transform at;
    at.m_translation = {10, 12, 1};
    box->SetTransform(at);
    box->SetLinearVelocity({3, 0, 0});
    box->SetDoesTriggerTagVolume(true);
    box->AddToWorld();
    Ptr<CylinderObstacle> cylinder = NewCylinder(&world, {20, 20, 0});
    cylinder->SetVelocity({0, 2, 0});
    cylinder->AddToWorld();
    // One update places the cylinders on the mesh while the box's volume is still waiting, as the
    // status read at offset 100 shows.
    world.Update(0.1f);
    ASSERT_EQ(box->GetCylindersInUseCount(), 4u);
    const u32 boxId = box->GetRegistryIndex();

    const std::vector<u8> b = BuildBlob<BoxObstacleBlob>(BoxObstacleBlobBuilder(*box), 108);
    ASSERT_EQ(b.size(), 108u);
    EXPECT_EQ(LoadF32(&b[16]), 2.0f); // half extents after the centre
    EXPECT_EQ(LoadF32(&b[24]), 1.0f); // the rotation's first row, then the translation
    // The rotation takes nine floats, from offset 24 to 59, so the translation starts at 60 and
    // its z, 1, is at 68.
    EXPECT_EQ(LoadF32(&b[68]), 1.0f);
    EXPECT_EQ(LoadF32(&b[72]), 3.0f); // linear velocity
    EXPECT_EQ(LoadU32(&b[96]), u32(BoxObstacleRotationMode_Yaw));
    EXPECT_EQ(LoadU32(&b[100]), u32(TagVolumeStatus_ToBeIntegrated));
    EXPECT_EQ(LoadU32(&b[104]), boxId);

    // A cylinder of the row: its point and velocity, its size, the triangle under it.
    const SpatializedCylinder &first = box->GetCylinderInUse(0);
    const std::vector<u8> s =
        BuildBlob<SpatializedCylinderBlob>(SpatializedCylinderBlobBuilder(boxId, first), 28);
    ASSERT_EQ(s.size(), 28u);
    EXPECT_EQ(LoadU32(&s[0]), boxId);
    EXPECT_EQ(LoadF32(&s[4]), first.m_spatializedPoint->GetPosition().x);
    // The base of the row: the box's z of 1 less its half height of 1.
    EXPECT_EQ(LoadF32(&s[12]), 0.0f);
    EXPECT_EQ(LoadF32(&s[16]), first.m_velocity.x);
    const std::vector<u8> c =
        BuildBlob<SpatializedCylinderConfigBlob>(SpatializedCylinderConfigBlobBuilder(boxId, first), 12);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(LoadF32(&c[4]), 2.0f);
    EXPECT_FLOAT_EQ(LoadF32(&c[8]), 0.70710677f);
    // A head of 12 bytes, then one 40-byte record for the world's single database.
    const std::vector<u8> r =
        BuildBlob<SpatializationResultBlob>(SpatializationResultBlobBuilder(boxId, first), 12 + 40);
    ASSERT_EQ(r.size(), 52u);
    EXPECT_EQ(LoadU32(&r[4]), 1u);    // one record, right after the head
    EXPECT_EQ(LoadU32(&r[12]), 1u);   // found
    EXPECT_EQ(LoadU32(&r[16]), 0u);   // in database 0
    EXPECT_EQ(LoadF32(&r[28]), 0.0f); // on the floor at altitude 0
    EXPECT_GT(LoadF32(&r[40]), 0.0f); // facing up

    // The row of four, each record as above.
    const std::vector<u8> rows = BuildBlob<BoxObstacleSpatializedCylindersBlob>(
        BoxObstacleSpatializedCylindersBlobBuilder(*box), 12 + 4 * 28);
    ASSERT_EQ(rows.size(), 124u);
    EXPECT_EQ(LoadU32(&rows[4]), 4u);
    // Twelve bytes of head and four records of 28 make 124; the first record is byte for byte the
    // cylinder's own blob.
    EXPECT_TRUE(std::equal(s.begin(), s.end(), rows.begin() + 12));
    const std::vector<u8> configs = BuildBlob<BoxObstacleSpatializedCylinderConfigsBlob>(
        BoxObstacleSpatializedCylinderConfigsBlobBuilder(*box), 20 + 4 * 12 + 4);
    ASSERT_EQ(configs.size(), 72u);
    EXPECT_EQ(LoadU32(&configs[12]), 1u); // one bound database, index 0, last
    EXPECT_EQ(LoadU32(&configs[68]), 0u);
    EXPECT_TRUE(std::equal(c.begin(), c.end(), configs.begin() + 20));
    // The size is the 12-byte head, four result heads of 12 and one 40-byte record per cylinder:
    // 12 + 48 + 160 = 220.
    const std::vector<u8> results = BuildBlob<BoxObstacleSpatializationResultsBlob>(
        BoxObstacleSpatializationResultsBlobBuilder(*box), 12 + 4 * 12 + 4 * 40);
    ASSERT_EQ(results.size(), 220u);
    EXPECT_EQ(LoadU32(&results[4]), 4u);

    const std::vector<u8> y = BuildBlob<CylinderObstacleBlob>(CylinderObstacleBlobBuilder(*cylinder), 20 + 4);
    ASSERT_EQ(y.size(), 24u);
    EXPECT_EQ(LoadU32(&y[0]), 0u); // no tag volume
    EXPECT_EQ(LoadU32(&y[4]), cylinder->GetRegistryIndex());
    EXPECT_EQ(LoadU32(&y[8]), 1u);
    EXPECT_EQ(LoadU32(&y[16]), 0u); // not a trigger
    EXPECT_EQ(LoadU32(&y[20]), 0u); // database 0
    world.RemoveAllElements();
}

// Writes arrays of default records, as the array writers do without a source.
class DefaultRecords final : public BlobBuilder<BoxObstaclesCollectionBlob> {
public:
    explicit DefaultRecords(u32 count) : m_count(count) {}
    void DoBuild() override {
        // Room is allocated but nothing is written here, so the records keep what their default
        // construction gives them.
        AllocArray(BlobField(GetRoot(), &BoxObstaclesCollectionBlob::m_boxObstacles), m_count);
    }

private:
    u32 m_count;
};

TEST_F(ObstacleTest, BoxListsFreeBoxesAndResultCounts) {
    EXPECT_EQ(BlobTypeTraits<BoxObstaclesCollectionBlob>::typeId, 258u);
    World world(1);
    AddMesh(world);
    Ptr<BoxObstacle> free = NewBox(&world, {1, 1, 1}, 4, BoxObstacleRotationMode_Free);
    Ptr<BoxObstacle> yaw = NewBox(&world, {0.5f, 2, 1});
    Transform at;
    at.m_translation = {10, 12, 1};
    free->SetTransform(at);
    yaw->SetTransform(at);
    free->AddToWorld();
    yaw->AddToWorld();
    world.Update(0.1f);

    // Mode 1: one cylinder, one configuration, one result.
    const std::vector<u8> cylinders = BuildBlob<BoxObstacleSpatializedCylindersBlob>(
        BoxObstacleSpatializedCylindersBlobBuilder(*free), 12 + 28);
    EXPECT_EQ(LoadU32(&cylinders[4]), 1u);
    const std::vector<u8> configs = BuildBlob<BoxObstacleSpatializedCylinderConfigsBlob>(
        BoxObstacleSpatializedCylinderConfigsBlobBuilder(*free), 20 + 12 + 4);
    EXPECT_EQ(LoadU32(&configs[4]), 1u);
    std::vector<u8> results = BuildBlob<BoxObstacleSpatializationResultsBlob>(
        BoxObstacleSpatializationResultsBlobBuilder(*free), 12 + 12 + 40);
    ASSERT_EQ(results.size(), 64u);
    // The blob still works in this copy, because its arrays are reached by offsets within it, not
    // by pointers.
    auto &resultsBlob = *reinterpret_cast<BoxObstacleSpatializationResultsBlob *>(results.data());
    EXPECT_EQ(CountCylindersWithoutTriangleIn(resultsBlob, 0), 0u);
    EXPECT_EQ(CountCylindersWithoutTriangleIn(resultsBlob, 5), 1u); // no record for that database
    EXPECT_EQ(CountResultsWithoutTriangle(resultsBlob), 0u);
    // Cylinder 0, first database record: clearing its found flag turns the lone hit into a miss,
    // and both counts go from 0 to 1.
    resultsBlob.m_results.GetValues()[0].m_results.GetValues()[0].m_found = 0;
    EXPECT_EQ(CountCylindersWithoutTriangleIn(resultsBlob, 0), 1u);
    EXPECT_EQ(CountResultsWithoutTriangle(resultsBlob), 1u);

    // The world's boxes in list order, each as its own blob.
    const std::vector<u8> list = BuildBlob<BoxObstaclesCollectionBlob>(
        BoxObstacleArrayBlobBuilder(world.m_boxObstacles.GetData(), 2), 8 + 2 * 108);
    ASSERT_EQ(list.size(), 224u);
    EXPECT_EQ(LoadU32(&list[0]), 2u);
    // The offset counts from its own field: 4 + 4 = 8, where the records begin.
    EXPECT_EQ(LoadU32(&list[4]), 4u);
    const std::vector<u8> second = BuildBlob<BoxObstacleBlob>(BoxObstacleBlobBuilder(*yaw), 108);
    // The yaw box was added second, so its record starts at 8 + 108 = 116.
    EXPECT_TRUE(std::equal(second.begin(), second.end(), list.begin() + 8 + 108));

    // Without a source: identity rotations and zeros; an empty array is {0, 0} and takes no room.
    TypedBlobHandler<BoxObstaclesCollectionBlob> handler;
    const BoxObstaclesCollectionBlob *defaults = DefaultRecords(1).Build(handler);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(handler.GetDeepSize(), 8u + 108);
    const u8 *box = reinterpret_cast<const u8 *>(defaults->m_boxObstacles.GetValues());
    // The rotation starts at 24 with three floats to a row, so its diagonal sits at 24, 40 and 56,
    // a step of 16.
    for (u32 offset = 0; offset < 108; offset += 4)
        EXPECT_EQ(LoadF32(box + offset), offset == 24 || offset == 40 || offset == 56 ? 1.0f : 0.0f)
            << offset;
    const BoxObstaclesCollectionBlob *empty = DefaultRecords(0).Build(handler);
    EXPECT_EQ(handler.GetDeepSize(), 8u);
    EXPECT_EQ(empty->m_boxObstacles.m_count, 0u);
    EXPECT_EQ(empty->m_boxObstacles.m_offset, 0);
    // A const object without an initializer compiles only if its type provides the default values
    // itself.
    const SpatializedCylinderBlob cylinder;
    EXPECT_EQ(cylinder.m_visualDebugId, 0u);
    world.RemoveAllElements();
}

} // namespace
