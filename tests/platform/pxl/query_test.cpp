/*
 * Exercises raycasts, sweeps, overlaps and penetration, both against a scene and directly between
 * geometries. The SceneQuery fixture adds a scene to the base SetUp, so its tests place static or
 * dynamic boxes and query them at once, without stepping. Results come back in caller-owned
 * buffers, and whether a buffer has touch slots decides how hits are reported. Expected distances
 * follow from box positions and half extents, with small tolerances where rounding matters. The
 * geometry tests need no scene, and the last one needs no fixture either.
 */
#include "pxl_test_kit.h"

#include "support/pxl_mesh_writer.h"

#include <cfloat>
#include <cmath>

using namespace pxl_test;

namespace {

class SceneQuery : public PxlTest {
protected:
    void SetUp() override {
        PxlTest::SetUp();
        make_scene();
    }
    // Boxes of half 0.25 along +x at x = 1, 2, ... n.
    void row_of_boxes(int n) {
        for (int i = 1; i <= n; ++i)
            static_with(shape(PxBoxGeometry(0.25f, 0.25f, 0.25f)), PxTransform(PxVec3(PxReal(i), 0, 0)));
    }
};

TEST_F(SceneQuery, RayThroughManyBoxesFillsTouchesThenBlocksWithTheNext) {
    row_of_boxes(25);
    const PxVec3 origin(0, 0, 0), dir(1, 0, 0);

    // With touch slots, the hits fill them in order of distance, from 0.75 to 9.75; the eleventh
    // box has no slot left and becomes the block at 11 - 0.25 = 10.75.
    PxRaycastHit small[10];
    PxRaycastBuffer some(small, 10);
    ASSERT_TRUE(scene->raycast(origin, dir, 100, some));
    ASSERT_EQ(some.getNbTouches(), 10u);
    for (PxU32 i = 0; i < 10; ++i)
        EXPECT_NEAR(some.getTouch(i).distance, PxReal(i + 1) - 0.25f, 1e-4f) << i;
    ASSERT_TRUE(some.hasBlock);
    EXPECT_NEAR(some.block.distance, 10.75f, 1e-4f);

    PxRaycastHit large[32];
    PxRaycastBuffer all(large, 32);
    ASSERT_TRUE(scene->raycast(origin, dir, 100, all));
    // With room for all 25 boxes nothing is left over, so there is no block.
    EXPECT_EQ(all.getNbTouches(), 25u);
    EXPECT_FALSE(all.hasBlock);

    // Without touch slots the buffer gets only the nearest hit, as the block.
    PxRaycastBuffer closest;
    ASSERT_TRUE(scene->raycast(origin, dir, 100, closest));
    ASSERT_TRUE(closest.hasBlock);
    EXPECT_NEAR(closest.block.distance, 0.75f, 1e-4f);
    EXPECT_NEAR(closest.block.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(closest.block.position.x, 0.75f, 1e-4f);

    // eANY_HIT stops at whichever hit is found first, which need not be the nearest, so only its
    // existence is checked. The flags replace the default ones, so eSTATIC has to be named again.
    PxRaycastBuffer any;
    EXPECT_TRUE(
        scene->raycast(origin, dir, 100, any, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                       PxQueryFilterData(PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT)))));
    EXPECT_TRUE(any.hasBlock);
    // All boxes lie on the +x side, so the opposite ray finds nothing.
    EXPECT_FALSE(scene->raycast(origin, PxVec3(-1, 0, 0), 100, closest));

    // The longest ray still hits.
    ASSERT_TRUE(scene->raycast(origin, dir, FLT_MAX, closest));
    EXPECT_NEAR(closest.block.distance, 0.75f, 1e-4f);
    ASSERT_TRUE(scene->raycast(origin, dir, FLT_MAX, all));
    EXPECT_EQ(all.getNbTouches(), 25u);
}

