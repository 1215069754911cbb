#include "application/script/script_object_table.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// An address a forgotten object had, taken again by a new object, gets a handle of its own: the
// old one stays dead, whatever the owner or type.
TEST(ScriptObjectTableTest, AReusedAddressNeverRevivesAnOldHandle) {
    TestAllocator allocator;
    {
        ScriptObjectTable table(allocator);
        int object = 0, owner = 0;
        void *first = table.handle(&object, "Camera", &owner);
        EXPECT_EQ(table.handle(&object, "Camera", nullptr), first) << "one handle while it lives";
        void *as_light = table.handle(&object, "Light", &owner);
        EXPECT_NE(as_light, first);
        table.forget_owner(&owner);
        EXPECT_EQ(table.resolve(first), nullptr);
        EXPECT_EQ(table.resolve(as_light), nullptr);

        void *second = table.handle(&object, "Camera", nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(table.resolve(first), nullptr);
        ASSERT_NE(table.resolve(second), nullptr);
        EXPECT_EQ(table.resolve(second)->object, &object);
        table.forget(&object);
        EXPECT_EQ(table.resolve(second), nullptr);
        EXPECT_NE(table.handle(&object, "Camera", nullptr), second);
        // A dead handle keeps its type after an object of another type took its slot.
        int other = 0;
        void *dead = table.handle(&other, "Viewport", nullptr);
        table.forget(&other);
        void *raycast = table.handle(&other, "Raycast", nullptr);
        EXPECT_STREQ(table.last_type(dead), "Viewport");
        EXPECT_STREQ(table.last_type(raycast), "Raycast");
        EXPECT_TRUE(table.was_handle(dead));
        // Only handles name objects: the address itself is none.
        EXPECT_EQ(table.resolve(&object), nullptr);
    }
    EXPECT_TRUE(allocator.blocks.empty());
}

} // namespace
} // namespace tarrowen::test
