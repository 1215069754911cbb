/*
 * Checks the bookkeeping for components of which an entity may have several: the chain of
 * instances per entity, the ids that outlast a move, and the removal of instances one by one, by
 * compaction or after the entity's death. Instance numbers may change in compaction while ids
 * stay, so the tests compare packed pairs of both. Compaction and collection pick a random
 * instance, and the tests set the shared random state just before them to choose which.
 */
#include "application/entity/multi_component_manager.h"
#include "entity_test_fixture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

// A component without data of its own: the hooks do nothing except on_destroy, which counts its
// calls so that tests can tell how many instances were really released.
class PlainMultiComponent : public MultiComponentManager {
public:
    PlainMultiComponent(Allocator &a, EntityManager &e) : MultiComponentManager("plain_component", a, e) {
        // Called here and not in the base constructor, because virtual calls reach this class's
        // overrides only once the base is built.
        allocate(256);
    }
    void set_property(u32, u32, const PropertyValue &) override {}
    PropertyValue get_property(u32, u32) override { return {}; }
    void register_types(EntitySpawner &) override {}
    void on_create(u32) override {}
    void on_destroy(u32) override { ++destroys; }
    void before_move(u32, u32) override {}
    void move(u32, u32) override {}
    u32 instance_size() override { return 0; }
    void relocate_data(void *, u32, u32) override {}
    u32 destroys = 0;
};

class MultiComponentManagerTest : public EntityTest {
protected:
    std::vector<u64> listed(Entity e) {
        return appended<u64>(a, [&](Array<u64> &out) { manager.instances(e, out); });
    }
    static u64 packed(u32 instance, u32 id) { return MultiComponentManager::pack(instance, id); }

    PlainMultiComponent manager{a, entities};
};

TEST_F(MultiComponentManagerTest, InstancesChainNewestFirstWithLastingIds) {
    const Entity e = entities.create(this), other = entities.create(this);
    EXPECT_EQ(manager.create_instance(e), packed(1, 1));
    EXPECT_EQ(manager.create_instance(e), packed(2, 2));
    EXPECT_EQ(manager.create_instance(e), packed(3, 3));
    EXPECT_THAT(listed(e), ElementsAre(packed(3, 3), packed(2, 2), packed(1, 1)));
    EXPECT_EQ(manager.lookup(e, 2), 2u);
    EXPECT_EQ(manager.create_instance(other), packed(4, 4));
    // The lookup is limited to the given entity's chain, and 0 serves as "none" because instances
    // start at 1.
    EXPECT_EQ(manager.lookup(e, 4), 0u); // another entity's id
    EXPECT_EQ(manager.lookup(other, 1), 0u);
}

TEST_F(MultiComponentManagerTest, RemovalKeepsTheChain) {
    const Entity e = entities.create(this);
    for (int i = 0; i < 3; ++i)
        manager.create_instance(e);
    manager.destroy_instance(2); // the middle
    EXPECT_THAT(listed(e), ElementsAre(packed(3, 3), packed(1, 1)));
    manager.destroy_instance(3); // the head
    EXPECT_THAT(listed(e), ElementsAre(packed(1, 1)));
    manager.destroy_instance(1); // the only one
    EXPECT_TRUE(listed(e).empty());
    // Removing the last instance must also erase the map entry, or it would still name a released
    // instance as the head.
    EXPECT_EQ(manager.first_instance.find(e), HASH_MAP_END);
    EXPECT_EQ(manager.destroys, 3u);
    manager.destroy_all(e);
    EXPECT_EQ(manager.destroys, 3u);
}

TEST_F(MultiComponentManagerTest, IdsSurviveCompactionOfHeadsAndMiddles) {
    const Entity e = entities.create(this), f = entities.create(this);
    manager.create_instance(e); // 1
    manager.create_instance(f); // 2
    manager.create_instance(e); // 3
    manager.create_instance(e); // 4: chain 4, 3, 1
    manager.destroy_instance(2);
    // trunc(0.5 x 5) = 2: the head moves into the hole; 3 holds.
    global_random() = STATE_BEFORE_HALF;
    manager.compact();
    EXPECT_EQ(manager.count, 4u);
    EXPECT_THAT(listed(e), ElementsAre(packed(2, 4), packed(3, 3), packed(1, 1)));
    // The id still finds the component, now at instance 2 instead of 4.
    EXPECT_EQ(manager.lookup(e, 4), 2u);

    // Now the last instance is in the middle of its chain.
    manager.destroy_instance(1);
    global_random() = STATE_BEFORE_QUARTER; // trunc(0.25 x 4) = 1
    manager.compact();
    EXPECT_EQ(manager.count, 3u);
    // Instance 3 moved to 1, so the link from the head at 2 had to be rewritten.
    EXPECT_THAT(listed(e), ElementsAre(packed(2, 4), packed(1, 3)));
}

TEST_F(MultiComponentManagerTest, CollectionReleasesEveryInstanceOfADeadEntity) {
    const Entity e = entities.create(this), dead = entities.create(this);
    manager.create_instance(e);    // 1
    manager.create_instance(dead); // 2
    manager.create_instance(dead); // 3
    manager.create_instance(e);    // 4
    entities.destroy(dead);
    global_random() = STATE_BEFORE_HALF; // trunc(0.5 x 5) = 2
    // The step lands on instance 2 and releases the whole chain of its dead entity, instance 3
    // included. Nothing is moved: the living entity keeps instances 4 and 1.
    manager.collect_dead();
    EXPECT_EQ(manager.destroys, 2u);
    EXPECT_TRUE(listed(dead).empty());
    EXPECT_THAT(listed(e), ElementsAre(packed(4, 4), packed(1, 1)));
}

} // namespace
