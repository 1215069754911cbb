/*
 * Drives movers through small PhysX scenes and checks where they stop, what they report and what
 * they cache. A mover's position is its foot; move sweeps a capsule of radius 0.45 against cached
 * shape records and leaves contacts in last_move, event records in world->events and frame counts
 * on the mover. Movers meet each other through world->moving, which the tests fill by hand and
 * empty again before a mover is destroyed. The fixture destroys the movers and actors left in its
 * lists, so a test that destroys one itself must also take it off the list.
 */
#include "physics_test_world.h"

#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physics_event_records.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using physx::PxVec3;

namespace {

// Sweeps are accurate to about 1e-3.
const float NEAR = 2e-3f;
const u32 MOVER_FILTER = 0x4D4F5645;

// Row vectors: the y axis goes to (0, c, s), so a positive angle raises the +y side, and the last
// row holds the translation.
inline Matrix4x4 rotated_x(float angle, float z) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, z, 1}}};
}

// Movers of height 2 and radius 0.5 (capsule radius 0.45 inside its contact offset) in a world with
// one collision filter meeting every test shape.
class MoverTest : public ActorTest {
protected:
    MoverTest() { properties.collision_filters.push_back({MOVER_FILTER, {1, 1}}); }
    ~MoverTest() override {
        for (Mover *m : movers)
            world->destroy_mover(m);
    }

    Mover &mover(float x, float y, float z, u32 filter = MOVER_FILTER, u32 actor_event = Mover::NONE,
                 u32 mover_event = Mover::NONE) {
        // The slope limit is handed over as a cosine: 45 degrees is 0.707, and a steeper surface
        // has a normal with a smaller upward part.
        MoverDesc d = {0, 2, 0.5f, filter, std::cos(0.25f * 3.14159265f), actor_event, mover_event};
        movers.push_back(world->create_mover(d, {x, y, z}, nullptr));
        return *movers.back();
    }
    // Compares the address only, so it may follow destroy_mover; the mover must be in the list,
    // because erase at end() is undefined.
    void forget(Mover &m) { movers.erase(std::find(movers.begin(), movers.end(), &m)); }
    // A static box with shape flags.
    Actor *block(float hx, float hy, float hz, const Matrix4x4 &pose, u32 flags = 0) {
        return create(desc_of({box(hx, hy, hz, flags)}), pose);
    }
    Actor *ground() { return block(50, 50, 0.5f, translated(0, 0, -0.5f)); }
    // Each event is a size word, a type word and size bytes of payload: a 72 byte event moves the
    // position by 80.
    u32 events_posted() {
        u32 n = 0;
        for (u32 at = 0; at + 8 <= world->events.size(); ++n) {
            u32 size;
            memcpy(&size, &world->events[at], 4);
            at += 8 + size;
        }
        return n;
    }
    // Records are packed words of differing length whose first word is the kind; the length is
    // looked up by it, so one wrong entry in the table would make the records after it misread.
    static u32 records_of(const MoverGeometryCache &c, u32 kind) {
        u32 n = 0;
        for (u32 at = 0; at < c.records.size(); at += MOVER_RECORD_WORDS[c.records[at]])
            n += c.records[at] == kind;
        return n;
    }

    std::vector<Mover *> movers;
};

#define EXPECT_AT(m, X, Y, Z)                                                                                \
    do {                                                                                                     \
        EXPECT_NEAR((m).position.x, X, NEAR);                                                                \
        EXPECT_NEAR((m).position.y, Y, NEAR);                                                                \
        EXPECT_NEAR((m).position.z, Z, NEAR);                                                                \
    } while (0)

