/*
 * Runs raycasts, overlaps and sweeps on a world, and raycasts on single actors, against small
 * scenes whose answers can be worked out by hand. Tests place actors with at or create, describe a
 * query with the helpers and pass in a result object that the call fills. Nothing is stepped: an
 * actor can be queried as soon as it is in the scene. Results name an actor by record pointer and
 * sequence number, and a pointer alone is not enough because records are reused.
 */
#include "physics_test_world.h"

#include "engine/physics/physics_queries.h"

#include <set>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Takes static and dynamic actors, and its ones meet the group and mask of 1 that shape_of gives
// each shape.
const PhysicsQueryFilter SCENE_ALL = {PhysicsQueryFilter::BOTH, 1, 1};

// With the default start at z = -1, the distance to a hit is its height plus one: a face at z = 4
// is hit at 5.
PhysicsRay ray_up(float x, float y, float from = -1.0f, float length = 100.0f) {
    return {{x, y, from}, {0, 0, 1}, length};
}

class SceneQueryTest : public ActorTest {
protected:
    // The flags here are the actor's, such as DYNAMIC; shape flags have to be in the shape
    // already.
    Actor *at(ShapeDesc shape, float x, float y, float z, u32 flags = 0) {
        return create(desc_of({shape}, flags), translated(x, y, z));
    }
    // What size means depends on the type: the tests give a sphere its radius in x and leave the
    // rest zero, while a capsule uses all three.
    OverlapShape overlap_shape(u32 type, const Matrix4x4 &pose, Vector3 size) {
        OverlapShape s;
        s.type = type;
        s.pose = pose;
        s.size = size;
        return s;
    }
    SweepDesc sphere_sweep(Vector3 start, Vector3 direction, float distance, float radius) {
        SweepDesc s;
        // Clearing leaves both report_initial_overlap and all_hits off, so a test turns on just
        // what it needs.
        memset(static_cast<void *>(&s), 0, sizeof s);
        s.type = SweepDesc::SPHERE;
        s.start = start;
        s.direction = direction;
        s.distance = distance;
        s.radius = radius;
        s.max_hits = 16;
        return s;
    }
};

TEST_F(SceneQueryTest, RaycastAllGrowsItsBufferUntilEveryHitFits) {
    std::set<Actor *> stacked;
    // Boxes 0.02 thick stand 0.1 apart, so they never touch and the ray meets each one separately.
    for (int i = 0; i < 300; ++i)
        stacked.insert(at(box(1, 1, 0.01f), 0, 0, 0.1f * float(i)));
    RaycastResult result(backing);
    result.type = RAYCAST_ALL;
    // The 10 is far below the 300 hits due, yet all of them have to come back.
    ASSERT_TRUE(world->raycast_all(ray_up(0.2f, 0.3f), SCENE_ALL, nullptr, result, 10));
    ASSERT_EQ(result.hits.size(), 300u);
    std::set<Actor *> seen;
    for (u32 i = 0; i < 300; ++i) {
        const PhysicsHit &h = result.hits[i];
        seen.insert(h.actor.actor);
        // Hits must come nearest first. Box 3 is centred at 0.3, so its lower face is at 0.29, and
        // from z = -1 the distance is 1.29.
        EXPECT_NEAR(h.position.z, 0.1f * float(i) - 0.01f, 1e-3f) << i;
        EXPECT_NEAR(h.distance, 0.1f * float(i) + 0.99f, 1e-3f) << i;
        EXPECT_EQ(h.normal.z, -1.0f);
    }
    // With 300 hits and 300 different actors in the set, no box was reported twice.
    EXPECT_EQ(seen, stacked);
    EXPECT_TRUE(log.writes.empty()) << log.text();

    // The closest and the any-hit raycast see the same first box.
    RaycastResult closest(backing), any(backing);
    EXPECT_TRUE(world->raycast(ray_up(0.2f, 0.3f), SCENE_ALL, nullptr, closest));
    EXPECT_EQ(closest.closest.actor.actor, result.hits[0].actor.actor);
    EXPECT_TRUE(world->raycast_any(ray_up(0.2f, 0.3f), SCENE_ALL, nullptr, any));
    EXPECT_EQ(any.closest.actor.actor, nullptr) << "an any-hit raycast fills only its flag";
}

