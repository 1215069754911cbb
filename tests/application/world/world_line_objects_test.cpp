/*
 * Checks the world's three line drawers, the line objects the world makes for itself, and the life
 * of one that a caller adds. Lines are gathered in an object and reach the renderer when it is
 * dispatched, so the tests read the line counts sent for its id.
 */
#include "world_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

TEST_F(WorldTest, TheWorldsThreeDrawersAreRegisteredInOrderWithTheirOwnObjects) {
    make_world(false);
    struct Expected {
        const char *shader;
        u8 screen_space;
        float sort_depth;
        // Adds up to the four line objects that the world creates for itself.
        u32 own_objects;
    } expected[] = {{"line_object", 0, 0.95f, 2},
                    {"line_object:DEPTH_TEST_DISABLED", 0, 1.0f, 1},
                    {"line_object:DEPTH_TEST_DISABLED", 1, 0.0f, 1}};
    for (u32 i = 0; i < 3; ++i) {
        const LineObjectDrawer &d = *world->line_drawers[i];
        EXPECT_EQ(d.shader, IdString32(expected[i].shader)) << i;
        EXPECT_EQ(d.screen_space, expected[i].screen_space) << i;
        EXPECT_EQ(d.sort_depth, expected[i].sort_depth) << i;
        EXPECT_EQ(d.line_objects.size(), expected[i].own_objects) << i;
        EXPECT_NE(d.reference.registered(), nullptr) << i;
    }
    // The world's objects do not follow the drawer order: object 3 belongs to drawer 1 and object
    // 2 to drawer 2.
    EXPECT_EQ(world->line_object_owners[world->line_objects[3]], world->line_drawers[1]);
    EXPECT_EQ(world->line_object_owners[world->line_objects[2]], world->line_drawers[2]);
}

TEST_F(WorldTest, DestroyingALineObjectSendsItsLinesAwayAndOnlyFromItsOwnDrawer) {
    make_world(false);
    LineObjectDrawer &first = *world->line_drawers[0], &second = *world->line_drawers[1];
    LineObject *o = world->create_line_object(first);
    o->add_line(1, {0, 0, 0}, {1, 1, 1});
    world->dispatch_line_object(o);
    EXPECT_EQ(line_counts_sent(*proxy.current, first, o->id), std::vector<u32>{1});

    world->destroy_line_object(second, o);
    // The first drawer's own two objects plus this one. Naming the wrong drawer changes nothing,
    // so `o` is still valid afterwards.
    EXPECT_EQ(first.line_objects.size(), 3u) << "not the second drawer's";
    EXPECT_EQ(line_counts_sent(*proxy.current, first, o->id), std::vector<u32>{1});

    // Taken now because the object is gone after the next call.
    const u32 id = o->id;
    world->destroy_line_object(first, o);
    EXPECT_EQ(first.line_objects.size(), 2u);
    // The 1 is the earlier dispatch; the 0 is an empty update sent by the destruction.
    EXPECT_EQ(line_counts_sent(*proxy.current, first, id), (std::vector<u32>{1, 0}))
        << "its twin drops the lines";

    // The world's destruction frees the objects still out, with the drawers.
    world->create_line_object(second)->add_line(1, {0, 0, 0}, {0, 0, 1});
    world.reset();
}

} // namespace
} // namespace tarrowen::test
