/*
 * Checks evaluate_curve against small key tables: linear, quaternion and hermite keys, times
 * before and after the keys, and the fatal error for a kind it does not know. The Curve helper
 * builds a StoryCurve with its key area and keeps one CurveSample between calls, so a later sample
 * starts from the cursor, time and values the last one left. Some tests depend on that carried
 * state; in the case tables every case has a Curve of its own and starts from zero.
 */
#include "application/story/curves.h"
#include "application/story/story_data.h"
#include "support/crash_capture.h"

#include <cfloat>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// A curve over keys given as (time, then dimension floats) rows.
struct Curve {
    // Needs at least one row, and rows of equal length, since the dimension comes from the first
    // row alone: {2, 7} gives dimension 1, {0, 0, 0, 1} gives 3.
    Curve(u32 kind, std::vector<std::vector<float>> rows, u32 before = CURVE_CONSTANT,
          u32 after = CURVE_CONSTANT) {
        c.kind = kind;
        c.dimension = u32(rows[0].size() - 1);
        c.key_count = u32(rows.size());
        c.before = before;
        c.after = after;
        c.key_offset = 3; // keys need not start the area
        // Filler in front of the keys: a lookup that ignored key_offset would read -99 as a time
        // or a value.
        keys.resize(3, -99.0f);
        for (const auto &r : rows)
            keys.insert(keys.end(), r.begin(), r.end());
    }
    // Returns a copy, while `s` stays behind as the input of the next call.
    CurveSample sample(float t) {
        evaluate_curve(t, c, keys.data(), s);
        return s;
    }
    float at(float t) { return sample(t).value[0]; }
    StoryCurve c = {};
    std::vector<float> keys;
    CurveSample s = {};
};

TEST(StoryCurves, ScalarSamplesInsideAndOutsideTheKeys) {
    // As the in tangent of a kind 2 key (time, value, in, out) this marks a step: before {2, 5,
    // STEP, 0} the curve holds the previous value 1, even at 1.99.
    const float STEP = FLT_MAX;
    struct Case {
        const char *what;
        Curve curve;
        float t, expected;
    };
    const std::vector<std::vector<float>> ramp = {{0, 0}, {2, 10}};
    // Cycling over {1, 0}, {3, 4} has a span of 2, so 6.5 lies in repetition 2 and samples 2.5,
    // which is 3. Oscillating runs odd repetitions backwards: with keys from 0 to 2, time 3.5
    // samples 0.5, where a plain cycle would sample 1.5 and give 5.5. Time 3 samples 1 either way,
    // so only the 3.5 case proves the mirroring. A single key has no span to repeat and no slope,
    // hence its value at any time.
    Case cases[] = {
        {"one key, any time", Curve(0, {{2, 7}}, CURVE_CYCLE, CURVE_LINEAR), -5, 7},
        {"one key, after", Curve(0, {{2, 7}}, CURVE_CYCLE, CURVE_LINEAR), 9, 7},
        {"at the first key", Curve(0, {{0, 1}, {2, 5}}, CURVE_LINEAR, CURVE_LINEAR), 0, 1},
        {"at the last key", Curve(0, {{0, 1}, {2, 5}}, CURVE_LINEAR, CURVE_LINEAR), 2, 5},
        {"equal key times give the first", Curve(0, {{1, 3}, {1, 8}, {2, 0}}), 1, 3},
        {"hermite with tangents", Curve(2, {{0, 0, 0, 1}, {1, 1, 1, 0}}), 0.25f, 0.25f},
        {"step key holds", Curve(2, {{0, 1, 0, 0}, {2, 5, STEP, 0}}), 1.99f, 1},
        {"step key, after it", Curve(2, {{0, 1, 0, 0}, {2, 5, STEP, 0}}), 2.5f, 5},
        {"constant before", Curve(0, ramp), -3, 0},
        {"linear kind 0 before", Curve(0, {{0, 0}, {2, 4}}, CURVE_LINEAR, CURVE_LINEAR), -1, -2},
        {"linear kind 0 after", Curve(0, {{0, 0}, {2, 4}}, CURVE_LINEAR, CURVE_LINEAR), 3, 6},
        {"linear kind 2 before: first in tangent", Curve(2, {{1, 2, 3, 0}, {2, 5, 0, -1}}, CURVE_LINEAR), 0,
         -1},
        {"linear kind 2 after: last out tangent", Curve(2, {{1, 2, 3, 0}, {2, 5, 0, -1}}, 0, CURVE_LINEAR), 4,
         3},
        {"cycle after (n = 2)", Curve(0, {{1, 0}, {3, 4}}, CURVE_CYCLE, CURVE_CYCLE), 6.5f, 3},
        {"cycle before (n = -1)", Curve(0, {{1, 0}, {3, 4}}, CURVE_CYCLE, CURVE_CYCLE), 0.5f, 3},
        {"oscillate odd", Curve(0, {{0, 0}, {1, 1}, {2, 10}}, 0, CURVE_OSCILLATE), 3, 1},
        {"oscillate odd mirrors", Curve(0, {{0, 0}, {1, 1}, {2, 10}}, 0, CURVE_OSCILLATE), 3.5f, 0.5f},
        {"oscillate even", Curve(0, {{0, 0}, {1, 1}, {2, 10}}, 0, CURVE_OSCILLATE), 5.5f, 5.5f},
        {"cycle with offset after", Curve(0, ramp, CURVE_CYCLE_WITH_OFFSET, CURVE_CYCLE_WITH_OFFSET), 3, 15},
        {"cycle with offset before", Curve(0, ramp, CURVE_CYCLE_WITH_OFFSET, CURVE_CYCLE_WITH_OFFSET), -1,
         -5},
    };
    for (Case &c : cases)
        EXPECT_FLOAT_EQ(c.curve.at(c.t), c.expected) << c.what;
}

