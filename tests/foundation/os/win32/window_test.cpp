/*
 * Drives a window through messages, SDL events and direct calls, then checks its state, its
 * listeners and observer, the system cursor and the debug GUI. Tests on the WindowTest fixture use
 * the window it has opened, and those on plain TEST create their own. Several behaviours take
 * effect in update(), so those tests set up a condition, call it and then look at the result. Some
 * of the state touched here, such as the cursor's display count and the SDL driver variable, does
 * not belong to a window and is put back by the test that changes it.
 */
#include "window_test_support.h"

#include "foundation/os/win32/imgui_win32.h"
#include "sdlw/cursor.h"
#include "sdlw/video.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>
#include <imgui.h>

namespace tarrowen::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace sdlw;

// A close listener and its context in one. It clears the shared answer to object and otherwise
// leaves it alone, so consent cannot overturn another listener's refusal.
struct CloseVote {
    bool allow;
    int asked = 0;
    static void vote(void *context, bool *allow) {
        CloseVote &v = *static_cast<CloseVote *>(context);
        ++v.asked;
        if (!v.allow) *allow = false;
    }
};

TEST_F(WindowTest, CloseListenersDecideAndAClosingWindowHearsNothing) {
    CloseVote keep{false};
    win32::Window::add_listener(window->close_listeners, &keep, &CloseVote::vote);
    handle({{nullptr, WM_CLOSE, 0, 0}});
    EXPECT_EQ(keep.asked, 1);
    EXPECT_EQ(window->closing, 0);
    // Alt+F4 asks the same listeners.
    handle({{nullptr, WM_SYSKEYDOWN, VK_F4, 0x203E0001}});
    EXPECT_EQ(keep.asked, 2);
    EXPECT_EQ(window->closing, 0);

    // A listener is identified by its context and function together, so both must match what was
    // added.
    win32::Window::remove_listener(window->close_listeners, static_cast<void *>(&keep), &CloseVote::vote);
    handle({{nullptr, WM_CLOSE, 0, 0}});
    // With no listener left to object, the close request goes through.
    EXPECT_EQ(window->closing, 1);
    EXPECT_THAT(handle({{nullptr, WM_KEYDOWN, 'A', 0x1E0001}, {nullptr, WM_LBUTTONDOWN, 0, 0}}), IsEmpty());
}

TEST_F(WindowTest, ADisallowedAltF4IsSwallowedWhileOtherKeysPass) {
    // Alt is pressed but not released, so F4 arrives as it does in a real Alt+F4. The result is
    // the list of input lines the window produced.
    auto alt_f4 = [&] {
        return handle_events({key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT),
                              key_event(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT),
                              key_event(SDL_KEYUP, SDL_SCANCODE_F4, KMOD_LALT)});
    };
    win32::Window::set_keystroke_enabled(win32::KEYSTROKE_ALT_F4, false);
    // The F4 press is missing while its release, key 115 with scan code 62, still arrives. Code
    // that reads these lines can therefore see an up without a down.
    EXPECT_THAT(alt_f4(), ElementsAre("key_down 18 1 56 0 0", "key_up 115 62 0"));
    EXPECT_EQ(window->closing, 0);

    // Alt+Tab and the Windows keys follow their own switches.
    win32::Window::set_keystroke_enabled(win32::KEYSTROKE_WINDOWS, false);
    // The Windows key is swallowed by its own switch. Tab passes although Alt is held, because the
    // Alt+Tab switch has not been turned off.
    EXPECT_THAT(handle_events({key_event(SDL_KEYDOWN, SDL_SCANCODE_LGUI),
                               key_event(SDL_KEYDOWN, SDL_SCANCODE_TAB, KMOD_LALT)}),
                ElementsAre("key_down 9 1 15 0 0"));
    win32::Window::set_keystroke_enabled(99, false); // no such keystroke: nothing changes

    win32::Window::set_keystroke_enabled(win32::KEYSTROKE_ALT_F4, true);
    alt_f4();
    EXPECT_EQ(window->closing, 1);
}

