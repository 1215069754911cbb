#include "application/extensions/environment_priority_list.h"
#include "support/script_handles.h"
#include "support/script_levels.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// "levels/rooms" holds volume "b" over its whole box (-1 to 1), two volumes "a" (the corner below
// x + y = -1 and the square 0.5 to 1) and one "c" like "b"; "levels/bare" holds none. `at(l, x, y)`
// asks the list `P` at (x, y, 0).
class EnvironmentPriorityTest : public ScriptLevelTest {
protected:
    EnvironmentPriorityTest() {
        LevelWriter rooms;
        const std::vector<std::array<u32, 3>> two = {{0, 1, 2}, {0, 2, 3}}, one = {{0, 1, 2}};
        rooms.volumes = {{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, two, IdString32("b").id()},
                         {{{-1, -1}, {0, -1}, {-1, 0}}, one, IdString32("a").id()},
                         {{{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}}, two, IdString32("a").id()},
                         {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, two, IdString32("c").id()}};
        add_level("levels/rooms", rooms);
        add_level("levels/bare", LevelWriter());
        EXPECT_EQ(run("E = tarrowen.EngineOptimized World = tarrowen.World V = tarrowen.Vector3 "
                      "P = E.highest_prio_environment_init() "
                      "function at(l, x, y) return tostring(E.highest_prio_environment_at_position(P, l, "
                      "V(x, y, 0))) "
                      "end "
                      "rooms = World.load_level(world, 'levels/rooms', V(10, 0, 0)) "
                      "bare = World.load_level(world, 'levels/bare')"),
                  "");
        lua_getglobal(env->L, "P");
        list = static_cast<EnvironmentPriorityList *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
    }
    ~EnvironmentPriorityTest() override { run("E.highest_prio_environment_destroy(P)"); }

    EnvironmentPriorityList *list = nullptr;
};

TEST_F(EnvironmentPriorityTest, TheFirstNameWithAVolumeHoldingThePointWins) {
    ASSERT_EQ(run("E.highest_prio_environment_reorder(P, 'none', 'a', 'b')"), "");
    const char *const cases[][2] = {
        {"9.2, -0.8", "a"}, {"10.75, 0.75", "a"},  {"10.5, -0.5", "b"},
        {"20, 0", "nil"},   {"0.75, 0.75", "nil"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("return at(rooms, ") + c[0] + ")"), c[1]) << c[0];
    // A name without volumes holds none of the collection.
    ASSERT_EQ(list->entries.size(), 3u);
    EXPECT_EQ(list->entries[0].count, 0u);
    EXPECT_EQ(list->volumes.size(), 3u);
    EXPECT_EQ(eval("E.highest_prio_environment_reorder(P, 'b', 'a') return at(rooms, 9.2, -0.8)"), "b");
    EXPECT_EQ(eval("E.highest_prio_environment_reorder(P) return at(rooms, 10, 0)"), "nil");
}

TEST_F(EnvironmentPriorityTest, TheCollectionComesFromTheFirstLevelWithVolumes) {
    ASSERT_EQ(run("E.highest_prio_environment_reorder(P, 'a')"), "");
    EXPECT_EQ(eval("return at(bare, 9.2, -0.8)"), "nil");
    EXPECT_TRUE(list->volumes.empty());
    EXPECT_EQ(eval("return at(rooms, 9.2, -0.8)"), "a");
    // Later queries test the volumes of that level, whatever level they name.
    EXPECT_EQ(eval("return at(bare, 9.2, -0.8)"), "a");
    // Once that level is gone the next query collects again, here from a level without volumes,
    // then from a new copy of the rooms at the origin.
    ASSERT_EQ(run("World.destroy_level(world, rooms)"), "");
    EXPECT_EQ(eval("return at(bare, 9.2, -0.8)"), "nil");
    EXPECT_EQ(eval("rooms = World.load_level(world, 'levels/rooms') return at(rooms, 0.75, 0.75) .. ' ' .. "
                   "at(rooms, 9.2, -0.8)"),
              "a nil");
}

TEST_F(EnvironmentPriorityTest, ArgumentErrors) {
    const char *const cases[][2] = {
        {"E.highest_prio_environment_reorder(P, 'a', {})", "string expected"},
        {"E.highest_prio_environment_at_position(P, rooms, 1)", "Vector3"},
        {"E.highest_prio_environment_at_position(P, 1, V(0, 0, 0))", "Level"},
        {"E.highest_prio_environment_reorder(nil)", "EnvironmentPriorityList"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c[0]), HasSubstr(c[1])) << c[0];
    EXPECT_EQ(run("E.highest_prio_environment_destroy(nil)"), "");
}

} // namespace
} // namespace tarrowen::test