// A dynamic box in the way, group 1 taking group 1.
TEST_F(SceneQueryTest, FilterDecidesWhatAQuerySees) {
    // The last argument is DYNAMIC, so the filter that takes only static actors must miss the box.
    at(box(1, 1, 1), 0, 0, 5, 1);
    struct Case {
        PhysicsQueryFilter filter;
        bool hit;
    } cases[] = {
        {{PhysicsQueryFilter::BOTH, 1, 1}, true},
        {{PhysicsQueryFilter::BOTH, 0, 1}, true},  // the query's mask meets the box's group
        {{PhysicsQueryFilter::BOTH, 1, 0}, true},  // the query's group meets the box's mask
        {{PhysicsQueryFilter::BOTH, 2, 2}, false}, // neither
        {{PhysicsQueryFilter::STATIC, 1, 1}, false},
        {{PhysicsQueryFilter::DYNAMIC, 1, 1}, true},
        {{7, 1, 1}, true}, // any other type sees both
    };
    // Each filter goes through both a raycast and an overlap, as the two must agree. One match is
    // enough, either the query's mask with the box's group or its group with the box's mask.
    for (const Case &c : cases) {
        RaycastResult r(backing);
        EXPECT_EQ(world->raycast(ray_up(0, 0), c.filter, nullptr, r), c.hit)
            << c.filter.type << " " << c.filter.a << " " << c.filter.b;
        EXPECT_EQ(r.hit, u8(c.hit));
        OverlapResult o(backing);
        EXPECT_EQ(world->overlap(overlap_shape(OverlapShape::SPHERE, translated(0, 0, 5), {0.5f, 0, 0}),
                                 c.filter, o),
                  c.hit);
    }
}

TEST_F(SceneQueryTest, OverlapsReportEachActorOnce) {
    // Side by side the three boxes span x from -1.5 to 1.5, all within the query, so one actor is
    // met through three shapes.
    ShapeDesc left = box(0.5f, 0.5f, 0.5f), middle = box(0.5f, 0.5f, 0.5f), right = box(0.5f, 0.5f, 0.5f);
    left.local_pose = translated(-1, 0, 0), right.local_pose = translated(1, 0, 0);
    Actor *three = create(desc_of({left, middle, right}));
    OverlapResult r(backing);
    ASSERT_TRUE(
        world->overlap(overlap_shape(OverlapShape::AXIS_ALIGNED_BOX, IDENTITY, {2, 1, 1}), SCENE_ALL, r));
    ASSERT_EQ(r.actors.size(), 1u);
    EXPECT_EQ(r.actors[0].actor, three);

    // More actors than the first buffer holds all come back, once each.
    std::set<Actor *> many;
    // A grid of 20 columns and 15 rows. The last sphere, 299, is in column 19 and row 14, at x =
    // 5.7 and y = 4.2, well inside the query's radius of 10. The height of 50 keeps the three-box
    // actor out of reach.
    for (int i = 0; i < 300; ++i)
        many.insert(at(sphere(0.1f), float(i % 20) * 0.3f, float(i / 20) * 0.3f, 50));
    OverlapResult all(backing);
    ASSERT_TRUE(world->overlap(overlap_shape(OverlapShape::SPHERE, translated(3, 2, 50), {10, 0, 0}),
                               SCENE_ALL, all));
    std::set<Actor *> seen;
    for (const ActorReference &a : all.actors)
        seen.insert(a.actor);
    // The set would hide a repeated actor, so the size of the list is checked as well.
    EXPECT_EQ(all.actors.size(), 300u);
    EXPECT_EQ(seen, many);

    OverlapResult any(backing);
    EXPECT_TRUE(
        world->overlap_any(overlap_shape(OverlapShape::SPHERE, IDENTITY, {0.1f, 0, 0}), SCENE_ALL, any));
    // The any-hit overlap fills first and leaves the list of actors empty.
    EXPECT_EQ(any.first.actor, three);
    EXPECT_EQ(any.first.sequence, three->sequence);
    EXPECT_TRUE(any.actors.empty());
    EXPECT_FALSE(world->overlap_any(overlap_shape(4, IDENTITY, {100, 100, 100}), SCENE_ALL, any))
        << "an unknown shape finds nothing";
}

// A capsule of radius max(x, z) whose straight part runs y - radius either way along the pose's y.
TEST_F(SceneQueryTest, OverlapCapsuleLiesAlongThePosesYAxis) {
    // The size 0.25, 2, 0.5 gives radius 0.5 and a straight part of 1.5 either way, so the tip is
    // at z = 2. This sphere begins at 2.05 and is missed, the next begins at 1.85 and is met, and
    // the one at the side begins at x = 0.85, beyond the radius.
    Actor *beyond_tip = at(sphere(0.05f), 0, 0, 2.1f);
    Actor *near_tip = at(sphere(0.05f), 0, 0, 1.9f);
    Actor *side = at(sphere(0.05f), 0.9f, 0, 0);
    // y axis along world z.
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    OverlapResult r(backing);
    ASSERT_TRUE(
        world->overlap(overlap_shape(OverlapShape::CAPSULE, pose, {0.25f, 2.0f, 0.5f}), SCENE_ALL, r));
    std::set<Actor *> seen;
    for (const ActorReference &a : r.actors)
        seen.insert(a.actor);
    EXPECT_EQ(seen, std::set<Actor *>{near_tip});
    (void)beyond_tip, (void)side;
}