TEST_F(SceneQuery, FiltersPickShapesByWordsKindAndQueryFlag) {
    // Sets the query words, which shape() leaves alone, and can take the shape out of scene
    // queries while it stays a simulation shape.
    auto box_at = [&](PxReal x, PxFilterData words, bool queries = true) {
        PxShape *s = shape(PxBoxGeometry(0.25f, 0.25f, 0.25f));
        s->setQueryFilterData(words);
        if (!queries) s->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
        return s;
    };
    PxRigidStatic *a = static_with(box_at(1, PxFilterData(1, 0, 0, 0)), PxTransform(PxVec3(1, 0, 0)));
    PxRigidDynamic *b = dynamic_with(box_at(2, PxFilterData(0, 0, 0, 4)), PxTransform(PxVec3(2, 0, 0)));
    b->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // Its word would match the first two cases, but without the query flag it must appear in none
    // of them.
    static_with(box_at(3, PxFilterData(1, 0, 0, 0), false), PxTransform(PxVec3(3, 0, 0)));
    struct Case {
        const char *what;
        PxQueryFilterData filter;
        std::vector<PxRigidActor *> hits;
    };
    // Case order follows the rule: an all-zero filter accepts every shape, otherwise at least one
    // word must share a bit with the shape's. Thus 1 & 1 finds a and 4 & 4 finds b, while 2 & 1 is
    // zero and finds nothing.
    const PxQueryFlags both(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC));
    const Case cases[] = {
        {"all-zero words take every query shape", PxQueryFilterData(PxFilterData(), both), {a, b}},
        {"word 0", PxQueryFilterData(PxFilterData(1, 0, 0, 0), both), {a}},
        {"word 3", PxQueryFilterData(PxFilterData(0, 0, 0, 4), both), {b}},
        {"no word meets", PxQueryFilterData(PxFilterData(2, 0, 0, 0), both), {}},
        {"statics only", PxQueryFilterData(PxFilterData(), PxQueryFlags(PxU16(PxQueryFlag::eSTATIC))), {a}},
        {"dynamics only", PxQueryFilterData(PxFilterData(), PxQueryFlags(PxU16(PxQueryFlag::eDYNAMIC))), {b}},
    };
    for (const Case &c : cases) {
        PxRaycastHit touches[8];
        PxRaycastBuffer hits(touches, 8);
        // The return value isn't checked, because one case expects no hit at all.
        scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 10, hits, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                       c.filter);
        std::vector<PxRigidActor *> got;
        for (PxU32 i = 0; i < hits.getNbTouches(); ++i)
            got.push_back(hits.getTouch(i).actor);
        // The comparison includes order: touches come by distance, so a at x = 1 precedes b at x =
        // 2.
        EXPECT_EQ(got, c.hits) << c.what;
    }
}

// Blocks everything but the box at x = 2, which only touches; the box at x = 1 is left out.
struct SortingFilter : PxQueryFilterCallback {
    PxQueryHitType::Enum preFilter(const PxFilterData &, const PxShape *, const PxRigidActor *actor,
                                   PxHitFlags &) override {
        // The limits 1.5 and 2.5 lie midway between boxes, so rounding can't move a box into
        // another class.
        const PxReal x = actor->getGlobalPose().p.x;
        if (x < 1.5f) return PxQueryHitType::eNONE;
        return x < 2.5f ? PxQueryHitType::eTOUCH : PxQueryHitType::eBLOCK;
    }
    // Has to exist because the interface declares it pure virtual; the query below doesn't set
    // ePOSTFILTER, so it isn't consulted.
    PxQueryHitType::Enum postFilter(const PxFilterData &, const PxQueryHit &) override {
        return PxQueryHitType::eBLOCK;
    }
};

TEST_F(SceneQuery, PreFilterDropsTouchesAndBlocks) {
    row_of_boxes(5);
    SortingFilter filter;
    PxRaycastHit touches[8];
    PxRaycastBuffer hits(touches, 8);
    // The callback is consulted only when ePREFILTER is set; passing the object alone isn't
    // enough.
    const PxQueryFilterData data(PxFilterData(),
                                 PxQueryFlags(PxU16(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER)));
    ASSERT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 10, hits,
                               PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), data, &filter));
    // The touch at 2 - 0.25 = 1.75 stays because it is nearer than the block. The boxes at 3, 4
    // and 5 all block, and the nearest wins at 2.75.
    ASSERT_EQ(hits.getNbTouches(), 1u);
    EXPECT_NEAR(hits.getTouch(0).distance, 1.75f, 1e-4f);
    ASSERT_TRUE(hits.hasBlock);
    EXPECT_NEAR(hits.block.distance, 2.75f, 1e-4f);
}

