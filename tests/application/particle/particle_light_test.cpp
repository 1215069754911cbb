/*
 * Builds light records by hand, constructs a `LightVisualizer` from them and checks the render
 * lights that `gather_lights` produces. The record's channel list fixes where colour, range and
 * tangent lie in a particle's light data, which the tests fill directly in place of output
 * operators. `cloud.visible_count` then decides how many lights come out.
 */
#include "application/particle/particle_light.h"
#include "application/particle/particle_system.h"
#include "engine/scene/light.h"
#include "foundation/config/global_allocators.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {
namespace {

// Copied into the record byte for byte: five u32 without padding, 20 bytes an entry.
struct LightChannelEntry {
    u32 semantic, format, set, index, flags;
};

// A light record (after its type word) with no output operators: the test writes the light data.
std::vector<u8> light_record(const std::vector<LightChannelEntry> &entries, u32 data_size) {
    // Entries start at byte 4 and the settings at 204, so ten entries fit; an eleventh would be
    // overwritten by the settings.
    std::vector<u8> r(256);
    const u32 n = u32(entries.size());
    memcpy(r.data(), &n, 4);
    memcpy(r.data() + 4, entries.data(), entries.size() * sizeof(LightChannelEntry));
    const u32 settings[5] = {1, 4, 0x3F000000, 0x3F800000, 0x40000000}; // spot, baked, 0.5, 1.0, 2.0
    // The settings go in as two pieces, type and flags at 204 and the three floats at 220, because
    // the base range sits between them at 212.
    memcpy(r.data() + 204, settings, 8);
    memcpy(r.data() + 220, settings + 2, 12);
    const float base[2] = {0.5f, 4.0f};
    memcpy(r.data() + 212, base, 8);
    memcpy(r.data() + 232, &data_size, 4);
    const u32 list_offset = 256;
    memcpy(r.data() + 240, &list_offset, 4);
    return r;
}

class ParticleLightTest : public WithGlobalAllocators {
protected:
    ParticleLightTest() : lights(allocator()) {
        record.capacity = 4;
        cloud.record = &record;
        cloud.data_offset = 80;
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }
    ParticleVisualizerSetup setup(const std::vector<u8> &r) {
        // Holds pointers into `r` and `cloud`, so the record must stay alive while the setup is in
        // use. The tests keep it in a named local for that reason.
        return {&allocator(), r.data(), &cloud, 0, nullptr, nullptr, nullptr, nullptr, 0};
    }
    void write(LightVisualizer &v, u32 particle, u32 offset, std::initializer_list<float> values) {
        // The stride of 48 is fixed, so this suits only records whose `data_size` is 48.
        memcpy(v.light_data.data() + particle * 48 + offset, values.begin(), values.size() * 4);
    }

    ParticleCloudRecord record = {};
    alignas(16) ParticleCloud cloud = {};
    Array<RenderLight *> lights;
};

TEST_F(ParticleLightTest, EveryParticleLightsWithItsColourRangeAndAxes) {
    // position float3 at 0, colour (i, r, g, b) at 12, range at 28, tangent at 36.
    const std::vector<u8> r =
        light_record({{0, 2, 0, 0, 0}, {5, 3, 0, 0, 0}, {4, 1, 7, 0, 0}, {2, 2, 0, 0, 0}}, 48);
    LightVisualizer v(setup(r));
    // Offsets are running sums of the channel sizes in list order: 12 for the position, 16 more
    // for the colour, 8 more for the range.
    EXPECT_EQ(v.color_offset, 12u);
    EXPECT_EQ(v.range_offset, 28u);
    EXPECT_EQ(v.tangent_offset, 36u);
    cloud.visible_count = 0;
    v.gather_lights(&lights, 3.0f, 0.0f);
    EXPECT_TRUE(lights.empty()) << "no visible particle, no light";

    write(v, 0, 0, {1, 2, 3, 2, 0.5f, 0.25f, 1, 1, 2, 0, 0, 1});
    write(v, 1, 0, {0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0});
    cloud.visible_count = 2;
    v.gather_lights(&lights, 3.0f, 0.0f);
    ASSERT_EQ(lights.size(), 2u);
    const LightState &a = lights[0]->state;
    // The channel's first value multiplies the other three: 2 * (0.5, 0.25, 1).
    EXPECT_EQ(std::vector<float>(a.color, a.color + 3), (std::vector<float>{1.0f, 0.5f, 2.0f}));
    EXPECT_EQ(a.intensity, 3.0f);
    // The particle's range adds to the record's base: 0.5 + 1 and 4 + 2. The intensity above is
    // the 3.0 passed to `gather_lights`.
    EXPECT_EQ(a.falloff_start, 1.5f);
    EXPECT_EQ(a.falloff_end, 6.0f);
    EXPECT_EQ(lights[0]->world_pose.m[3][2], 3.0f);
    // The copied settings, pinned: type, flags, spot angles and the box's far z.
    EXPECT_EQ(a.type, u32(LightState::SPOT));
    EXPECT_EQ(a.flags, u32(LightState::BAKED));
    EXPECT_EQ(a.spot_angle_start, 0.5f);
    EXPECT_EQ(a.spot_angle_end, 1.0f);
    EXPECT_EQ(a.box_max_z, 2.0f);

    // A tangent along z takes x for the cross axis, one along x takes z.
    const Matrix4x4 &p0 = lights[0]->world_pose, &p1 = lights[1]->world_pose;
    // Picks the one non-zero value of each row. Row 1 is the tangent, and row 0 is row 1 cross row
    // 2 in both poses, so the axes stay right-handed whichever cross axis is taken.
    EXPECT_EQ((std::vector<float>{p0.m[0][0], p0.m[1][2], p0.m[2][1]}), (std::vector<float>{-1, 1, 1}));
    EXPECT_EQ((std::vector<float>{p1.m[0][2], p1.m[1][0], p1.m[2][1]}), (std::vector<float>{1, 1, 1}));
}

TEST_F(ParticleLightTest, WithoutAColourChannelTheLightsAreWhite) {
    // Position alone, 12 bytes a particle, so colour and range must come from defaults.
    const std::vector<u8> r = light_record({{0, 2, 0, 0, 0}}, 12);
    LightVisualizer v(setup(r));
    cloud.visible_count = 1;
    v.gather_lights(&lights, 1.0f, 0.0f);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(std::vector<float>(lights[0]->state.color, lights[0]->state.color + 3),
              (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(lights[0]->state.falloff_start, 0.5f) << "the base range alone";
}

} // namespace
} // namespace tarrowen::test
