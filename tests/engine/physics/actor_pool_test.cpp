/*
 * Checks the pool that stores actor records, then the switches a record applies to its PhysX
 * shapes. The pool tests count destroyed shape-flag objects to show that each record's flags are
 * destroyed exactly once, and look records up by address, including freed ones and those of a dead
 * pool. The switch tests build one static actor with three differently flagged shapes, turn
 * collision, queries and contact response off and on, and read the flags back from PhysX.
 */
#include "physics_test_world.h"

#include "engine/physics/actor.h"

#include <gmock/gmock.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class ActorPoolTest : public WithGlobalAllocators {
protected:
    // Each call makes a new flags object that passes to the record and dies with it. The counter,
    // when given, goes up at that moment.
    ActorRecordDesc desc(int *destroyed = nullptr) {
        return {nullptr, nullptr, nullptr,
                nullptr, 7,       make_new<FixedShapeFlags>(allocator, std::vector<u32>{}, destroyed)};
    }
    TestAllocator allocator;
};

TEST_F(ActorPoolTest, RecordsComeInBlocksAndFreedOnesAreHandedOutFirst) {
    int destroyed = 0;
    {
        ActorPool pool(allocator);
        std::vector<Actor *> actors;
        for (int i = 0; i < 1025; ++i)
            actors.push_back(pool.allocate(desc(&destroyed)));
        // 1025 records do not fit one block, so a second one is needed.
        EXPECT_EQ(pool.blocks.size(), 2u);
        EXPECT_EQ(pool.live, 1025u);
        Actor *a = actors[3];
        EXPECT_EQ(a->tag, u32(Actor::TAG));
        EXPECT_EQ(a->name_id, 7u);
        EXPECT_EQ(a->scale[1], 1.0f);
        EXPECT_EQ(a->awake_index, u32(Actor::NONE));
        EXPECT_EQ(a->event_ids[4], u32(Actor::NONE));
        EXPECT_TRUE(a->collision_enabled && a->scene_query_enabled && a->contact_response_enabled &&
                    a->proximity_queries_enabled);

        // A number other than NONE, so that the check after free() shows a real reset.
        a->sequence = 12;
        pool.free(a);
        // Freed records can still be read, because their block stays with the pool; a tag of 0
        // marks them as unused.
        EXPECT_EQ(a->tag, 0u);
        EXPECT_EQ(a->sequence, u32(Actor::NONE));
        EXPECT_EQ(destroyed, 1);
        // The freed slot comes back before a new one is taken, so the number of blocks stays at 2.
        EXPECT_EQ(pool.allocate(desc(&destroyed)), a);
        EXPECT_EQ(pool.blocks.size(), 2u);

        // 1026 flags objects were made in all: 1025 in the loop and one for the reused slot. Three
        // are destroyed by free(), the rest by the pool.
        pool.free(actors[10]);
        pool.free(actors[1024]);
        EXPECT_EQ(destroyed, 3);
    }
    // The pool's end destroys the 1023 records still live, and not the freed ones again.
    EXPECT_EQ(destroyed, 1026);
    EXPECT_EQ(allocator.total_size(), 0u);
}

TEST_F(ActorPoolTest, OnlyLiveRecordsOfLivePoolsAreFoundByAddress) {
    Actor *gone_with_pool;
    {
        ActorPool pool(allocator);
        EXPECT_TRUE(ActorPool::is_live(&pool));
        Actor *a = pool.allocate(desc());
        Actor *b = pool.allocate(desc());
        EXPECT_EQ(ActorPool::live_actor(a), a);
        EXPECT_TRUE(pool.holds(b));
        // Past the last used record, inside a record, or a freed record.
        EXPECT_FALSE(pool.holds(b + 1));
        // An address four bytes into a record lies within the block but not on a record's start,
        // so it does not count.
        EXPECT_FALSE(pool.holds(reinterpret_cast<char *>(a) + 4));
        EXPECT_EQ(ActorPool::live_actor(reinterpret_cast<char *>(a) + 4), nullptr);
        pool.free(b);
        // holds() asks only whether the address is a used slot of this pool; live_actor() also
        // rejects slots that have been freed.
        EXPECT_TRUE(pool.holds(b));
        EXPECT_EQ(ActorPool::live_actor(b), nullptr);
        gone_with_pool = a;
        EXPECT_FALSE(ActorPool::is_live(nullptr));
    }
    // Only compared, never followed.
    EXPECT_EQ(ActorPool::live_actor(gone_with_pool), nullptr);
}

