/*
 * Brings assertions, errors, fatal errors and failed allocations together in one crash path that
 * ends the process. The entry points format a message and details, then the crash function prints
 * the reason, runs the minidump hook, calls the report service and exits. Services are optional
 * callbacks, each tested for null before use. A process-wide counter and a per-thread depth decide
 * whether a thread reports, waits, or is crashing again inside its own report.
 */
#include "foundation/utility/error_handler.h"

#include "foundation/os/process.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/source_name.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cfenv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace memory_globals {
int out_of_memory_count = 0;
}

// The empty print serves to obtain a temporary buffer, because an argument list cannot be passed
// on to a variadic function. Longer text is cut to the buffer size.
static char *vtemp_printf(const char *format, va_list args) {
    char *buffer = temp_printf("%s", "");
    vsnprintf(buffer, TEMP_PRINTF_BUFFER_SIZE, format, args);
    return buffer;
}

namespace error_handler {

// Plain data without a lock, so it should be filled before several threads can crash.
static CrashServices services;
static std::atomic<MinidumpHook> minidump_hook{nullptr};
static std::atomic<u8> crash_counter{0};
static thread_local u8 crash_depth = 0;
static std::atomic<bool> silent_exit{false};

CrashServices &crash_services() {
    return services;
}
void set_minidump_hook(MinidumpHook hook) {
    minidump_hook.store(hook);
}
MinidumpHook take_minidump_hook() {
    // The exchange empties the slot, so just one taker gets a given hook.
    return minidump_hook.exchange(nullptr);
}
void set_silent_exit_policy(bool silent) {
    silent_exit.store(silent);
}
bool silent_exit_policy() {
    return silent_exit.load();
}

// Resets the depth of the calling thread only; the hook, the services and the exit policy stay as
// they are.
void reset_for_tests() {
    crash_counter.store(0);
    crash_depth = 0;
    memory_globals::out_of_memory_count = 0;
}

// The reason reaches the terminal even when the report goes to a file or is cut short by a second
// fault. Plain writes: this may run inside a signal handler. Without a message the details say
// what failed and where (an assertion's expression, file and function).
static void write_reason_to_standard_error(u32 kind, const char *message, const char *details) {
    const char *title = kind == CRASH_KIND_SCRIPT_ERROR ? "Lua Error: " : "Crash: ";
    os::write_standard_error(title, strlen(title));
    if (message && message[0]) {
        os::write_standard_error(message, strlen(message));
    } else {
        const char *text = details ? details : "";
        // With an empty message the details begin with the two newlines of their format, which
        // would push the reason off the title's line.
        while (*text == '\n')
            ++text;
        size_t length = strlen(text);
        while (length > 0 && text[length - 1] == '\n')
            --length;
        if (length > 0)
            os::write_standard_error(text, length);
        else
            os::write_standard_error("Empty message", 13);
    }
    os::write_standard_error("\n", 1);
}

void crash(u32 kind, const char *message, const char *details, void **frames, u32 frame_count,
           void *exception) {
    // Remembers that this call paused the watchdog, so that a thread sent to wait undoes its own
    // pause.
    bool paused = false;
    if (services.pause_watchdog) {
        services.pause_watchdog();
        paused = true;
    }

    // The first thread gets 0 and goes on. A second thread gets 1 with depth 0 and waits. A crash
    // inside the report also gets a count above 0, but its depth is at least 1, so it passes;
    // waiting there would hang the process.
    if (crash_counter.fetch_add(1) != 0 && crash_depth == 0) {
        // Another thread is writing the report and will end the process. Returning would hand
        // the caller a null block or bad data, so this thread waits for the end instead.
        if (paused && services.resume_watchdog) services.resume_watchdog();
        for (;;)
            os::sleep_milliseconds(1000);
    }

    ++crash_depth;
    if (crash_depth == 1) write_reason_to_standard_error(kind, message, details);
    if (crash_depth == 2 && services.log_error) services.log_error("Crash", "Crash in crash handler!\n\n");
    // At depth 1 the report is written, at depth 2 it is tried once more after a log line, and
    // from depth 3 on the process just ends, which bounds the nesting.
    if (crash_depth < 3) {
        // Clears the floating-point status flags left by the failing code before the hook and the
        // report run.
        feclearexcept(FE_ALL_EXCEPT);
        // The hook is taken out before it runs, so a crash inside it does not start it again.
        if (MinidumpHook hook = minidump_hook.exchange(nullptr)) hook(message ? message : "", exception);
        if (services.write_report)
            services.write_report(kind, message, details, frames, frame_count, exception);
    }
    end_process_after_crash();
}

void end_process_after_crash() {
    const u32 exit_code = silent_exit.load() ? EXIT_CODE_CRASH_SILENT : EXIT_CODE_CRASH;
    // The status the shell sees keeps only 8 bits; the log keeps the whole code.
    if (services.log_error) services.log_error("Crash", temp_printf("Exit code 0x%08X", exit_code));
    // Flushing after the exit code line is logged, and before the log is finished, lets that line
    // reach the file.
    if (services.flush_file_log) services.flush_file_log();
    if (services.finish_file_log && services.flush_file_log) services.flush_file_log();
    if (services.finish_file_log) services.finish_file_log();
    if (services.clear_new_delete_trap) services.clear_new_delete_trap();
    os::exit_process(exit_code);
}

// Compilers spell a function's anonymous namespace as a scope of its name; reports leave it out.
static u32 anonymous_scope_length(const char *p) {
    // Clang writes the first form and GCC the second. The first contains a parenthesis and a
    // space, which the name scan would otherwise take for the parameter list and the end of the
    // return type.
    static const char *const markers[] = {"(anonymous namespace)::", "{anonymous}::"};
    for (const char *marker : markers) {
        const u32 n = u32(strlen(marker));
        if (strncmp(p, marker, n) == 0) return n;
    }
    return 0;
}

// Cuts the return type and the parameters from a compiler's function signature: "void
// *ns::f<int>(u32)" becomes "ns::f<int>". The result is a temporary buffer, or the input pointer
// itself when no parameter list is found.
const char *qualified_function_name(const char *pretty) {
    // The parameter list starts at the first '(' outside template brackets and anonymous scopes.
    const char *open = nullptr;
    int depth = 0;
    for (const char *p = pretty; *p; ++p) {
        // Steps to the marker's last character; the loop's own increment moves past it.
        if (const u32 n = anonymous_scope_length(p))
            p += n - 1;
        else if (*p == '<')
            ++depth;
        else if (*p == '>')
            --depth;
        else if (*p == '(' && depth == 0) {
            open = p;
            break;
        }
    }
    if (!open) return pretty;
    // The name starts after the last space outside brackets before it.
    const char *start = pretty;
    // Going backwards, closing brackets raise the depth. The space in "(anonymous namespace)" is
    // thus at depth 1 and does not end the name.
    depth = 0;
    for (const char *p = open; p > pretty; --p) {
        char c = p[-1];
        if (c == '>' || c == ')')
            ++depth;
        else if (c == '<' || c == '(')
            --depth;
        else if (c == ' ' && depth == 0) {
            start = p;
            break;
        }
    }
    // A pointer or reference sign of the return type can stand directly before the name.
    while (*start == '*' || *start == '&')
        ++start;
    char *name = temp_printf("%s", "");
    u32 length = 0;
    // The extra 1 leaves room for the terminator; a longer name is cut.
    for (const char *p = start; p < open && length + 1 < TEMP_PRINTF_BUFFER_SIZE;) {
        if (const u32 n = anonymous_scope_length(p)) {
            p += n;
            continue;
        }
        name[length++] = *p++;
    }
    name[length] = 0;
    return name;
}

namespace {

// A report names what resource_names.txt lists by name, whichever writer printed its id.
thread_local char named_message[4096];

} // namespace

void assertion_failed(const char *condition, const char *file, int line, const char *function,
                      const char *format, ...) {
    va_list args;
    va_start(args, format);
    const char *message =
        id_names::with_names(vtemp_printf(format, args), named_message, sizeof named_message);
    va_end(args);
    // The function name sits in one temporary buffer while this call fills another, so temp_printf
    // must not hand out the same buffer twice in a row.
    const char *details =
        temp_printf("%s\n\nAssertion failed `%s` at `%s:%i` in function `%s`\n", message, condition,
                    project_relative(file), line, qualified_function_name(function));
    crash(CRASH_KIND_ASSERTION, message, details, nullptr, 0, nullptr);
}

// Unlike an assertion, the caller chooses the kind and there is no condition to print. Whatever
// the kind, the call ends in the crash path and does not come back.
void error(u32 kind, const char *file, int line, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const char *message =
        id_names::with_names(vtemp_printf(format, args), named_message, sizeof named_message);
    va_end(args);
    const char *details = temp_printf("%s\n\nAt `%s:%i` in function `%s`\n", message, project_relative(file),
                                      line, qualified_function_name(function));
    crash(kind, message, details, nullptr, 0, nullptr);
}

} // namespace error_handler

