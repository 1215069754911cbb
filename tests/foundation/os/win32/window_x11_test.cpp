// The window on a real X server (a private Xvfb display, no window manager), driven by xdotool.
#include "window_test_support.h"

#include "sdlw/video.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

#include <chrono>
#include <gmock/gmock.h>
#include <thread>

namespace tarrowen::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Goes into an xdotool search as a regular expression between ^ and $, so it must not contain
// characters with a special meaning there.
const char *const TITLE = "window on x11";

class WindowOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        XvfbServer &x = XvfbServer::shared();
        ASSERT_TRUE(x.running()) << x.error();
        // SDL picks its video driver when video is initialised. If it were already running, the
        // SDL_VIDEODRIVER value set below would come too late to select x11.
        ASSERT_FALSE(sdlw::initialized()) << "a window of another test is still open";
        display = x.display();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window = std::make_unique<win32::Window>(allocator, true, true, true, false);
        window->open(TITLE, 40, 30, 320, 200, 0);
        log.connect(*window);
        // `--sync` waits until the window can be found. The id it prints is what the later xdotool
        // commands address the window by.
        ASSERT_TRUE(xdotool(display, std::string("search --sync --name '^") + TITLE + "$'", &id)) << id;
    }
    // Runs even when an assertion in `SetUp` failed, in which case the window may still be null
    // and `reset` does nothing.
    void TearDown() override {
        win32::keystrokes::reset();
        window.reset();
        // Windows opened later in the same process should use the dummy driver again.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    // Runs frames until `done` holds; false when it still does not after many frames (a bound
    // against hanging, not a timing requirement).
    template <typename F> bool update_until(F done) {
        // 1000 frames with a 10 ms sleep after each give up after 10 seconds at the earliest. The
        // condition is tested after `update`, so at least one update runs even if it held
        // beforehand.
        for (int frame = 0; frame < 1000; ++frame) {
            window->update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Compares whole lines, so "up 0" does not match a longer line that contains it.
    bool logged(const std::string &line) {
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    }
    // Key presses go to the window that holds the X focus. xdotool returns once the server has
    // moved it, but the window learns of it through its own updates, hence the second wait.
    void focus() {
        ASSERT_TRUE(xdotool(display, "windowfocus --sync " + id));
        ASSERT_TRUE(update_until([&] { return window->has_focus != 0; }));
    }

    TestAllocator allocator;
    std::unique_ptr<win32::Window> window;
    ListenerLog log;
    std::string display, id;
};

TEST_F(WindowOnX11, OpensWithItsTitleAndSize) {
    std::string name, geometry;
    ASSERT_TRUE(xdotool(display, "getwindowname " + id, &name));
    EXPECT_EQ(name, TITLE);
    ASSERT_TRUE(xdotool(display, "getwindowgeometry --shell " + id, &geometry));
    EXPECT_THAT(geometry, HasSubstr("WIDTH=320"));
    EXPECT_THAT(geometry, HasSubstr("HEIGHT=200"));
    EXPECT_EQ(std::string(sdlw::video_driver()), "x11");
}

TEST_F(WindowOnX11, KeysCharactersAndClicksArrive) {
    focus();
    ASSERT_TRUE(xdotool(display, "key a"));
    EXPECT_TRUE(update_until([&] { return logged("char 97"); }));
    // 65 is the virtual key of A and 30 its scan code, while the character 97 is the lower case
    // "a".
    EXPECT_THAT(log.lines, Contains("key_down 65 1 30 0 0"));
    EXPECT_THAT(log.lines, Contains("key_up 65 30 0"));

    log.lines.clear();
    // X button 1 is the left one and arrives as button 0. The listener's y counts from the bottom,
    // so row 20 becomes 200 - 1 - 20 = 179.
    ASSERT_TRUE(xdotool(display, "mousemove --window " + id + " 10 20 click 1"));
    EXPECT_TRUE(update_until([&] { return logged("up 0"); }));
    EXPECT_THAT(log.lines, Contains("down 0"));
    // Row 20 from the top of a 200-pixel client area.
    EXPECT_THAT(log.lines, Contains("cursor 10 179"));
}

TEST_F(WindowOnX11, AltF4RequestsCloseUnlessTheGameTookItAway) {
    focus();
    // Taken away: the focused main window grabs the keyboard and the keystroke is swallowed.
    win32::Window::set_keystroke_enabled(win32::KEYSTROKE_ALT_F4, false);
    // The keyboard grab is brought in line with the setting during `update`, so it is checked
    // after one.
    window->update();
    EXPECT_TRUE(SDL_GetWindowKeyboardGrab(sdlw::sdl_window(window->handle)));
    // The "b" is sent second and acts as a marker: once its character 98 arrives, the Alt+F4
    // before it has been handled, and `closing` can be checked without a fixed delay.
    ASSERT_TRUE(xdotool(display, "key alt+F4 key b"));
    EXPECT_TRUE(update_until([&] { return logged("char 98"); }));
    EXPECT_EQ(window->closing, 0);

    win32::Window::set_keystroke_enabled(win32::KEYSTROKE_ALT_F4, true);
    window->update();
    EXPECT_FALSE(SDL_GetWindowKeyboardGrab(sdlw::sdl_window(window->handle)));
    ASSERT_TRUE(xdotool(display, "key alt+F4"));
    EXPECT_TRUE(update_until([&] { return window->closing != 0; }));
    // 18 is the virtual key of Alt and 56 its scan code.
    EXPECT_THAT(log.lines, Contains("key_down 18 1 56 0 0"));
}

TEST_F(WindowOnX11, MinimisesAndComesBackVisible) {
    focus();
    window->set_popup_style(true);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlw::sdl_window(window->handle)) & SDL_WINDOW_BORDERLESS);
    window->set_popup_style(false);
    window->minimize();
    EXPECT_TRUE(window->is_minimized());
    window->restore();
    window->maximize();
    window->set_focus();
    EXPECT_FALSE(window->is_minimized());
    std::string visible;
    // `--onlyvisible` finds mapped windows, so getting the same id back shows that the original
    // window is on screen again.
    EXPECT_TRUE(xdotool(display, std::string("search --onlyvisible --name '^") + TITLE + "$'", &visible));
    EXPECT_EQ(visible, id);
    EXPECT_TRUE(update_until([&] { return window->has_focus != 0; }));
}

} // namespace
} // namespace tarrowen::test