TEST_F(MoverTest, ZeroMoveOnFlatGroundStaysAndStandsOnTheGround) {
    Actor *floor = ground();
    Mover &m = mover(1, 2, 0);
    // Before the first move the mover has touched nothing.
    EXPECT_EQ(m.last_move.collides_down + m.last_move.collides_up + m.last_move.collides_sides, 0);
    EXPECT_EQ(m.last_move.standing, 0);
    EXPECT_EQ(m.last_move.touched.kind, u32(MOVER_NO_GEOMETRY));
    EXPECT_EQ(m.actor_colliding_down(), nullptr);

    // Even a move by nothing probes downward, which is how a mover at rest finds its floor and
    // counts a standing frame.
    m.move({0, 0, 0});
    EXPECT_AT(m, 1, 2, 0);
    EXPECT_TRUE(m.last_move.collides_down);
    EXPECT_FALSE(m.last_move.collides_up || m.last_move.collides_sides);
    EXPECT_TRUE(m.standing);
    EXPECT_EQ(m.actor_colliding_down(), floor);
    EXPECT_EQ(m.standing_frames, 1u);
    // Leaving the ground sets standing_frames back to 0 instead of pausing it, while the two
    // rising moves count up flying_frames.
    m.move({0, 0, 1});
    m.move({0, 0, 0.5f}); // still in the air
    EXPECT_EQ(m.standing_frames, 0u);
    EXPECT_EQ(m.flying_frames, 2u);
    EXPECT_EQ(m.actor_colliding_down(), nullptr);
}

TEST_F(MoverTest, MoveUpIntoACeilingStopsOneContactOffsetBelowIt) {
    block(5, 5, 0.5f, translated(0, 0, 3.5f)); // underside at 3
    Mover &m = mover(0, 0, 0);
    m.move({0, 0, 2});
    EXPECT_TRUE(m.last_move.collides_up);
    // The capsule stops one contact offset short (shell top at the ceiling); the down pass then
    // lowers it by the contact offset.
    EXPECT_AT(m, 0, 0, 3 - 2 - 0.05f);
}

TEST_F(MoverTest, SlopeSteeperThanTheLimitIsNotStoodOnAndSlidesDown) {
    const float angle = 3.14159265f / 3; // 60 degrees against a 45-degree limit
    block(20, 20, 0.5f, rotated_x(angle, -0.5f));
    Mover &m = mover(0, 0, 2);
    // The plate's normal has an upward part of cos 60 = 0.5, below the limit of 0.707: it stops
    // the fall, yet is no ground to stand on. Downhill is -y, as rotated_x raises the +y side.
    m.move({0, 0, -2});
    EXPECT_TRUE(m.last_move.collides_down);
    EXPECT_FALSE(m.standing);
    EXPECT_LT(m.position.y, -0.05f) << "slid down the slope";
}

TEST_F(MoverTest, WalkingIntoAWallAtAnAngleSlidesAlongIt) {
    ground();
    block(0.5f, 20, 5, translated(2.5f, 0, 5)); // face at x = 2
    Mover &m = mover(0, 0, 0);
    // The wall takes the x part of the move; what is left of it goes on along y. The stop lies at
    // 2 - 0.45 - 0.035 = 1.515, because the offset is measured along the diagonal path and not
    // along x.
    m.move({2, 2, 0});
    EXPECT_TRUE(m.last_move.collides_sides);
    // One contact offset short of the wall along the diagonal.
    EXPECT_NEAR(m.position.x, 2 - 0.45f - 0.05f * std::sqrt(0.5f), NEAR);
    EXPECT_GT(m.position.y, 1.6f) << "slid along the wall";
    EXPECT_TRUE(m.standing);
}

TEST_F(MoverTest, FitsAtAndSeparate) {
    ground();
    block(0.5f, 5, 5, translated(3, 0, 5));
    Mover &m = mover(0, 0, 0);
    const MoverFit free = m.fits_at({-2, 0, 0}, 1);
    EXPECT_TRUE(free.fits);
    EXPECT_AT(free, -2, 0, 0);
    EXPECT_FALSE(m.fits_at({3, 0, 1}, 0).fits) << "inside the wall";

    const MoverSeparation s = m.separate(1);
    EXPECT_EQ(s.penetrated, 0);
    EXPECT_EQ(s.separated, 1);
    EXPECT_EQ(s.offset.x, 0);
    EXPECT_EQ(s.offset.y, 0);
    EXPECT_EQ(s.offset.z, 0);
    EXPECT_EQ(s.touched_actor.actor, nullptr);
}

