/*
 * Checks the touch panel simulated from a mouse, and the pen tablet. Mouse events are queued by
 * the test, and frame() passes them through the mouse into the panel, whose contacts, edges and
 * positions are then compared. The tablet is fed directly through its setters and read after
 * advance().
 */
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/tablet.h"
#include "engine/input/win32_mouse.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// The simulated panel over a mouse the test drives, one frame at a time.
class SimulatedTouchPanelTest : public ::testing::Test {
protected:
    // The panel keeps a pointer to the mouse, so the mouse has to be declared before it: members
    // are built in declaration order and destroyed in reverse.
    SimulatedTouchPanelTest() : mouse(allocator), panel(allocator, &mouse) { panel.set_enabled(true); }

    // The mouse goes first so that the panel sees this frame's buttons and cursor, not those of
    // the frame before.
    void frame() {
        mouse.advance(0.016f);
        panel.advance(0.016f);
    }
    void cursor(i32 x, i32 y) { mouse.set_cursor(x, y); }

    TestAllocator allocator;
    Win32Mouse mouse;
    SimulatedTouchPanel panel;
};

TEST_F(SimulatedTouchPanelTest, TheLeftButtonMakesContactZeroForAsLongAsItIsHeld) {
    cursor(5, 6);
    mouse.button_event(MOUSE_LEFT, true);
    frame();
    EXPECT_TRUE(panel.has_contact[0]);
    EXPECT_EQ(panel.touch_down[0], 1u);
    EXPECT_EQ(panel.location[0][0], 5.0f);
    frame();
    EXPECT_TRUE(panel.has_contact[0]);
    EXPECT_EQ(panel.touch_down[0], 0u);

    mouse.button_event(MOUSE_LEFT, false);
    frame();
    EXPECT_TRUE(panel.has_contact[0]); // still listed in the frame it ends
    EXPECT_EQ(panel.touch_up[0], 1u);
    frame();
    EXPECT_FALSE(panel.has_contact[0]);
    EXPECT_EQ(panel.touch_up[0], 0u);
}

TEST_F(SimulatedTouchPanelTest, TheRightButtonAddsAContactMirroredAboutItsAnchor) {
    cursor(100, 50);
    mouse.button_event(MOUSE_LEFT, true);
    frame();
    mouse.button_event(MOUSE_RIGHT, true);
    frame();
    ASSERT_TRUE(panel.has_contact[1]);
    EXPECT_EQ(panel.touch_down[1], 1u);

    // The anchor is where the cursor was when the right button went down, x = 100. Moving to 110
    // puts the mirrored contact at 2 * 100 - 110 = 90, so the two deltas are opposite.
    cursor(110, 50);
    frame();
    EXPECT_EQ(panel.location[0][0], 110.0f);
    EXPECT_EQ(panel.location[1][0], 90.0f);
    EXPECT_EQ(panel.location_delta[0][0], 10.0f);
    EXPECT_EQ(panel.location_delta[1][0], -10.0f);

    // Letting the left button go ends both contacts in that frame.
    mouse.button_event(MOUSE_LEFT, false);
    // The right button is still held here; the second contact ends because it depends on the
    // first.
    frame();
    EXPECT_EQ(panel.touch_up[0], 1u);
    EXPECT_EQ(panel.touch_up[1], 1u);
    frame();
    EXPECT_FALSE(panel.has_contact[0]);
    EXPECT_FALSE(panel.has_contact[1]);
}

TEST_F(SimulatedTouchPanelTest, DisablingClearsEveryContactAndAnInertPanelDoesNothing) {
    mouse.button_event(MOUSE_LEFT, true);
    frame();
    ASSERT_TRUE(panel.has_contact[0]);
    // Contacts and edges are cleared at once, without a frame. The mouse button stays down, so the
    // frame that follows shows that a disabled panel ignores it.
    panel.set_enabled(false);
    EXPECT_FALSE(panel.has_contact[0]);
    EXPECT_EQ(panel.touch_down[0], 0u);
    frame();
    EXPECT_FALSE(panel.has_contact[0]);
}

TEST(TabletTest, PressureCountsOnlyWhileThePenIsNear) {
    TestAllocator allocator;
    Tablet t(allocator);
    EXPECT_STREQ(t.type, "win32_tablet");
    EXPECT_STREQ(t.name, "Win32 Tablet");
    EXPECT_EQ(t.category, 2u);
    t.set_pen_pressure(0.7f);
    t.advance(0.016f);
    EXPECT_EQ(t.button(0), 0.0f);
    t.set_pen_proximity(true);
    // The pressure is given again because the first value came while the pen was away; the test
    // does not rely on that one being kept.
    t.set_pen_pressure(0.7f);
    t.advance(0.016f);
    EXPECT_EQ(t.button(0), 0.7f);
    EXPECT_FALSE(t.pressed(0)); // no edges for the pressure
}

} // namespace
} // namespace tarrowen::test
