/*
 * Checks how filter words decide what happens between two shapes. The first test calls the filter
 * shader directly with a table of pairs and, where the shader hands a pair over, checks the flags
 * the callback sets. The second puts real actors into a PhysX scene and changes their filters
 * through the world, which must preserve the engine's own flag bits.
 */
#include "physics_test_world.h"

#include "engine/physics/actor.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physx/physics_filter.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using physx::PxFilterFlag;

namespace {

constexpr u64 SOLVE = FILTER_SOLVE_CONTACTS, CCD = FILTER_CCD, CALLBACK = FILTER_CALLBACK;

TEST(PhysicsFilterShader, DecidesEveryKindOfPair) {
    struct Case {
        const char *what;
        u64 a0, b0, a1, b1;
        bool trigger;
        u32 filter; // PxFilterFlag bits
        u32 pairs;  // pair flags when not killed or handed over
    };
    const u32 trigger_pair = 1024 | 20;
    // A pair meets when a0 & b1 or a1 & b0 is nonzero outside the flag bits. In the one-sided case
    // 1 & 0 is 0 but 2 & 2 is not, so the pair is kept. Bit 1 needs SOLVE on both sides, while CCD
    // on one side is enough to turn 1024 into 3072. Triggers get 20 in place of 540 and no bit 1,
    // even with SOLVE on both.
    const Case cases[] = {
        {"no meeting either way", 1, 2, 4, 8, false, PxFilterFlag::eKILL, 0},
        {"groups meet only in the flag bits", SOLVE | CCD | 1, SOLVE | CCD, SOLVE | CCD | 2, SOLVE | CCD,
         false, PxFilterFlag::eKILL, 0},
        {"one-sided acceptance", 1, 2, 2, 0, false, 0, 1024 | 540},
        {"both solve", SOLVE | 1, 1, SOLVE | 1, 1, false, 0, 1024 | 540 | 1},
        {"one side solves", SOLVE | 1, 1, 1, 1, false, 0, 1024 | 540},
        {"contact with a CCD side", CCD | SOLVE | 1, 1, SOLVE | 1, 1, false, 0, 3072 | 540 | 1},
        {"trigger", SOLVE | 1, 1, SOLVE | 1, 1, true, 0, trigger_pair},
        {"trigger with a CCD side", 1, 1, CCD | 1, 1, true, 0, 3072 | 20},
        {"B bit 62 asks the callback", SOLVE | 1, 1, SOLVE | 1, CALLBACK | 1, false, PxFilterFlag::eCALLBACK,
         0},
    };
    PhysicsFilterCallback callback;
    for (const Case &c : cases) {
        const physx::PxFilterObjectAttributes t = c.trigger ? physx::PxFilterObjectFlag::eTRIGGER : 0;
        physx::PxPairFlags pairs;
        const physx::PxFilterFlags f =
            physics_filter_shader(0, filter_data(c.a0, c.b0), t, filter_data(c.a1, c.b1), pairs, nullptr, 0);
        EXPECT_EQ(u32(physx::PxU16(f)), c.filter) << c.what;
        if (c.filter == 0) {
            EXPECT_EQ(u32(physx::PxU16(pairs)), c.pairs) << c.what;
        }
        if (c.filter == PxFilterFlag::eCALLBACK) {
            // The callback gives the flags the shader would have given without the hand-over.
            physx::PxPairFlags handed;
            EXPECT_EQ(u32(physx::PxU16(callback.pair_found(0, filter_data(c.a0, c.b0), t,
                                                           filter_data(c.a1, c.b1), handed))),
                      0u);
            // Fits a pair that solves on both sides without CCD; a callback row with other flags
            // would need its own expected value.
            EXPECT_EQ(u32(physx::PxU16(handed)), 1024u | 540u | 1u) << c.what;
        }
    }
}

class CollisionFilterTest : public PhysicsTest {
protected:
    CollisionFilterTest() { make_world(); }
    ~CollisionFilterTest() override {
        for (Actor *a : made) {
            world->scene->removeActor(*a->px_actor);
            // Copied out first because the pointer is read through the actor, which is freed
            // before the PhysX object is released.
            physx::PxRigidActor *px = a->px_actor;
            world->actors.free(a);
            px->release();
        }
    }
    Actor *actor_with_box(bool dynamic, u64 a, u64 b) {
        physx::PxRigidActor *px =
            dynamic ? static_cast<physx::PxRigidActor *>(
                          physics().createRigidDynamic(physx::PxTransform(physx::PxIdentity)))
                    : physics().createRigidStatic(physx::PxTransform(physx::PxIdentity));
        // The shape is exclusive to its actor, so its filter data can still be changed once
        // attached. Attaching takes a reference, and the release below drops only the creating
        // one.
        physx::PxShape *s = physics().createShape(
            physx::PxBoxGeometry(1, 1, 1), *world->material(physics_properties::DEFAULT_MATERIAL), true);
        s->setQueryFilterData(filter_data(a, b));
        s->setSimulationFilterData(filter_data(a, b));
        px->attachShape(*s);
        s->release();
        world->scene->addActor(*px);
        made.push_back(world->actors.allocate(
            {world, px, nullptr, nullptr, 0, make_new<TemplateShapeFlags>(world->allocator(), 0u)}));
        return made.back();
    }
    std::vector<Actor *> made;
};

TEST_F(CollisionFilterTest, NewFilterKeepsTheEngineFlagBits) {
    Actor *a = actor_with_box(true, SOLVE | CCD | 0xF0, CALLBACK | 0xF0);
    world->set_actor_collision_filter(a, 0x3, 0x5);
    physx::PxShape *s = nullptr;
    a->px_actor->getShapes(&s, 1, 0);
    // 0xF0 must be gone: the new value replaces the group bits and is not ORed in, which would
    // give 0xF3.
    EXPECT_EQ(filter_half_a(s->getSimulationFilterData()), SOLVE | CCD | 0x3);
    EXPECT_EQ(filter_half_b(s->getSimulationFilterData()), CALLBACK | 0x5);
    EXPECT_EQ(filter_half_a(s->getQueryFilterData()), SOLVE | CCD | 0x3);
    EXPECT_EQ(world->static_geometry_change_count(), 0u) << "only static actors count";

    Actor *ground = actor_with_box(false, 1, 1);
    world->set_actor_collision_filter(ground, 2, 2);
    // The repeated call sets the same values and still counts, so the counter follows calls, not
    // actual changes.
    world->set_actor_collision_filter(ground, 2, 2);
    EXPECT_EQ(world->static_geometry_change_count(), 2u);
}

} // namespace
