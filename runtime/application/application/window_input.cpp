/*
 * Passes window events on to the keyboard, mouse and tablet devices held by the input manager.
 * Connecting stores pairs of manager and handler in the window's lists, and disconnecting names
 * the same pairs again, so a handler added to one function belongs in the other too. The window
 * calls the handlers later through the stored pointer, so the manager has to stay alive until it
 * is disconnected.
 */
#include "application/application/application.h"
#include "engine/input/input_manager.h"
#include "engine/input/keystate_keyboard.h"
#include "engine/input/tablet.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "foundation/os/win32/window.h"
#include "sdlw/keyboard_state.h"

// The window's listener lists wired to the input manager and its devices; each handler gets the
// input manager as its context.
namespace tarrowen {

namespace {

InputManager &manager(void *context) {
    // The cast holds because `connect_window_input` registers an `InputManager *` as the context;
    // a listener registered with another type must not use these handlers.
    return *static_cast<InputManager *>(context);
}

void on_character(void *c, u32 character) {
    InputManager &m = manager(c);
    // Either keyboard may be absent, and when both exist each one receives the character.
    if (m.win32_keyboard) m.win32_keyboard->add_keystroke(character);
    if (m.keystate_keyboard) m.keystate_keyboard->add_keystroke(character);
}
// Key presses go through the manager, while releases go straight to the Win32 keyboard.
void on_key_down(void *c, u32 vk, u16 repeat, u8 scan, bool extended, bool previously_down) {
    manager(c).key_down(vk, repeat, scan, extended, previously_down);
}
void on_key_up(void *c, u32 vk, u8 scan, bool extended) {
    if (Win32Keyboard *k = manager(c).win32_keyboard) k->key_up(vk, scan, extended);
}
void on_button_down(void *c, u32 button) {
    // The mouse handlers rely on `win32_mouse` being set for as long as they are connected; unlike
    // the keyboards, it is not optional here.
    manager(c).win32_mouse->button_event(button, true);
}
void on_button_up(void *c, u32 button) {
    manager(c).win32_mouse->button_event(button, false);
}
void on_motion(void *c, const float (&delta)[3]) {
    manager(c).win32_mouse->add_motion(delta);
}
// Takes the same three-float argument as `on_motion`, so both fit the raw motion list, but the
// values are a position rather than a difference.
void on_absolute_motion(void *c, const float (&position)[3]) {
    manager(c).win32_mouse->add_absolute_motion(position);
}
void on_wheel(void *c, const float (&delta)[3]) {
    manager(c).win32_mouse->add_wheel(delta);
}
void on_cursor(void *c, i32 x, i32 y) {
    manager(c).win32_mouse->set_cursor(x, y);
}
// The flag is ignored, so gaining and losing activation both reset the manager. A key released
// while another window is active sends its key-up there, not here.
void on_activate(void *c, bool) {
    manager(c).reset();
}
void on_focus(void *c) {
    manager(c).reset();
}
void on_pen_pressure(void *c, float pressure) {
    // The pen handlers likewise need `typed_tablet` to be set while they are connected.
    manager(c).typed_tablet->set_pen_pressure(pressure);
}
void on_pen_proximity(void *c, bool in_proximity) {
    manager(c).typed_tablet->set_pen_proximity(in_proximity);
}

} // namespace

// The window must exist; the manager is just stored here as the context and is first used when an
// event arrives.
void Application::connect_window_input(InputManager *m, win32::Window *w) {
    using W = win32::Window;
    W::add_listener(w->character_listeners, m, W::CharacterFunction(on_character));
    W::add_listener(w->key_down_listeners, m, W::KeyDownFunction(on_key_down));
    W::add_listener(w->key_up_listeners, m, W::KeyUpFunction(on_key_up));
    W::add_listener(w->button_down_listeners, m, W::ButtonFunction(on_button_down));
    W::add_listener(w->button_up_listeners, m, W::ButtonFunction(on_button_up));
    // Raw input of a remote session carries positions, not motion.
    W::add_listener(w->raw_motion_listeners, m,
                    W::VectorFunction(sdlw::remote_session() ? on_absolute_motion : on_motion));
    W::add_listener(w->wheel_listeners, m, W::VectorFunction(on_wheel));
    W::add_listener(w->cursor_listeners, m, W::CursorFunction(on_cursor));
    W::add_listener(w->activate_listeners, m, W::BoolFunction(on_activate));
    W::add_listener(w->pen_pressure_listeners, m, W::PressureFunction(on_pen_pressure));
    W::add_listener(w->pen_proximity_listeners, m, W::BoolFunction(on_pen_proximity));
    W::add_listener(w->focus_listeners, m, W::FocusFunction(on_focus));
}

void Application::disconnect_window_input(InputManager *m, win32::Window *w) {
    // Accepts a missing manager or window, so teardown can call this when one of them was never
    // made.
    if (!m || !w) return;
    using W = win32::Window;
    W::remove_listener(w->character_listeners, m, W::CharacterFunction(on_character));
    W::remove_listener(w->key_down_listeners, m, W::KeyDownFunction(on_key_down));
    W::remove_listener(w->key_up_listeners, m, W::KeyUpFunction(on_key_up));
    W::remove_listener(w->button_down_listeners, m, W::ButtonFunction(on_button_down));
    W::remove_listener(w->button_up_listeners, m, W::ButtonFunction(on_button_up));
    // Which motion handler was connected is not recorded, and the session may have changed between
    // local and remote since then. Both are therefore removed, although connecting adds just one
    // of them.
    W::remove_listener(w->raw_motion_listeners, m, W::VectorFunction(on_motion));
    W::remove_listener(w->raw_motion_listeners, m, W::VectorFunction(on_absolute_motion));
    W::remove_listener(w->wheel_listeners, m, W::VectorFunction(on_wheel));
    W::remove_listener(w->cursor_listeners, m, W::CursorFunction(on_cursor));
    W::remove_listener(w->activate_listeners, m, W::BoolFunction(on_activate));
    W::remove_listener(w->pen_pressure_listeners, m, W::PressureFunction(on_pen_pressure));
    W::remove_listener(w->pen_proximity_listeners, m, W::BoolFunction(on_pen_proximity));
    W::remove_listener(w->focus_listeners, m, W::FocusFunction(on_focus));
}

} // namespace tarrowen
