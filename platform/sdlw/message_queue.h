#pragma once

#include "sdlw/messages.h"

// The thread's message queue. SDL's events become messages as they are fetched; tests and the
// engine post their own. Messages wait in arrival order; at most QUEUE_CAPACITY wait at once.
namespace sdlw {

enum : uint32_t { QUEUE_CAPACITY = 10000 };

// Appends a message; false when the queue is full.
bool post_message(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam);
// Fetches SDL's pending events into the queue.
void pump_events();
// The first waiting message of `filter` (every window's when null), taken out of the queue when
// `remove` is set; false when none waits. SDL's events are fetched when none of `filter`'s waits.
bool peek_message(Message *out, Hwnd filter, bool remove);
// Calls the message's window procedure; 0 when the window is gone.
int64_t dispatch_message(const Message &message);
int64_t send_message(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam);
// What the system does with a message nobody handled: nothing, result 0.
int64_t default_window_procedure(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam);
// Drops every message of a window (when it is destroyed), or all of them for null.
void discard_messages(Hwnd window);

struct RawInput {
    uint32_t type; // RIM_TYPEMOUSE, RIM_TYPEKEYBOARD
    int32_t last_x, last_y;
};
// The parameters of a WM_INPUT message carrying relative mouse motion.
void raw_mouse_parameters(int32_t dx, int32_t dy, uint64_t *wparam, int64_t *lparam);
// The record of a WM_INPUT message; false when the parameters carry none.
bool raw_input_data(uint64_t wparam, int64_t lparam, RawInput *out);

// Called for every key event before it becomes a message: `code` WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN or WM_SYSKEYUP, flags LLKHF_*. Returning true swallows the event. Key events only
// arrive while one of our windows has the keyboard focus.
using KeyboardHook = bool (*)(uint32_t code, uint32_t virtual_key, uint32_t flags);
void set_keyboard_hook(KeyboardHook hook);
KeyboardHook keyboard_hook();

} // namespace sdlw
