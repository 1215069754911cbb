/*
 * Checks the operators that turn particle channels into output records, and the shader condition
 * that looks up channels by name. A test fills a cloud, builds an operator's record word by word
 * and hands both to Output::run, which finds the operator by its code and runs it over a byte
 * buffer that the test then reads back. The buffer survives from one run to the next, so operators
 * that modify earlier output can be chained or given prepared values through put.
 */
#include "application/particle/particle_operator.h"
#include "application/particle/particle_shader_condition.h"
#include "foundation/utility/id_string.h"
#include "particle_test_cloud.h"
#include "game_data/particle_effect_writer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

// Runs one output operator by its code into `stride`-byte records; the cursor must end just past
// the record.
struct Output {
    u32 stride = 16;
    std::vector<u8> out;
    // For the ribbon operators: 12 bytes of emitter position, then the particle indices from tail
    // to head.
    std::vector<u8> extra;
    Matrix4x4 camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The curve's time when a record names no age and lifetime channels.
    float normalized_time = 0.5f;

    // The operator's view of the channels after the run (its count may be lower).
    ParticleChannels run(u32 code, const std::vector<u8> &record, const ParticleTestCloud &cloud) {
        // Grows but never shrinks, so values put before the run are kept. Calling put before any
        // run needs an explicit resize first.
        if (out.size() < u64(stride) * cloud.view.capacity) out.resize(u64(stride) * cloud.view.capacity, 0);
        const u8 *cursor = record.data();
        // A copy of the view, so an operator that lowers the count leaves the cloud's own count as
        // it was.
        ParticleChannels view = cloud.view;
        OutputOperatorContext c = {&cursor,         &view,   out.data(),   stride,
                                   normalized_time, &camera, extra.data(), 0};
        particle_operators::output(code).function(&c);
        EXPECT_EQ(cursor, record.data() + record.size()) << code;
        return view;
    }
    // Copies bytes rather than casting the pointer, as an offset need not suit T's alignment.
    template <typename T> T at(u32 i, u32 offset) const {
        T v;
        memcpy(&v, out.data() + u64(i) * stride + offset, sizeof v);
        return v;
    }
    template <typename T> void put(u32 i, u32 offset, T v) {
        memcpy(out.data() + u64(i) * stride + offset, &v, sizeof v);
    }
};

// A colour record over age and lifetime (channels 0 and 4): one opacity key and one colour key.
Record color(float opacity, Vector3 rgb, u32 scaled, u32 scale_channel) {
    Record r = Record().word(0).word(4).curve({{0, opacity}});
    // The colour curve has room for ten keys: 40 bytes of times, then 120 of values (12 used, 108
    // zero), then the key count 1.
    r.zeros(40).reals({rgb.x, rgb.y, rgb.z}).zeros(108).word(1);
    return r.word(0).word(scaled).word(scale_channel);
}

} // namespace

TEST(ParticleOutputChannels, PackedColorBytes) {
    struct Case {
        float opacity;
        Vector3 rgb;
        u32 scaled;
        float scale;
        u32 expected;
    } cases[] = {
        {0.25f, {255, 128, 0}, 0, 1, 0x7FFF8000u},
        {1.0f, {300, 0, 0}, 0, 1, 0xFF2C0000u}, // unscaled colours wrap to their low byte
        {1.0f, {300, 0, 0}, 1, 1, 0xFFFF0000u}, // scaled ones are clamped first
        {1.0f, {100, 50, -5}, 1, 2, 0xFFC86400u},
        {-1.0f, {NAN, 1, 1}, 0, 1, 0x00000101u}, // NaN packs 0
    };
    // Opacity 0.25 packs as 0x7F, half of 255 cut down, where a straight product would give 0x3F.
    // Unscaled 300 leaves 300 - 256 = 0x2C. With scale 2, 100 and 50 become 0xC8 and 0x64, and the
    // negative blue ends at 0.
    for (const Case &k : cases) {
        ParticleTestCloud cloud({4, 4, 4}, 1, 1);
        cloud.f(0, 0) = 0.5f;
        cloud.f(1, 0) = 1.0f;
        cloud.f(2, 0) = k.scale;
        Output o;
        o.run(4, color(k.opacity, k.rgb, k.scaled, 8), cloud);
        EXPECT_EQ(o.at<u32>(0, 0), k.expected) << std::hex << k.expected;
    }
    // The float colour: opacity first, colour over 255, times the scale.
    ParticleTestCloud cloud({4, 4, 4}, 1, 1);
    cloud.f(1, 0) = 1.0f;
    cloud.f(2, 0) = 2.0f;
    Output o;
    o.run(14, color(0.25f, {255, 51, 0}, 1, 8), cloud);
    const Vector4 c = o.at<Vector4>(0, 0);
    EXPECT_FLOAT_EQ(c.x, 0.5f);
    EXPECT_FLOAT_EQ(c.y, 2.0f);
    EXPECT_FLOAT_EQ(c.z, 0.4f);
}

