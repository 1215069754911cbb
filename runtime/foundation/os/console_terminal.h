#pragma once

#include "foundation/types.h"

#include <atomic>

// The process's terminal as the engine's console: the parent's terminal at start-up, and the
// command window that a script opens on it (raw, non-blocking key input read every frame).
namespace tarrowen::os {

// True when the process was started on a terminal (its input or output is one).
bool console_attach_parent();

// Close requests from the terminal or the system (interrupt, terminate, hang-up). While the frame
// loop runs (`set_close_requests_deferred`), a request only sets the flag: the loop sees it and
// shuts down, and ten seconds later the request's default action ends the process, should it
// still run. In every other phase (start-up, a boot script's top level or `init`, shutdown) no
// loop would see the flag, so the request ends the process at once. Either end first writes a line
// saying why to the standard error.
void set_console_close_handler(std::atomic<u8> *close_requested);
void remove_console_close_handler();
// The process entry's hold on the same handlers, so that requests end the process in every phase,
// also before the console exists and after it is gone.
void install_close_request_handlers();
void remove_close_request_handlers();
void set_close_requests_deferred(bool deferred);
// The first close signal the frame loop was asked to end by (0 for none), so that the process can
// end with 128 + its number as a program a signal stopped does.
int close_signal_received();

// Takes the terminal for typed commands: keys arrive one by one without echo, reads never
// block, and the window title is set. False when there is no terminal to take.
bool console_open(const char *title);
// Gives the terminal back as it was.
void console_free();

// Characters of the keys pressed since the last call, as 16-bit units: Enter is 13, Backspace
// 8, and the sequences of cursor and function keys are dropped. Returns the count.
u32 console_read_keys(u16 *out, u32 max);
void console_write(const char *utf8, u64 size);
// Moves the cursor one cell back, blanks that cell and moves back onto it; false when the
// output is not a terminal.
bool console_erase_back();

// For tests: the terminal's input and output files (a pseudo terminal). -1 restores the
// standard input and output.
void console_set_files(int input_fd, int output_fd);

} // namespace tarrowen::os
