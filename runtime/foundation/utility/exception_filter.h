#pragma once

#include "foundation/types.h"

namespace tarrowen {

namespace os {
struct ExceptionPointers;
}

namespace error_handler {

// The process's handler of processor exceptions: writes the minidump and the crash report and
// ends the process. It returns only when the exception should take its default course (a
// debugger is attached, or another thread's crash is being reported).
void exception_filter(os::ExceptionPointers *pointers);

// The report's name of an exception code; "Unhandled exception" for codes it does not know.
const char *exception_code_name(u32 code);

// Turns abort, terminate and pure-virtual calls into an access violation at address 0, so they
// are reported like any other crash.
[[noreturn]] void crash_by_access_violation();

// Process entry, before the global allocators exist: the exception filter, the abort and
// terminate handlers, the minidump hook, and the crash report and error logging of `crash`.
void install_crash_handling();
// Process exit.
void remove_crash_handling();

} // namespace error_handler
} // namespace tarrowen
