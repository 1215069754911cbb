#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/plugin/navcostmap.h"
#include "wendralruntime/plugin/navcostmapvolume.h"
#include "wendralruntime/plugin/navtagdescription.h"
#include "wendralruntime/plugin/transform3x4.h"

#include <cmath>
#include <cstring>

using namespace Ostra;
using wendral_plugin::NavCostMap;
using wendral_plugin::NavCostMapVolume;

namespace {

using NavCostMapTest = navtest::BaseSystemTest;

// Covers the triangles listed in it; its bounds are fixed.
struct FakeVolume final : NavCostMapVolume {
    Box3f box;
    u32 covered = 0; // bit per triangle index
    int updates = 0;

    void update_bounds() override { ++updates; }
    const Box3f *bounds() const override { return &box; }
    bool covers_triangle(const NavTriangleRawPtr &t) const override {
        return (covered >> t.m_triangleIndex) & 1;
    }
};

// Two triangles of a one-pixel square at altitude 1, in cell (0, 0); a pixel is one world unit.
navtest::BlobImage SquareFloorBlob() {
    navtest::TestFloor floor;
    floor.altitude = 1.0f;
    floor.AddSquare(0, 0, 1, 1);
    return navtest::TestMesh::BuildFloor(floor, 40);
}

} // namespace

TEST_F(NavCostMapTest, CoveredTrianglesGetLayerPlusTwoAndADebugTriangle) {
    Database database;
    database.m_genMetrics.integerPrecision = 1.0f / 128;
    database.m_genMetrics.cellSizeInPixel = 40;
    database.m_genMetrics.ComputeDerivedValues();
    navtest::BlobImage blob = SquareFloorBlob();
    NavFloorConfig config;
    config.m_navFloorBlob = reinterpret_cast<const NavFloorBlob *>(blob.data());
    config.m_database = &database;
    NavFloor *floor = NavFloor::Create(config);
    ASSERT_NE(floor, nullptr);
    // The floor is the one active floor of cell (0, 0).
    database.m_navCellGrid->Resize(CellBox(0, 0, 0, 0));
    NavFloorRecord record;
    record.m_currentFloor = floor;
    NavCell cell;
    cell.m_floors = &record;
    cell.m_floorCount = 1;
    ASSERT_TRUE(database.m_activeNavFloorGrid->GetCollection(CellPos{0, 0})
                    ->AppendNavCellFloors(database.m_navCellGrid->GetArrayHeap(), cell));
    floor->m_activeIdx = 0;

    FakeVolume volume;
    volume.box = Box3f{{0, 0, 0}, {1, 1, 2}};
    volume.covered = 0b10;
    NavCostMap map;
    map.BindToDatabase(&database);
    map.m_navTagLayerIndex = 3;
    map.m_volumes.PushBack(nullptr);
    map.m_volumes.PushBack(&volume);

    EXPECT_EQ(map.get_triangle_cost({floor, 0}), 1.0f);
    EXPECT_TRUE(map.m_debugTriangles.IsEmpty());

    for (int pass = 0; pass < 2; ++pass) {
        map.recompute();
        EXPECT_EQ(map.GetCostMultiplier({floor, 0}), 1.0f);
        EXPECT_EQ(map.GetCostMultiplier({floor, 1}), 5.0f);
        // Only this pass's covered triangles.
        ASSERT_EQ(map.m_debugTriangles.GetSize(), 1u);
        const float expected[10] = {0, 0, 1.5f, 1, 1, 1.5f, 0, 1, 1.5f, 5.0f};
        EXPECT_EQ(std::memcmp(&map.m_debugTriangles[0], expected, sizeof(expected)), 0);
    }
    EXPECT_EQ(volume.updates, 2);
    map.UnbindFromDatabase();
    floor->Release();
}

TEST_F(NavCostMapTest, BoundingBoxGrowsOverVolumesAndAnEmptyResultKeepsThePrevious) {
    FakeVolume a, b, point; // outlive the map, which holds them
    a.box = Box3f{{0, 0, 0}, {1, 1, 1}};
    b.box = Box3f{{2, -1, 0}, {3, 0, 2}};
    NavCostMap map; // not bound: the values are not computed
    map.m_volumes.PushBack(&a);
    map.m_volumes.PushBack(&b);
    map.recompute();
    EXPECT_TRUE(log.Saw("You have to bing your TriangleCostMap to a Database before resizing it ["));
    const Box3f expected{{0, -1, 0}, {3, 1, 2}};
    EXPECT_EQ(std::memcmp(&map.m_boundingBox, &expected, sizeof(Box3f)), 0);

    map.m_volumes[0] = nullptr;
    map.m_volumes[1] = nullptr;
    map.recompute();
    EXPECT_EQ(std::memcmp(&map.m_boundingBox, &expected, sizeof(Box3f)), 0);
    EXPECT_EQ(map.get_triangle_cost({}), 1.0f);

    // A single point is a valid box.
    point.box = Box3f{{5, 5, 5}, {5, 5, 5}};
    map.m_volumes[0] = &point;
    map.recompute();
    EXPECT_EQ(map.m_boundingBox.m_min.x, 5.0f);
    EXPECT_EQ(map.m_boundingBox.m_max.z, 5.0f);
}