TEST_F(SceneQuery, BadInputIsAnErrorWithoutHits) {
    // This box is on the path of the queries below, so a miss is due to the bad argument and not
    // to an empty scene.
    row_of_boxes(1);
    PxRaycastBuffer hits;
    EXPECT_FALSE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), -1, hits));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "PxScene::raycast(): maxDist is negative."));
    EXPECT_FALSE(scene->raycast(PxVec3(NAN, 0, 0), PxVec3(1, 0, 0), 10, hits));
    EXPECT_FALSE(hits.hasBlock);
    PxSweepBuffer swept;
    const char *sweep_error =
        "PxScene::sweep(): sweep distance must be >=0 or >0 with eASSUME_NO_INITIAL_OVERLAP.";
    EXPECT_FALSE(
        scene->sweep(PxSphereGeometry(1), PxTransform(PxVec3(-10, 0, 0)), PxVec3(1, 0, 0), -1, swept));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, sweep_error));
    // The next check expects the same text; without clearing, the entry from the negative distance
    // would satisfy it.
    errors.entries.clear();
    // A distance of zero is refused only together with eASSUME_NO_INITIAL_OVERLAP, since such a
    // sweep could find nothing but an initial overlap.
    EXPECT_FALSE(
        scene->sweep(PxSphereGeometry(1), PxTransform(PxVec3(-10, 0, 0)), PxVec3(1, 0, 0), 0, swept,
                     PxHitFlags(PxU16(PxHitFlag::eDEFAULT | PxHitFlag::eASSUME_NO_INITIAL_OVERLAP))));
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, sweep_error));
}

TEST_F(SceneQuery, SweepsHitTheFirstFaceAndReportStartsInside) {
    static_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 0)));
    PxSweepBuffer hit;
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(1), PxTransform(PxVec3(-10, 0, 0)), PxVec3(1, 0, 0), 20, hit));
    // The sphere of radius 1 touches the face at x = -0.5 when its centre is at -1.5, which is 8.5
    // from the start at -10.
    EXPECT_NEAR(hit.block.distance, 8.5f, 2e-3f);
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-3f);
    EXPECT_TRUE(hit.block.flags & PxHitFlag::ePOSITION);

    // Here the sphere starts around the box. The hit has distance zero, and the cleared flags say
    // that its position and normal are not to be read.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(1), PxTransform(PxVec3(0.2f, 0, 0)), PxVec3(1, 0, 0), 5, hit));
    EXPECT_EQ(hit.block.distance, 0.0f);
    EXPECT_FALSE(hit.block.flags & PxHitFlag::ePOSITION);
    EXPECT_FALSE(hit.block.flags & PxHitFlag::eNORMAL);
    // The same sweep with the assumption that it starts clear: the initial overlap is not looked
    // for, and so no hit comes back.
    EXPECT_FALSE(
        scene->sweep(PxSphereGeometry(1), PxTransform(PxVec3(0.2f, 0, 0)), PxVec3(1, 0, 0), 5, hit,
                     PxHitFlags(PxU16(PxHitFlag::eDEFAULT | PxHitFlag::eASSUME_NO_INITIAL_OVERLAP))));
}

TEST_F(SceneQuery, CapsuleOverlapFollowsItsAxis) {
    // The capsule lies along x and reaches 1 + 0.5 = 1.5 there but only 0.5 along y. The box ahead
    // spans 1.3 to 1.5 and overlaps; its twin on the y axis starts at 1.3 and doesn't.
    PxRigidStatic *ahead =
        static_with(shape(PxBoxGeometry(0.1f, 0.1f, 0.1f)), PxTransform(PxVec3(1.4f, 0, 0)));
    static_with(shape(PxBoxGeometry(0.1f, 0.1f, 0.1f)), PxTransform(PxVec3(0, 1.4f, 0)));
    PxOverlapHit touches[4];
    PxOverlapBuffer hits(touches, 4);
    ASSERT_TRUE(scene->overlap(PxCapsuleGeometry(0.5f, 1), PxTransform(PxIdentity), hits));
    ASSERT_EQ(hits.getNbTouches(), 1u);
    EXPECT_EQ(hits.getTouch(0).actor, ahead);
    // The same two placements without a scene must give the same answers.
    EXPECT_TRUE(PxGeometryQuery::overlap(PxCapsuleGeometry(0.5f, 1), PxTransform(PxIdentity),
                                         PxBoxGeometry(0.1f, 0.1f, 0.1f), PxTransform(PxVec3(1.4f, 0, 0))));
    EXPECT_FALSE(PxGeometryQuery::overlap(PxCapsuleGeometry(0.5f, 1), PxTransform(PxIdentity),
                                          PxBoxGeometry(0.1f, 0.1f, 0.1f), PxTransform(PxVec3(0, 1.4f, 0))));
}

