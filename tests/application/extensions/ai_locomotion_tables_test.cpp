/*
 * Checks the bookkeeping behind AI locomotion ids: how they are handed out and released, how a
 * unit moves between the movement lists, and how a packed array keeps ids valid while its entries
 * move. The fixture registers units straight through register_extension and the tests read the
 * tables' own arrays, so neither a world nor a script is involved. Releasing takes two steps,
 * queue_release and then release_pending, and the tests depend on that order. PackedIdArray is
 * tested on its own, without the fixture.
 */
#include "application/extensions/ai_locomotion_tables.h"
#include "application/extensions/packed_id_array.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

using namespace extensions;

class AiTablesTest : public testing::Test {
protected:
    // Registers on the mesh, so a new id starts in AI_NAVMESH_INSIDE.
    u16 add() { return register_extension(t, 0, 20.0f, 3.0f, true); }
    u32 size(AiList list) { return t.lists[list].size(); }

    TestAllocator allocator;
    AiLocomotionTables t{allocator};
};

TEST_F(AiTablesTest, ReleasedIdsComeBackLastReleasedFirst) {
    for (int i = 0; i < 8; ++i)
        add();
    queue_release(t, 4);
    queue_release(t, 7);
    queue_release(t, 7); // queued twice: released once
    release_pending(t);
    EXPECT_EQ(t.free_ids.size(), 2u);
    EXPECT_EQ(t.active.size(), 6u);
    EXPECT_EQ(t.records[7].id, AI_RELEASED_ID);
    EXPECT_EQ(size(AI_NAVMESH_INSIDE), 6u);
    // Free ids work as a stack: 4 and then 7 went in, so 7 comes out first, then 4. With both used
    // up, the next id is a new one, 8.
    EXPECT_EQ(add(), 7);
    EXPECT_EQ(add(), 4);
    EXPECT_EQ(add(), 8);
}

TEST_F(AiTablesTest, QueuedIdStaysActiveUntilTheReleaseStep) {
    const u16 id = add();
    queue_release(t, id);
    EXPECT_EQ(t.active.size(), 1u);
    EXPECT_EQ(t.records[id].id, id);
    release_pending(t);
    EXPECT_EQ(t.active.size(), 0u);
}

