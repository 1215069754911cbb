/*
 * Checks tags stored in two tables that must agree: the tags of an entity and the entities of a
 * tag. The lists live in pool blocks that grow by changing to a larger block, inside arenas that
 * grow as a whole. Destroying an entity does not touch the tables at once; queries and updates
 * drop the dead entries later. The tests thus look both at query results and at the pools and maps
 * behind them.
 */
#include "application/entity/entity_spawner.h"
#include "application/entity/tag_component.h"
#include "entity_test_fixture.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

class TagComponentTest : public EntityTest {
protected:
    std::vector<u32> tags(Entity e) {
        return appended<u32>(a, [&](Array<u32> &out) { tags_component.tags_of(e, out); });
    }
    std::vector<Entity> tagged(u32 tag) {
        return appended<Entity>(a, [&](Array<Entity> &out) { tags_component.entities_with_tag(tag, out); });
    }
    // Reads the size of the pool block behind the entity's list. The entity must already have a
    // tag, since the lookup goes straight to the map.
    u64 tag_block_size(Entity e) {
        return tags_component.tags_by_entity.pool.allocated_size(tags_component.tags_by_entity.map[e]);
    }

    TagComponent tags_component{a, entities};
};

TEST_F(TagComponentTest, TagsAreListedBothWaysOnceEach) {
    const Entity door = entities.create(this), lamp = entities.create(this);
    tags_component.add_tag(door, 7);
    tags_component.add_tag(door, 7);
    tags_component.add_tag(door, 8);
    tags_component.add_tag(lamp, 7);
    EXPECT_THAT(tags(door), ElementsAre(7u, 8u));
    EXPECT_THAT(tagged(7), UnorderedElementsAre(door, lamp));
    EXPECT_TRUE(tags_component.has_tag(lamp, 7));
    EXPECT_FALSE(tags_component.has_tag(lamp, 8));
    EXPECT_FALSE(tags_component.has_tag(entities.create(this), 7));

    tags_component.remove_tag(lamp, 8); // not there: nothing
    tags_component.remove_tag(door, 7);
    EXPECT_THAT(tags(door), ElementsAre(8u));
    EXPECT_THAT(tagged(7), ElementsAre(lamp));
}

TEST_F(TagComponentTest, ListsMoveToLargerBlocksAndArenasDoubleKeepingEveryList) {
    const Entity e = entities.create(this);
    for (u32 t = 1; t <= 15; ++t)
        tags_component.add_tag(e, t);
    // A list starts with its count, so 15 tags take 16 words or 64 bytes. The sixteenth needs 68
    // bytes and moves the list to a 128-byte block.
    EXPECT_EQ(tag_block_size(e), 64u);
    tags_component.add_tag(e, 16);
    EXPECT_EQ(tag_block_size(e), 128u);

    // 64-byte blocks for 200 entities do not fit 8 KiB.
    std::vector<Entity> many = create(200);
    for (u32 i = 0; i < many.size(); ++i)
        tags_component.add_tag(many[i], 1000 + i);
    // 200 x 64 = 12800 bytes, more than 8192, so the arena doubles once. The lists made before
    // must come through the change unaltered.
    EXPECT_EQ(tags_component.tags_by_entity.arena_size, 16384u);
    for (u32 i = 0; i < many.size(); ++i)
        EXPECT_THAT(tags(many[i]), ElementsAre(1000 + i));
    EXPECT_EQ(tags(e).size(), 16u);
    EXPECT_THAT(tagged(16), ElementsAre(e));
}

TEST_F(TagComponentTest, DeadEntitiesArePrunedWithoutAdvancingTheSharedRandomState) {
    std::vector<Entity> made = create(3);
    for (Entity e : made)
        tags_component.add_tag(e, 5);
    for (Entity e : made)
        entities.destroy(e);
    // The query itself leaves out the dead entities and removes them from the tag's list. That is
    // why the count word read next is 0 although update has not run.
    EXPECT_TRUE(tagged(5).empty());
    EXPECT_EQ(tags_component.entities_by_tag.map[5][0], 0u); // the list is empty

    // An arbitrary state to compare with afterwards: an update that drew from the shared generator
    // would change the random sequence for its other users.
    global_random() = 12345;
    tags_component.update();
    EXPECT_EQ(global_random(), 12345u);
    // The dead entities' lists and the empty tag list are given back.
    EXPECT_EQ(tags_component.entities_by_tag.map.count, 0u);
    EXPECT_EQ(tags_component.tags_by_entity.map.count, 0u);
}

TEST_F(TagComponentTest, RemovingAllTagsGivesTheBlockBackAtOnce) {
    const Entity e = entities.create(this), other = entities.create(this);
    tags_component.add_tag(other, 1);
    // Taken after the other entity's tag, so the comparison covers just the block of `e`, which
    // both of its tags share.
    const u64 used = tags_component.tags_by_entity.pool.used_size();
    tags_component.add_tag(e, 1);
    tags_component.add_tag(e, 2);
    tags_component.remove_all_tags(e);
    EXPECT_EQ(tags_component.tags_by_entity.pool.used_size(), used);
    EXPECT_TRUE(tags(e).empty());
    EXPECT_THAT(tagged(1), ElementsAre(other));
    EXPECT_TRUE(tagged(2).empty());
}

TEST_F(TagComponentTest, SpawnedTagsAreAddedAndOverlongCountsRefused) {
    EntitySpawner spawner(a, entities);
    tags_component.register_types(spawner);
    const ComponentSpawnCallbacks &spawn = spawner.types[IdString32("tag").id()];
    const Entity spawned[2] = {entities.create(this), entities.create(this)};
    const u32 indices[2] = {1, 0};
    // Records are a count followed by that many tags, one record per index. The first, {2, 10,
    // 11}, goes to indices[0] = 1, the second, {1, 12}, to the entity at 0.
    const u32 data[] = {2, 10, 11, 1, 12};
    spawn.spawn(spawn.context, spawned, 2, indices, data, sizeof data);
    EXPECT_THAT(tags(spawned[1]), ElementsAre(10u, 11u));
    EXPECT_THAT(tags(spawned[0]), ElementsAre(12u));

    // The count promises 5 tags where one word is left. The check must come before the first tag
    // is added, so 13 may not appear on the entity.
    const u32 overlong[] = {5, 13};
    CrashCapture crash;
    crash.exit_code_of([&] { spawn.spawn(spawn.context, spawned, 1, indices, overlong, sizeof overlong); });
    EXPECT_FALSE(tags_component.has_tag(spawned[1], 13));
}

} // namespace
