/*
 * Holds the one flag that says an update is running and answers guarded functions from it. The
 * release store pairs with the acquire load, so a thread that sees the flag change also sees what
 * the setting thread wrote before it.
 */
#include "nav_c_api_guard.h"

#include "engine_apis.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace wendral_plugin {

namespace {
std::atomic<bool> update_running{false};

#ifdef WENDRAL_DEV
// The source every guarded function is reported from.
const char *const C_API_SOURCE = "runtime/plugins/wendral_plugin/nav_plugin_c_api";
#endif
} // namespace

bool async_nav_update_running() {
    return update_running.load(std::memory_order_acquire);
}

void set_async_nav_update_running(bool running) {
    update_running.store(running, std::memory_order_release);
}

bool refuse_during_async_update(const char *function, unsigned line) {
    if (!async_nav_update_running()) return false;
#ifdef WENDRAL_DEV
    report_assert("!async_nav_update_running()",
                  format_assert_message("Can't call %s while Navigation thread performs update", function),
                  C_API_SOURCE, line, function);
#else
    (void)function;
    (void)line;
#endif
    return true;
}

#ifdef WENDRAL_DEV
const char *format_assert_message(const char *format, ...) {
    // Shared by all calls: the next one overwrites the text, so it must be used up before then, as
    // refuse_during_async_update does.
    static char message[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return message;
}

void report_assert(const char *condition, const char *message, const char *file, unsigned line,
                   const char *function) {
    // Room for a full message plus 512 characters for the rest; anything longer is cut.
    char text[4096 + 512];
    snprintf(text, sizeof text, "Assertion failed: %s at %s:%u in %s: %s", condition, file, line, function,
             message);
    log_error(text);
}
#endif

} // namespace wendral_plugin