TEST(WindowPlacement, OpenCentresOnTheDesktopAndKeepsTheFrameBelowItsTop) {
    TestAllocator allocator;
    // Lives through the whole loop, so video stays up for the desktop query and between the
    // short-lived windows.
    win32::Window keeps_video(allocator, false, false, true, false);
    const Rect desktop = desktop_rect();
    const i32 dw = desktop.right - desktop.left, dh = desktop.bottom - desktop.top;
    // A coordinate of -1 asks for centring on that axis. A width of dw + 300 would centre at -150,
    // which is raised to 0, and a y of -50 likewise becomes 0.
    struct Case {
        i32 x, y;
        u32 width, height;
        i32 expected_x, expected_y;
    } cases[] = {
        {-1, -1, 200, 100, (dw - 200) / 2, (dh - 100) / 2},
        {-1, 10, u32(dw + 300), 100, 0, 10}, // wider than the desktop: never negative
        {30, -50, 200, 100, 30, 0},          // above the desktop: moved down
    };
    for (const Case &c : cases) {
        win32::Window w(allocator, false, false, true, false);
        w.open("placement", c.x, c.y, c.width, c.height, 0);
        const Rect client = client_rect_on_screen(w.handle);
        // The position the window remembers and the one on the screen are compared separately, as
        // they could drift apart.
        EXPECT_EQ(w.x, c.expected_x) << c.x;
        EXPECT_EQ(client.left, c.expected_x) << c.x;
        EXPECT_EQ(client.top, c.expected_y) << c.y;
        EXPECT_EQ(u32(client.right - client.left), c.width);
    }
}

