#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_scene_shape_flags.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace tarrowen::test {
namespace {

// Scene data: the shape-flag table, the override table, then the trailer pointing at both.
std::vector<u8> scene_data(const std::vector<std::array<u32, 4>> &entries,
                           const std::vector<std::array<u32, 2>> &overrides) {
    std::vector<u32> words;
    for (const auto &e : entries)
        words.insert(words.end(), e.begin(), e.end());
    const u32 override_offset = u32(4 * words.size());
    for (const auto &o : overrides)
        words.insert(words.end(), o.begin(), o.end());
    words.resize(words.size() + PhysicsSceneShapeFlags::TRAILER_BYTES / 4, 0);
    const u32 end = u32(words.size());
    words[end - 6] = 0; // shape-flag table at the start
    words[end - 5] = u32(entries.size());
    words[end - 4] = override_offset;
    words[end - 3] = u32(overrides.size());
    std::vector<u8> bytes(4 * words.size());
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST(PhysicsSceneShapeFlags, TableEntriesAndOverridesAnswerPerShape) {
    TestAllocator a;
    PhysicsProperties properties(a);
    const u32 GHOST = IdString32("ghost").id();
    properties.shapes.push_back({GHOST, {SHAPE_FLAG_TRIGGER | SHAPE_FLAG_NO_CONTACT_SOLVING, 0, 0}});
    physics_properties::set_current(&properties);
    using F = PhysicsSceneShapeFlags;
    // Actor 0: shape 0 trigger only; actor 1: shape 0 plain, shape 1 overridden by "ghost",
    // shape 2 overridden with template 0 (no override).
    const std::vector<u8> data = scene_data({{0, 0, 10, F::DEFAULT_TRIGGER},
                                             {1, 0, 11, F::DEFAULT_SIMULATION | F::DEFAULT_SCENE_QUERY},
                                             {1, 1, 12, F::DEFAULT_SIMULATION},
                                             {1, 2, 13, F::DEFAULT_SCENE_QUERY}},
                                            {{12, GHOST}, {13, 0}});
    const F first(data.data(), u32(data.size()), 0), second(data.data(), u32(data.size()), 1);
    EXPECT_TRUE(first.is_trigger(0));
    EXPECT_FALSE(first.is_simulation_enabled(0));
    EXPECT_FALSE(first.is_scene_query_enabled(0));
    EXPECT_TRUE(first.solves_contacts(0));
    EXPECT_FALSE(second.is_trigger(0));
    EXPECT_TRUE(second.is_simulation_enabled(0));
    EXPECT_TRUE(second.is_scene_query_enabled(0));
    // The override template decides everything for shape 1.
    EXPECT_TRUE(second.is_trigger(1));
    EXPECT_TRUE(second.is_simulation_enabled(1));
    EXPECT_TRUE(second.is_scene_query_enabled(1));
    EXPECT_FALSE(second.solves_contacts(1));
    // A zero template id is no override.
    EXPECT_FALSE(second.is_simulation_enabled(2));
    EXPECT_TRUE(second.is_scene_query_enabled(2));
    // A shape the table lacks is plain.
    EXPECT_TRUE(second.is_simulation_enabled(9));
    EXPECT_FALSE(second.is_trigger(9));
    physics_properties::set_current(nullptr);
}

TEST(PhysicsSceneShapeFlags, TablesPastTheDataCountAsEmpty) {
    std::vector<u8> data = scene_data({{0, 0, 10, PhysicsSceneShapeFlags::DEFAULT_TRIGGER}}, {});
    const u32 huge = 0x40000000;
    memcpy(&data[data.size() - 20], &huge, 4); // entry count far past the data
    const PhysicsSceneShapeFlags flags(data.data(), u32(data.size()), 0);
    EXPECT_FALSE(flags.is_trigger(0));
    EXPECT_TRUE(flags.is_simulation_enabled(0));
    const PhysicsSceneShapeFlags tiny(data.data(), 16, 0);
    EXPECT_FALSE(tiny.is_trigger(0));
}

} // namespace
} // namespace tarrowen::test
