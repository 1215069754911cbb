/*
 * Blows a constant vector field at PhysX actors and checks the drag records the world queues in
 * response. A test fills the field with blow, places bodies with ball, then calls wind, which
 * hands the field and a filter pair to the world. Nothing here steps the simulation, so the
 * expectations read queued_forces directly, and a test that blows twice clears that list in
 * between.
 */
#include "physics_test_world.h"

#include "engine/physics/vector_field.h"
#include "support/vector_field_block.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const u64 GROUP_1 = 1, GROUP_2 = 2;

class WindTest : public ActorTest {
protected:
    WindTest() : field(backing) {}
    // This body runs before any member is destroyed. Since block is declared after field it is
    // destroyed first, so clearing here empties the field while the bytes it was given still
    // exist.
    ~WindTest() override { field.clear(); }

    // A field blowing at (x, 0, 0) everywhere.
    void blow(float x) {
        block = adding_block(x, 0, 0, 0);
        field.add({block.data(), u32(block.size()), {-100, -100, -100}, {100, 100, 100}, 100});
    }
    Actor *ball(float radius, const Matrix4x4 &pose = IDENTITY) {
        Actor *a = create(desc_of({sphere(radius)}, DYNAMIC | NO_GRAVITY), pose);
        // Groups come first and the mask second: the shape belongs to GROUP_1 and accepts GROUP_2.
        // The defaults of wind mirror this, so both halves of the filter match unless a test
        // passes other values.
        world->set_actor_collision_filter(a, GROUP_1, GROUP_2);
        return a;
    }
    void wind(u64 a = GROUP_2, u64 b = GROUP_1) {
        const u64 filter[2] = {a, b};
        world->apply_wind(&field, filter);
    }

    VectorField field;
    std::vector<u8> block;
};

TEST_F(WindTest, ASphereFeelsDragAtItsCentreOfMassRaisedByHalfItsExtent) {
    blow(10);
    Actor *a = ball(1, translated(2, 3, 4));
    wind();
    ASSERT_EQ(world->queued_forces.size(), 1u);
    const QueuedForce &f = world->queued_forces[0];
    EXPECT_EQ(f.actor, a);
    EXPECT_NE(a->sequence, Actor::NONE) << "the actor is numbered for the record";
    EXPECT_EQ(f.sequence, a->sequence);
    // With radius 1 the frontal area is pi, and 100 is the wind speed 10 squared, which gives
    // about 90.4 along x.
    EXPECT_FLOAT_EQ(f.force[0], 3.1415927f * 1.225f * 0.47f * 100 * 0.5f);
    EXPECT_EQ(f.force[1], 0.0f);
    const Vector3 c = a->center_of_mass();
    EXPECT_THAT(f.position, testing::ElementsAre(c.x, c.y, c.z + 0.5f));
    EXPECT_FLOAT_EQ(c.x, 2.0f);
}

// Either half of the pair rule lets the wind in; flag bits never do.
TEST_F(WindTest, TheWindFilterFollowsThePairRule) {
    blow(10);
    ball(1);
    struct Case {
        u64 wa, wb;
        u32 forces;
    } cases[] = {
        {0, GROUP_1, 1},             // the wind's mask takes the shape's groups
        {GROUP_2, 0, 1},             // the shape's mask takes the wind's groups
        {GROUP_1, GROUP_2, 0},       // neither
        {1ull << 62, 1ull << 63, 0}, // flags only
    };
    for (const Case &c : cases) {
        world->queued_forces.clear();
        wind(c.wa, c.wb);
        EXPECT_EQ(world->queued_forces.size(), c.forces) << c.wa << " " << c.wb;
    }
}

TEST_F(WindTest, TriangleMeshesCatchNoWind) {
    blow(10);
    Actor *a = ball(1);
    physx::PxTriangleMesh *mesh = triangle_of();
    {
        memory_globals::NewDeleteTrapOff trap;
        physx::PxShape *s =
            physics().createShape(physx::PxTriangleMeshGeometry(mesh),
                                  *world->material(physics_properties::DEFAULT_MATERIAL), true);
        // Same filter data as the sphere, so the filter cannot be what keeps the mesh out; only
        // its geometry type differs.
        s->setQueryFilterData(shape(a, 0)->getQueryFilterData());
        // PhysX does not accept a triangle mesh as a simulation shape on a non-kinematic dynamic
        // body, so the flag has to be off before attachShape.
        s->setFlag(physx::PxShapeFlag::eSIMULATION_SHAPE, false);
        a->px_actor->attachShape(*s);
        // The actor holds its own reference after attachShape; this drops the one createShape
        // returned.
        s->release();
    }
    wind();
    ASSERT_EQ(world->queued_forces.size(), 1u) << "the sphere only";
    mesh->release();
}

// At 60 Hz with 4 sub-steps one update simulates at most 1/15 s: the wind may not speed a body
// up by more than the relative wind within it.
TEST_F(WindTest, LightBodiesAreCappedAtTheRelativeWindSpeedPerUpdate) {
    blow(10);
    Actor *light = ball(1);
    Actor *heavy = ball(1, translated(5, 0, 0));
    light->px_actor->is<physx::PxRigidDynamic>()->setMass(0.01f);
    heavy->px_actor->is<physx::PxRigidDynamic>()->setMass(1000.0f);
    // 4 sub-steps of 1/60 s make 1/15 s, so a relative wind of 10 allows an acceleration of at
    // most 10 * 15 = 150. The light body would get about 90.4 / 0.01 = 9044 and is cut to 150, a
    // force of 1.5. The heavy one gets about 0.09 and keeps the full drag.
    world->step_settings.step_frequency = 60;
    world->step_settings.max_substeps = 4;
    wind();
    ASSERT_EQ(world->queued_forces.size(), 2u);
    for (const QueuedForce &f : world->queued_forces) {
        const float mass = f.actor->px_actor->is<physx::PxRigidDynamic>()->getMass();
        const float a = f.force[0] / mass;
        if (f.actor == light)
            EXPECT_NEAR(a, 15.0f * 10.0f, 1e-3f);
        else
            EXPECT_FLOAT_EQ(f.force[0], 3.1415927f * 1.225f * 0.47f * 100 * 0.5f);
    }
}

TEST_F(WindTest, ABodyAtRestInStillAirGetsNoForce) {
    blow(0);
    ball(1);
    wind();
    // Passes both when nothing is queued and when a record with zero force is queued; either is
    // acceptable for still air.
    for (const QueuedForce &f : world->queued_forces)
        EXPECT_THAT(f.force, testing::ElementsAre(0.0f, 0.0f, 0.0f));
    // A body moving with the wind feels none either.
    world->queued_forces.clear();
    // blow overwrites block, so the earlier entry leaves the field first. The new wind of 3 then
    // equals the velocity set below, and the relative wind is zero.
    field.clear();
    blow(3);
    Actor *moving = world->awake_dynamic[0];
    moving->set_velocity({3, 0, 0}, {0, 0, 0});
    wind();
    for (const QueuedForce &f : world->queued_forces)
        EXPECT_THAT(f.force, testing::ElementsAre(0.0f, 0.0f, 0.0f));
}

TEST_F(WindTest, NoAwakeBodiesNoEvaluation) {
    blow(10);
    wind();
    EXPECT_TRUE(world->queued_forces.empty());
}

} // namespace
