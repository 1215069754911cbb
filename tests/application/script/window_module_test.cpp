/*
 * Runs scripts against the Window and Application tables and compares what they return with the
 * C++ state behind them: the application's window list, its time step policy and the render
 * interface's fence ring. Tests begin without a window and open their own, and within a test the
 * steps build on each other. The keystroke switches and the render device kind are shared beyond
 * one fixture, so they are put back after use.
 */
#include "application/application/application.h"
#include "application/rendering/render_device_kind.h"
#include "engine/renderer/mouse_cursor.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/time_step_policy.h"
#include "sdlw/cursor.h"
#include "sdlw/window.h"
#include "support/script_world.h"
#include "support/test_render_interface.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The fixture's application has no window until a script opens one (SDL's dummy driver).
class WindowModuleTest : public ScriptWorldTest {
protected:
    WindowModuleTest() { EXPECT_EQ(run("Application = tarrowen.Application Window = tarrowen.Window"), ""); }
    ~WindowModuleTest() override {
        // Ends because destroy_window takes the window out of the list, so back() is a different
        // window each time round.
        while (!application.windows.empty())
            application.destroy_window(application.windows.back());
        // The switch belongs to the process and not to a window, so a test that turned it off
        // would otherwise affect the tests after it.
        win32::Window::set_keystroke_enabled(win32::KEYSTROKE_ALT_F4, true);
    }
    // The newest window is at the end of the list. The list must not be empty, since size() - 1
    // would then wrap round.
    win32::Window &last_window() { return *application.windows[application.windows.size() - 1]; }
};

TEST_F(WindowModuleTest, WithoutAWindowGettersHaveDefaultsAndSettersDoNothing) {
    // select('#', ...) counts the values a call returns, so "0" means that nothing came back,
    // which a returned nil would not give. The row of setters ends with show_cursor still false:
    // the request was dropped, not kept for a later window.
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return Window.clip_cursor()", "true"},
        {"return Window.show_cursor()", "false"},
        {"return Window.mouse_focus()", "false"},
        {"return Window.has_focus()", "false"},
        {"return Window.is_closing()", "false"},
        {"return select('#', Window.size())", "0"},
        {"return select('#', Window.position())", "0"},
        {"return select('#', Window.is_resizable())", "0"},
        {"return select('#', Window.is_border_interactable())", "0"},
        {"Window.set_show_cursor(true) Window.set_title('x') Window.set_resolution(800, 600) "
         "Window.close() Window.trigger_resize() return Window.show_cursor()",
         "false"},
        {"local w, h = Application.resolution() return w .. 'x' .. h", "1280x720"},
        {"local w, h = Application.back_buffer_size() return w .. 'x' .. h", "1280x720"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(WindowModuleTest, ArgumentErrorsNameWhatIsWrong) {
    // An empty error means that the call must succeed. The rows share one application and a window
    // opened by one row stays open for the next, so the row that needs no window has to come
    // first.
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"Window.set_cursor('arrow')", ""}, // no window: nothing looked up
        {"Window.flash_window(nil, 'pulse')", "flash_window called with wrong mode"},
        // The mode is the second argument after the window, here missing.
        {"Window.flash_window(Window.open{}, 'start')", "bad argument #3"},
        {"Window.set_show_cursor(1)", "boolean expected"},
        {"Window.set_keystroke_enabled(Window.KEYSTROKE_ALT_F4, 'no')", "boolean expected"},
        {"Window.set_cursor_position(1)", "Vector3"},
        {"Window.open{} Window.set_cursor('none')", "Mouse cursor not loaded: none"},
        {"Application.is_fullscreen()", "This applications render interface is not renderable"},
    };
    for (const Case &c : cases)
        if (*c.error)
            EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
        else
            EXPECT_EQ(run(c.code), "") << c.code;
    EXPECT_EQ(run("Window.flash_window(nil, 'start', 3) Window.flash_window(nil, 'stop')"), "");
}