TEST(ParticleOutputChannels, CopiesFloorsRatiosAndQuaternions) {
    // float4 at 0, floats at 16 and 20.
    ParticleTestCloud cloud({16, 4, 4}, 3, 3);
    const float values[3] = {-1.5f, 2.0f, 3e9f};
    for (u32 i = 0; i < 3; ++i) {
        cloud.v(0, i) = {float(i), 3, 4, 9};
        cloud.f(1, i) = values[i];
        cloud.f(2, i) = 2.0f;
    }
    Output o;
    o.stride = 32;
    // Copies channel 0 to byte 4 of the record, so the vector's x is read at 4 and its z at 12.
    o.run(0, Record().word(0).word(4), cloud);
    EXPECT_EQ(o.at<float>(2, 4), 2.0f);
    EXPECT_EQ(o.at<float>(2, 12), 4.0f);
    o.run(7, Record().word(16).word(0), cloud);
    EXPECT_EQ(o.at<float>(0, 0), -2.0f);
    EXPECT_EQ(o.at<float>(1, 0), 2.0f);
    EXPECT_EQ(o.at<float>(2, 0), 3e9f); // beyond 32-bit integers: unchanged
    // -1.5 / 2 goes to component 1 of the vector at 16, which is byte 20.
    o.run(18, Record().word(16).word(1).word(16).word(20), cloud);
    EXPECT_EQ(o.at<float>(0, 20), -0.75f);
    o.run(1, Record().word(7).word(24).word(1), cloud);
    EXPECT_EQ(o.at<u32>(1, 28), 7u);
    // Normalises xyz and ignores w: particle 0 has (0, 3, 4), of length 5, so y becomes 3 / 5.
    o.run(12, Record().word(0).word(16), cloud);
    EXPECT_FLOAT_EQ(o.at<float>(0, 20), 0.6f);

    ParticleTestCloud zero({4}, 1, 1);
    Output q;
    q.run(19, Record().word(0).word(0).word(0).word(0), zero);
    const Vector4 identity = q.at<Vector4>(0, 0);
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.y, 0.0f);
    EXPECT_EQ(identity.z, 0.0f);
    EXPECT_EQ(identity.w, 1.0f);
    // A nonzero value beforehand shows that the operator writes the zero itself.
    q.put<float>(0, 0, 5.0f);
    q.run(12, Record().word(0).word(0), ParticleTestCloud({16}, 1, 1));
    EXPECT_EQ(q.at<float>(0, 0), 0.0f); // too short to normalise
}

TEST(ParticleOutputChannels, CurveScaledWritesOneOrBothWords) {
    ParticleTestCloud cloud({4}, 1, 1);
    cloud.f(0, 0) = 3.0f;
    Output o;
    auto record = [](u32 out, u32 component) {
        // 0xFFFFFFFF stands in both time channel words for no channel, so the curve is read at
        // normalized_time.
        Record r = Record().word(0).word(0xFFFFFFFFu).word(0xFFFFFFFFu).word(out);
        return std::vector<u8>(r.curve({{0, 0}, {1, 2}}).flag(1).word(component));
    };
    o.run(3, record(0, 1), cloud); // 1 at the system's time 0.5, times 3
    EXPECT_EQ(o.at<float>(0, 0), 0.0f);
    EXPECT_EQ(o.at<float>(0, 4), 3.0f);
    // Component 2 writes the value to both words of the pair, while 1 above wrote just the second.
    o.run(3, record(8, 2), cloud);
    EXPECT_EQ(o.at<float>(0, 8), 3.0f);
    EXPECT_EQ(o.at<float>(0, 12), 3.0f);
}