// Every repetition further out adds the rise from the first to the last value once more (the first
// value is not 0, so the rise is not the last value); quaternions repeat without an offset.
TEST(StoryCurves, CycleWithOffsetShiftsEachRepetitionByTheRise) {
    const u32 C = CURVE_CYCLE_WITH_OFFSET;
    const std::vector<std::vector<float>> rise = {{1, 2}, {3, 6}};                // span 2, rise 4
    const std::vector<std::vector<float>> hermite = {{1, 2, 5, 5}, {3, 6, 5, 5}}; // the same keys
    // Worked for 8.5: repetition 3 samples 2.5, which is 5, and three rises of 4 make 17. For -4.5
    // it is repetition -3, sampling 1.5, which is 3, less 12.
    struct Case {
        const char *what;
        Curve curve;
        float t, expected;
    } cases[] = {
        {"two cycles after, at the repetition's start", Curve(0, rise, C, C), 5, 10},
        {"three cycles after, inside", Curve(0, rise, C, C), 8.5f, 17},
        {"three cycles before, inside", Curve(0, rise, C, C), -4.5f, -9},
        {"two cycles before, at the repetition's start", Curve(0, rise, C, C), -3, -6},
        {"hermite keys, three cycles after", Curve(2, hermite, C, C), 7, 14},
    };
    for (Case &c : cases)
        EXPECT_FLOAT_EQ(c.curve.at(c.t), c.expected) << c.what;

    // Time 4 is the start of repetition 2, so the first key comes back as it is; adding the rise
    // twice would give 2 in x and -1 in w.
    Curve turn(1, {{0, 0, 0, 0, 1}, {2, 1, 0, 0, 0}}, C, C);
    const CurveSample s = turn.sample(4);
    EXPECT_FLOAT_EQ(s.value[0], 0) << "no offset for a quaternion";
    EXPECT_FLOAT_EQ(s.value[3], 1);
}

TEST(StoryCurves, TheCursorFollowsTheTimeAndOnlyTheRangeWritesTheTime) {
    Curve c(0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(c.sample(2.5f).cursor, 2u);
    EXPECT_EQ(c.sample(0.5f).cursor, 0u) << "a jump back walks the cursor down";
    // The cursor names the key that opens an interval, so with four keys its highest value is 2,
    // even exactly on the last key.
    EXPECT_EQ(c.sample(3.0f).cursor, 2u) << "never on the last key";
    EXPECT_FLOAT_EQ(c.s.time, 3.0f);
    EXPECT_FLOAT_EQ(c.sample(7.0f).value[0], 3.0f);
    EXPECT_FLOAT_EQ(c.s.time, 3.0f) << "extrapolation leaves the time";

    // Mode 7 is none of the known ones; 42 is planted to show that the old value survives.
    Curve unknown(0, {{0, 0}, {2, 4}}, 7, 7);
    unknown.s.value[0] = 42;
    EXPECT_FLOAT_EQ(unknown.at(-1), 42) << "an unknown mode writes nothing";
    EXPECT_FLOAT_EQ(unknown.at(5), 42);
}

TEST(StoryCurves, QuaternionsTakeTheShorterArcAndNormalise) {
    const float h = 0.70710678f;
    // The dot product of the two keys is -h, below 0, so the first is negated before blending.
    // Halfway that gives (0, 0, -0.354, -0.854), of length 0.924, and dividing by the length gives
    // the expected numbers.
    Curve turn(1, {{0, 0, 0, 0, 1}, {1, 0, 0, -h, -h}});
    const CurveSample s = turn.sample(0.5f);
    EXPECT_NEAR(s.value[2], -0.38268343f, 1e-6f) << "from -q0 towards q1: a 45 degree turn";
    EXPECT_NEAR(s.value[3], -0.92387953f, 1e-6f);
    EXPECT_EQ(s.value[0], 0.0f);

    // A blend of length 0 cannot be normalised; the identity rotation is the result instead.
    Curve zero(1, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
    const CurveSample z = zero.sample(0.5f);
    EXPECT_THAT(std::vector<float>(z.value, z.value + 4), testing::ElementsAre(0, 0, 0, 1));
    const CurveSample after = turn.sample(4.0f);
    EXPECT_THAT(std::vector<float>(after.value, after.value + 4), testing::ElementsAre(0, 0, -h, -h))
        << "constant after copies all four";
}

TEST(StoryCurves, AnUnknownKindIsFatalWhenSampledInsideItsKeys) {
    CrashCapture crash;
    // The two modes differ on purpose: constant only copies a key, while linear needs the kind to
    // find a slope and so reaches the second fatal error.
    Curve c(5, {{0, 0}, {2, 4}}, CURVE_CONSTANT, CURVE_LINEAR);
    EXPECT_FLOAT_EQ(c.at(-1), 0) << "constant needs no kind";
    crash.exit_code_of([&] { c.at(1); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].details, testing::HasSubstr("Unknown curve type."));
    EXPECT_THAT(crash.reports[0].details, testing::HasSubstr("runtime/application/story/curves:148"));
    // Cleared so that the count of one below belongs to the second crash alone.
    crash.reports.clear();
    crash.exit_code_of([&] { c.at(3); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].details, testing::HasSubstr("evaluate_curve_oob"));
}

} // namespace
} // namespace tarrowen::test
