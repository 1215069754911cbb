/*
 * Compares the stored ids, flag tables and float constants with values worked out when the test
 * runs. Names are turned into ids through run_time, so a stored id that does not match its
 * spelling shows up with its slot or name. The flag tables are searched with ids made the same
 * way.
 */
#include "foundation/utility/static_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tarrowen;
using namespace tarrowen::static_values;

namespace {

IdString32 run_time(const std::string &s) {
    return IdString32(s.c_str(), u32(s.size()));
}

TEST(StaticValues, SlotIdsMatchTheirNamesAndSlotFourteenKeepsItsSpelling) {
    for (u32 i = 0; i < INPUT_TEXTURE_SLOTS; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(input_texture_size[i], run_time("input_texture" + n + "_size")) << i;
        EXPECT_EQ(input_texture_base_size[i], run_time("input_texture" + n + "_base_size")) << i;
        // Slot 14 is stored under a name without the s, and the check after the loop makes sure
        // the regular spelling does not match it.
        const std::string inverse = i == 14 ? "inv_input_texture14_ize" : "inv_input_texture" + n + "_size";
        EXPECT_EQ(inv_input_texture_size[i], run_time(inverse)) << i;
    }
    EXPECT_NE(inv_input_texture_size[14], run_time("inv_input_texture14_size"));
    EXPECT_EQ(ids::sun_shadows_enabled, run_time("sun_shadows_enabled"));
}

TEST(StaticValues, StateTablesAreSearchedByName) {
    const std::pair<const char *, u32> states[] = {
        {"common", 0x0},
        {"unordered_access", 0x8},
        {"pixel_shader_resource", 0x80},
        {"indirect_argument", 0x200},
        {"generic_read", 0xAC3},
        {"resolve_source", 0x2000},
    };
    for (auto [name, expected] : states) {
        // Starting from all ones proves that the search wrote the flag, since common is expected
        // to give 0.
        u32 flag = ~0u;
        EXPECT_TRUE(find_flag(resource_states, RESOURCE_STATE_COUNT, run_time(name), flag)) << name;
        EXPECT_EQ(flag, expected) << name;
    }
    u32 flag = 0;
    EXPECT_TRUE(find_flag(xbox_states, XBOX_STATE_COUNT, run_time("resummarize_htile"), flag));
    EXPECT_EQ(flag, 0x8u);
    EXPECT_TRUE(find_flag(xbox_states, XBOX_STATE_COUNT, run_time("resolve_source"), flag));
    EXPECT_EQ(flag, 0x10u);
    EXPECT_FALSE(find_flag(resource_states, RESOURCE_STATE_COUNT, run_time("resummarize_htile"), flag));
}

TEST(StaticValues, FloatConstantsHaveTheirBitPatterns) {
    u32 bits;
    // This is the largest float whose square is still finite: the next one, 0x5F800000, is 2^64,
    // and squaring it overflows.
    memcpy(&bits, &SQRT_FLOAT_MAX, 4);
    EXPECT_EQ(bits, 0x5F7FFFFFu);
    memcpy(&bits, &FLOAT_MIN_NORMAL, 4);
    EXPECT_EQ(bits, 0x00800000u);
    memcpy(&bits, &FLOAT_MAX, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
}

} // namespace