TEST(ParticleOutputCamera, CullingMovesTheLastRecordIn) {
    ParticleTestCloud cloud({4}, 3, 3);
    Output o;
    const u32 opacities[3] = {0, 5, 0};
    for (u32 i = 0; i < 3; ++i) {
        o.out.resize(16 * 3);
        o.put<u32>(i, 0, opacities[i] << 24);
        // The second word remembers the original index, which tells afterwards which record
        // survived.
        o.put<u32>(i, 4, i);
    }
    // Records 0 and 2 both have opacity 0. A forward walk that moved record 2 into slot 0 without
    // testing it again would keep it.
    const ParticleChannels view = o.run(9, Record().word(0).word(0xFFFFFFFFu), cloud);
    EXPECT_EQ(view.count, 1u);
    EXPECT_EQ(o.at<u32>(0, 4), 1u);
}

TEST(ParticleOutputCamera, DistanceFade) {
    // Camera at the origin looking along +y (row 1).
    struct Case {
        float depth;
        u32 opacity;
        float value;
    } cases[] = {{1.5f, 100, 0.5f}, {9.5f, 50, 0.25f}, {5.0f, 200, 1.0f}, {0.5f, 0, 0.0f}, {11.0f, 0, 0.0f}};
    for (const Case &k : cases) {
        ParticleTestCloud cloud({16}, 1, 1);
        cloud.v(0, 0) = {3, k.depth, 7, 1};
        Output o;
        o.out.resize(16);
        o.put<u32>(0, 0, 0xC8123456u);
        o.put<float>(0, 4, 1.0f);
        // Fades in from depth 1 over 1 unit and out towards depth 10 over 2: depth 1.5 gives 0.5,
        // and 9.5 gives (10 - 9.5) / 2 = 0.25. The particle's x and z do not count, and the
        // opacity 0xC8 = 200 is scaled by the same factor.
        o.run(8, Record().word(0).word(0).word(4).reals({1, 1, 10, 2}), cloud);
        EXPECT_EQ(o.at<u32>(0, 0) >> 24, k.opacity) << k.depth;
        EXPECT_EQ(o.at<u32>(0, 0) & 0xFFFFFFu, 0x123456u);
        EXPECT_FLOAT_EQ(o.at<float>(0, 4), k.value) << k.depth;
    }
}

TEST(ParticleOutputCamera, StretchFramesAspectsAndAxes) {
    ParticleTestCloud cloud({16}, 1, 1);
    cloud.v(0, 0) = {0, 0, 0, 0};
    Output o;
    o.stride = 64;
    // A zero vector has no direction to stretch along, so fixed axes come out instead of NaN.
    o.run(11, Record().word(0).word(0).word(12).zeros(12), cloud);
    EXPECT_EQ(o.at<Vector3>(0, 0).x, 1.0f);
    EXPECT_EQ(o.at<Vector3>(0, 12).y, -1.0f);

    // Speed 5 with an empty input range: the output minimum.
    cloud.v(0, 0) = {3, 4, 0, 0};
    o.put<float>(0, 28, 2.0f);
    // The factor 0.5 multiplies the second float of the pair at 24: 2 * 0.5 = 1.
    o.run(10, Record().word(0).word(24).reals({1, 1, 0.5f, 3}), cloud);
    EXPECT_EQ(o.at<float>(0, 28), 1.0f);
    o.put<float>(0, 28, 2.0f);
    o.run(10, Record().word(0).word(24).reals({0, 10, 1, 3}), cloud); // 5 of 10: 2
    EXPECT_EQ(o.at<float>(0, 28), 4.0f);

    o.put<float>(0, 32, 2.0f);
    o.put<float>(0, 36, 4.0f);
    o.run(13, Record().word(32).word(40).word(1), cloud);
    EXPECT_EQ(o.at<float>(0, 40), 1.0f);
    EXPECT_EQ(o.at<float>(0, 44), 2.0f);

    o.put<float>(0, 48, 0.0f);
    o.run(15, Record().word(48).word(0).word(12), cloud);
    EXPECT_EQ(o.at<Vector3>(0, 0).y, 1.0f);
    EXPECT_EQ(o.at<Vector3>(0, 12).x, 1.0f);

    // Screen angle of a vector along the camera's right row.
    o.run(6, Record().word(0).word(52), cloud);
    // The vector is (3, 4, 0); its 4 lies along the view direction and drops out, leaving -pi / 2.
    EXPECT_FLOAT_EQ(o.at<float>(0, 52), atan2f(-3.0f, 0.0f));
}