TEST_F(MoverTest, MoversPushOnlyWhenTheirMasksMeetInSortedPairOrder) {
    // Drops the fixture's own filter; an entry is a name followed by its group and the mask of
    // groups it sees.
    properties.collision_filters.clear();
    // Group 1 sees group 2; group 2 sees nothing; group 4 sees group 4.
    properties.collision_filters.push_back({1, {1, 2}});
    properties.collision_filters.push_back({2, {2, 0}});
    properties.collision_filters.push_back({3, {4, 4}});
    const float dt = 0.05f;
    struct Case {
        u32 a_filter, b_filter;
        float push; // on A, along -x
    };
    const Case cases[] = {
        {1, 2, 0.1f}, // A first in x: A's mask meets B's group; min(4 dt, 0.4) x 0.5
        {2, 1, 0.0f}, // A first but its mask is empty: the reverse pair is never tried
        {1, 1, 0.0f}, // group 1 with group 1: not seen
    };
    for (const Case &c : cases) {
        Mover &a = mover(0, 0, 0, c.a_filter), &b = mover(0.5f, 0, 0, c.b_filter);
        world->moving.clear();
        // B is listed before A, so the pair order the cases rely on can only come from sorting by
        // x.
        world->moving.push_back(&b);
        world->moving.push_back(&a);
        mover_interactions::resolve(world->moving.data(), world->moving.size(), dt);
        // min(4 * 0.05, 0.4) * 0.5 = 0.1 for each side: the two get equal pushes in opposite
        // directions, stored for the next move instead of moving them at once.
        EXPECT_NEAR(a.pending_displacement.x, -c.push, 1e-6f) << c.a_filter << " " << c.b_filter;
        EXPECT_NEAR(b.pending_displacement.x, c.push, 1e-6f);
        EXPECT_EQ(a.pending_displacement.z, 0.0f);
        world->moving.clear();
        world->destroy_mover(&a), forget(a);
        world->destroy_mover(&b), forget(b);
    }
}

TEST_F(MoverTest, TheNextMoveConsumesThePushAndSettingThePositionClearsIt) {
    Mover &m = mover(0, 0, 0);
    m.pending_displacement = {0.25f, 0, 0};
    m.move({0, 0, 0});
    EXPECT_AT(m, 0.25f, 0, 0);
    EXPECT_EQ(m.pending_displacement.x, 0.0f);
    m.pending_displacement = {1, 0, 0};
    // Setting the position drops a waiting push, which would otherwise shift the mover off the
    // place just given on its next move.
    m.set_position({5, 0, 0});
    EXPECT_EQ(m.pending_displacement.x, 0.0f);
}

TEST_F(MoverTest, MoversWhoseMasksDoNotMeetWalkThroughEachOther) {
    properties.collision_filters.push_back({1, {1, 2}});
    Mover &a = mover(0, 0, 0, 1), &b = mover(2, 0, 0, 1);
    world->moving.push_back(&a);
    world->moving.push_back(&b);
    // Both are in group 1 and see group 2 only, so A walks through B at x = 2 and arrives at the
    // full 4.
    a.move({4, 0, 0});
    EXPECT_AT(a, 4, 0, 0);
    EXPECT_FALSE(a.last_move.collides_sides);
    world->moving.clear();
}

