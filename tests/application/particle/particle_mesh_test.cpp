/*
 * Checks how particle data becomes mesh instances: finding channel offsets, building a world
 * matrix, unpacking a colour and ordering batches. The tests pack a raw channel list, let
 * ParticleMeshLayout::of turn it into byte offsets, and pass those with a particle's bytes to
 * particle_mesh_instance. The instance's colour word then goes through particle_mesh_colour. Sort
 * values are tested apart, from a camera view and a position alone.
 */
#include "application/particle/particle_mesh.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {
namespace {

// Copied as raw bytes, so the five words must stay in this order without padding: 20 bytes an
// entry.
struct MeshChannelEntry {
    u32 semantic, format, set, index, flags;
};

// Writes the count, then the entries from byte 4. The 204 bytes hold at most ten entries (4 + 10 *
// 20), so a longer vector would overrun the list; unused entries stay zero.
std::vector<u8> channel_list(const std::vector<MeshChannelEntry> &entries) {
    std::vector<u8> list(204);
    const u32 n = u32(entries.size());
    memcpy(list.data(), &n, 4);
    memcpy(list.data() + 4, entries.data(), entries.size() * sizeof(MeshChannelEntry));
    return list;
}

TEST(ParticleMeshTest, LayoutTakesTheLastMatchAndSkipsNarrowChannels) {
    // position, a colour, a size (2 x f32), a float3 scale, a second position, a 4-byte "rotation".
    const std::vector<u8> list = channel_list({{0, 2, 0, 0, 0},
                                               {5, 4, 0, 0, 0},
                                               {4, 1, 7, 0, 0},
                                               {4, 2, 7, 0, 0},
                                               {0, 2, 0, 0, 0},
                                               {4, 0, 1, 0, 0}});
    const ParticleMeshLayout l = ParticleMeshLayout::of(list.data());
    // Offsets are running sums of the channel widths 12, 4, 8, 12, 12 and 4, so the second
    // position starts at 36 and replaces the first one's 0.
    EXPECT_EQ(l.position, 36u);
    EXPECT_EQ(l.colour, 12u);
    EXPECT_EQ(l.size, 16u);
    EXPECT_EQ(l.scale, 24u);
    EXPECT_EQ(l.rotation, u32(ParticleMeshLayout::NO_OFFSET));
}

TEST(ParticleMeshTest, TheDrawnMatrixPutsTheMeshAtTheParticleKeepingTheFramesRotationAndScale) {
    // F turns a quarter about z, doubles and moves to (10, 0, 0); the particle sits at (10, 3, 0).
    const Matrix4x4 F = {{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {10, 0, 0, 1}}};
    const std::vector<u8> list = channel_list({{0, 2, 0, 0, 0}, {5, 4, 0, 0, 0}});
    const ParticleMeshLayout l = ParticleMeshLayout::of(list.data());
    u8 data[16];
    const float p[3] = {10, 3, 0};
    const u32 green = 0xFF00FF00;
    memcpy(data, p, 12);
    memcpy(data + 12, &green, 4);
    const ParticleMeshInstance m = particle_mesh_instance(data, l, F, math::inverse(F));
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(m.world.m[r][c], F.m[r][c]) << r << c;
    // The translation is the particle's own position; adding F's (10, 0, 0) to it would give x =
    // 20.
    EXPECT_FLOAT_EQ(m.world.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(m.world.m[3][1], 3.0f);
    const Vector4 c = particle_mesh_colour(m.colour);
    EXPECT_EQ((std::vector<float>{c.x, c.y, c.z, c.w}), (std::vector<float>{0, 1, 0, 1}));

    // Without a colour channel the instance is white, although bytes 12 to 15 still hold green.
    const std::vector<u8> bare = channel_list({{0, 2, 0, 0, 0}});
    const ParticleMeshInstance white =
        particle_mesh_instance(data, ParticleMeshLayout::of(bare.data()), F, math::inverse(F));
    const Vector4 w = particle_mesh_colour(white.colour);
    EXPECT_EQ((std::vector<float>{w.x, w.y, w.z, w.w}), (std::vector<float>{1, 1, 1, 1}));
}

TEST(ParticleMeshTest, ColourBytesReadBlueGreenRedAlphaFromTheLowest) {
    const std::vector<u8> list = channel_list({{0, 2, 0, 0, 0}, {5, 4, 0, 0, 0}});
    const ParticleMeshLayout l = ParticleMeshLayout::of(list.data());
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const struct {
        u32 colour;
        float r, g, b, a;
    } cases[] = {
        {0xFF00FF00, 0, 255, 0, 255},
        {0x40C08020, 0xC0, 0x80, 0x20, 0x40},
        {0x000000FF, 0, 0, 255, 0},
        {0x00FF0000, 255, 0, 0, 0},
    };
    for (const auto &c : cases) {
        u8 data[16] = {};
        memcpy(data + 12, &c.colour, 4);
        const Vector4 v = particle_mesh_colour(particle_mesh_instance(data, l, identity, identity).colour);
        EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}),
                  (std::vector<float>{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}))
            << std::hex << c.colour;
    }
}

TEST(ParticleMeshTest, BatchesOfOneParticleSortOneStepApart) {
    const ParticleCameraView camera = {{}, {0, 1, 0, 0.1f}, 100.0f};
    const Vector3 at = {0, 50.1f, 0};
    float values[3];
    for (u32 b = 0; b < 3; ++b)
        values[b] = particle_mesh_sort_value(camera, at, 3, b);
    // Depth 50.1 less 0.1, over 100, gives 0.5; batch b of 3 is then set back by (3 - b) / 65536,
    // so even the last batch sorts one step below 0.5.
    EXPECT_FLOAT_EQ(values[0], 0.5f - 3.0f / 65536.0f);
    EXPECT_FLOAT_EQ(values[1] - values[0], 1.0f / 65536.0f);
    EXPECT_FLOAT_EQ(values[2] - values[1], 1.0f / 65536.0f);
}

} // namespace
} // namespace tarrowen::test