// Each stage of the sphere's touch test on its own, with a unit ball at the origin.
TEST(NavCostMapSphereVolume, TouchesByCornerProjectionOrEdge) {
    const wendral_plugin::NavCostMapSphereVolume ball(Vec3f{0, 0, 0}, 1.0f);
    const struct {
        Vec3f p, q, r;
        bool touches;
    } rows[] = {
        {{0.5f, 0, 0}, {5, 0, 0}, {5, 5, 0}, true},          // a corner inside
        {{-3, -3, 0.5f}, {3, -3, 0.5f}, {0, 3, 0.5f}, true}, // over the centre, no corner inside
        {{-3, 0.5f, 0}, {3, 0.5f, 0}, {3, 9, 0}, true},      // an edge through the ball
        {{-3, 1.5f, 0}, {3, 1.5f, 0}, {3, 9, 0}, false},     // the edge passes above it
        {{2, -1, 0}, {3, -1, 0}, {2, 1, 0}, false},          // beside it
    };
    for (const auto &row : rows)
        EXPECT_EQ(ball.touches(row.p, row.q, row.r), row.touches)
            << row.p.x << " " << row.p.y << " " << row.q.x << " " << row.r.y;
    // The centre and radius follow the transform's translation and the scale's first value.
    wendral_plugin::NavCostMapSphereVolume moved(Vec3f{0, 0, 0}, 1.0f);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const float scale[3] = {2, 7, 7};
    moved.set_transform(matrix);
    moved.set_scale(scale);
    moved.update_bounds();
    EXPECT_EQ(moved.m_radiusSquared, 4.0f);
    EXPECT_EQ(moved.bounds()->m_min.x, 8.0f);
    EXPECT_EQ(moved.bounds()->m_max.y, 2.0f);
}

// A quarter turn about z, scaled (2, 1, 1), placed at (10, 0, 0): a point is inside when, taken back
// by the inverse, it lies in the scaled box, its faces included.
TEST(NavCostMapBoxVolume, ContainsTheCornersInsideItsPlacedBox) {
    const float matrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    wendral_plugin::NavCostMapBoxVolume box(matrix, Vec3f{2, 1, 1});
    box.update_bounds();
    const struct {
        Vec3f p;
        bool inside;
    } rows[] = {
        {{10, 0, 0}, true},     {{10, 2, 0}, true}, {{10, 2.1f, 0}, false}, {{11, 0, 0}, true},
        {{11.1f, 0, 0}, false}, {{10, 0, 1}, true}, {{10, 0, 1.1f}, false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(box.contains(row.p), row.inside) << row.p.x << " " << row.p.y << " " << row.p.z;
    EXPECT_EQ(box.bounds()->m_min.x, 9.0f);
    EXPECT_EQ(box.bounds()->m_max.x, 11.0f);
    EXPECT_EQ(box.bounds()->m_min.y, -2.0f);
    EXPECT_EQ(box.bounds()->m_max.y, 2.0f);
    EXPECT_EQ(wendral_plugin::CreateNavCostMapVolume(2, matrix), nullptr);
}

TEST(NavTagDescription, DefaultMeansNoNavTag) {
    const wendral_plugin::NavTagDescription d;
    EXPECT_EQ(d.m_exclusive, 0u);
    for (float c : {d.m_alpha, d.m_red, d.m_green, d.m_blue}) {
        u32 bits;
        std::memcpy(&bits, &c, 4);
        EXPECT_EQ(bits, 0x4F800000u);
    }
    EXPECT_EQ(d.m_words[0] | d.m_words[1] | d.m_words[2], 0u);
}

TEST(Transform3x4, MultiplyAppliesOtherFirst) {
    wendral_plugin::Transform3x4 identity, other, out;
    other.r0 = {0, 1, 0};
    other.r1 = {-1, 0, 0};
    other.r2 = {0, 0, 2};
    other.t = {1, 2, 3};
    identity.multiply(out, other);
    EXPECT_EQ(std::memcmp(&out, &other, sizeof(out)), 0);

    // this = translate by (10, 0, 0) after scaling x by 3.
    wendral_plugin::Transform3x4 outer;
    outer.r0 = {3, 0, 0};
    outer.t = {10, 0, 0};
    EXPECT_EQ(&outer.multiply(out, other), &out);
    const float expected[12] = {0, 1, 0, -3, 0, 0, 0, 0, 2, 13, 2, 3};
    EXPECT_EQ(std::memcmp(&out, expected, sizeof(expected)), 0);
}

// A matrix and its inverse take points there and back; a singular matrix stops at its zero pivot.
TEST(Transform3x4, InverseOfAMatrixTakesPointsBack) {
    // Quarter turn about z, x scaled by 2, then moved by (1, 2, 5); the first row's largest entry
    // is off the diagonal, so the pivots swap rows.
    const float m[16] = {0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 5, 1};
    const auto forward = wendral_plugin::Transform3x4::from_matrix4x4(m);
    const auto back = wendral_plugin::Transform3x4::inverse_of_matrix4x4(m);
    for (const Vec3f &p : {Vec3f{0, 0, 0}, Vec3f{3, -4, 7}, Vec3f{-1, 0.5f, 2}}) {
        const Vec3f q = back.transform_point(forward.transform_point(p));
        EXPECT_NEAR(q.x, p.x, 1e-5f);
        EXPECT_NEAR(q.y, p.y, 1e-5f);
        EXPECT_NEAR(q.z, p.z, 1e-5f);
    }
    EXPECT_EQ(forward.transform_point({0, 0, 0}).z, 5.0f);
    EXPECT_EQ(back.transform_direction({0, 2, 0}).x, 1.0f); // rows only: no translation

    const float singular[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto reached = wendral_plugin::Transform3x4::inverse_of_matrix4x4(singular);
    for (float v : {reached.r0.x, reached.r1.y, reached.r2.z, reached.t.x})
        EXPECT_TRUE(std::isfinite(v));
}
