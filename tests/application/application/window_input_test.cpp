/*
 * Posts window messages to the main window and checks what the keyboard, the mouse and the
 * simulated touch panel make of them. A posted message has no effect until the window's update
 * passes it to the listeners; the input manager's update then forms the state that the tests read.
 */
#include "settings_test_support.h"

#include "engine/input/simulated_touch_panel.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using ::testing::ElementsAre;

// The main window and the input manager as the start-up makes them, with the window's focus set
// by the test and messages posted to it.
class WindowInputTest : public SettingsTest {
protected:
    // The order matters: setup_window needs the size and both flags, and setup_input connects to
    // the window just made. Messages queued while the window opened are thrown away, so that a
    // test sees its own alone.
    void SetUp() override {
        use_settings("win32 = { renderer = { screen_resolution = [320, 240] } }");
        options.options->graphics = options.options->window = 1;
        app.setup_window();
        app.setup_input();
        sdlw::discard_messages(nullptr);
        sdlw::override_focus(true, app.main_window->handle);
    }
    // The focus override lives outside the fixture and would otherwise reach into later tests.
    void TearDown() override { sdlw::override_focus(false); }

    void frame(std::initializer_list<sdlw::Message> messages) {
        for (const sdlw::Message &m : messages)
            sdlw::post_message(app.main_window->handle, m.code, m.wparam, m.lparam);
        // The window goes first; the other way round, the devices would see these messages one
        // frame late.
        app.main_window->update();
        app.input_manager->update(0.016f);
    }
};

TEST_F(WindowInputTest, WindowMessagesReachTheDevicesAtTheNextUpdate) {
    Win32Keyboard &keyboard = *app.input_manager->win32_keyboard;
    Win32Mouse &mouse = *app.input_manager->win32_mouse;
    EXPECT_EQ(app.input_manager->simulated_touch_panel->resolution[0], 320.0f);
    EXPECT_EQ(app.input_manager->simulated_touch_panel->resolution[1], 240.0f);

    frame({{nullptr, sdlw::WM_KEYDOWN, 'A', 0x1E0001},
           {nullptr, sdlw::WM_CHAR, 'a', 1},
           {nullptr, sdlw::WM_LBUTTONDOWN, 0, 0},
           {nullptr, sdlw::WM_MOUSEWHEEL, u64(120) << 16, 0},
           {nullptr, sdlw::WM_MOUSEMOVE, 0, sdlw::make_lparam(10, 40)}});
    EXPECT_TRUE(keyboard.pressed('A'));
    EXPECT_EQ(keyboard.last_keystrokes[0], u32('a'));
    EXPECT_TRUE(mouse.pressed(MOUSE_LEFT));
    EXPECT_TRUE(mouse.released(MOUSE_WHEEL_UP));
    // The message counts y from the top and the device from the bottom: 240 - 1 - 40 = 199.
    EXPECT_THAT(mouse.axis_values[MOUSE_AXIS_CURSOR].v, ElementsAre(10.0f, 199.0f, 0.0f));

    // Losing the activation clears the state: no key stays down.
    frame({{nullptr, sdlw::WM_ACTIVATE, sdlw::WA_INACTIVE, 0}});
    EXPECT_EQ(keyboard.button('A'), 0.0f);
    EXPECT_EQ(mouse.button(MOUSE_LEFT), 0.0f);

    // The key's state was already cleared, yet its key-up message still has to register as a
    // release.
    frame({{nullptr, sdlw::WM_KEYUP, 'A', 0xC01E0001}});
    EXPECT_TRUE(keyboard.released('A'));

    app.disconnect_window_input(app.input_manager, app.main_window);
    for (u32 size : {app.main_window->character_listeners.size(), app.main_window->key_down_listeners.size(),
                     app.main_window->raw_motion_listeners.size(), app.main_window->focus_listeners.size()})
        EXPECT_EQ(size, 0u);
}

} // namespace
} // namespace tarrowen::test