TEST_F(MoverTest, HitEventsOfShapesAndMovers) {
    Actor *floor = ground();
    Mover &m = mover(0, 0, 0, MOVER_FILTER, 7, 8);
    m.move({0, 0, 0});
    ASSERT_EQ(events_posted(), 1u);
    u32 header[2];
    memcpy(header, world->events.data(), 8);
    EXPECT_EQ(header[0], 72u);
    EXPECT_EQ(header[1], 0x96723FA7u);
    MoverHitActorEvent e;
    memcpy(&e, world->events.data() + 8, sizeof e);
    EXPECT_EQ(e.mover.mover, &m);
    EXPECT_EQ(e.mover.sequence, m.sequence);
    EXPECT_EQ(e.actor.actor, floor);
    EXPECT_EQ(e.actor.sequence, floor->sequence);
    EXPECT_NEAR(e.normal[2], 1, NEAR);
    // The contact comes from the downward probe, so the direction is straight down although the
    // move asked for was zero.
    EXPECT_EQ(e.direction[2], -1.0f);
    world->events.clear();

    Mover &other = mover(1.5f, 0, 0, MOVER_FILTER, 7, 8);
    world->moving.push_back(&m);
    world->moving.push_back(&other);
    m.move({2, 0, 0});
    world->moving.clear();
    bool mover_hit = false;
    for (u32 at = 0; at < world->events.size();) {
        memcpy(header, &world->events[at], 8);
        if (header[1] == MOVER_HIT_MOVER_EVENT) {
            MoverHitMoverEvent h;
            memcpy(&h, &world->events[at + 8], sizeof h);
            EXPECT_EQ(header[0], 32u);
            EXPECT_EQ(h.mover.mover, &m);
            EXPECT_EQ(h.other.mover, &other);
            EXPECT_EQ(h.other.sequence, other.sequence);
            mover_hit = true;
        }
        at += 8 + header[0];
    }
    EXPECT_TRUE(mover_hit);
    // Two radii of 0.45 and the contact offset: 1.5 - 0.9 - 0.05 = 0.55.
    EXPECT_NEAR(m.position.x, 1.5f - 0.9f - 0.05f, NEAR) << "stopped short of the other capsule";
}

TEST_F(MoverTest, TriggersAndMoversWithoutEventsPostNothing) {
    ground();
    block(1, 1, 1, translated(1, 0, 1), SHAPE_FLAG_TRIGGER);
    Mover &quiet = mover(5, 5, 0);
    quiet.move({0, 0, 0});
    EXPECT_EQ(events_posted(), 0u);
    Mover &m = mover(-2, 0, 0, MOVER_FILTER, 7, 8);
    // The trigger spans x 0 to 2, so the move passes right through it and ends with the mover
    // still half inside.
    m.move({4, 0, 0});
    EXPECT_AT(m, 2, 0, 0); // the trigger does not block
    EXPECT_EQ(records_of(m.move_cache, MOVER_BOX), 1u) << "the ground only";
    world->events.clear();
    m.move({0, 0, 0}); // inside the trigger, on the ground
    EXPECT_EQ(events_posted(), 1u) << "the ground";
}

TEST_F(MoverTest, StandingStillQueriesStaticGeometryOnce) {
    ground();
    Mover &m = mover(0, 0, 0);
    m.move({0, 0, 0});
    const u32 static_words = m.move_cache.static_record_words;
    // Added behind the world's back, so that only a new static query would find them.
    physx::PxRigidStatic *rock = physics().createRigidStatic(physx::PxTransform(PxVec3(0.5f, 0, 0.1f)));
    physx::PxRigidDynamic *ball = physics().createRigidDynamic(physx::PxTransform(PxVec3(-0.5f, 0, 0.1f)));
    physx::PxMaterial *material = physics().createMaterial(0.5f, 0.5f, 0);
    for (physx::PxRigidActor *a :
         {static_cast<physx::PxRigidActor *>(rock), static_cast<physx::PxRigidActor *>(ball)}) {
        physx::PxShape *s = physics().createShape(physx::PxSphereGeometry(0.05f), *material, true);
        // The same words as the hand-made mover filters further down use, so both spheres are ones
        // a query would take, and a missing sphere means that no query was made.
        s->setQueryFilterData(physx::PxFilterData(1, 0, 1, 0));
        a->attachShape(*s);
        s->release();
        world->scene->addActor(*a);
    }
    for (int i = 0; i < 50; ++i)
        m.move({0, 0, 0});
    // Static records are kept from the first move and dynamic ones gathered anew, so the ball
    // turns up and the rock does not.
    EXPECT_EQ(m.move_cache.static_record_words, static_words);
    EXPECT_EQ(records_of(m.move_cache, MOVER_SPHERE), 1u) << "the dynamic ball only";
    for (physx::PxRigidActor *a :
         {static_cast<physx::PxRigidActor *>(rock), static_cast<physx::PxRigidActor *>(ball)}) {
        world->scene->removeActor(*a);
        a->release();
    }
    material->release();
}

