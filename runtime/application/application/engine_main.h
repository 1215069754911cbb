#pragma once

#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

// The engine's main: parses the command line, prepares the process and runs the one Application.
// Returns the full 32-bit exit code. Called by process entry between the crash hooks and the global
// allocators; the global new and delete are trapped while it runs.
u32 engine_main();
// The same with the given command line (UTF-8, the executable's path first).
u32 engine_main(const Array<DynamicString> &arguments);

// A GUID text made once per process, or the all-zero GUID when none can be made. Never null.
const char *session_id();

// printf to the standard output.
void print(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tarrowen
