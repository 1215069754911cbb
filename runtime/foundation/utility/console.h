#pragma once

#include "foundation/types.h"

#include <atomic>

namespace tarrowen {

class Allocator;

enum : u32 { COMMAND_WINDOW_INPUT_SIZE = 256, COMMAND_WINDOW_LINE_SIZE = 256 };

// The process's console: a window for typed commands and printed output that the script drives.
// Main thread only.
struct CommandWindow {
    u8 attached; // the process started on its parent's console
    u32 input_length;
    u16 input[COMMAND_WINDOW_INPUT_SIZE]; // typed units; 13 ends a line

    // Takes the console for this window: clears the typed input, sets the title (UTF-8).
    static void open(const char *title);
    // Gives the window up: the typed input goes, and the process returns to its parent's console
    // when it started on one.
    static void close();
    static void print(const char *text);
    // Moves pending key presses into the input, echoing them.
    static void update();
    // Takes the first complete line as UTF-8 (not terminated); 0 when none is complete or it
    // was empty.
    static u32 read_line(char (&out)[COMMAND_WINDOW_LINE_SIZE]);
};

namespace console {

// Set when the console or the system asks the application to close.
extern std::atomic<u8> close_requested;

// Makes the console state from `a`; with `attach_to_parent`, keeps the parent's console and
// turns its close requests into close_requested.
void create_console(Allocator &a, bool attach_to_parent);
void destroy_console(Allocator &a);
CommandWindow *command_window();

} // namespace console
} // namespace tarrowen
