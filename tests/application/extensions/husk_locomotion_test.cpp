// The husk smoothing and the root-motion turn that husks and animation-driven AI units share.
#include "application/extensions/extension_module_state.h"
#include "application/extensions/husk_locomotion.h"
#include "application/extensions/locomotion_math.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

using namespace extensions;

const Quaternion IDENTITY = {0, 0, 0, 1};

// A husk whose last network position is the origin, teleport count 0.
HuskLocomotionExtension resting_husk() {
    // Zeroing gives the resting state: no error offset, no velocity, last position at the origin.
    // The scales are then set to 1, as 0 would cancel whatever they multiply.
    HuskLocomotionExtension h = {};
    h.animation_translation_scale = {1, 1, 1};
    h.animation_rotation_scale = 1.0f;
    h.network_driven = h.full_rotation = true;
    return h;
}

HuskNetworkSample sample_at(Vector3 position, Vector3 velocity = {0, 0, 0}, u32 teleported = 0) {
    // The values are positional and must follow the field order of `HuskNetworkSample`. A test
    // that needs the rotation sets `has_rotation` itself.
    return {true, false, true, true, position, IDENTITY, velocity, teleported};
}

// The jump is absorbed into an offset of -0.3, so the first call still shows 0. Each later step of
// 0.05 s removes half of that offset, giving 0.15 and then 0.3, and the fourth call shows that it
// stops there.
TEST(HuskFollowTest, ANetworkJumpFadesOutOverATenthOfASecond) {
    HuskLocomotionExtension h = resting_husk();
    const HuskNetworkSample jumped = sample_at({0.3f, 0, 0});
    const float shown[] = {0.0f, 0.15f, 0.3f, 0.3f};
    for (float x : shown)
        EXPECT_NEAR(husk_follow(h, jumped, IDENTITY, 0.05f).position.x, x, 1e-5f);
}

// At speed 1, two steps of 0.05 s give 0.1. The slow case would move about 0.0045 if it were
// extrapolated, well above the tolerance, so a missing dead zone would show.
TEST(HuskFollowTest, TheNetworkVelocityIsExtrapolatedOutsideItsDeadZone) {
    struct Case {
        float vx, x_after_two, speed;
    } cases[] = {
        {std::sqrt(0.002f), 0.0f, 0.0f}, // |v|² 0.002: no motion
        {1.0f, 0.1f, 1.0f},
    };
    for (const Case &c : cases) {
        HuskLocomotionExtension h = resting_husk();
        const HuskNetworkSample s = sample_at({0, 0, 0}, {c.vx, 0, 0});
        husk_follow(h, s, IDENTITY, 0.05f);
        const HuskPose pose = husk_follow(h, s, IDENTITY, 0.05f);
        EXPECT_NEAR(pose.position.x, c.x_after_two, 1e-5f) << c.vx;
        EXPECT_NEAR(pose.velocity.x, c.speed, 1e-5f) << c.vx;
        EXPECT_NEAR(h.velocity.x, c.speed, 1e-5f) << c.vx;
    }
}

// The offset and velocity start non-zero so that leftovers show: a surviving offset would put x at
// 6 instead of 5, and taking the sample's velocity would give 1 instead of 2.
TEST(HuskFollowTest, ATeleportIncrementPlacesTheHuskAtTheNetworkPosition) {
    HuskLocomotionExtension h = resting_husk();
    h.error_offset = {1, 1, 1};
    h.velocity = {2, 0, 0};
    const HuskPose pose = husk_follow(h, sample_at({5, 6, 7}, {1, 0, 0}, 1), IDENTITY, 0.05f);
    EXPECT_EQ(pose.position.x, 5.0f);
    EXPECT_EQ(pose.position.y, 6.0f);
    EXPECT_EQ(pose.position.z, 7.0f);
    EXPECT_EQ(h.teleport_count, 1u);
    EXPECT_EQ(h.velocity.x, 2.0f); // kept on the teleport
    EXPECT_EQ(h.error_offset.x, 0.0f);
}

