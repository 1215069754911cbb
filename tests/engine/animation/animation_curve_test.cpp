/*
 * Curve resources are built in memory by write_animation_curves, then validated, sampled and
 * loaded, both whole and with single fields damaged. Samples go through one fixture helper that
 * starts from dirty output arrays, so every sampling test also checks that old contents are
 * cleared. The missing-curve, damage and load tests reuse the same two-curve data as the first
 * sampling tests, and the byte offsets used for damage are those of its first entry. Calls
 * expected to be fatal run inside CrashCapture, which turns them into an exit code and a report to
 * compare.
 */
#include "engine/animation/animation_curve.h"

#include "game_data/animation_curves_writer.h"
#include "foundation/collection/array.h"
#include "foundation/config/global_allocators.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// One sample flattened: the floats of all value types follow one another in the order of kinds,
// and a negative kind adds no floats, so the two vectors need not match in length.
struct Sampled {
    std::vector<i32> kinds;
    std::vector<float> values;
};

class AnimationCurveTest : public WithGlobalAllocators {
protected:
    // The names are hashed here, so a test can pass plain strings. The results are copied into
    // std::vector because the two Arrays end with this call.
    Sampled sample(const CurvesBlock &block, const char *object, const char *parameter, float time,
                   bool interpolate = true) {
        Array<i32> kinds(allocator);
        Array<float> values(allocator);
        // Left-overs of an earlier sample must go.
        kinds.push_back(99);
        values.push_back(99.0f);
        animation_curve::sample(block.data, IdString32(object), IdString32(parameter), time, interpolate,
                                kinds, values);
        return {std::vector<i32>(kinds.begin(), kinds.end()),
                std::vector<float>(values.begin(), values.end())};
    }

    TestAllocator allocator;
};

// Padded keys of three values, the second of them "no value"; then a float curve with keys at 0, 1
// and 3, which ends the data.
const std::vector<CurveFixture> CURVES = {
    {"door",
     "offset",
     {ANIMATION_CURVE_VECTOR2, -1, ANIMATION_CURVE_VECTOR3},
     {{0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 4.0f, 10.0f, 20.0f, 30.0f}},
     8},
    {"door", "angle", {ANIMATION_CURVE_FLOAT}, {{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 40.0f}}},
};

// Times outside the keys clamp to the first or last one, and NAN gives the first. Between keys,
// time 2 lies halfway from key 1 (20) to key 3 (40) and gives 30. Without interpolation the
// earlier key holds until the next is reached: 2.9 still gives 20, 3.0 gives 40.
TEST_F(AnimationCurveTest, FindsTheKeysAroundTheTime) {
    const CurvesBlock block(write_animation_curves(CURVES));
    ASSERT_TRUE(animation_curve::validate(block.data, block.size));
    struct Case {
        float time;
        bool interpolate;
        float expected;
    } cases[] = {
        {-1.0f, true, 10.0f},  {0.0f, true, 10.0f},  {0.5f, true, 15.0f},   {1.0f, true, 20.0f},
        {2.0f, true, 30.0f},   {3.0f, true, 40.0f},  {100.0f, true, 40.0f}, {-1.0f, false, 10.0f},
        {0.99f, false, 10.0f}, {2.9f, false, 20.0f}, {3.0f, false, 40.0f},  {9.0f, false, 40.0f},
        {NAN, true, 10.0f},
    };
    for (const Case &c : cases) {
        const Sampled s = sample(block, "door", "angle", c.time, c.interpolate);
        EXPECT_THAT(s.kinds, ElementsAre(ANIMATION_CURVE_FLOAT)) << c.time;
        EXPECT_THAT(s.values, ElementsAre(c.expected)) << c.time << " interpolate " << c.interpolate;
    }
}

TEST_F(AnimationCurveTest, ValuesFollowTheirTypesAndNegativeTypesHaveNoWords) {
    const CurvesBlock block(write_animation_curves(CURVES));
    // Time 1 is halfway between the keys at 0 and 2, so (1, 2) and (3, 4) give (2, 3), while zero
    // and (10, 20, 30) give (5, 10, 15). Five floats come back for three kinds, as -1 takes none.
    const Sampled s = sample(block, "door", "offset", 1.0f);
    EXPECT_THAT(s.kinds, ElementsAre(ANIMATION_CURVE_VECTOR2, -1, ANIMATION_CURVE_VECTOR3));
    EXPECT_THAT(s.values, ElementsAre(2.0f, 3.0f, 5.0f, 10.0f, 15.0f));
    EXPECT_TRUE(animation_curve::has_data(block.data, IdString32("door"), IdString32("offset")));
    // The pair is ordered: the same two names swapped must not find the curve.
    EXPECT_FALSE(animation_curve::has_data(block.data, IdString32("offset"), IdString32("door")));
}

