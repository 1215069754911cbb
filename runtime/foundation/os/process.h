#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Ends the process with the engine's 32-bit exit code. Linux keeps 8 bits of a status, so the
// full code is written to stderr first, and a code whose low byte is 0 exits with 1: a failure
// never looks like success. It ends the crash path, so no exit handler or library destructor runs
// (they may wait for a lock the crashed thread holds); buffered standard output is flushed. Tests
// may install a hook that is called first; a hook that returns makes exit_process end the process.
[[noreturn]] void exit_process(u32 exit_code);
u32 process_exit_status(u32 exit_code);

using ExitHook = void (*)(u32 exit_code);
void set_exit_hook(ExitHook hook);

// A modal message box. Without a display (and always on this platform layer, which has no
// windowing yet) the text goes to stderr and the call returns at once, so it never blocks.
using MessageBoxHook = void (*)(const char *caption, const char *text, u32 style);
void show_message_box(const char *caption, const char *text, u32 style);
void set_message_box_hook(MessageBoxHook hook);

void sleep_milliseconds(u32 ms);

// Writes the bytes to the standard error without buffering; safe inside a signal handler.
void write_standard_error(const char *bytes, u64 size);

} // namespace tarrowen::os