// A static actor with a trigger sphere, a box that simulates and a box without queries.
class ActorSwitchTest : public PhysicsTest {
protected:
    // The order of the flags is the order of the shapes: entry i of the FixedShapeFlags describes
    // shape i, and that is where switching back on finds what each shape had.
    ActorSwitchTest() {
        make_world();
        physx::PxMaterial *m = world->material(physics_properties::DEFAULT_MATERIAL);
        px = physics().createRigidStatic(physx::PxTransform(physx::PxIdentity));
        const u32 flags[] = {SHAPE_FLAG_TRIGGER, 0, SHAPE_FLAG_NO_SCENE_QUERY};
        for (u32 f : flags) {
            physx::PxShapeFlags shape_flags = physx::PxShapeFlag::eVISUALIZATION;
            // PhysX does not allow a shape to be a trigger and a simulation shape at once, so it
            // gets one or the other.
            if (f & SHAPE_FLAG_TRIGGER)
                shape_flags |= physx::PxShapeFlag::eTRIGGER_SHAPE;
            else
                shape_flags |= physx::PxShapeFlag::eSIMULATION_SHAPE;
            if (!(f & SHAPE_FLAG_NO_SCENE_QUERY)) shape_flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
            physx::PxShape *s =
                f & SHAPE_FLAG_TRIGGER
                    ? physics().createShape(physx::PxSphereGeometry(1), *m, true, shape_flags)
                    : physics().createShape(physx::PxBoxGeometry(1, 1, 1), *m, true, shape_flags);
            // Word 1 holds bit 30, which disable_contact_response() clears, and a 5 that has to
            // survive it.
            s->setSimulationFilterData(physx::PxFilterData(1, 1u << 30 | 5, 1, 0));
            px->attachShape(*s);
            // The actor holds its own reference after attachShape(), so giving up the creator's
            // leaves the shape to live and die with the actor.
            s->release();
        }
        world->scene->addActor(*px);
        actor = world->actors.allocate(
            {world, px, nullptr, nullptr, 1,
             make_new<FixedShapeFlags>(world->allocator(), std::vector<u32>(flags, flags + 3))});
    }
    // The PhysX actor leaves the scene first and is released last, after the record that points to
    // it.
    ~ActorSwitchTest() override {
        world->scene->removeActor(*px);
        world->actors.free(actor);
        px->release();
    }
    physx::PxShape *shape(u32 i) {
        physx::PxShape *s = nullptr;
        px->getShapes(&s, 1, i);
        return s;
    }
    // A shape's generation serves as a sign that it was touched: equal lists before and after mean
    // that no shape's filtering was reset.
    std::vector<u32> generations() {
        std::vector<u32> g;
        for (u32 i = 0; i < 3; ++i)
            g.push_back(shape(i)->filterGeneration());
        return g;
    }
    bool has(u32 i, physx::PxShapeFlag::Enum f) { return bool(shape(i)->getFlags() & f); }

    physx::PxRigidStatic *px = nullptr;
    Actor *actor = nullptr;
};

TEST_F(ActorSwitchTest, CollisionOffAndOnRestoresEachShapesFlags) {
    const std::vector<u32> before = generations();
    actor->set_collision_enabled(true);
    actor->set_scene_query_enabled(true);
    EXPECT_EQ(generations(), before) << "an unchanged value touches no shape";

    actor->set_collision_enabled(false);
    // With both bits cleared, a shape no longer shows whether it was a trigger or a simulation
    // shape, so turning collision back on has to take that from the stored flags.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FALSE(has(i, physx::PxShapeFlag::eSIMULATION_SHAPE)) << i;
        EXPECT_FALSE(has(i, physx::PxShapeFlag::eTRIGGER_SHAPE)) << i;
    }
    EXPECT_TRUE(has(0, physx::PxShapeFlag::eSCENE_QUERY_SHAPE)) << "queries are a switch of their own";
    actor->set_collision_enabled(true);
    EXPECT_TRUE(has(0, physx::PxShapeFlag::eTRIGGER_SHAPE));
    EXPECT_FALSE(has(0, physx::PxShapeFlag::eSIMULATION_SHAPE));
    EXPECT_TRUE(has(1, physx::PxShapeFlag::eSIMULATION_SHAPE));
    EXPECT_FALSE(has(1, physx::PxShapeFlag::eTRIGGER_SHAPE));
    EXPECT_TRUE(has(2, physx::PxShapeFlag::eSIMULATION_SHAPE));

    actor->set_scene_query_enabled(false);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_FALSE(has(i, physx::PxShapeFlag::eSCENE_QUERY_SHAPE)) << i;
    actor->set_scene_query_enabled(true);
    EXPECT_TRUE(has(0, physx::PxShapeFlag::eSCENE_QUERY_SHAPE));
    EXPECT_TRUE(has(1, physx::PxShapeFlag::eSCENE_QUERY_SHAPE));
    // Shape 2 was made without queries, so switching them on for the actor must not add them to
    // it.
    EXPECT_FALSE(has(2, physx::PxShapeFlag::eSCENE_QUERY_SHAPE));
}

TEST_F(ActorSwitchTest, ContactResponseIsClearedOnce) {
    actor->disable_contact_response();
    // (1 << 30 | 5) without bit 30 leaves 5; the other three words stay as they were.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(shape(i)->getSimulationFilterData(), physx::PxFilterData(1, 5, 1, 0)) << i;
    // Only the first call acts: a solve bit given back afterwards stays.
    shape(1)->setSimulationFilterData(physx::PxFilterData(1, 1u << 30, 1, 0));
    actor->disable_contact_response();
    EXPECT_EQ(shape(1)->getSimulationFilterData().word1, 1u << 30);
}

} // namespace
