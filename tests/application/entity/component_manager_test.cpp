/*
 * Checks the bookkeeping that component managers share: handing out instances, growing, dropping
 * those of dead entities and closing the gaps. A small manager with one word per instance makes
 * every move visible, because the word travels with its instance. Maintenance starts at a random
 * place, so the tests set the global random state beforehand to fix the draw. The last test covers
 * debug names, set directly and through the spawner.
 */
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_spawner.h"
#include "entity_test_fixture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// A manager whose instance data is one word: the instance's serial number, to see moves.
class CountingComponent : public ComponentManager {
public:
    CountingComponent(Allocator &a, EntityManager &e) : ComponentManager("counting_component", a, e) {
        // Called here and not in the base constructor, where the virtual relocate_data would not
        // yet reach this class and serial would stay null.
        allocate(256);
    }
    void register_types(EntitySpawner &) override {}
    void on_create(u32 instance) override { serial[instance] = ++creates; }
    void on_destroy(u32 instance) override { ++destroys; }
    void before_move(u32, u32) override {}
    // The source is zeroed, so a read from a slot that was moved away shows up as serial number 0.
    void move(u32 destination, u32 source) override {
        serial[destination] = serial[source];
        serial[source] = 0;
    }
    u32 instance_size() override { return 4; }
    // On the first allocation old_capacity is 0 and serial is null, so there is nothing to copy.
    // Later the whole old block is copied before the pointer changes.
    void relocate_data(void *data, u32, u32 old_capacity) override {
        if (old_capacity) memcpy(data, serial, 4 * u64(old_capacity));
        serial = static_cast<u32 *>(data);
    }

    u32 *serial = nullptr;
    u32 creates = 0, destroys = 0;
};

class ComponentManagerTest : public EntityTest {
protected:
    CountingComponent manager{a, entities};
};

TEST_F(ComponentManagerTest, CreateIsOncePerEntityAndGrowingKeepsInstances) {
    // The count begins at 1 because instance 0 is reserved: lookup returns it for an entity
    // without an instance.
    EXPECT_EQ(manager.count, 1u);
    EXPECT_EQ(manager.capacity, 256u);
    std::vector<Entity> made = create(256);
    for (u32 i = 0; i < 255; ++i)
        EXPECT_EQ(manager.create(made[i]), i + 1);
    EXPECT_EQ(manager.create(made[0]), 1u);
    EXPECT_EQ(manager.creates, 255u);
    EXPECT_EQ(manager.capacity, 256u);
    // The 255 instances and the reserved one fill the 256 slots; this one needs index 256 and
    // doubles the capacity.
    EXPECT_EQ(manager.create(made[255]), 256u);
    EXPECT_EQ(manager.capacity, 512u);
    for (u32 i = 0; i < 256; ++i) {
        EXPECT_EQ(manager.lookup(made[i]), i + 1);
        EXPECT_EQ(manager.serial[i + 1], i + 1);
    }
    EXPECT_EQ(manager.lookup(entities.create(this)), 0u);
}

TEST_F(ComponentManagerTest, EmptyPropertiesWhateverTheInstanceAndKey) {
    ComponentManager &base = manager;
    const float radius = 2.0f;
    // The instances include the reserved one, one never created and one far beyond the capacity,
    // so neither call may index with them.
    for (u32 instance : {0u, 1u, 0xFFFFFFFFu})
        for (u32 key : {0u, IdString32("radius").id()}) {
            base.set_property(instance, key, {PropertyValue::FLOAT, &radius, 4});
            const PropertyValue v = base.get_property(instance, key);
            EXPECT_EQ(v.type, u32(PropertyValue::NONE));
            EXPECT_EQ(v.data, nullptr);
            EXPECT_EQ(v.size, 0u);
        }
}

TEST_F(ComponentManagerTest, MaintenanceDrawsAndDropsDeadRunsThenFillsHoles) {
    global_random() = 1;
    manager.collect_dead(); // count 1: the draw is 0
    EXPECT_EQ(manager.destroys, 0u);
    // The state moves on by one step, to 1015568748, even with no instance to look at. As a share
    // of 2^32 that is about 0.24, and 0.24 x 1 truncates to 0.
    EXPECT_EQ(global_random(), 1u * 1664525u + 1013904223u);

    // made[i] gets instance i + 1 and the same serial number, so made[4] to made[6] are instances
    // 5 to 7.
    std::vector<Entity> made = create(10);
    for (Entity e : made)
        manager.create(e);
    ASSERT_EQ(manager.count, 11u);
    // Instances 5 to 7 die; a draw of trunc(0.5 x 11) = 5 starts at the run.
    for (u32 i = 4; i < 7; ++i)
        entities.destroy(made[i]);
    global_random() = STATE_BEFORE_HALF;
    manager.collect_dead();
    EXPECT_EQ(global_random(), 0x80000000u);
    EXPECT_EQ(manager.destroys, 3u);
    EXPECT_EQ(manager.lookup(made[4]), 0u);
    // Collecting leaves holes and moves nothing: made[7] is alive, ends the run and keeps instance
    // 8.
    EXPECT_EQ(manager.entity_of[8], made[7]);

    // Holes 5, 6, 7 take the last instances in turn.
    global_random() = STATE_BEFORE_HALF;
    manager.compact();
    EXPECT_EQ(manager.count, 8u);
    EXPECT_EQ(manager.lookup(made[9]), 5u);
    // Serial 10 belonged to the last instance, made[9], and has come along into hole 5. Then 9
    // goes to 6 and 8 to 7, which leaves 11 - 3 = 8.
    EXPECT_EQ(manager.serial[5], 10u);
    EXPECT_EQ(manager.lookup(made[8]), 6u);
    EXPECT_EQ(manager.lookup(made[7]), 7u);
    EXPECT_EQ(manager.serial[7], 8u);
}

TEST_F(EntityTest, DebugNamesAreKeptTruncatedAndSpawned) {
    DebugNameComponent names(a, entities);
    names.allocate(256);
    const Entity door = entities.create(this), nameless = entities.create(this);
    names.set_debug_name(door, "door");
    EXPECT_STREQ(names.debug_name(door), "door");
    EXPECT_STREQ(names.debug_name(nameless), "");
    names.set_debug_name(door, "a name that is longer than thirty-one characters");
    // A name has 32 bytes, one of them for the terminating zero, so 31 characters remain.
    EXPECT_STREQ(names.debug_name(door), "a name that is longer than thir");

    EntitySpawner spawner(a, entities);
    names.register_types(spawner);
    char data[2][32] = {"first", "second"};
    const Entity spawned[2] = {entities.create(this), entities.create(this)};
    // Each index names the entity that the data at the same place is for: data[0] goes to
    // spawned[1] and data[1] to spawned[0].
    const u32 indices[2] = {1, 0};
    const ComponentSpawnCallbacks &spawn = spawner.types[IdString32("debug_name").id()];
    EXPECT_EQ(spawn.post_spawn, nullptr);
    spawn.spawn(spawn.context, spawned, 2, indices, data, sizeof data);
    EXPECT_STREQ(names.debug_name(spawned[1]), "first");
    EXPECT_STREQ(names.debug_name(spawned[0]), "second");
}

} // namespace