TEST(HuskFollowTest, TheRotationBlendsFifteenPerSecond) {
    const float half = 0.7853982f;
    HuskNetworkSample s = sample_at({0, 0, 0});
    s.has_rotation = true;
    s.rotation = {0, 0, std::sin(half), std::cos(half)}; // a quarter turn about z
    // Three quarters of the way: the normalised mix of a quarter of the start and three of the goal.
    const float z = 0.75f * std::sin(half), w = 0.25f + 0.75f * std::cos(half);
    // About 1.194 rad, where a constant-speed turn would give 1.178, so the test tells the two
    // blends apart. `atan2` ignores length, so the mix needs no normalising here.
    const float expected = 2.0f * std::atan2(z, w);
    // The weight is 15 * dt: 0.05 gives 0.75 and 1/15 gives exactly 1. A dt of 0.5 would give 7.5
    // and must be capped at 1, or the turn would overshoot.
    struct Case {
        float dt, yaw;
    } cases[] = {{0.05f, expected}, {1.0f / 15.0f, 2 * half}, {0.5f, 2 * half}};
    for (const Case &c : cases) {
        HuskLocomotionExtension h = resting_husk();
        EXPECT_NEAR(quaternion_yaw(husk_follow(h, s, IDENTITY, c.dt).rotation), c.yaw, 1e-5f) << c.dt;
    }
}

// Without the box, ten steps of 0.1 s at speed 20 would carry the husk about 20 along x and y. The
// box has no height, so z must stay exactly 0 despite the upward velocity.
TEST(HuskFollowTest, AConstrainedHuskStaysInItsBox) {
    HuskLocomotionExtension h = resting_husk();
    h.constrained = true;
    h.constraint_min = {-1, -1, 0};
    h.constraint_max = {1, 1, 0};
    for (int i = 0; i < 10; ++i) {
        const HuskPose pose = husk_follow(h, sample_at({0, 0, 0}, {20, -20, 1}), IDENTITY, 0.1f);
        EXPECT_LE(pose.position.x, 1.0f);
        EXPECT_GE(pose.position.y, -1.0f);
        EXPECT_EQ(pose.position.z, 0.0f);
    }
}

// Rotation by `angle` radians about the axis (x, y, z), which must have unit length for the result
// to be a unit quaternion.
Quaternion about(float x, float y, float z, float angle) {
    const float s = std::sin(angle / 2);
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// The root-motion turn keeps only the target's yaw relative to the current rotation, scaled.
TEST(RootMotionTurnTest, TurnsByTheScaledRelativeYaw) {
    const float DEGREE = 0.017453292f;
    const Quaternion pitched_yaw =
        quaternion_product(about(0, 0, 1, 60 * DEGREE), about(1, 0, 0, 20 * DEGREE));
    // From 30 to 90 degrees the relative yaw is 60, so scale 1 ends at 90 and scale 0 stays at 30.
    struct Case {
        Quaternion current, target;
        float scale, yaw;
    } cases[] = {
        {IDENTITY, about(0, 0, 1, 90 * DEGREE), 1.0f, 90 * DEGREE},
        {IDENTITY, about(0, 0, 1, 90 * DEGREE), 0.5f, 45 * DEGREE},
        {about(0, 0, 1, 30 * DEGREE), about(0, 0, 1, 90 * DEGREE), 1.0f, 90 * DEGREE},
        {about(0, 0, 1, 30 * DEGREE), about(0, 0, 1, 90 * DEGREE), 0.0f, 30 * DEGREE},
        {IDENTITY, pitched_yaw, 1.0f, 60 * DEGREE},
    };
    for (const Case &c : cases) {
        const Quaternion q = root_motion_turn(c.current, c.target, c.scale);
        EXPECT_NEAR(quaternion_yaw(q), c.yaw, 1e-4f) << c.scale;
        // This sum is the squared sine of half the tilt. Keeping the 20 degree pitch of
        // `pitched_yaw` would make it about 0.03.
        EXPECT_NEAR(q.x * q.x + q.y * q.y, 0.0f, 1e-6f) << "an upright unit stays upright";
    }
}

} // namespace
} // namespace tarrowen::test
