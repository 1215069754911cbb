/*
 * Runs the engine from the command line to the exit code. It parses the options, sets up the
 * console, COM and the crash report's details, and then either prints the help or version text or
 * runs the one Application. The application run takes process-wide settings such as timer
 * resolution and sleep prevention, and gives them back once the Application is deleted. The
 * session id made here is shared by the crash report and other start-up code.
 */
#include "application/application/engine_main.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/build_identity.h"
#include "application/application/startup_checkpoint.h"
#include "application/application/system_report.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process_settings.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/console.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/early_log.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/process_information.h"
#include "foundation/utility/random.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tarrowen {

namespace {

enum : u32 { SESSION_ID_SIZE = 128, TIMER_RESOLUTION_MS = 1 };

u32 run_application(ApplicationOptions &options) {
    const u64 seed = random_seed();
    // Folds the 64-bit seed into 32 bits so that both halves count: 0x0000000500000003 gives 5 ^ 3
    // = 6.
    global_random() = u32(seed >> 32) ^ u32(seed);
    TW_STARTUP_CHECKPOINT("MAIN", "global_random");

    os::begin_timer_resolution(TIMER_RESOLUTION_MS);
    os::keep_system_awake();
    // Made before the Application is constructed and shut down after it is deleted, so the
    // thread's error context covers the Application's whole life.
    error_context::make_thread_error_context(memory_globals::debug_allocator());

    TW_STARTUP_CHECKPOINT("MAIN", "PreCreate Application");
    Allocator &statics = memory_globals::application_static_allocator();
    static_assert(alignof(Application) <= 8);
    // Placement new into the static allocator keeps the global operator new, trapped at this
    // point, out of it; make_delete below must therefore get the same allocator.
    Application *application = new (statics.allocate(sizeof(Application), 8).pointer) Application(options);
    TW_STARTUP_CHECKPOINT("MAIN", "PostCreate Application");
    application->run();
    application->shutdown();
    // Copied out now because the Application is destroyed on the next line.
    const u32 exit_code = application->exit_code;
    make_delete(statics, application);

    error_context::shutdown_thread(memory_globals::debug_allocator());
    // Pairs with initialize_com in engine_main, which ran before this function was called.
    os::uninitialize_com();
    os::allow_system_sleep();
    os::end_timer_resolution(TIMER_RESOLUTION_MS);
    // Withdraws the system report text that engine_main handed to the crash report.
    crash_report::set_system_information(nullptr);
    console::destroy_console(statics);
    return exit_code;
}

// What --help prints: the options the engine reads.
const char HELP_TEXT[] =
    "Usage: %s [options] [-- arguments for the game's scripts]\n"
    "The engine plays the game whose settings.ini and data stand beside it (or in ../bundle).\n"
    "  --network-ip <a.b.c.d>  the address the network binds (one that does not read ends the run)\n"
    "  --no-console            no console output or command window\n"
    "  --silent-mode           sets the silent-mode flag plug-ins read\n"
    "  --launcher <id>         the launcher's id, for plug-ins\n"
    "  --crash-dump            sets the crash-dump request plug-ins read\n"
    "  --full-dump             a crash writes the whole memory into its dump\n"
    "  --version               prints the build identifier and exits\n"
    "  --help                  prints this and exits\n"
    "  --                      ends the options: what follows is left to the scripts\n"
    "A single leading dash reads as two (-version). Steam invites add +connect, +connect_lobby\n"
    "and +password with their values. Other arguments are ignored with a warning.\n";

// The executable's file name, as a person typed it.
const char *program_name(const Array<DynamicString> &arguments) {
    // Stands in when the command line is empty, so that the help text still has a name to show.
    if (arguments.empty()) return "ulmgard2";
    const char *path = arguments[0].c_str();
    const char *slash = strrchr(path, '/');
    // "/games/bin/run" gives "run", and a path without a slash is returned whole. The result
    // points into the arguments, so it lasts only as long as they do.
    return slash ? slash + 1 : path;
}

void warn_of_unknown_arguments(const ApplicationOptions &options) {
    if (options.unknown_arguments.empty()) return;
    char text[LOG_PRINTF_SIZE];
    // A long list is cut at the buffer size, in which case the hint about --help at the end is
    // lost too.
    snprintf(text, sizeof text,
             "Ignoring command-line arguments the engine does not know: %s (--help lists the options; "
             "the game's own arguments go after --)",
             options.unknown_arguments.c_str());
    logging::log_and_tell(LOG_WARNING, "Application", text);
}

} // namespace

const char *session_id() {
    static char text[SESSION_ID_SIZE];
    static std::once_flag made;
    // Threads that ask at the same time wait here until the first has written the text, so none
    // sees it half made. The static buffer keeps the returned pointer valid for the rest of the
    // process.
    std::call_once(made, [] {
        if (!make_guid_string(text, sizeof text))
            snprintf(text, sizeof text, "%s", "00000000-0000-0000-0000-000000000000");
    });
    return text;
}

void print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    // Flushed at once so the text does not sit in the buffer when the output is a pipe or a file.
    fflush(stdout);
}

u32 engine_main(const Array<DynamicString> &arguments) {
    // Set before anything else here, so option parsing already runs under the trap.
    memory_globals::new_delete_trap_thread = true;
    memory_globals::new_delete_trap = true;
    {
        // Start-up's information lines wait for the log file instead of scrolling past.
        ScopedLock lock(logging::log_lock());
        early_log::hold_information();
    }
    // Stays 0 when only the help or the version is printed.
    u32 exit_code = 0;
    {
        ApplicationOptions options(arguments);
        TW_STARTUP_CHECKPOINT("MAIN", "logging_initialized");
        // Needs the parsed options, which decide whether there is a console.
        console::create_console(memory_globals::application_static_allocator(), options.console);
        os::initialize_com();
        // Must precede system_report_text below, which fetches the report for the crash report.
        write_system_report(options.graphics);
        crash_report::set_build_identifier(BUILD_IDENTIFIER);
        crash_report::set_product_version(VERSION_TEXT);
        if (session_id()[0]) crash_report::set_session(session_id());
        const char *report = system_report_text();
        crash_report::set_system_information(report ? report : "");

        // These checks come before the help and version branches, so an unreadable address is
        // reported even alongside --help. A missing value gets its own message because there is no
        // text to quote.
        if (options.network_ip_unreadable && options.unreadable_network_ip.empty())
            TW_ERROR("--network-ip has no value: it takes an IPv4 address (a.b.c.d)");
        if (options.network_ip_unreadable)
            TW_ERROR("--network-ip `%s` is not an IPv4 address (four numbers: a.b.c.d)",
                     options.unreadable_network_ip.c_str());
        warn_of_unknown_arguments(options);
        if (options.help_request)
            print(HELP_TEXT, program_name(arguments));
        else if (options.version_request)
            print("Version: %s\n", BUILD_IDENTIFIER);
        else
            exit_code = run_application(options);
        // Cleared while the options are still alive, so their destructor runs with the trap off.
        memory_globals::new_delete_trap = false;
    }
    return exit_code;
}

u32 engine_main() {
    // The command line is gathered before the other overload sets the trap.
    Array<DynamicString> arguments(memory_globals::default_allocator());
    command_line_arguments(arguments);
    return engine_main(arguments);
}

} // namespace tarrowen
