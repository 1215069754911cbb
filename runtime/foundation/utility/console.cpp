/*
 * Keeps a buffer of typed keys on top of the system console and passes close requests on through
 * an atomic flag. create_console has to run before a window is opened, closed, updated or read,
 * since these work on the shared state it makes. update appends keys at the end of the buffer, and
 * read_line takes complete lines from its front.
 */
#include "foundation/utility/console.h"

#include "foundation/memory/allocator.h"
#include "foundation/os/console_terminal.h"
#include "foundation/utility/encoding.h"

#include <cstring>

namespace tarrowen {

namespace console {

std::atomic<u8> close_requested{0};

namespace {
CommandWindow *state = nullptr;
}

void create_console(Allocator &a, bool attach_to_parent) {
    state = make_new<CommandWindow>(a); // zeroed: no typed input, not attached
    if (!attach_to_parent) return;
    state->attached = os::console_attach_parent();
    os::set_console_close_handler(&close_requested);
}

void destroy_console(Allocator &a) {
    if (!state) return;
    os::console_free();
    os::remove_console_close_handler();
    make_delete(a, state);
    state = nullptr;
}

CommandWindow *command_window() {
    return state;
}

} // namespace console

void CommandWindow::open(const char *title) {
    CommandWindow &w = *console::state;
    w.input_length = 0;
    os::console_free();
    os::console_open(title);
    os::set_console_close_handler(&console::close_requested);
}

void CommandWindow::close() {
    CommandWindow &w = *console::state;
    w.input_length = 0;
    os::console_free();
    os::remove_console_close_handler();
    // The close handler was removed with the window's console, so it is installed again only if
    // the process gets back to its parent's console.
    if (w.attached && os::console_attach_parent()) os::set_console_close_handler(&console::close_requested);
}

void CommandWindow::print(const char *text) {
    os::console_write(text, strlen(text));
}

void CommandWindow::update() {
    CommandWindow &w = *console::state;
    u16 keys[COMMAND_WINDOW_INPUT_SIZE];
    const u32 n = os::console_read_keys(keys, COMMAND_WINDOW_INPUT_SIZE);
    for (u32 i = 0; i < n; ++i) {
        const u16 c = keys[i];
        if (c == 0) continue;
        if (c == 8) {
            // The unit is dropped only if the console erased it too, which keeps the screen and
            // the input in step.
            if (w.input_length && os::console_erase_back()) --w.input_length;
            continue;
        }
        // Escape, and whatever comes after the input is full, is dropped without an echo.
        // Backspace is handled above, so it still works on a full input.
        if (c == 27 || w.input_length == COMMAND_WINDOW_INPUT_SIZE) continue;
        // Four bytes suffice: a 16-bit unit takes at most three in UTF-8, and 13 takes one plus
        // the line feed.
        char echo[4];
        u32 size = u32(encoding::utf8_encode(c, echo) - echo);
        if (c == 13) echo[size++] = '\n';
        os::console_write(echo, size);
        w.input[w.input_length++] = c;
    }
}

u32 CommandWindow::read_line(char (&out)[COMMAND_WINDOW_LINE_SIZE]) {
    CommandWindow &w = *console::state;
    u32 end = 0;
    while (end < w.input_length && w.input[end] != 13)
        ++end;
    if (end == w.input_length) return 0;

    u32 written = 0;
    // Stops once fewer than five bytes are free, and the remainder of the line is lost with it:
    // 255 ASCII characters give 252 bytes.
    for (u32 i = 0; i < end && COMMAND_WINDOW_LINE_SIZE - written >= 5; ++i)
        written = u32(encoding::utf8_encode(w.input[i], out + written) - out);
    // The line and its 13 leave the input; the rest moves to the front.
    w.input_length -= end + 1;
    // `input_length` is already reduced here, so it counts just the units behind the line's 13.
    memmove(w.input, w.input + end + 1, w.input_length * sizeof w.input[0]);
    return written;
}

} // namespace tarrowen