TEST_F(WindowModuleTest, OpenedWindowsAreSizedQueriedAndClosed) {
    // The height is left out and x has the wrong type, so the window gets the default height 720
    // and the default position 100,100.
    ASSERT_EQ(run("w = Window.open{ title = 'A', width = 640, x = 'left' }"), "");
    ASSERT_EQ(application.windows.size(), 1u);
    // This reference is good until the script closes the window near the end of the test; after
    // that it must not be used.
    win32::Window &w = last_window();
    EXPECT_STREQ(SDL_GetWindowTitle(sdlw::sdl_window(w.handle)), "A");
    EXPECT_EQ(eval("local x, y = Window.size(w) return x .. 'x' .. y"), "640x720");
    EXPECT_EQ(eval("local x, y = Window.position(w) return x .. ',' .. y"), "100,100")
        << "wrong types: defaults";
    // Each call is cut down to its first value by the ==, so this compares the widths.
    EXPECT_EQ(eval("return Window.size() == Window.size(w)"), "true") << "the first window is the default";

    // Sizes below 1 change nothing; others reach the window system.
    EXPECT_EQ(eval("Window.set_resolution(w, 0, 720) local x, y = Window.size(w) return x .. 'x' .. y"),
              "640x720");
    EXPECT_EQ(eval("Window.set_resolution(w, 800, 600) local x, y = Window.size(w) return x .. 'x' .. y"),
              "800x600");
    EXPECT_EQ(w.width, 800u);
    // Past the largest texture the device makes no back buffer could be made: refused, unchanged.
    for (const char *call : {"Window.set_resolution(w, 16385, 600)", "Window.set_resolution(w, 800, 100000)",
                             "Window.set_resolution(w, 2^31, 2^31)", "Window.set_resolution(w, 1e9, 1e9)",
                             "Window.open{ width = 1e9 }", "Window.open{ height = 16385 }"})
        EXPECT_THAT(run(call), HasSubstr("; the render device makes sides up to 16384")) << call;
    EXPECT_EQ(eval("local x, y = Window.size(w) return x .. 'x' .. y"), "800x600");
    // The refused Window.open calls left no half-made window in the list.
    EXPECT_EQ(application.windows.size(), 1u);
    // The limit itself is allowed: 16384 passes where 16385 was refused.
    EXPECT_EQ(eval("Window.set_resolution(w, 16384, 600) local x, y = Window.size(w) return x .. 'x' .. y"),
              "16384x600");
    EXPECT_EQ(eval("Window.set_resolution(w, 800, 600) local x, y = Window.size(w) return x .. 'x' .. y"),
              "800x600");

    // A deferred size applies on the trigger, once.
    w.resize_pending = 1;
    w.pending_width = 320;
    w.pending_height = 200;
    // The trigger takes the pending 320x200 in place of 800x600 and clears the flag, so a further
    // trigger would find nothing to apply.
    ASSERT_EQ(run("Window.trigger_resize(w)"), "");
    EXPECT_EQ(w.width, 320u);
    EXPECT_EQ(w.resize_pending, 0);

    // The centre of the client area; y = 1 is the top edge.
    const sdlw::Rect r = sdlw::client_rect_on_screen(w.handle);
    i32 x, y;
    ASSERT_EQ(run("Window.set_cursor_position(w, tarrowen.Vector3(0.5, 0.5, 0))"), "");
    sdlw::cursor_position(&x, &y);
    EXPECT_EQ(x, (r.left + r.right) / 2);
    EXPECT_EQ(y, (r.top + r.bottom) / 2);
    // Script y runs upwards while screen rows run downwards. The centre looks the same either way,
    // so it takes this second point to show that y is flipped.
    ASSERT_EQ(run("Window.set_cursor_position(w, tarrowen.Vector3(0, 1, 0))"), "");
    sdlw::cursor_position(&x, &y);
    EXPECT_EQ(y, r.top);

    EXPECT_EQ(eval("Window.set_clip_cursor(w, true) Window.set_show_cursor(w, true) "
                   "Application.set_in_mission_state(w, true) "
                   "return tostring(Window.clip_cursor(w)) .. tostring(Window.show_cursor(w)) .. "
                   "tostring(Window.is_border_interactable(w))"),
              "truetruefalse");
    // The snippet returns 1 so that success can be told from an error text.
    EXPECT_EQ(eval("Window.set_cursor(w, '') return 1"), "1") << "the empty name restores the arrow";
    EXPECT_EQ(w.cursor(), nullptr);
    // Where the display makes no cursors the loaded resource holds none: the arrow stays.
    resources.register_type("mouse_cursor");
    MouseCursor no_cursor(allocator);
    add_resource("mouse_cursor", "hand", &no_cursor);
    EXPECT_EQ(run("Window.set_cursor(w, 'hand')"), "");
    EXPECT_EQ(w.cursor(), nullptr);

    // Closing takes the window out of the list at once, while the script's w stays behind as a
    // handle that later calls have to recognise as closed.
    ASSERT_EQ(run("Window.close(w)"), "");
    EXPECT_TRUE(application.windows.empty());
    EXPECT_THAT(run("Window.size(w)"), HasSubstr("Accessing a closed window."));
    EXPECT_THAT(run("Window.set_title(w, 'B')"), HasSubstr("Accessing a closed window."));
}