static void show_fatal_error_box_text(const char *text) {
    using namespace error_handler;
    // A box can wait for a person for any length of time, which a running watchdog could take for
    // a hang.
    if (services.pause_watchdog) services.pause_watchdog();
    os::show_message_box("Fatal Error!", text, FATAL_ERROR_BOX_STYLE);
    if (services.resume_watchdog) services.resume_watchdog();
}

void show_fatal_error_box(const char *format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    show_fatal_error_box_text(text);
}

void fatal_error(const char *format, ...) {
    static thread_local char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Written before the box appears, so the report is not lost if the process is killed while the
    // box waits. The crash call below invokes the report service again.
    if (error_handler::services.write_report)
        error_handler::services.write_report(CRASH_KIND_ASSERTION, text, nullptr, nullptr, 0, nullptr);
    show_fatal_error_box_text(text);
    error_handler::crash(CRASH_KIND_ASSERTION, text, nullptr, nullptr, 0, nullptr);
}

void out_of_memory(const char *file, int line, const char *function, const char *format, ...) {
    // The counter is a plain int, so the atomic built-in makes the increment whole across threads.
    // It returns the new value, so only the first failure shows the box; a further one, even while
    // the box is open, goes straight to the crash.
    if (__atomic_add_fetch(&memory_globals::out_of_memory_count, 1, __ATOMIC_SEQ_CST) == 1)
        show_fatal_error_box("Out of memory.\nPlease close all background applications and try again.");
    va_list args;
    va_start(args, format);
    const char *message = vtemp_printf(format, args);
    va_end(args);
    const char *details =
        temp_printf("%s\n\nAt `%s:%i` in function `%s`\n", message, project_relative(file), line, function);
    error_handler::crash(CRASH_KIND_FATAL, message, details, nullptr, 0, nullptr);
}

} // namespace tarrowen
