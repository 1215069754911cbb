// The guard of the C API functions that change what a world's update reads. While the update
// thread works on a world those calls are refused: the development build reports the attempt
// first, the release build refuses without a word. The flag is set on the thread that kicks the
// update before the update thread may start, and cleared once the join has waited for it, so a
// refused call never overlaps the update and an accepted one never starts during it.
#pragma once

namespace wendral_plugin {

bool async_nav_update_running();
void set_async_nav_update_running(bool running);

// True when the call must be refused: its caller then returns null, false or nothing, having
// done nothing. `function` is the caller's qualified name, `line` its source line.
bool refuse_during_async_update(const char *function, unsigned line);

#ifdef WENDRAL_DEV
// Formats into one static 4096-byte buffer (longer text is cut) and returns it. Main thread only.
const char *format_assert_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// One error line on "Wendral" with the condition, the message, the source path and line and the
// function. The engine's text-format table has no assertion slot, so the log is the report.
void report_assert(const char *condition, const char *message, const char *file, unsigned line,
                   const char *function);
#endif

} // namespace wendral_plugin

// The first statement of a guarded C API function: `if (WENDRAL_REFUSE_DURING_UPDATE(name)) return ...;`
#define WENDRAL_REFUSE_DURING_UPDATE(function)                                                               \
    ::wendral_plugin::refuse_during_async_update(function, __LINE__)