TEST(ParticleOutputCamera, RibbonDistancesFromHeadToTail) {
    // Particles at x = 2, 3, 4, ordered tail (index 2) to head (index 0); the emitter at 0.
    ParticleTestCloud cloud({16}, 3, 3);
    for (u32 i = 0; i < 3; ++i)
        cloud.v(0, i) = {2.0f + float(i), 0, 0, 1};
    struct Case {
        u8 absolute;
        float expected[3];
    } cases[] = {{1, {2, 3, 4}}, {0, {0.5f, 0.75f, 1}}};
    for (const Case &k : cases) {
        Output o;
        o.extra.resize(12 + 12);
        const u32 order[3] = {2, 1, 0};
        memcpy(o.extra.data() + 12, order, 12);
        // Absolute distances are measured from the emitter through the head to the tail. Otherwise
        // they are divided by the tail's 4, giving 2 / 4, 3 / 4 and 1.
        o.run(16, Record().word(0).word(12).word(0).word(0).flag(k.absolute), cloud);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(o.at<float>(i, 12), k.expected[i]) << i << " " << int(k.absolute);
        EXPECT_EQ(o.at<Vector3>(0, 0).x, 1.0f);
        EXPECT_EQ(o.at<Vector3>(2, 0).x, 1.0f); // the tail repeats the last direction
    }
    // A ribbon of no length: distances 0.
    ParticleTestCloud still({16}, 2, 2);
    still.v(0, 0) = still.v(0, 1) = {0, 0, 0, 1};
    Output o;
    o.extra.resize(12 + 8);
    const u32 order[2] = {0, 1};
    memcpy(o.extra.data() + 12, order, 8);
    // The relative form would divide 0 by 0 here, so the zeros also rule out NaN.
    o.run(16, Record().word(0).word(12).word(0).word(0).flag(0), still);
    EXPECT_EQ(o.at<float>(0, 12), 0.0f);
    EXPECT_EQ(o.at<float>(1, 12), 0.0f);

    // Snapping the head moves it onto the emitter and shortens its distance.
    const float origin[3] = {0, 0, 1};
    // The order ends with index 1, so particle 1 is the head that gets moved.
    memcpy(o.extra.data(), origin, 12);
    o.put<float>(1, 0, 0.0f);
    o.put<float>(1, 4, 0.0f);
    o.put<float>(1, 8, 4.0f);
    o.put<float>(1, 12, 5.0f);
    o.run(17, Record().word(12).word(0).word(1), still);
    // The head moves from z = 4 to the emitter's z = 1, and those 3 units come off its distance: 5
    // - 3 = 2.
    EXPECT_EQ(o.at<float>(1, 8), 1.0f);
    EXPECT_EQ(o.at<float>(1, 12), 2.0f);
}

TEST(ParticleShaderCondition, HasVisualizerChannelsNeedsEveryName) {
    // A channel list of a position (semantic 0) and a tangent (semantic 2), then a pivot left out
    // by the count.
    std::vector<u8> list =
        Record().word(2).word(0).zeros(16).word(2).zeros(16).word(4).word(0).word(6).zeros(8);
    // Pads to the full list of ten 20-byte entries after the count.
    list.resize(204, 0);
    const u32 tangent = IdString32("tangent").id(), pivot = IdString32("pivot").id();
    const ConditionFunctionEntry e = particle_shader_condition::entry(list.data());
    EXPECT_EQ(e.name, IdString32("has_visualizer_channels").id());
    struct Case {
        std::vector<u32> names;
        u32 expected;
    } cases[] = {{{}, 1}, {{tangent}, 1}, {{tangent, pivot}, 0}, {{IdString32("binormal").id()}, 0}};
    // An empty list of names is met by any layout, so it gives 1.
    for (const Case &k : cases)
        EXPECT_EQ(e.function(k.names.data(), u32(k.names.size()), e.user_data), k.expected) << k.names.size();
    // Sets the low byte of the count. The entry made earlier sees the change because its user_data
    // refers to this list instead of a copy, so the list has to outlive the entry.
    list[0] = 3; // now the pivot counts too
    EXPECT_EQ(e.function(std::vector<u32>{tangent, pivot}.data(), 2, e.user_data), 1u);
}
