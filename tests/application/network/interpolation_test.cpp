/*
 * Feeds timed samples to a GameObjectInterpolation and checks what evaluate writes into a plain
 * record. The record, the field indices and the config layout describe the same six fields in the
 * same order, so a change to one needs the others changed too. Each test adds a sample with a
 * target time, then calls evaluate with the current time and the step; the result is true once no
 * field is pending.
 */
#include "application/network/interpolation.h"

#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// FLOAT, VECTOR3, BOOL, INT and QUATERNION, all interpolated, then a plain INT.
struct Record {
    float f;
    float v[3];
    u32 b;
    i32 i;
    float q[4];
    i32 plain;
};
// These are positions in the object's field list, which layout() fills with types 0 to 5 in this
// same order.
enum : u32 { F_FIELD, V_FIELD, B_FIELD, I_FIELD, Q_FIELD, PLAIN_FIELD };

TypeRecord interpolated(TypeRecord t, float snap) {
    t.interpolated = 1;
    t.snap_threshold = snap;
    return t;
}

ConfigLayout layout() {
    ConfigLayout c;
    // The last argument is the snap threshold: the float may move 100 before it jumps, the vector
    // only 1.
    c.types = {interpolated(float_type(FLOAT, -100, 100, 16), 100),
               interpolated(float_type(VECTOR3, -100, 100, 16), 1),
               interpolated(bool_type(), 2),
               interpolated(int_type(-100, 8), 1000),
               interpolated(plain_type(QUATERNION, 32), 2),
               int_type(0, 8)};
    c.objects = {{{0, 1, 2, 3, 4, 5}}};
    return c;
}

class InterpolationTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    InterpolationTest() : loaded(allocator, layout()) {
        EXPECT_TRUE(loaded.ok) << loaded.problem;
        interpolation =
            std::make_unique<GameObjectInterpolation>(loaded.config, loaded.config.objects[0], allocator);
    }

    TestAllocator allocator;
    LoadedConfig loaded;
    // Declared after loaded and allocator, which it is built from, so it is destroyed before them.
    std::unique_ptr<GameObjectInterpolation> interpolation;
    Record r{};
};

TEST_F(InterpolationTest, AFloatCoversHalfTheWayWhenDtIsHalfTheTimeLeftThenArrives) {
    const float ten = 10;
    interpolation->add_sample(F_FIELD, 1.1f, &ten);
    // Every other field still sits at its target (zero), so only the float is pending.
    EXPECT_FALSE(interpolation->evaluate(&r, 1.0f, 0.1f));
    // The share covered is dt / (time left + dt): 0.1 / (0.1 + 0.1) is a half, so 0 moves to 5.
    EXPECT_FLOAT_EQ(r.f, 5.0f);
    EXPECT_TRUE(interpolation->evaluate(&r, 1.1f, 0.1f));
    EXPECT_EQ(r.f, 10.0f);
    EXPECT_EQ(*static_cast<const float *>(interpolation->target_value(F_FIELD)), 10.0f);
}

TEST_F(InterpolationTest, AVectorMovedBeyondTheSnapThresholdJumpsAtOnce) {
    const float near[3] = {0.5f, 0, 0}, far[3] = {5, 0, 0};
    interpolation->add_sample(V_FIELD, 2.0f, near);
    interpolation->evaluate(&r, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(r.v[0], 0.5f * 0.5f / 1.5f); // within the threshold: blended
    interpolation->add_sample(V_FIELD, 2.0f, far);
    interpolation->evaluate(&r, 1.0f, 0.5f);
    // The target is now about 4.8 away from the value in r, above the threshold of 1, so it is
    // written at once although its time is 2.0.
    EXPECT_EQ(r.v[0], 5.0f);
}

TEST_F(InterpolationTest, BoolsAndIntsSwitchAtTheTargetTime) {
    const u32 yes = 1;
    const i32 seven = 7;
    r.plain = 3;
    interpolation->add_sample(B_FIELD, 2.0f, &yes);
    interpolation->add_sample(I_FIELD, 2.0f, &seven);
    // Halfway in time a blended int would read 3 or 4; both fields must still hold their old
    // values.
    EXPECT_FALSE(interpolation->evaluate(&r, 1.5f, 0.5f));
    EXPECT_EQ(r.b, 0u);
    EXPECT_EQ(r.i, 0);
    EXPECT_TRUE(interpolation->evaluate(&r, 2.0f, 0.5f));
    EXPECT_EQ(r.b, 1u);
    EXPECT_EQ(r.i, 7);
    EXPECT_EQ(r.plain, 3); // not interpolated: left alone
}

TEST_F(InterpolationTest, QuaternionsBlendTheShortWayAndACancelledBlendIsTheIdentity) {
    // A small turn about z, stored with the opposite sign of the current rotation.
    const float s = std::sin(0.1f), c = std::cos(0.1f);
    const float opposite[4] = {0, 0, -s, -c};
    // r starts as all zeros, so w has to be set to make the current rotation the identity.
    r.q[3] = 1;
    interpolation->add_sample(Q_FIELD, 2.0f, opposite);
    interpolation->evaluate(&r, 1.5f, 0.5f);
    const float length = std::sqrt(r.q[0] * r.q[0] + r.q[1] * r.q[1] + r.q[2] * r.q[2] + r.q[3] * r.q[3]);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    // From the negated current rotation halfway toward the target: about a twentieth of a turn.
    EXPECT_LT(r.q[3], -0.99f);
    EXPECT_NEAR(r.q[2], -std::sin(0.05f), 1e-3f);

    // Blending zero with zero gives a quaternion of length zero, which cannot be normalised; the
    // identity is expected in its place.
    Record zero{};
    const float none[4] = {0, 0, 0, 0};
    interpolation->add_sample(Q_FIELD, 2.0f, none);
    interpolation->evaluate(&zero, 1.5f, 0.5f);
    EXPECT_EQ(zero.q[0], 0.0f);
    EXPECT_EQ(zero.q[3], 1.0f);
}

TEST_F(InterpolationTest, ASampleDueInThePastIsAppliedOnTheNextPass) {
    const float ten = 10;
    interpolation->add_sample(F_FIELD, 0.5f, &ten);
    EXPECT_TRUE(interpolation->evaluate(&r, 1.0f, 0.02f));
    EXPECT_EQ(r.f, 10.0f);
}

} // namespace