TEST_F(MoverTest, RemovingTheGroundBetweenMovesEmptiesTheCachesFirst) {
    Actor *floor = ground();
    Mover &m = mover(0, 0, 0);
    m.move({0, 0, 0});
    // Besides its own check this call fills the cache that fits_at uses, so a stale floor could
    // show up in either the move or the fit below.
    ASSERT_FALSE(m.fits_at({0, 0, -0.2f}, 0).fits);
    // Off the fixture's list first, or the floor would be destroyed a second time at the end.
    made.erase(std::find(made.begin(), made.end(), floor));
    world->destroy_actor(floor);
    m.move({0, 0, -1});
    EXPECT_AT(m, 0, 0, -1);
    EXPECT_FALSE(m.last_move.collides_down);
    EXPECT_TRUE(m.fits_at({0, 0, -0.2f}, 0).fits);
}

TEST_F(MoverTest, EveryShapeInTheBoundsIsCachedPastOneHundred) {
    // 12 x 12 small boxes under the mover: a shape left out would let it fall through.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            block(0.04f, 0.04f, 0.04f,
                  translated(-0.55f + 0.1f * i, -0.55f + 0.1f * j, -0.02f)); // tops at 0.02
    Mover &m = mover(0, 0, 0);
    m.move({0, 0, 0});
    EXPECT_EQ(records_of(m.move_cache, MOVER_BOX), 144u);
    EXPECT_TRUE(m.last_move.collides_down);
    EXPECT_GT(m.position.z, 0.0f) << "on the boxes";
}