TEST_F(PxlTest, PenetrationOfCapsulesSpheresAndBoxes) {
    struct Case {
        const char *what;
        // PxGeometryHolder stores the geometry by value, so one table can mix kinds; any() gives
        // it back as a plain PxGeometry.
        PxGeometryHolder a;
        PxTransform pa;
        PxGeometryHolder b;
        PxTransform pb;
        // The way to move a, not b, in order to separate the two.
        PxVec3 direction;
        PxReal depth;
    };
    const PxQuat upright(3.14159265f / 2, PxVec3(0, 1, 0));
    // Depth is the radii less the distance between the axes or surfaces: 0.5 - 0.3 = 0.2 on the
    // box and 1 - 0.8 = 0.2 for the sphere, whose centre at x = 0.5 is beside the capsule's
    // straight part. The crossed capsules have axes along x and z that are 0.9 apart, so 1 - 0.9 =
    // 0.1.
    const Case cases[] = {
        // The capsule's axis lies 0.3 above the box's top face.
        {"capsule on box", PxGeometryHolder(PxCapsuleGeometry(0.5f, 1)), PxTransform(PxVec3(0, 0, 0.8f)),
         PxGeometryHolder(PxBoxGeometry(2, 2, 0.5f)), PxTransform(PxIdentity), PxVec3(0, 0, 1), 0.2f},
        {"capsule and sphere", PxGeometryHolder(PxCapsuleGeometry(0.5f, 1)), PxTransform(PxIdentity),
         PxGeometryHolder(PxSphereGeometry(0.5f)), PxTransform(PxVec3(0.5f, 0.8f, 0)), PxVec3(0, -1, 0),
         0.2f},
        {"crossed capsules", PxGeometryHolder(PxCapsuleGeometry(0.5f, 1)), PxTransform(PxIdentity),
         PxGeometryHolder(PxCapsuleGeometry(0.5f, 1)), PxTransform(PxVec3(0, 0.9f, 0), upright),
         PxVec3(0, -1, 0), 0.1f},
    };
    for (const Case &c : cases) {
        PxVec3 direction;
        PxReal depth = 0;
        ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, c.a.any(), c.pa, c.b.any(), c.pb))
            << c.what;
        EXPECT_NEAR(depth, c.depth, 1e-4f) << c.what;
        EXPECT_NEAR(direction.x, c.direction.x, 1e-4f) << c.what;
        EXPECT_NEAR(direction.y, c.direction.y, 1e-4f) << c.what;
        EXPECT_NEAR(direction.z, c.direction.z, 1e-4f) << c.what;
    }
    PxVec3 direction;
    PxReal depth;
    // The centres are 3 apart and the radii add up to 2. With no overlap the call returns false,
    // and the outputs are not read.
    EXPECT_FALSE(PxGeometryQuery::computePenetration(direction, depth, PxSphereGeometry(1),
                                                     PxTransform(PxIdentity), PxSphereGeometry(1),
                                                     PxTransform(PxVec3(3, 0, 0))));
}