TEST_F(SceneQueryTest, HitsOfForeignActorsCarryNoActor) {
    // Made straight through PhysX, so no engine record belongs to it and a hit has to report a
    // null actor and the sequence NONE.
    physx::PxRigidStatic *foreign = physics().createRigidStatic(physx::PxTransform(physx::PxVec3(0, 0, 5)));
    physx::PxShape *s = physics().createShape(physx::PxBoxGeometry(1, 1, 1),
                                              *world->material(physics_properties::DEFAULT_MATERIAL), true);
    // Filter data starts out as zeros, which SCENE_ALL would not match; the ones stand in for the
    // group and mask that engine shapes get.
    s->setQueryFilterData(physx::PxFilterData(1, 0, 1, 0));
    foreign->attachShape(*s);
    // The actor holds its own reference once the shape is attached, so this drops only the one
    // from createShape.
    s->release();
    world->scene->addActor(*foreign);
    RaycastResult r(backing);
    ASSERT_TRUE(world->raycast(ray_up(0, 0), SCENE_ALL, nullptr, r));
    EXPECT_EQ(r.closest.actor.actor, nullptr);
    EXPECT_EQ(r.closest.actor.sequence, u32(Actor::NONE));
    EXPECT_NEAR(r.closest.distance, 5.0f, 1e-4f);
    OverlapResult o(backing);
    EXPECT_TRUE(world->overlap_any(overlap_shape(OverlapShape::SPHERE, translated(0, 0, 5), {0.5f, 0, 0}),
                                   SCENE_ALL, o));
    EXPECT_EQ(o.first.actor, nullptr);
    EXPECT_EQ(o.first.sequence, u32(Actor::NONE));
    // The foreign actor is not in the made list, so the test has to take it out itself before the
    // world goes.
    world->scene->removeActor(*foreign);
    foreign->release();
}

TEST_F(SceneQueryTest, SequenceNumbersFollowTheRecordNotTheSlot) {
    Actor *a = at(box(1, 1, 1), 0, 0, 5);
    RaycastResult first(backing), second(backing);
    world->raycast(ray_up(0, 0), SCENE_ALL, nullptr, first);
    world->raycast(ray_up(0, 0), SCENE_ALL, nullptr, second);
    EXPECT_EQ(first.closest.actor.actor, a);
    EXPECT_NE(first.closest.actor.sequence, u32(Actor::NONE));
    EXPECT_EQ(second.closest.actor.sequence, first.closest.actor.sequence);

    // Without this, release_actors would free the same record again at the end. Clearing the whole
    // list works because a is its only entry.
    made.clear();
    world->destroy_actor(a);
    Actor *b = at(box(1, 1, 1), 0, 0, 5);
    ASSERT_EQ(b, a) << "the pool hands the freed record out again";
    RaycastResult third(backing);
    world->raycast(ray_up(0, 0), SCENE_ALL, nullptr, third);
    EXPECT_EQ(third.closest.actor.actor, b);
    // Both records had the same address, so only the sequence number tells a reference to the old
    // actor from one to the new.
    EXPECT_NE(third.closest.actor.sequence, first.closest.actor.sequence);
}

TEST_F(SceneQueryTest, AnyRemovalEmptiesTheCacheBeforeTheNextRaycast) {
    Actor *target = at(box(1, 1, 1), 0, 0, 5);
    Actor *elsewhere = at(box(1, 1, 1), 50, 0, 5);
    RaycastCacheSlot cache = {0, 0};
    RaycastResult r(backing);
    world->raycast(ray_up(0, 0), SCENE_ALL, &cache, r);
    // A marker of the test's own: it survives for as long as the slot's generation matches the
    // world's count of removals.
    cache.value = 42;
    world->raycast(ray_up(0, 0), SCENE_ALL, &cache, r);
    EXPECT_EQ(cache.value, 42u) << "nothing was removed";

    // Taken off the list before it is destroyed, as the fixture would otherwise release it again.
    made.erase(std::find(made.begin(), made.end(), elsewhere));
    world->destroy_actor(elsewhere);
    world->raycast(ray_up(0, 0), SCENE_ALL, &cache, r);
    // The removed actor was far from the ray, yet the slot is emptied: every removal counts,
    // whichever actor it concerns. The slot then takes over the new count, so it is good until the
    // next removal.
    EXPECT_EQ(cache.value, 0u);
    EXPECT_EQ(cache.generation, world->actor_removals);
    EXPECT_EQ(r.closest.actor.actor, target);
}

