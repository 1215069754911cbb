/*
 * Keeps one process-wide ring of messages between SDL and the window procedures. Peeking looks in
 * the ring first and, when nothing matches, has SDL's events fetched and translated, then looks
 * again. Dispatching hands a message to its window's procedure directly, without touching the
 * ring.
 */
#include "sdlw/message_queue.h"
#include "sdlw/event_translation.h"
#include "sdlw/video.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>

namespace sdlw {

namespace {

// A ring of waiting messages.
Message queue[QUEUE_CAPACITY];
// Waiting messages are at(0) to at(count - 1), oldest first; head returns to 0 whenever the ring
// empties.
uint32_t head = 0, count = 0;
KeyboardHook hook = nullptr;

// The index counts from the oldest message and wraps: with head 9999, at(1) is queue[0].
Message &at(uint32_t i) {
    return queue[(head + i) % QUEUE_CAPACITY];
}

// Closes the gap by moving later messages down one place, so arrival order survives; needs i <
// count.
void remove_at(uint32_t i) {
    for (uint32_t j = i; j + 1 < count; ++j)
        at(j) = at(j + 1);
    --count;
    if (count == 0) head = 0;
}

} // namespace

bool post_message(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam) {
    if (count == QUEUE_CAPACITY) return false;
    at(count++) = {window, code, wparam, lparam};
    return true;
}

void pump_events() {
    if (!initialized()) return;
    SDL_PumpEvents();
    SDL_Event events[64];
    for (;;) {
        // SDL_PeepEvents does not pump by itself, hence the call above; batches of 64 repeat until
        // none is left or it fails with a negative result.
        const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i)
            translate_event(events[i]);
    }
}

namespace {

// The index of the first waiting message of `filter`, or `count` for none.
uint32_t first_of(Hwnd filter) {
    for (uint32_t i = 0; i < count; ++i)
        if (!filter || at(i).window == filter) return i;
    return count;
}

} // namespace

bool peek_message(Message *out, Hwnd filter, bool remove) {
    uint32_t i = first_of(filter);
    // Only an empty queue asks SDL for more: what waits comes first anyway.
    if (i == count) {
        pump_events();
        // Pumping may have changed count, so the earlier index no longer means "none".
        i = first_of(filter);
        if (i == count) return false;
    }
    *out = at(i);
    if (!remove) return true;
    if (i == 0) {
        head = (head + 1) % QUEUE_CAPACITY;
        if (--count == 0) head = 0;
    } else {
        remove_at(i);
    }
    return true;
}

int64_t dispatch_message(const Message &m) {
    return send_message(m.window, m.code, m.wparam, m.lparam);
}

int64_t send_message(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam) {
    if (!is_window(window)) return 0;
    WindowProcedure procedure = window_procedure(window);
    return procedure ? procedure(window, code, wparam, lparam) : 0;
}

int64_t default_window_procedure(Hwnd, uint32_t, uint64_t, int64_t) {
    return 0;
}

void discard_messages(Hwnd window) {
    // Backwards, because a removal shifts just the later messages, which have already been
    // checked.
    for (uint32_t i = count; i-- > 0;)
        if (!window || at(i).window == window) remove_at(i);
}

// The casts through uint32_t stop a negative dx from spilling its sign into dy's half: dx -1, dy 2
// gives 0x2FFFFFFFF.
void raw_mouse_parameters(int32_t dx, int32_t dy, uint64_t *wparam, int64_t *lparam) {
    *wparam = uint64_t(RIM_TYPEMOUSE) << 8;
    *lparam = int64_t(uint64_t(uint32_t(dx)) | (uint64_t(uint32_t(dy)) << 32));
}

bool raw_input_data(uint64_t wparam, int64_t lparam, RawInput *out) {
    const uint32_t type = uint32_t(wparam >> 8) & 0xFF;
    if (type != RIM_TYPEMOUSE && type != RIM_TYPEKEYBOARD) return false;
    out->type = type;
    out->last_x = int32_t(uint32_t(uint64_t(lparam)));
    out->last_y = int32_t(uint32_t(uint64_t(lparam) >> 32));
    return true;
}

void set_keyboard_hook(KeyboardHook h) {
    hook = h;
}
KeyboardHook keyboard_hook() {
    return hook;
}

} // namespace sdlw