TEST_F(PxlTest, GeometryRaycastOnAMeshGivesTheFaceAndItsMaterial) {
    // Two triangles of the unit square in the z = 0 plane, materials 3 and 7.
    const std::vector<uint8_t> bytes = pxl_mesh_writer::triangle_mesh(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, {3, 7});
    PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
    PxTriangleMesh *mesh = physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    const PxTriangleMeshGeometry geometry(mesh, PxMeshScale(PxVec3(2, 2, 1), PxQuat()));
    PxRaycastHit hit;
    // Undoing the scale of 2 puts the ray at (0.25, 0.75) in the unit square. There y is greater
    // than x, which is the side of the second triangle (0, 2, 3), so face 1 with material 7 is
    // expected.
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(0.5f, 1.5f, 5), PxVec3(0, 0, -1), geometry,
                                       PxTransform(PxIdentity), 10, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), 1,
                                       &hit),
              1u);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_EQ(hit.faceIndex, 1u);
    EXPECT_EQ(mesh->getTriangleMaterialIndex(hit.faceIndex), 7u);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
    // The scaled square ends at 2, so a ray at (5, 5) passes beside it.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(5, 5, 5), PxVec3(0, 0, -1), geometry, PxTransform(PxIdentity),
                                       10, PxHitFlags(PxU16(PxHitFlag::eDEFAULT)), 1, &hit),
              0u);
    // Not an actor, so TearDown doesn't know about it; a mesh left here would show up as a live
    // allocation.
    mesh->release();
}

// A plain TEST: these helpers compute from their arguments alone and need no foundation.
TEST(PxlGeometry, BoxAndSegmentHelpers) {
    const PxMat33 axes;
    const PxMat33 turned(PxQuat(3.14159265f / 4, PxVec3(0, 0, 1)));
    struct Case {
        const char *what;
        PxVec3 c1;
        PxMat33 r1;
        bool full, overlap;
    };
    // Both boxes have half extent 1, so unturned they meet up to a centre distance of 2. Turned by
    // 45 degrees about z, the second one reaches sqrt(2) = 1.414 along x, which moves the limit to
    // 2.414, between 2.3 and 2.5.
    const Case cases[] = {
        {"apart on x", PxVec3(2.1f, 0, 0), axes, true, false},
        {"touching faces", PxVec3(1.9f, 0, 0), axes, true, true},
        {"turned corner reaches", PxVec3(2.3f, 0, 0), turned, true, true},
        {"turned corner short", PxVec3(2.5f, 0, 0), turned, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Gu::intersectOBBOBB(PxVec3(1, 1, 1), PxVec3(), axes, PxVec3(1, 1, 1), c.c1, c.r1, c.full),
                  c.overlap)
            << c.what;

    PxReal t = -1;
    PxVec3 q;
    // A segment passing 2 above the box's top, crossing it.
    EXPECT_NEAR(Gu::distanceSegmentBoxSquared(PxVec3(-5, 0, 3), PxVec3(5, 0, 3), PxVec3(), PxVec3(1, 1, 1),
                                              axes, &t, &q),
                4.0f, 1e-5f);
    EXPECT_GE(t, 0.4f);
    EXPECT_LE(t, 0.6f);
    EXPECT_EQ(q.z, 1.0f);
    // Diagonal past a corner: closest to the corner (1, 1, *).
    EXPECT_NEAR(
        Gu::distanceSegmentBoxSquared(PxVec3(3, 0, 0), PxVec3(0, 3, 0), PxVec3(), PxVec3(1, 1, 1), axes),
        0.5f, 1e-5f);
    // Inside.
    EXPECT_EQ(
        Gu::distanceSegmentBoxSquared(PxVec3(0, 0, 0), PxVec3(0.5f, 0, 0), PxVec3(), PxVec3(1, 1, 1), axes),
        0.0f);

    PxReal half = 0;
    // Gives a capsule's pose from its end points: the centre, half the length, and a rotation that
    // takes the local x axis along the segment.
    const PxTransform t0 = PxTransformFromSegment(PxVec3(0, 0, 0), PxVec3(0, 4, 0), &half);
    EXPECT_EQ(half, 2.0f);
    EXPECT_NEAR(t0.p.y, 2.0f, 1e-6f);
    const PxVec3 axis = t0.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    // A segment straight against x is the special case for such a rotation: the turn is 180
    // degrees and its axis isn't unique, yet x must still map to -x.
    const PxVec3 back = PxTransformFromSegment(PxVec3(0, 0, 0), PxVec3(-2, 0, 0)).q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(back.x, -1.0f, 1e-6f);
}

} // namespace