TEST_F(MoverTest, AnUnknownCollisionFilterMeetsNothingAndIsNamed) {
    ground();
    const IdString32 name("characters/nothing");
    Mover &m = mover(0, 0, 0, name.id());
    EXPECT_EQ(m.group_mask, 0u);
    EXPECT_EQ(m.collides_with_mask, 0u);
    bool named = false;
    for (const std::string &w : log.writes)
        named |= w.find("warning: [Physics]") != std::string::npos &&
                 w.find(name.to_string()) != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(MoverTest, SameSlopeAngleKeepsTheMoveCacheAndAnotherEmptiesIt) {
    ground();
    Mover &m = mover(0, 0, 0);
    m.move({0, 0, 0});
    ASSERT_FALSE(m.move_cache.records.empty());
    // The value read back has to count as the same angle, although the mover keeps it as a cosine.
    m.set_max_slope_angle(m.max_slope_angle());
    EXPECT_FALSE(m.move_cache.records.empty());
    m.set_max_slope_angle(0.2f);
    EXPECT_TRUE(m.move_cache.records.empty());
    EXPECT_NEAR(m.slope_limit, std::cos(0.2f), 1e-6f);
}

TEST_F(MoverTest, APlaneGivesTwoTrianglesAsLargeAsTheBoundsDiagonal) {
    ShapeDesc plane = shape_of(SHAPE_PLANE);
    plane.plane_normal[0] = 0, plane.plane_normal[1] = 0, plane.plane_normal[2] = 1;
    ASSERT_NE(create(desc_of({plane})), nullptr);
    MoverGeometryCache cache(world->allocator());
    const physx::PxBounds3 bounds(PxVec3(-1, -2, 0), PxVec3(1, 2, 2)); // centre (0, 0, 1)
    const physx::PxFilterData words(1, 0, 1, 0);
    const MoverQueryFilters filters = {&words, nullptr, 7};
    mover_collision::gather_scene_geometry(*world->scene, filters, 7, bounds, cache, PxVec3(0, 0, 1));
    ASSERT_EQ(cache.triangles.size(), 2u);
    // The bounds are 2 by 4 by 2, so the diagonal is sqrt(24), about 4.9. Vertices are relative to
    // the origin passed last, (0, 0, 1), which puts the plane z = 0 at -1.
    const float d = std::sqrt(4.0f + 16 + 4);
    const physx::PxTriangle &t = cache.triangles[0];
    EXPECT_NEAR(t.verts[0].x, -d, 1e-4f);
    EXPECT_NEAR(t.verts[0].y, d, 1e-4f);
    EXPECT_NEAR(t.verts[0].z, -1, 1e-4f);
    EXPECT_GT(t.denormalizedNormal().z, 0) << "front face along the normal";
    EXPECT_GT(cache.triangles[1].denormalizedNormal().z, 0);
    mover_collision::reset_cache(cache);
}

TEST_F(MoverTest, CapsuleTouchingATriangleWithItsAxisIsPushedUpByItsRadius) {
    const physx::PxTriangle t(PxVec3(0, 0, 0), PxVec3(4, 0, 0), PxVec3(0, 4, 0));
    PxVec3 direction;
    float depth;
    // PhysX capsules lie along x, so this one's axis runs from x 0.5 to 2.5 inside the triangle's
    // plane. At distance 0 there is no direction from the triangle to the axis, and the expected
    // answer is the face normal, by the whole radius. Raised by 0.31 the capsule clears its radius
    // of 0.3.
    ASSERT_TRUE(mover_collision::capsule_triangles_penetration(
        physx::PxCapsuleGeometry(0.3f, 1), physx::PxTransform(PxVec3(1.5f, 1, 0)), &t, 1, direction, depth));
    EXPECT_EQ(direction.z, 1.0f);
    EXPECT_FLOAT_EQ(depth, 0.3f);
    EXPECT_FALSE(mover_collision::capsule_triangles_penetration(physx::PxCapsuleGeometry(0.3f, 1),
                                                                physx::PxTransform(PxVec3(1.5f, 1, 0.31f)),
                                                                &t, 1, direction, depth));
}

TEST_F(MoverTest, ASweepStartingInContactIsNotStoppedByIt) {
    block(1, 1, 1, translated(0, 0, 0));
    MoverGeometryCache cache(world->allocator());
    const MoverParams params = {{0, 0, 1}, 0.7f, 0.05f, 0.45f, 1};
    const physx::PxFilterData words(1, 0, 1, 0);
    const MoverQueryFilters filters = {&words, nullptr, 7};
    const MoverObstacles none = {nullptr, 0};
    // The box ends at x = 1, so a radius of 0.45 reaches 0.25 into it; the sweep goes on along +x,
    // away from it.
    const PxVec3 centre(1.2f, 0, 0); // overlapping the box's side
    mover_collision::update_cache_for_overlap(cache, params, centre, true, *world->scene, filters, none);
    ASSERT_EQ(records_of(cache, MOVER_BOX), 1u);
    // The distance starts at 1, and coming back unchanged shows that nothing was written for the
    // contact at the start.
    MoverSweepContact contact = {{0, 0, 0}, {0, 0, 0}, 1, nullptr};
    u32 hint = 0;
    EXPECT_FALSE(mover_collision::sweep_records(cache, params, centre, PxVec3(1, 0, 0), contact, hint));
    EXPECT_EQ(contact.distance, 1.0f);
    mover_collision::reset_cache(cache);
}

TEST_F(MoverTest, ActiveMoversDrawTheirCapsulesArrowAndFootCircles) {
    ground();
    Mover &m = mover(1, 0, 0);
    m.move({0, 0, 0});
    world->moving.push_back(&m);
    sdk.draw_movers = 1;
    world->debug_draw();
    world->moving.clear();
    // Two capsules of 12 bars and two half spheres of 40 segments and 2 parts, the cross, the arrow
    // (a line and a cone of 12 segments and 6 bars), then circles of 40 segments round the foot.
    const Array<DebugLine> &drawn = lines.object(1).lines;
    // Other lines may come before the movers', so the inner capsule is found by its colour and
    // everything after is counted from there.
    u32 first = 0;
    while (first < drawn.size() && drawn[first].colour != 0xFF803300u)
        ++first;
    // One capsule is 12 + 2 * 295 = 602 lines, so the outer one starts 602 after the inner; two
    // more lines for the cross and the arrow begins.
    const u32 capsule = 12 + 2 * (40 + 2 * 40 + 35 + 4 * 35), arrow = first + 2 * capsule + 2;
    ASSERT_GE(drawn.size(), arrow + 19 + 5 * 40);
    const DebugLine &inner = drawn[first], &outer = drawn[first + capsule];
    EXPECT_NEAR(inner.from[2], 0.5f, 1e-5f) << "centre 1 above the foot, cylinder 1 long";
    EXPECT_EQ(outer.colour, 0xFFFF8000u);
    EXPECT_NEAR(std::hypot(outer.from[0] - 1.0f, outer.from[1]), 0.5f, 1e-5f) << "the outer capsule's radius";
    EXPECT_EQ(drawn[arrow - 1].colour, 0xFFFFFF00u) << "the cross through the centre";
    EXPECT_NEAR(drawn[arrow].from[2], 0.05f, 1e-5f) << "the inner capsule's lowest point";
    const DebugLine &circle = drawn[arrow + 19];
    EXPECT_EQ(circle.colour, 0xFF808080u) << "standing";
    EXPECT_NEAR(std::hypot(circle.from[0] - 1.0f, circle.from[1]), 1.0f, 1e-5f);
    EXPECT_EQ((drawn.size() - arrow - 19) % 40, 0u);

    m.move({0, 0, 2});
    ASSERT_FALSE(m.standing);
    // drawn refers to this same array, so after the reset it shows the second drawing, and the
    // offsets hold because the layout is the same.
    lines.object(1).reset();
    world->moving.push_back(&m);
    world->debug_draw();
    world->moving.clear();
    ASSERT_GE(drawn.size(), arrow + 19 + 5 * 40);
    EXPECT_EQ(drawn[arrow + 19].colour, 0xFF3C3C3Cu) << "in the air";
    EXPECT_EQ(drawn[drawn.size() - 1].colour, 0xFF3C3C3Cu);
}

TEST_F(MoverTest, DestroyedSlotsAreReusedWithAFreshSequence) {
    ground();
    Mover &m = mover(0, 0, 0, MOVER_FILTER, 7, Mover::NONE);
    m.move({0, 0, 0});
    const MoverReference old = m.reference();
    world->destroy_mover(&m), forget(m);
    // The slot outlives its mover, so the tag can still be read; 0 marks it free.
    EXPECT_EQ(m.tag, 0u);
    Mover &again = mover(0, 0, 0);
    EXPECT_EQ(&again, &m);
    EXPECT_EQ(again.tag, u32(Mover::TAG));
    // Same address, other sequence: that is what lets a kept reference be told from one to the new
    // mover.
    EXPECT_NE(again.reference().sequence, old.sequence);
}

// A step's edge too steep to stand on stops a mover pushed into it as a wall does, also at the
// height of the bottom sphere's centre: it rests, frame after frame. A low step is climbed.
TEST_F(MoverTest, PushedIntoAStepsEdgeItRestsAsAgainstAWall) {
    ground();
    const float sphere_centre = 0.05f + 0.45f; // above the foot
    struct Case {
        float top;
        bool climbed;
    };
    // The three heights round 0.5 bracket the sphere's centre: below it the line from edge to
    // centre points up a little, at it level, above it down.
    const Case cases[] = {{0.2f, true},
                          {0.4f, false},
                          {sphere_centre - 0.01f, false},
                          {sphere_centre, false},
                          {sphere_centre + 0.01f, false},
                          {2, false}};
    for (const Case &c : cases) {
        Actor *step = block(1, 5, c.top / 2, translated(3, 0, c.top / 2)); // face at x = 2
        Mover &m = mover(0, 0, 0);
        Vector3 last = m.position;
        for (int frame = 0; frame < 40; ++frame) {
            m.move({0.1f, 0, -0.3f});
            // 25 frames of 0.1 are 2.5, more than the 1.5 to the step, so from here on the mover
            // has had time to settle.
            if (frame >= 25 && !c.climbed) {
                EXPECT_NEAR(m.position.x, last.x, 1e-3f) << c.top << " frame " << frame;
                EXPECT_NEAR(m.position.z, last.z, 1e-3f) << c.top << " frame " << frame;
            }
            last = m.position;
        }
        if (c.climbed) {
            EXPECT_GT(m.position.x, 2.5f);
            EXPECT_NEAR(m.position.z, c.top, NEAR);
        } else {
            EXPECT_LT(m.position.x, 1.6f) << c.top;
            EXPECT_NEAR(m.position.z, 0, NEAR) << c.top;
        }
        world->destroy_mover(&m), forget(m);
        made.erase(std::find(made.begin(), made.end(), step));
        world->destroy_actor(step);
    }
}

} // namespace