TEST_F(WindowModuleTest, OnlyTheMainClassTakesTheResizableFlagAndThenKeepsItsSize) {
    ASSERT_EQ(
        run("plain = Window.open{ visible = false } main = Window.open{ main_window = true, width = 300 }"),
        "");
    // The plain window drops the request and stays resizable, without an error.
    EXPECT_EQ(eval("Window.set_resizable(plain, false) return Window.is_resizable(plain)"), "true");
    // Once main is not resizable, set_resolution is ignored as well: the width stays at the 300 it
    // was opened with, not 400.
    EXPECT_EQ(eval("Window.set_resizable(main, false) Window.set_resolution(main, 400, 400) "
                   "local x = Window.size(main) return tostring(Window.is_resizable(main)) .. x"),
              "false300");
    EXPECT_EQ(eval("return Window.open{ parent = 12345 }"), "nil") << "no windows inside foreign windows";
    EXPECT_EQ(application.windows.size(), 2u);
}

TEST_F(WindowModuleTest, KeystrokesAreProcessWideAndNeedNoWindow) {
    // 7 is no known keystroke; it is accepted quietly and must not disturb the others, which the
    // ALT_TAB check below looks at.
    ASSERT_EQ(run("Window.set_keystroke_enabled(Window.KEYSTROKE_ALT_F4, false) "
                  "Window.set_keystroke_enabled(7, false)"),
              "");
    EXPECT_FALSE(win32::Window::keystroke_enabled(win32::KEYSTROKE_ALT_F4));
    EXPECT_TRUE(win32::Window::keystroke_enabled(win32::KEYSTROKE_ALT_TAB));
}

TEST_F(WindowModuleTest, TimeStepKeywordsWriteThePolicy) {
    // A reference to the live policy, so the checks after each call see what that call wrote.
    const TimeStepPolicy &p = application.time_step_policy;
    ASSERT_EQ(run("Application.set_time_step_policy('fixed', 30, 'throttle', 30)"), "");
    EXPECT_EQ(p.fixed, 1u);
    EXPECT_EQ(p.fixed_fps, 30u);
    EXPECT_EQ(p.throttle_fps, 30u);
    // Keywords are read from left to right, each taking the values it needs. A number where a
    // keyword is expected is passed over, as the 60 here. 'jump' adds to what is there: 2.5 and
    // then 0.5 make 3.
    ASSERT_EQ(run("Application.set_time_step_policy('variable', 60, 'no_throttle', 'no_smoothing', "
                  "'debt_payback', 4, 'external_step_range', 0.01, 0.5, 'external_multiplier', 2, "
                  "'system_step_range', 0, 0.25, 'jump', 2.5, 'jump', 0.5)"),
              "");
    EXPECT_EQ(p.fixed, 0u);
    EXPECT_EQ(p.fixed_fps, 30u) << "the 60 after 'variable' is skipped";
    EXPECT_EQ(p.throttle_fps, 0u);
    EXPECT_EQ(p.smoothing, 0);
    EXPECT_EQ(p.debt_frames, 4u);
    EXPECT_FLOAT_EQ(p.external_min, 0.01f);
    EXPECT_FLOAT_EQ(p.external_max, 0.5f);
    EXPECT_FLOAT_EQ(p.external_multiplier, 2.0f);
    EXPECT_FLOAT_EQ(p.system_max, 0.25f);
    EXPECT_FLOAT_EQ(p.jump, 3.0f);
    // 3 outliers out of 7 frames are allowed because 3 is fewer than half of 7, that is 3.5.
    ASSERT_EQ(run("Application.set_time_step_policy('smoothing', 7, 3, 0.5)"), "");
    EXPECT_EQ(p.smoothing, 1);
    EXPECT_EQ(p.history_frames, 7u);
    EXPECT_EQ(p.outliers, 3u);

    // The four running values are given non-zero contents first, so that the zeros below can only
    // come from 'clear_history'.
    application.time_step_policy.history_count = 5;
    application.time_step_policy.debt = 1.0f;
    application.time_step_policy.remainder = 0.01f;
    application.time_step_policy.previous = 0.03f;
    ASSERT_EQ(run("Application.set_time_step_policy('clear_history')"), "");
    EXPECT_EQ(p.history_count, 0u);
    EXPECT_EQ(p.debt, 0.0f);
    EXPECT_EQ(p.remainder, 0.0f);
    EXPECT_EQ(p.previous, 0.0f);
}