TEST_F(AnimationCurveTest, KeysCloserThanAMicrosecondAreNotInterpolated) {
    // Two float steps above 1 is about 2.4e-7, which leaves exactly one representable time
    // strictly between the two keys to sample at.
    const float t0 = 1.0f, t1 = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    ASSERT_LT(double(t1) - double(t0), 1e-6);
    const CurvesBlock block(write_animation_curves(
        {{"o", "p", {ANIMATION_CURVE_FLOAT}, {{t0, 5.0f}, {t1, 7.0f}, {2.0f, 9.0f}}}}));
    // Interpolating would give about 6; the earlier key's 5 shows that the tiny interval is not
    // divided by.
    EXPECT_THAT(sample(block, "o", "p", std::nextafter(1.0f, 2.0f)).values, ElementsAre(5.0f));
    // Keys further apart still blend: halfway from 7 to 9 is 8. The tolerance is there because t1
    // is not exactly 1.
    EXPECT_THAT(sample(block, "o", "p", 1.5f).values, ElementsAre(testing::FloatNear(8.0f, 1e-5f)));
}

TEST_F(AnimationCurveTest, QuaternionsTakeTheShortArc) {
    // Sine and cosine of 45 degrees, the half angle of a quarter turn.
    const float h = std::sqrt(0.5f);
    // The second key is a quarter turn about z on the opposite hemisphere.
    const CurvesBlock block(
        write_animation_curves({{"o",
                                 "q",
                                 {ANIMATION_CURVE_QUATERNION},
                                 {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, -h, -h}}}}));
    // Halfway along the short arc is an eighth turn, whose half angle is pi / 8. Blending without
    // regard to the opposite sign would go the long way round.
    const Sampled s = sample(block, "o", "q", 0.5f);
    // A quaternion and its negative are the same rotation, so the result is brought to a positive
    // w before comparing.
    const float sign = s.values[3] < 0.0f ? -1.0f : 1.0f;
    const float expected[] = {0.0f, 0.0f, std::sin(float(M_PI) / 8.0f), std::cos(float(M_PI) / 8.0f)};
    ASSERT_EQ(s.values.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sign * s.values[i], expected[i], 1e-5f) << i;
    EXPECT_THAT(sample(block, "o", "q", 0.5f, false).values, ElementsAre(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(AnimationCurveTest, MatricesBlendRotationAndTranslationAndDropScale) {
    // Twice the identity at the origin, then a quarter turn about z at (10, 20, 30).
    const std::vector<float> a = {0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const std::vector<float> b = {2, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const CurvesBlock block(write_animation_curves({{"o", "m", {ANIMATION_CURVE_MATRIX4X4}, {a, b}}}));
    // Halfway gives a turn of 45 degrees and half the translation, (5, 10, 15). The expected rows
    // have unit length although those of the first key have length 2.
    const Sampled s = sample(block, "o", "m", 1.0f);
    const float c = std::cos(float(M_PI) / 4.0f);
    const float expected[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 5, 10, 15, 1};
    ASSERT_EQ(s.values.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(s.values[i], expected[i], 1e-5f) << i;
    // Without interpolation the key is returned as stored, its scale of 2 included. The iterator
    // skips the key's time.
    EXPECT_THAT(sample(block, "o", "m", 1.0f, false).values,
                ElementsAreArray(std::vector<float>(a.begin() + 1, a.end())));
}

TEST_F(AnimationCurveTest, AMissingCurveIsFatal) {
    const CurvesBlock block(write_animation_curves(CURVES));
    CrashCapture crash;
    // The object exists and only the parameter is unknown, so a match on the object alone is not
    // enough.
    EXPECT_EQ(crash.exit_code_of([&] { sample(block, "door", "colour", 0.0f); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    char expected[128];
    snprintf(expected, sizeof expected,
             "Cannot locate animation curve data for object #ID[%08x], parameter #ID[%08x]",
             IdString32("door").id(), IdString32("colour").id());
    EXPECT_EQ(crash.reports[0].message, expected);
    EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/engine/animation/animation_curve:"));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("tarrowen::animation_curve::sample"));
}

// Offsets of entry 0's fields in the fixture's bytes.
enum : size_t {
    // The tag at byte 0 and the curve count at byte 4 come first. Entry 0's key offset is thus at
    // byte 20 and its first value type, at ENTRY + 28, at byte 36.
    ENTRY = 8,
    KEY_OFFSET = ENTRY + 12,
    KEY_COUNT = ENTRY + 16,
    STRIDE = ENTRY + 20,
    VALUES = ENTRY + 24
};

// The string is taken by value, so the caller's bytes stay intact. Four bytes from offset on must
// lie within it.
std::string patched(std::string bytes, size_t offset, u32 value) {
    memcpy(&bytes[offset], &value, 4);
    return bytes;
}

TEST_F(AnimationCurveTest, RefusesResourcesWhoseCurvesLeaveTheData) {
    const std::string good = write_animation_curves(CURVES);
    {
        const CurvesBlock block(good);
        EXPECT_TRUE(animation_curve::validate(block.data, block.size));
    }
    // Every cut of the data loses some key.
    for (size_t n = 0; n < good.size(); ++n) {
        // The first round passes no bytes at all, the last all but one.
        const CurvesBlock block(good.substr(0, n));
        EXPECT_FALSE(animation_curve::validate(block.data, block.size)) << n;
    }
    std::string bad_type = good;
    bad_type[ENTRY + 28] = 6;
    // Each case breaks one field of otherwise good data. An offset of size - 8 leaves too little
    // room for a key of 24 bytes (a time and five floats). Others aim at 32-bit overflow:
    // 0xFFFFFFFC + 4 wraps to 0, and so does a stride of 0x80000000 times two keys.
    const std::pair<const char *, std::string> cases[] = {
        {"tag", patched(good, 0, 0x399D3DD4)},
        {"curve count", patched(good, 4, 100)},
        {"huge curve count", patched(good, 4, 0x10000000)},
        {"key offset", patched(good, KEY_OFFSET, u32(good.size()) - 8)},
        {"wrapping key offset", patched(good, KEY_OFFSET, 0xFFFFFFFC)},
        {"no keys", patched(good, KEY_COUNT, 0)},
        {"many keys", patched(good, KEY_COUNT, 0xFFFFFFFF)},
        {"stride shorter than a key", patched(good, STRIDE, 4)},
        {"huge stride", patched(good, STRIDE, 0x80000000)},
        {"five values", patched(good, VALUES, 5)},
        {"unknown type", bad_type},
    };
    for (const auto &[name, bytes] : cases) {
        const CurvesBlock block(bytes);
        EXPECT_FALSE(animation_curve::validate(block.data, block.size)) << name;
    }
    // One key needs no stride.
    const std::string single = write_animation_curves({{"o", "p", {ANIMATION_CURVE_FLOAT}, {{0.0f, 1.0f}}}});
    const CurvesBlock block(patched(single, STRIDE, 0));
    EXPECT_TRUE(animation_curve::validate(block.data, block.size));
    // Time 5 lies past the only key, so its value is held and the zero stride does no harm.
    EXPECT_THAT(sample(block, "o", "p", 5.0f).values, ElementsAre(1.0f));
}

TEST_F(AnimationCurveTest, LoadKeepsSoundResourcesAndADamagedOneIsFatalByName) {
    // The archive gets an allocator of its own, so what remains in the fixture's allocator at the
    // end can only come from the loaded resource.
    TestAllocator a;
    const std::string good = write_animation_curves(CURVES);
    const std::string bad = patched(good, KEY_COUNT, 0);
    const IdString64 name("units/door");
    const auto load = [&](const std::string &bytes) {
        InputArchive archive(make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0,
                             bytes.size(), a);
        return animation_curve::load(nullptr, &name, archive, allocator, nullptr);
    };
    void *data = load(good);
    ASSERT_NE(data, nullptr);
    // The loaded resource is the file's bytes unchanged at a 16-byte aligned address; the caller
    // owns it and returns it to the allocator passed to load.
    EXPECT_EQ(uintptr_t(data) % 16, 0u);
    EXPECT_EQ(memcmp(data, good.data(), good.size()), 0);
    allocator.deallocate(data);

    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { load(bad); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message,
                HasSubstr(std::string("animation_curves `") + name.to_string() + "` is damaged"));
    // The good block was freed above, so this also requires the fatal load to leave no block
    // behind.
    EXPECT_TRUE(allocator.blocks.empty());
}

} // namespace
