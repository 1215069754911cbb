/*
 * Checks geometry helpers against hand-computed values: the box of a tag volume grown into the
 * cells of each bound database, the plan outline of a transformed box, the outline of a polygon
 * moved outwards, and the display of an avoidance workspace. Footprints are closed clockwise
 * outlines with the first point repeated at the end, and ExpectClockwiseConvex tests this for
 * shapes whose corners are not listed.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/math/transform.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"
#include "wendralruntime/queries/utils/polygonoutline.h"
#include "wendralruntime/queries/utils/tagvolumedatabaseextent.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/databasebinding.h"

#include <cmath>

using namespace Ostra;

namespace {

// The test mesh's metrics: pixel 1.28, radius 0.4 (margin 2.52), tolerance 0.5, height 1.8, cells of
// 40.96 units.
class TagVolumeExtentTest : public navtest::DatabaseTest {
protected:
    TagVolumeExtentTest() : DatabaseTest(true) {}
};

TEST_F(TagVolumeExtentTest, TheBoxGrowsByTheMetricsAndCoversItsCells) {
    const Box3f box{{40.0f, 0.0f, 0.0f}, {41.0f, 1.0f, 1.0f}};
    // Bit 1 raises the top by the tolerance, 1 + 0.5; bit 2 lowers the bottom by it, 0 - 0.5; bit
    // 4 lowers it by the height too, -0.5 - 1.8 = -2.3. The sideways growth is the same for each
    // case.
    const struct {
        u32 flags;
        float minZ, maxZ;
    } cases[] = {{0, 0.0f, 1.0f}, {1, 0.0f, 1.5f}, {2, -0.5f, 1.0f}, {6, -2.3f, 1.0f}, {7, -2.3f, 1.5f}};
    for (const auto &c : cases) {
        TagVolumeDatabaseExtent extent;
        extent.ComputeDatabaseExtent(box, c.flags, *database);
        EXPECT_FLOAT_EQ(extent.m_box.m_min.z, c.minZ) << c.flags;
        EXPECT_FLOAT_EQ(extent.m_box.m_max.z, c.maxZ) << c.flags;
        EXPECT_FLOAT_EQ(extent.m_box.m_min.x, 40.0f - 2.52f);
        EXPECT_FLOAT_EQ(extent.m_box.m_max.y, 1.0f + 2.52f);
        // x runs from 37.48 to 43.52 and crosses the cell side at 40.96, giving cells 0 and 1; y
        // runs from -2.52 to 3.52, giving -1 and 0.
        EXPECT_EQ(extent.m_cellBox.m_minX, 0);
        EXPECT_EQ(extent.m_cellBox.m_maxX, 1);
        EXPECT_EQ(extent.m_cellBox.m_minY, -1);
        EXPECT_EQ(extent.m_cellBox.m_maxY, 0);
        EXPECT_EQ(extent.m_cellBox.m_countX, 2);
    }
    // Boxes that are not numbers, or the empty box, give nothing.
    for (const Box3f &bad : {Box3f{{NAN, 0, 0}, {1, 1, 1}}, Box3f{{0, 0, 0}, {INFINITY, 1, 1}}, Box3f()}) {
        TagVolumeDatabaseExtent extent;
        extent.ComputeDatabaseExtent(bad, 0, *database);
        EXPECT_TRUE(extent.m_cellBox.IsEmpty());
        // One bad coordinate empties the whole box, and FLT_MAX as the minimum is the mark of an
        // empty one.
        EXPECT_EQ(extent.m_box.m_min.x, FLT_MAX);
    }
}

TEST_F(TagVolumeExtentTest, ADatabaseWithoutNavMeshGetsAnEmptyExtentInTheListOrder) {
    navtest::TestWorld world;
    database->SetWorld(&world.world);
    Database empty(&world.world, 1);
    world.world.AddDatabase(database.get());
    world.world.AddDatabase(&empty);
    Ptr<DatabaseBinding> binding;
    binding.Adopt(new DatabaseBinding());
    binding->AddDatabase(&empty); // listed first
    binding->AddDatabase(database.get());
    TagVolumeDatabaseExtents extents;
    extents.Bind(binding.Get());
    extents.Compute(Box3f{{1, 1, 0}, {2, 2, 1}}, 0);
    ASSERT_EQ(extents.GetExtents().GetSize(), 2u);
    EXPECT_TRUE(extents.GetExtents()[0].m_cellBox.IsEmpty());
    EXPECT_EQ(extents.GetExtents()[0].m_box.m_max.x, -FLT_MAX);
    EXPECT_FALSE(extents.GetExtents()[1].m_cellBox.IsEmpty());
    // The lookup goes by the database's index in the world, not by its place in the list: index 0
    // is the second extent, and index 2 matches no bound database.
    EXPECT_EQ(extents.GetExtentOfDatabase(0), &extents.GetExtents()[1]);
    EXPECT_EQ(extents.GetExtentOfDatabase(2), nullptr);
    // The world is local to this test but the database belongs to the fixture, so the extents and
    // the database let go before the world is destroyed.
    extents.Release();
    database->SetWorld(nullptr);
}

// Angles are in radians; a point is turned about x, then y, then z.
Transform Rotation(float ax, float ay, float az) {
    // Rz * Ry * Rx, as columns.
    const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                sz = std::sin(az);
    Transform t;
    t.m_axes[0] = Vec3f{cz * cy, sz * cy, -sy};
    t.m_axes[1] = Vec3f{cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx};
    t.m_axes[2] = Vec3f{cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
    return t;
}

// Closed, convex and clockwise.
void ExpectClockwiseConvex(const Array<Vec2f> &outline) {
    const uptr n = outline.GetSize();
    ASSERT_GE(n, 4u);
    EXPECT_EQ(outline[0].x, outline[n - 1].x);
    EXPECT_EQ(outline[0].y, outline[n - 1].y);
    // Visits each of the n - 1 distinct corners once and wraps by modulo: with n = 5 the last
    // turn, i = 3, is made of points 3, 0 and 1. A positive cross product would be a left turn;
    // the small bound allows for rounding.
    for (uptr i = 0; i + 2 < n + 1; ++i) {
        const Vec2f &a = outline[i % (n - 1)], &b = outline[(i + 1) % (n - 1)],
                    &c = outline[(i + 2) % (n - 1)];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        EXPECT_LE(cross, 1e-5f) << i;
    }
}

TEST(BoxFootprint, UprightBoxesGiveParallelogramsTiltedOnesHexagonsAndParallelEdgesMerge) {
    const Box3f box{{0, 0, 0}, {2, 1, 3}};
    Array<Vec2f> outline;
    Transform upright;
    upright.m_translation = Vec3f{10, 20, 0};
    ASSERT_TRUE(upright.ComputeBoxFootprint(box, outline, 0.01f));
    ASSERT_EQ(outline.GetSize(), 5u);
    const Vec2f expected[5] = {{10, 20}, {10, 21}, {12, 21}, {12, 20}, {10, 20}};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(outline[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(outline[i].y, expected[i].y) << i;
    }

    Transform tilted = Rotation(0.7f, 0.45f, 0.5f);
    float minZ = 0, maxZ = 0;
    ASSERT_TRUE(tilted.ComputeBoxVerticalRangeAndFootprint(box, outline, minZ, maxZ, 0.01f));
    EXPECT_EQ(outline.GetSize(), 7u);
    ExpectClockwiseConvex(outline);
    // The box is symmetric about its centre, so the centre's altitude is the middle of the range
    // whatever the tilt.
    const Vec3f centre = tilted.Apply(Vec3f{1, 0.5f, 1.5f});
    EXPECT_FLOAT_EQ((minZ + maxZ) * 0.5f, centre.z);
    EXPECT_GT(maxZ - minZ, 0.0f);

    // The local x axis horizontal: the plan views of y and z lie on one line and merge.
    const float k = 0.70710677f, c = 0.8660254f, s = 0.5f;
    Transform rolled;
    rolled.m_axes[0] = Vec3f{k, k, 0};
    rolled.m_axes[1] = Vec3f{-k * c, k * c, s};
    rolled.m_axes[2] = Vec3f{k * s, -k * s, c};
    ASSERT_TRUE(rolled.ComputeBoxFootprint(Box3f{{0, 0, 0}, {1, 1, 1}}, outline, 0.01f));
    // In plan y is (-0.61, 0.61) and z is (0.35, -0.35), so their edges join into sides of 0.866 +
    // 0.5 = 1.366 and four corners remain.
    EXPECT_EQ(outline.GetSize(), 5u);
    ExpectClockwiseConvex(outline);
}

TEST(BoxFootprint, LooseBoundsAndEnlargedFootprints) {
    OrientedBox cube;
    cube.m_transform = Rotation(0.3f, 0.2f, 1.1f);
    cube.m_transform.m_translation = Vec3f{5, 0, 2};
    cube.m_localBox = Box3f{{-1, -1, -1}, {1, 1, 1}};
    Box3f bounds;
    cube.ComputeLooseBounds(bounds);
    // Half the diagonal of a cube of side 2. The loose bounds are those of the sphere around the
    // box, so they do not depend on the rotation.
    const float r = std::sqrt(3.0f);
    EXPECT_FLOAT_EQ(bounds.m_min.x, 5 - r);
    EXPECT_FLOAT_EQ(bounds.m_max.z, 2 + r);

    OrientedBox flat;
    flat.m_localBox = Box3f{{0, 0, 0}, {2, 2, 1}};
    Array<Vec2f> outline;
    ASSERT_TRUE(flat.ComputeEnlargedFootprint(0.5f, 0.01f, outline));
    ASSERT_EQ(outline.GetSize(), 5u);
    EXPECT_FLOAT_EQ(outline[0].x, -0.5f);
    EXPECT_FLOAT_EQ(outline[2].y, 2.5f);
}

TEST(PolygonOutlineInflate, PointsMoveAwayFromTheCentreAndBadDistancesWriteNothing) {
    PolygonOutline square;
    for (Vec2f p : {Vec2f{0, 0}, Vec2f{0, 2}, Vec2f{2, 2}, Vec2f{2, 0}})
        square.m_points.PushBack(p);
    PolygonOutline out;
    // A marker: if it is still the only point, nothing was written. The call returns true all the
    // same, so the result alone does not tell whether out was filled.
    out.m_points.PushBack(Vec2f{9, 9});
    for (float d : {0.0f, -1.0f, NAN, INFINITY}) {
        EXPECT_TRUE(PolygonOutline::ComputeInflated(&square, d, out));
        ASSERT_EQ(out.m_points.GetSize(), 1u) << d;
    }
    EXPECT_TRUE(PolygonOutline::ComputeInflated(nullptr, 1.0f, out));
    // Without a stored centre the middle (1, 1) is used: (0, 0) is sqrt(2) away from it and moves
    // as far again, to (-1, -1).
    ASSERT_TRUE(PolygonOutline::ComputeInflated(&square, std::sqrt(2.0f), out));
    ASSERT_EQ(out.m_points.GetSize(), 4u);
    EXPECT_FLOAT_EQ(out.m_points[0].x, -1.0f);
    EXPECT_FLOAT_EQ(out.m_points[2].y, 3.0f);

    square.m_hasCentre = true;
    square.m_centre = Vec2f{0, 0}; // the first point sits on it and stays
    ASSERT_TRUE(PolygonOutline::ComputeInflated(&square, 1.0f, out));
    EXPECT_EQ(out.m_points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out.m_points[1].y, 3.0f);
}

using AvoidanceDisplayTest = navtest::BaseSystemTest;

TEST_F(AvoidanceDisplayTest, TheBotAndEachColliderGetACircleAndAVelocityArrow) {
    navtest::RecordingDisplayListManager manager;
    AvoidanceWorkspace workspace;
    workspace.Setup(AvoidanceCollider{{1, 2}, {1, 0}, 0.4f}, 3.0f);
    workspace.m_colliders.PushBack(AvoidanceCollider{{4, 2}, {-1, 0}, 0.5f});
    {
        // Leaving the inner block destroys the scope, which hands the list to the manager;
        // committed is read only after that.
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("Avoidance", "Bot");
        workspace.Display(scope);
    }
    ASSERT_EQ(manager.committed.size(), 1u);
    const auto circles = manager.committed[0].ShapesOfKind(DisplayShape_Circle);
    const auto arrows = manager.committed[0].ShapesOfKind(DisplayShape_Arrow);
    ASSERT_EQ(circles.size(), 2u);
    ASSERT_EQ(arrows.size(), 2u);
    // The bot comes first in each list. The circles tell it from the collider, light green against
    // dark red, while the collider's arrow is light green too.
    EXPECT_EQ(circles[0]->color.m_lineColor, (VisualColor{144, 238, 144, 255}));
    EXPECT_EQ(circles[1]->color.m_lineColor, (VisualColor{139, 0, 0, 255}));
    EXPECT_EQ(arrows[1]->color.m_lineColor, (VisualColor{144, 238, 144, 255}));
    EXPECT_EQ(circles[1]->params[2], 3.0f); // at the bot's altitude
}

} // namespace
