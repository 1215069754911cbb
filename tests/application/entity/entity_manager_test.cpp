/*
 * Checks the life of entity handles: how indices are reused under a new generation, how destroy
 * callbacks run, how owners find their entities and what happens when the index table is full. The
 * tests read the manager's free lists and tables directly, since the reuse of indices and callback
 * records does not show in its return values alone. Callbacks go through listener keys, so
 * removing a listener silences its callbacks without searching for them.
 */
#include "entity_test_fixture.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using EntityManagerTest = EntityTest;

TEST_F(EntityManagerTest, IndicesComeBackOnlyWhileMoreThan1024Wait) {
    EXPECT_FALSE(entities.alive(0));
    const Entity first = entities.create(this);
    EXPECT_EQ(first, 1u);
    entities.destroy(first);
    EXPECT_FALSE(entities.alive(first));
    EXPECT_EQ(entities.create(this), 2u); // one waiting: a new index

    // These 1024 entities all get new indices, because just one index is waiting. Destroying them
    // brings the queue to 1025, the first length at which create takes from it.
    std::vector<Entity> made = create(1024);
    for (Entity e : made)
        entities.destroy(e);
    ASSERT_EQ(entities.free_indices.size(), 1025u);
    const Entity again = entities.create(this);
    EXPECT_EQ(entity_index(again), 1u); // the oldest, one generation on
    EXPECT_EQ(entity_generation(again), 1u);
    EXPECT_TRUE(entities.alive(again));
    EXPECT_FALSE(entities.alive(first));
    EXPECT_EQ(entities.free_indices.size(), 1024u);
}

struct Listener {
    // Shared by the listeners of a test, so that one list shows the order of calls across them.
    std::vector<std::pair<int, Entity>> *calls;
    int tag;
    static void record(void *listener, Entity e) {
        auto *l = static_cast<Listener *>(listener);
        l->calls->push_back({l->tag, e});
    }
};

TEST_F(EntityManagerTest, DestroyCallbacksRunNewestFirstOnceAndSkipRemovedListeners) {
    std::vector<std::pair<int, Entity>> calls;
    Listener first{&calls, 1}, second{&calls, 2}, gone{&calls, 3};
    const u32 k1 = entities.add_listener(&first), k2 = entities.add_listener(&second),
              k3 = entities.add_listener(&gone);
    EXPECT_EQ(k1, 1u);
    const Entity e = entities.create(this);
    entities.add_destroy_callback(e, k1, Listener::record);
    entities.add_destroy_callback(e, k3, Listener::record);
    entities.add_destroy_callback(e, k2, Listener::record);
    entities.remove_listener(k3);

    // The callbacks were added in the order 1, 3, 2. Newest first gives 2, 3, 1, and 3 drops out
    // because its key was removed.
    entities.destroy(e);
    EXPECT_THAT(calls, ElementsAre(std::make_pair(2, e), std::make_pair(1, e)));
    // All three records are free again, the skipped one too.
    for (u32 record = entities.callback_free, n = 0; n < 3; ++n) {
        ASSERT_NE(record, 0u);
        EXPECT_EQ(entities.callbacks[record], nullptr);
        record = entities.callback_next[record];
    }
    // A stale id runs nothing.
    entities.add_destroy_callback(e, k1, Listener::record);
    entities.destroy(e);
    EXPECT_EQ(calls.size(), 2u);
    // Freed records are taken again before the table grows.
    EXPECT_EQ(entities.callback_count, 4u);
}

TEST_F(EntityManagerTest, CallbackTableGrowsKeepingItsRecords) {
    std::vector<std::pair<int, Entity>> calls;
    Listener l{&calls, 1};
    const u32 key = entities.add_listener(&l);
    std::vector<Entity> made = create(300);
    for (Entity e : made)
        entities.add_destroy_callback(e, key, Listener::record);
    // 300 callbacks and the reserved record 0 need 301 places; 512 is the next power of two.
    EXPECT_EQ(entities.callback_capacity, 512u);
    for (Entity e : made)
        entities.destroy(e);
    ASSERT_EQ(calls.size(), 300u);
    EXPECT_EQ(calls[299].second, made[299]);
}

TEST_F(EntityManagerTest, OwnersListAndDestroyTheirEntities) {
    int other_owner = 0;
    const Entity mine = entities.create(this), theirs = entities.create(&other_owner),
                 mine_too = entities.create(this);
    Array<Entity> owned(a);
    entities.owned_entities(this, owned);
    EXPECT_THAT(std::vector<Entity>(owned.begin(), owned.end()), ElementsAre(mine, mine_too));
    entities.destroy_owned(this);
    // No entity here has a null owner, so this call must leave the other owner's entity alive.
    entities.destroy_owned(nullptr);
    EXPECT_FALSE(entities.alive(mine));
    EXPECT_FALSE(entities.alive(mine_too));
    EXPECT_TRUE(entities.alive(theirs));
    owned.set_capacity(0);
}

TEST_F(EntityManagerTest, AFullTableEndsTheProcessInsteadOfSpillingIntoTheGeneration) {
    // As if 4194303 entities had been made.
    entities.generations.resize(ENTITY_TABLE_SIZE);
    entities.owners.resize(ENTITY_TABLE_SIZE);
    CrashCapture crash;
    // The free list is empty, so create needs a new index. The next one would be 4194304 = 2^22,
    // which no longer fits the 22 index bits and would set the lowest bit of the generation,
    // giving a handle to a different entity.
    crash.exit_code_of([&] { entities.create(this); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Entity table full (4194304 entities)"));
}

} // namespace