TEST_F(WindowModuleTest, RefusedTimeStepSettingsLeaveThePolicyAsItWas) {
    // The smoothing rows stand just outside the limits: 32 and 0 frames around the range 1 to 31,
    // and 5 outliers of 10 frames, which is exactly half and not fewer.
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"Application.set_time_step_policy('throttle', 20, 'pause')", "Unknown parameter pause"},
        {"Application.set_time_step_policy('smoothing', 32, 2, 0.1)",
         "Smoothing frames must lie between 1 and 31"},
        {"Application.set_time_step_policy('smoothing', 0, 0, 0.1)",
         "Smoothing frames must lie between 1 and 31"},
        {"Application.set_time_step_policy('smoothing', 10, 5, 0.1)",
         "Smoothing outliers must be fewer than half"},
        {"Application.set_time_step_policy('fixed', 0)", "The fixed frame rate must be at least 1"},
        {"Application.set_time_step_policy('fixed')", "bad argument #2"},
        {"Application.set_time_step_policy('jump', 0/0)", "Invalid float in get_float."},
        {"Application.set_max_frame_stacking('x')", "bad argument #1"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    const TimeStepPolicy &p = application.time_step_policy;
    EXPECT_EQ(p.throttle_fps, 20u) << "keywords before the refused one keep their effect";
    // 11 frames and 2 outliers are the values from before the rows ran. None of the refused
    // smoothing calls wrote its first number before checking the rest.
    EXPECT_EQ(p.history_frames, 11u);
    EXPECT_EQ(p.outliers, 2u);
    // Neither the zero rate nor the missing one switched fixed stepping on, so the flag is not set
    // ahead of the check on the rate.
    EXPECT_EQ(p.fixed, 0u);
    EXPECT_EQ(p.fixed_fps, 0u);
    EXPECT_EQ(p.jump, 0.0f);
    EXPECT_EQ(run("Application.set_max_frame_stacking(3)"), "");
    application.total_time = 2.25;
    EXPECT_EQ(eval("return Application.time_since_launch()"), "2.25");
}

// The Direct3D 11 executable's render interface gets the limit (a ring of one more slot than
// frames, none for -1); the Direct3D 12 one only checks the count.
TEST_F(WindowModuleTest, FrameStackingReachesTheFenceRingOnDirect3D11Only) {
    TestRenderInterface rendering(memory_globals::default_allocator(), true, true);
    // The application's own interface is put back at the end, because the replacement is a local
    // that dies with this test.
    RenderInterface *kept = application.render_interface;
    application.render_interface = rendering.render_interface;
    const RenderDeviceKind kind = render_device_kind;
    // The rows depend on their order. The Direct3D 12 row expects 1 because that is what the row
    // before it left, not because 4 frames give one slot.
    const struct {
        RenderDeviceKind kind;
        const char *call;
        u32 slots;
    } cases[] = {{RENDER_DEVICE_D3D11, "Application.set_max_frame_stacking(2)", 3},
                 {RENDER_DEVICE_D3D11, "Application.set_max_frame_stacking(-1)", 0},
                 {RENDER_DEVICE_D3D11, "Application.set_max_frame_stacking(0)", 1},
                 {RENDER_DEVICE_D3D12, "Application.set_max_frame_stacking(4)", 1}};
    for (const auto &c : cases) {
        render_device_kind = c.kind;
        EXPECT_EQ(run(c.call), "") << c.call;
        EXPECT_EQ(rendering.render_interface->frame_fences.size(), c.slots) << c.call;
    }
    // Counts either device would take for a ring of billions of fences are refused on both alike,
    // leaving the ring as it was.
    for (const RenderDeviceKind device : {RENDER_DEVICE_D3D11, RENDER_DEVICE_D3D12}) {
        render_device_kind = device;
        // 17 and -2 lie just outside the range. 2147483647 would overflow a 32-bit count when the
        // extra slot is added, and -2147483649 would turn into a large positive number if it were
        // cut to 32 bits before the check; the message has to show it as written.
        for (const char *n : {"-2147483649", "2147483647", "17", "-2"})
            EXPECT_THAT(run(std::string("Application.set_max_frame_stacking(") + n + ")"),
                        HasSubstr(std::string("set_max_frame_stacking: ") + n +
                                  " frames, expected -1 (no limit) to 16"))
                << n;
        EXPECT_EQ(rendering.render_interface->frame_fences.size(), 1u);
    }
    render_device_kind = RENDER_DEVICE_D3D11;
    EXPECT_EQ(run("Application.set_max_frame_stacking(16)"), "");
    // 16 is the largest count accepted and gives 16 + 1 slots.
    EXPECT_EQ(rendering.render_interface->frame_fences.size(), 17u);
    render_device_kind = kind;
    application.render_interface = kept;
}

} // namespace
} // namespace tarrowen::test