// Keeps the calls as text in the order they arrive, so one comparison covers their number, order
// and arguments.
struct RecordingObserver : win32::WindowObserver {
    std::vector<std::string> calls;
    void on_resize(win32::Window &, u32 width, u32 height) override {
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void on_activate(win32::Window &, bool active) override {
        calls.push_back("activate " + std::to_string(active));
    }
};

TEST_F(WindowTest, SizeChangesReachTheObserverWhenTheyAreApplied) {
    RecordingObserver observer;
    window->observer = &observer;
    // The low word of the parameter is the width and the high word the height.
    handle({{nullptr, WM_SIZE, 0, make_lparam(300, 200)}});
    EXPECT_THAT(observer.calls, ElementsAre("resize 300x200"));

    // A drag of the frame reports once, at its end, and only when the size changed.
    observer.calls.clear();
    handle({{nullptr, WM_ENTERSIZEMOVE, 0, 0},
            {nullptr, WM_SIZE, 0, make_lparam(310, 200)},
            {nullptr, WM_SIZE, 0, make_lparam(320, 210)},
            {nullptr, WM_EXITSIZEMOVE, 0, 0},
            {nullptr, WM_ENTERSIZEMOVE, 0, 0},
            {nullptr, WM_EXITSIZEMOVE, 0, 0}});
    EXPECT_THAT(observer.calls, ElementsAre("resize 320x210"));

    observer.calls.clear();
    // In this mode a size message is merely noted. The window keeps its old width of 320 until
    // trigger_resize applies the pending 640x480 and tells the observer.
    window->set_explicit_resize(true);
    handle({{nullptr, WM_SIZE, 0, make_lparam(640, 480)}});
    EXPECT_THAT(observer.calls, IsEmpty());
    EXPECT_EQ(window->width, 320u);
    window->trigger_resize();
    EXPECT_THAT(observer.calls, ElementsAre("resize 640x480"));

    observer.calls.clear();
    // Activation by a mouse click counts as active just like any other. Both the observer and the
    // input log are told.
    handle({{nullptr, WM_ACTIVATE, WA_CLICKACTIVE, 0}, {nullptr, WM_ACTIVATE, WA_INACTIVE, 0}});
    EXPECT_THAT(observer.calls, ElementsAre("activate 1", "activate 0"));
    EXPECT_THAT(log.lines, ElementsAre("activate 1", "activate 0"));
}

TEST_F(WindowTest, DisplayOperationsChangeStyleFocusAndShowState) {
    window->set_popup_style(true);
    EXPECT_EQ(style(window->handle), u32(WS_POPUP));
    window->set_popup_style(false);
    EXPECT_EQ(style(window->handle), u32(WS_OVERLAPPEDWINDOW));

    // A minimise holds until a restore, a maximise or the system's restore event.
    EXPECT_FALSE(window->is_minimized());
    window->minimize();
    EXPECT_TRUE(window->is_minimized());
    window->restore();
    EXPECT_FALSE(window->is_minimized());
    window->minimize();
    window->maximize();
    EXPECT_FALSE(window->is_minimized());
    window->minimize();
    // The restore comes from the system this time, as an event in SDL's queue. It has to carry
    // this window's ID, and update() is what takes it from the queue.
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    e.window.windowID = SDL_GetWindowID(sdl_window(window->handle));
    SDL_PushEvent(&e);
    window->update();
    EXPECT_FALSE(window->is_minimized());

    // Without a native window every operation does nothing.
    win32::Window closed(allocator, false, false, false, false);
    closed.minimize();
    closed.set_focus();
    closed.set_popup_style(true);
    EXPECT_FALSE(closed.is_minimized());
}

TEST_F(WindowTest, AHiddenCursorIsCentredAndComesBackWhereItWasHidden) {
    const Rect client = client_rect_on_screen(window->handle);
    const i32 centre_x = (client.left + client.right) / 2, centre_y = (client.top + client.bottom) / 2;
    window->set_show_cursor(true);
    // This is the place the cursor must return to at the end of the test.
    set_cursor_position(client.left + 15, client.top + 25);
    window->update(); // shown: stays where it is
    i32 x, y;
    cursor_position(&x, &y);
    EXPECT_EQ(x, client.left + 15);
    EXPECT_TRUE(cursor_showing());

    // The position is saved by this call and not by the next update(). The loop moves the cursor
    // before its first update(), and yet the saved offset of 15 and 25 is what comes back.
    window->set_show_cursor(false);
    for (int frame = 0; frame < 2; ++frame) {
        // The cursor is pushed off centre again in the second frame, so centring it once would not
        // pass.
        set_cursor_position(client.left + 1 + frame, client.top + 2);
        window->update();
        cursor_position(&x, &y);
        EXPECT_EQ(x, centre_x);
        EXPECT_EQ(y, centre_y);
        EXPECT_FALSE(cursor_showing());
    }

    // The position is back as soon as this call returns, before update() runs. Visibility is
    // checked after the update.
    window->set_show_cursor(true);
    cursor_position(&x, &y);
    EXPECT_EQ(x, client.left + 15);
    EXPECT_EQ(y, client.top + 25);
    window->update();
    EXPECT_TRUE(cursor_showing());
}

TEST_F(WindowTest, TheDisplayCountLoopsGiveUpAfterAThousandCalls) {
    // Without the focus a hidden cursor is shown again, one call at a time.
    set_focus(false);
    // A thousand calls raise -5000 to -4000, where the loop gives up. The show_cursor(false) below
    // then lowers the count by one and returns -4001.
    set_cursor_display_count(-5000);
    window->update();
    EXPECT_EQ(show_cursor(false), -4001);
    // Within the limit the loop stops at 0, the first count at which the cursor shows, so the
    // probe returns -1.
    set_cursor_display_count(-3);
    window->update();
    EXPECT_EQ(show_cursor(false), -1);
    // The probe left the count at -1, which would keep the cursor hidden for whatever runs next.
    set_cursor_display_count(0);
}

TEST_F(WindowTest, TheDebugGuiSeesMessagesOnlyWhileItIsActive) {
    ImGuiContext *context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no window-layout file in the working folder
    ASSERT_TRUE(imgui_win32::init(window->handle));
    // A reference, so the checks below read the live state, whereas untouched is a copy of the
    // position before any message.
    const ImGuiIO &io = ImGui::GetIO();
    const ImVec2 untouched = io.MousePos;

    handle({{nullptr, WM_LBUTTONDOWN, 0, make_lparam(10, 20)}, {nullptr, WM_KEYDOWN, 'A', 0x1E0001}});
    EXPECT_EQ(io.MousePos.x, untouched.x);
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_FALSE(io.KeysDown[0x41]);

    debug_gui::active = true;
    // The window still handles the message after the debug GUI.
    EXPECT_THAT(handle({{nullptr, WM_LBUTTONDOWN, 0, make_lparam(10, 20)},
                        {nullptr, WM_KEYDOWN, 'A', 0x1E0001},
                        {nullptr, WM_MOUSEWHEEL, u64(u16(i16(-120))) << 16, 0}}),
                ElementsAre("down 0", "key_down 65 1 30 0 0", "wheel 0 -1 0"));
    // The debug GUI takes client coordinates with rows counted from the top, so y stays 20 and is
    // not flipped as it is for the engine's cursor.
    EXPECT_EQ(io.MousePos.x, 10.0f);
    EXPECT_EQ(io.MousePos.y, 20.0f);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_TRUE(io.KeysDown[0x41]);
    EXPECT_EQ(io.MouseWheel, -1.0f);

    imgui_win32::new_frame();
    // new_frame takes the display size from the window's client area, which is 200 by 100 here.
    EXPECT_EQ(io.DisplaySize.x, 200.0f);
    EXPECT_EQ(io.DisplaySize.y, 100.0f);

    // Input systems switched off lose their state; the others keep it.
    handle({{nullptr, WM_CHAR, 'q', 1}});
    // With the keyboard alone enabled, the held button and the wheel are cleared, while the held
    // key and the queued character survive. Switching to the mouse alone then clears those two as
    // well.
    debug_gui::input_mask = debug_gui::KEYBOARD;
    imgui_win32::apply_input_mask();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(io.MouseWheel, 0.0f);
    EXPECT_TRUE(io.KeysDown[0x41]);
    EXPECT_EQ(io.InputQueueCharacters.Size, 1);
    debug_gui::input_mask = debug_gui::MOUSE;
    imgui_win32::apply_input_mask();
    EXPECT_FALSE(io.KeysDown[0x41]);
    EXPECT_EQ(io.InputQueueCharacters.Size, 0);
    debug_gui::input_mask = 255;
    // The backend is shut down while the ImGui context it works with still exists.
    imgui_win32::shutdown();
    ImGui::DestroyContext(context);
}

TEST(WindowOpen, WithoutVideoOpeningIsFatalWithTheReason) {
    // SDL reads the driver variable when video starts. If video were already up, the bad driver
    // name would have no effect and the window would open.
    ASSERT_FALSE(sdlw::initialized()) << "a window of another test is still open";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        TestAllocator allocator;
        win32::Window window(allocator, true, true, true, false);
        CrashCapture crash;
        // Opening does not return on failure, so it runs inside the capture, which yields the exit
        // code and keeps the report for the checks below.
        EXPECT_EQ(crash.exit_code_of([&] { window.open("no video", 0, 0, 64, 64, 0); }), EXIT_CODE_CRASH);
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message, HasSubstr("Failed to open window: "));
        EXPECT_THAT(crash.reports[0].message, HasSubstr("no-such-driver"));
        EXPECT_EQ(window.handle, nullptr);
    }
    // Puts back the driver that needs no display, after the window above is gone, so that later
    // tests can open windows.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace
} // namespace tarrowen::test
