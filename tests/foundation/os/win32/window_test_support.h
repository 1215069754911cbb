/*
 * Drives a window without a real display and turns what its listeners receive into text lines that
 * tests can compare. A test hands messages or SDL events to the fixture, which queues them, clears
 * the log, runs one `update` and returns the lines written during it. The callbacks reach the log
 * through a raw context pointer, which ties log and window together until the window is destroyed.
 * Focus, keystroke and debug GUI state live outside the window, so setup and teardown set them
 * around the test.
 */
#pragma once

#include "foundation/os/win32/debug_gui_switches.h"
#include "foundation/os/win32/keystrokes.h"
#include "foundation/os/win32/window.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"
#include "support/dummy_video_driver.h"
#include "support/test_allocator.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// Every listener of a window, each call written as one line ("key_down 65 1 30 0 0").
struct ListenerLog {
    std::vector<std::string> lines;

    void add(const std::string &line) { lines.push_back(line); }
    static ListenerLog &of(void *context) { return *static_cast<ListenerLog *>(context); }

    // `%g` drops trailing zeros, so {0, 1, -0.5} becomes "0 1 -0.5". A float takes at most 12
    // characters this way, so three of them with two spaces and the terminator need 39 of the 64
    // bytes.
    static std::string vector_text(const float (&v)[3]) {
        char text[64];
        snprintf(text, sizeof text, "%g %g %g", v[0], v[1], v[2]);
        return text;
    }

    // The lambdas capture nothing and get the log back from the context pointer registered with
    // them. The log must therefore stay at one address for as long as the window can call its
    // listeners.
    void connect(win32::Window &w) {
        using W = win32::Window;
        W::add_listener(w.character_listeners, this, W::CharacterFunction([](void *c, u32 ch) {
                            of(c).add("char " + std::to_string(ch));
                        }));
        W::add_listener(w.key_down_listeners, this,
                        W::KeyDownFunction([](void *c, u32 vk, u16 repeat, u8 scan, bool ext, bool prev) {
                            // The bools are promoted to int here, so they appear as 0 or 1. In
                            // "key_down 65 1 30 0 0" the order is key, repeat count, scan code,
                            // extended, previously down.
                            of(c).add("key_down " + std::to_string(vk) + " " + std::to_string(repeat) + " " +
                                      std::to_string(scan) + " " + std::to_string(ext) + " " +
                                      std::to_string(prev));
                        }));
        W::add_listener(w.key_up_listeners, this, W::KeyUpFunction([](void *c, u32 vk, u8 scan, bool ext) {
                            of(c).add("key_up " + std::to_string(vk) + " " + std::to_string(scan) + " " +
                                      std::to_string(ext));
                        }));
        W::add_listener(w.button_down_listeners, this,
                        W::ButtonFunction([](void *c, u32 b) { of(c).add("down " + std::to_string(b)); }));
        W::add_listener(w.button_up_listeners, this,
                        W::ButtonFunction([](void *c, u32 b) { of(c).add("up " + std::to_string(b)); }));
        W::add_listener(w.raw_motion_listeners, this, W::VectorFunction([](void *c, const float(&v)[3]) {
                            of(c).add("raw " + vector_text(v));
                        }));
        W::add_listener(w.wheel_listeners, this, W::VectorFunction([](void *c, const float(&v)[3]) {
                            of(c).add("wheel " + vector_text(v));
                        }));
        W::add_listener(w.cursor_listeners, this, W::CursorFunction([](void *c, i32 x, i32 y) {
                            of(c).add("cursor " + std::to_string(x) + " " + std::to_string(y));
                        }));
        W::add_listener(w.activate_listeners, this,
                        W::BoolFunction([](void *c, bool a) { of(c).add("activate " + std::to_string(a)); }));
        W::add_listener(w.focus_listeners, this, W::FocusFunction([](void *c) { of(c).add("focus"); }));
    }
};

// One main window on the dummy video driver with the focus set by the test; messages are posted
// to it and handled by its next `update`.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<win32::Window>(allocator, true, false, true, false);
        window->open("window test", 10, 20, 200, 100, 0);
        // Drops what opening the window queued, so the first `update` of a test handles just what
        // that test posted.
        sdlw::discard_messages(nullptr);
        set_focus(true);
        log.connect(*window);
    }
    void TearDown() override {
        // These settings are global and would carry over into the next test, so they go back to
        // their defaults here.
        sdlw::override_focus(false);
        win32::keystrokes::reset();
        debug_gui::active = false;
        debug_gui::input_mask = 255;
        // The log is declared after the window and would be destroyed first, so the window that
        // points to it has to go here.
        window.reset();
    }

    // With `focused` false the override stays on and names no window, which differs from
    // `override_focus(false)`, where the override ends. The handle exists only after `open`.
    void set_focus(bool focused) { sdlw::override_focus(true, focused ? window->handle : nullptr); }

    void post(u32 code, u64 wparam, i64 lparam) { sdlw::post_message(window->handle, code, wparam, lparam); }
    // Posts the messages, runs one update and returns what the listeners saw.
    std::vector<std::string> handle(std::initializer_list<sdlw::Message> messages) {
        // Just the code and the two parameters are taken from a message; the target is this
        // fixture's window whatever the message says.
        for (const sdlw::Message &m : messages)
            post(m.code, m.wparam, m.lparam);
        // Cleared after posting and right before the update, so lines from earlier calls in the
        // same test do not show up in the result.
        log.lines.clear();
        window->update();
        return log.lines;
    }
    // Pushes SDL events for the window, runs one update and returns what the listeners saw.
    std::vector<std::string> handle_events(std::vector<SDL_Event> events) {
        // SDL copies the event into its queue, so the vector may go away after the call.
        for (SDL_Event &e : events)
            SDL_PushEvent(&e);
        log.lines.clear();
        window->update();
        return log.lines;
    }
    // SDL events name their window by this number, not by a pointer or handle.
    u32 window_id() const { return SDL_GetWindowID(sdlw::sdl_window(window->handle)); }

    // The pressed state follows from the type: anything but SDL_KEYDOWN counts as released. The
    // key symbol stays 0 (SDLK_UNKNOWN), so the scancode and the modifiers are what identify the
    // key.
    SDL_Event key_event(u32 type, SDL_Scancode scancode, u16 mod = 0, u8 repeat = 0) const {
        SDL_Event e = {};
        e.key.type = type;
        e.key.windowID = window_id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }
    // A `clicks` value of 2 describes a double click. The position is in SDL's window coordinates,
    // with y growing downwards from the top.
    SDL_Event button_event(u32 type, u8 button, u8 clicks, i32 x, i32 y) const {
        SDL_Event e = {};
        e.button.type = type;
        e.button.windowID = window_id();
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }

    // Declared before the window, which was given this allocator and must be destroyed before it.
    TestAllocator allocator;
    std::unique_ptr<win32::Window> window;
    ListenerLog log;
};

} // namespace tarrowen::test
