#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum CrashKind : u32 {
    CRASH_KIND_SCRIPT_ERROR = 0,
    CRASH_KIND_ASSERTION = 1, // also unhandled exceptions
    CRASH_KIND_FATAL = 2,     // the memory sections are added to the report
    CRASH_KIND_DEADLOCK = 3,
};

enum : u32 {
    EXIT_CODE_CRASH = 0xFA718003,
    EXIT_CODE_CRASH_SILENT = 0xFA728003,
    FATAL_ERROR_BOX_STYLE = 0x1030, // system modal, exclamation icon, OK only
};

namespace error_handler {

// The facilities a crash reaches that live elsewhere in the foundation. Each stays null until
// its owner exists; a null step does nothing and the process still ends with its exit code.
struct CrashServices {
    void (*pause_watchdog)();  // deadlock detector: add 1 to its pause count
    void (*resume_watchdog)(); // reset its tick count, subtract 1 from its pause count
    void (*write_report)(u32 kind, const char *message, const char *details, void **frames, u32 frame_count,
                         void *exception);
    void (*log_error)(const char *channel, const char *text);
    void (*flush_file_log)();  // under the log lock
    bool (*finish_file_log)(); // writes the end marker; false when there is no file log
    void (*clear_new_delete_trap)();
};
CrashServices &crash_services();

using MinidumpHook = void (*)(const char *message, void *exception);
// One shot: crash clears it before calling it.
void set_minidump_hook(MinidumpHook hook);
// Clears the hook and returns what it held, for the other callers of the one shot.
MinidumpHook take_minidump_hook();

// Ends the process unless another thread is already reporting a crash; that thread ends the
// process, and this one blocks until it has.
[[noreturn]] void crash(u32 kind, const char *message, const char *details, void **frames, u32 frame_count,
                        void *exception);
[[noreturn]] void end_process_after_crash();

void set_silent_exit_policy(bool silent);
bool silent_exit_policy();

// Builds the assertion texts and crashes with kind 1. `function` is the compiler's pretty name;
// it is reduced to the qualified name ("tarrowen::Allocator::lock").
[[noreturn]] void assertion_failed(const char *condition, const char *file, int line, const char *function,
                                   const char *format, ...) __attribute__((format(printf, 5, 6)));
[[noreturn]] void error(u32 kind, const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

// The qualified function name out of a compiler's pretty function name, in a temp_printf buffer.
const char *qualified_function_name(const char *pretty_function);

// For tests: clears the crash counter and this thread's crash depth.
void reset_for_tests();

} // namespace error_handler

namespace memory_globals {
extern int out_of_memory_count;
}

// Shows "Fatal Error!" with the formatted text, pausing the deadlock detector while it is open.
void show_fatal_error_box(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes a crash report of kind 1 with the text, shows the fatal error box, then crashes.
[[noreturn]] void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The out-of-memory path of the allocators: the first failure shows the box, every failure is
// reported as a fatal error naming the allocator's function.
[[noreturn]] void out_of_memory(const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace tarrowen