TEST_F(SceneQueryTest, SweepsStartedInsideReportTheStart) {
    Actor *inside = at(box(1, 1, 1), 0, 0, 0);
    const Vector3 start = {0.2f, 0.1f, 0};
    SweepDesc s = sphere_sweep(start, {1, 0, 0}, 10, 0.25f);
    // The start lies inside the box, and only this flag makes the sweep report that: as a hit at
    // the start point, at distance 0.
    s.report_initial_overlap = 1;
    SweepResult single(backing);
    ASSERT_TRUE(world->sweep(s, SCENE_ALL, single));
    ASSERT_EQ(single.hits.size(), 1u);
    EXPECT_EQ(single.hits[0].actor.actor, inside);
    EXPECT_EQ(single.hits[0].position.x, start.x);
    EXPECT_EQ(single.hits[0].position.y, start.y);
    EXPECT_EQ(single.hits[0].distance, 0.0f);

    s.all_hits = 1;
    SweepResult all(backing);
    ASSERT_TRUE(world->sweep(s, SCENE_ALL, all));
    ASSERT_EQ(all.hits.size(), 1u);
    EXPECT_EQ(all.hits[0].position.x, start.x);
    // The normal of an initial overlap points against the sweep, here -1 along x for a direction
    // of +1.
    EXPECT_EQ(all.hits[0].normal.x, -1.0f);
    EXPECT_EQ(all.hits[0].normal.y, 0.0f);

    // Without the flag the shape the sweep starts in is not hit; one ahead is.
    Actor *ahead = at(box(1, 1, 1), 5, 0, 0);
    s.report_initial_overlap = 0;
    s.all_hits = 0;
    SweepResult past(backing);
    ASSERT_TRUE(world->sweep(s, SCENE_ALL, past));
    ASSERT_EQ(past.hits.size(), 1u);
    EXPECT_EQ(past.hits[0].actor.actor, ahead);
    // The near face of the box ahead is at x = 4. A sphere of radius 0.25 touches it with its
    // centre at 3.75, which is 3.55 from the start at 0.2.
    EXPECT_NEAR(past.hits[0].distance, 3.55f, 1e-2f);
    EXPECT_NEAR(past.hits[0].normal.x, -1.0f, 1e-3f);
}

class ActorRaycastTest : public SceneQueryTest {
protected:
    ~ActorRaycastTest() override {
        // Actors go before the mesh that their shapes use. The base destructor calls this again
        // and finds nothing left to do.
        release_actors();
        if (mesh) mesh->release();
    }
    physx::PxTriangleMesh *mesh = nullptr;
};

TEST_F(ActorRaycastTest, TheNearestShapeWinsAndMeshesGiveTheirMaterial) {
    // The farther sphere is listed first, so taking the first shape hit would give the wrong
    // answer. The near one begins at 2 - 0.5 = 1.5.
    ShapeDesc far = sphere(1), near = sphere(0.5f);
    far.local_pose = translated(5, 0, 0), near.local_pose = translated(2, 0, 0);
    // Both shapes are tested whatever their flags.
    Actor *spheres = create(desc_of({far, near}), IDENTITY, SHAPE_FLAG_NO_SCENE_QUERY);
    ActorRaycastHit hit;
    spheres->raycast(hit, {0, 0, 0}, {1, 0, 0}, 100);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.material, u32(Actor::NONE));

    spheres->raycast(hit, {0, 0, 0}, {-1, 0, 0}, 100);
    EXPECT_EQ(hit.hit, 0);
    // A miss overwrites the earlier hit: the distance becomes the length of the ray, the material
    // NONE and the normal zero.
    EXPECT_EQ(hit.distance, 100.0f);
    EXPECT_EQ(hit.material, u32(Actor::NONE));
    EXPECT_EQ(hit.normal.x, 0.0f);

    // Two triangles of materials 3 and 7 in the plane z = 0, the second under x, y in (1, 2).
    const std::vector<u8> bytes = pxl_mesh_writer::triangle_mesh(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, {0, 1, 2, 3, 4, 5}, {3, 7});
    physx::PxDefaultMemoryInputData in(bytes.data(), u32(bytes.size()));
    mesh = physics().createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    ShapeDesc m = shape_of(SHAPE_TRIANGLE_MESH);
    m.mesh = mesh;
    Actor *ground = create(desc_of({m}), translated(0, 0, -1));
    // The mesh lies at z = -1, so the ray from z = 5 travels 6. The point 1.2, 1.2 is in the
    // second triangle, of material 7, and 0.2, 0.2 below is in the first, of material 3.
    ground->raycast(hit, {1.2f, 1.2f, 5}, {0, 0, -1}, 100);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
    EXPECT_EQ(hit.material, 7u);
    ground->raycast(hit, {0.2f, 0.2f, 5}, {0, 0, -1}, 100);
    EXPECT_EQ(hit.material, 3u);
}

} // namespace
