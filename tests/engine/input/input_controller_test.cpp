/*
 * Drives the shared controller code through a scripted device, which needs no hardware. A test
 * queues a value or adds a rumble effect and calls advance(), which updates the device and moves
 * time on, then reads edges and motor values back. Envelopes and dead zones are also checked by
 * calling their functions directly.
 */
#include "engine/input/input_controller.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// A device whose update sets the values the test queued.
class ScriptedController : public InputController {
public:
    explicit ScriptedController(Allocator &a)
        : InputController(a, "scripted", "Scripted", INPUT_CATEGORY_GAMEPAD) {
        set_button_count(40);
        set_button_name(33, "trigger");
        set_motor_count(1);
        set_motor_name(0, "left");
    }
    // Runs from within advance(), so a new `next` shows only after the following advance().
    void update() override { set_button_value(33, next); }
    float next = 0.0f;
};

TEST(InputController, ButtonEdgesLiveOneFrameAndTheThresholdCountsAsDown) {
    TestAllocator allocator;
    ScriptedController c(allocator);
    const u32 b = c.button_index(IdString32("trigger"));
    ASSERT_EQ(b, 33u);
    // The rows build on each other, since an edge compares a frame with the one before: 0.6 after
    // 0.6 is no press, 0.5 after 0.2 is one, and 0.49 after that is a release.
    struct Frame {
        float value;
        bool pressed, released;
    } frames[] = {{0.4f, false, false}, {0.6f, true, false}, {0.6f, false, false},
                  {0.2f, false, true},  {0.5f, true, false}, {0.49f, false, true}};
    for (const Frame &f : frames) {
        c.next = f.value;
        c.advance(0.016f);
        EXPECT_EQ(c.pressed(b), f.pressed) << f.value;
        EXPECT_EQ(c.released(b), f.released) << f.value;
    }
    EXPECT_FALSE(c.has_button(IdString32("missing")));

    c.next = 1.0f;
    c.advance(0.0f);
    c.reset();
    EXPECT_EQ(c.button(b), 0.0f);
    EXPECT_FALSE(c.pressed(b));
}

TEST(InputController, RumbleEnvelopeRunsItsPhasesAndEnds) {
    TestAllocator allocator;
    ScriptedController c(allocator);
    const u32 id = c.add_rumble_effect(0, 0.0f, 0.0f, 1.0f, 0.5f, 0.1f, 0.1f, 0.5f, 0.3f);
    EXPECT_EQ(id, 1u);
    struct Step {
        float dt, value;
    } steps[] = {{0.05f, 0.5f}, {0.1f, 0.75f}, {0.3f, 0.5f}, {0.4f, 0.25f}};
    // Times add up. At 0.05 the rise to 1 is half done; at 0.15 the fall to 0.5 is, giving 0.75;
    // 0.45 lies in the hold. The release starts at 0.1 + 0.1 + 0.5 = 0.7 and lasts 0.3, so 0.85
    // gives 0.25.
    for (const Step &s : steps) {
        c.advance(s.dt);
        EXPECT_NEAR(c.rumble_motors[0].value, s.value, 1e-5f) << s.dt;
    }
    c.advance(0.2f); // past 1.0: removed
    EXPECT_TRUE(c.rumble_motors[0].effects.empty());
    EXPECT_EQ(c.rumble_motors[0].value, 0.0f);

    // A wave starts at 0 for offset 0.
    RumbleEffect wave = {1, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_NEAR(rumble_envelope(wave), 0.0f, 1e-6f);
    wave.time = 0.25f; // half a period later: the top
    EXPECT_NEAR(rumble_envelope(wave), 1.0f, 1e-5f);
}

TEST(InputController, MotorsOutsideTheDeviceTakeNoEffects) {
    TestAllocator allocator;
    ScriptedController c(allocator);
    const u32 kept = c.add_rumble_effect(0, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 5.0f, 0.0f);
    // The device has one motor, so index 1 is the first outside. The 0 returned cannot be mistaken
    // for an effect, as ids start at 1.
    EXPECT_EQ(c.add_rumble_effect(1, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 5.0f, 0.0f), 0u);
    c.stop_rumble_effect(7, kept);
    c.stop_rumble_effect(0, 99);
    ASSERT_EQ(c.rumble_motors[0].effects.size(), 1u);
    c.stop_rumble_effect(0, kept);
    EXPECT_TRUE(c.rumble_motors[0].effects.empty());
}

TEST(InputController, DeadZones) {
    struct Case {
        InputDeadZone zone;
        float in[3], out[3];
    } cases[] = {
        {{CIRCULAR, 0.24f, 0}, {0.24f, 0, 0}, {0, 0, 0}},
        {{CIRCULAR, 0.24f, 0}, {0.62f, 0, 0}, {0.5f, 0, 0}},
        {{CIRCULAR, 0.24f, 0}, {1, 0, 0}, {1, 0, 0}},
        {{CIRCULAR, 0.24f, 0}, {2, 0, 0}, {1, 0, 0}}, // past the unit circle: length 1
        {{INDEPENDENT, 0.2f, 0}, {-0.6f, 0.1f, 0}, {-0.5f, 0, 0}},
        {{DEAD_ZONE_NONE, 0.9f, 0}, {0.3f, -0.2f, 0.1f}, {0.3f, -0.2f, 0.1f}},
    };
    // What lies beyond the zone is stretched back to the full range: (0.62 - 0.24) / (1 - 0.24) =
    // 0.5. INDEPENDENT does this for each axis and keeps the sign: -0.6 gives -(0.6 - 0.2) / 0.8 =
    // -0.5, while 0.1 falls inside and gives 0.
    for (const Case &c : cases) {
        float out[3];
        apply_dead_zone(c.in, c.zone, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-6f) << c.zone.mode << " " << c.in[0];
    }
}

} // namespace
} // namespace tarrowen::test