// Which lists a unit is in after a sequence of switches, from a fresh registration (type 1, on
// the mesh, affected by gravity).
TEST_F(AiTablesTest, MovementTypeAndGravitySwitchesKeepTheLists) {
    struct Case {
        const char *what;
        void (*apply)(AiLocomotionTables &t, u16 id);
        u32 free_moving, inside, outside, mover, gravity;
    } cases[] = {
        {"fresh", [](AiLocomotionTables &, u16) {}, 0, 1, 0, 0, 0},
        {"type 0", [](AiLocomotionTables &t, u16 id) { switch_movement_lists(t, id, 0, false); }, 1, 0, 0, 0,
         1},
        {"type 0 without gravity",
         [](AiLocomotionTables &t, u16 id) {
             // The bit is cleared while the unit is still type 1 and in no gravity list. The
             // switch to type 0 then reads the bit and leaves the unit out of AI_GRAVITY.
             set_affected_by_gravity(t, id, false);
             switch_movement_lists(t, id, 0, false);
         },
         1, 0, 0, 0, 0},
        {"type 0 then 1 off the mesh",
         [](AiLocomotionTables &t, u16 id) {
             switch_movement_lists(t, id, 0, false);
             switch_movement_lists(t, id, 1, false);
         },
         0, 0, 1, 0, 0},
        {"type 2", [](AiLocomotionTables &t, u16 id) { switch_movement_lists(t, id, 2, false); }, 0, 0, 0, 1,
         1},
        {"type 2 twice",
         [](AiLocomotionTables &t, u16 id) {
             switch_movement_lists(t, id, 2, false);
             EXPECT_FALSE(switch_movement_lists(t, id, 2, false));
         },
         0, 0, 0, 1, 1},
        {"type 1 again changes nothing",
         [](AiLocomotionTables &t, u16 id) { EXPECT_FALSE(switch_movement_lists(t, id, 1, false)); }, 0, 1, 0,
         0, 0},
        {"gravity on inside the mesh sets only the bit",
         [](AiLocomotionTables &t, u16 id) {
             set_affected_by_gravity(t, id, false);
             set_affected_by_gravity(t, id, true);
             EXPECT_TRUE(t.records[id].flags & AI_AFFECTED_BY_GRAVITY);
         },
         0, 1, 0, 0, 0},
        {"unknown type",
         [](AiLocomotionTables &t, u16 id) { EXPECT_FALSE(switch_movement_lists(t, id, 3, false)); }, 0, 1, 0,
         0, 0},
    };
    for (const Case &c : cases) {
        // New tables for each case, so the list sizes count this one unit and nothing carries over
        // from the case before.
        AiLocomotionTables tables(allocator);
        const u16 id = register_extension(tables, 0, 20.0f, 3.0f, true);
        c.apply(tables, id);
        EXPECT_EQ(tables.lists[AI_FREE_MOVING].size(), c.free_moving) << c.what;
        EXPECT_EQ(tables.lists[AI_NAVMESH_INSIDE].size(), c.inside) << c.what;
        EXPECT_EQ(tables.lists[AI_NAVMESH_OUTSIDE].size(), c.outside) << c.what;
        EXPECT_EQ(tables.lists[AI_MOVER_MOVING].size(), c.mover) << c.what;
        EXPECT_EQ(tables.lists[AI_GRAVITY].size(), c.gravity) << c.what;
        // With one unit registered, a list of size 1 must hold that unit, so the record's own idea
        // of its lists has to agree with the sizes.
        for (u32 list = 0; list < AI_LIST_COUNT; ++list)
            EXPECT_EQ(tables.records[id].in(AiList(list)), tables.lists[list].size() == 1) << c.what;
    }
}

TEST_F(AiTablesTest, RemovalFromAListKeepsTheOthers) {
    for (int i = 0; i < 3; ++i)
        switch_movement_lists(t, add(), 0, false);
    // The last entry fills the hole: {0, 1, 2} becomes {2, 1}. The second call finds id 0 no
    // longer listed and must change nothing, or the entry now in its old place would be lost.
    remove_from(t, AI_FREE_MOVING, 0);
    remove_from(t, AI_FREE_MOVING, 0);
    ASSERT_EQ(size(AI_FREE_MOVING), 2u);
    EXPECT_EQ(t.lists[AI_FREE_MOVING][0], 2);
    EXPECT_EQ(t.lists[AI_FREE_MOVING][1], 1);
}

TEST(PackedIdArrayTest, IdsStayStableWhenEntriesMove) {
    TestAllocator allocator;
    PackedIdArray<u32> a(allocator);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(a.add(), i);
        a.lookup(i) = 100 + i;
    }
    // The last entry moves into the hole, giving {102, 101}, and ids 1 and 2 must still find their
    // own values.
    a.remove(0);
    EXPECT_EQ(a.entries[0], 102u);
    EXPECT_EQ(a.lookup(2), 102u);
    EXPECT_EQ(a.lookup(1), 101u);
    EXPECT_EQ(a.add(), 0u);
    EXPECT_EQ(a.lookup(0), 0u); // zero-filled
    EXPECT_EQ(a.lookup(2), 102u);
    // Freed ids are reused last first: 1 and then 2 go, so 2 and 1 come back before the new id 3.
    a.remove(1);
    a.remove(2);
    EXPECT_EQ(a.add(), 2u);
    EXPECT_EQ(a.add(), 1u);
    EXPECT_EQ(a.add(), 3u);
}

} // namespace
} // namespace tarrowen::test
