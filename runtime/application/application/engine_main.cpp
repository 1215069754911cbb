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
#include "foundation/utility/assert.h"
#include "foundation/utility/console.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/process_information.h"
#include "foundation/utility/random.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tarrowen {

namespace {

enum : u32 { SESSION_ID_SIZE = 128, TIMER_RESOLUTION_MS = 1 };

u32 run_application(ApplicationOptions &options) {
    const u64 seed = random_seed();
    global_random() = u32(seed >> 32) ^ u32(seed);
    TW_STARTUP_CHECKPOINT("MAIN", "global_random");

    os::begin_timer_resolution(TIMER_RESOLUTION_MS);
    os::keep_system_awake();
    error_context::make_thread_error_context(memory_globals::debug_allocator());

    TW_STARTUP_CHECKPOINT("MAIN", "PreCreate Application");
    Allocator &statics = memory_globals::application_static_allocator();
    static_assert(alignof(Application) <= 8);
    Application *application = new (statics.allocate(sizeof(Application), 8).pointer) Application(options);
    TW_STARTUP_CHECKPOINT("MAIN", "PostCreate Application");
    application->run();
    application->shutdown();
    const u32 exit_code = application->exit_code;
    make_delete(statics, application);

    error_context::shutdown_thread(memory_globals::debug_allocator());
    os::uninitialize_com();
    os::allow_system_sleep();
    os::end_timer_resolution(TIMER_RESOLUTION_MS);
    crash_report::set_system_information(nullptr);
    console::destroy_console(statics);
    return exit_code;
}

} // namespace

const char *session_id() {
    static char text[SESSION_ID_SIZE];
    static std::once_flag made;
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
    fflush(stdout);
}

u32 engine_main(const Array<DynamicString> &arguments) {
    memory_globals::new_delete_trap_thread = true;
    memory_globals::new_delete_trap = true;
    u32 exit_code = 0;
    {
        ApplicationOptions options(arguments);
        TW_STARTUP_CHECKPOINT("MAIN", "logging_initialized");
        console::create_console(memory_globals::application_static_allocator(), options.console);
        os::initialize_com();
        write_system_report(options.graphics);
        crash_report::set_build_identifier(BUILD_IDENTIFIER);
        crash_report::set_product_version(VERSION_TEXT);
        if (session_id()[0]) crash_report::set_session(session_id());
        const char *report = system_report_text();
        crash_report::set_system_information(report ? report : "");

        if (options.network_ip_unreadable && options.unreadable_network_ip.empty())
            TW_ERROR("--network-ip has no value: it takes an IPv4 address (a.b.c.d)");
        if (options.network_ip_unreadable)
            TW_ERROR("--network-ip `%s` is not an IPv4 address (four numbers: a.b.c.d)",
                     options.unreadable_network_ip.c_str());
        if (options.version_request)
            print("Version: %s\n", BUILD_IDENTIFIER);
        else
            exit_code = run_application(options);
        memory_globals::new_delete_trap = false;
    }
    return exit_code;
}

u32 engine_main() {
    Array<DynamicString> arguments(memory_globals::default_allocator());
    command_line_arguments(arguments);
    return engine_main(arguments);
}

} // namespace tarrowen
