#include "foundation/utility/exception_filter.h"

#include "foundation/os/callstack.h"
#include "foundation/os/debugger.h"
#include "foundation/os/exception.h"
#include "foundation/utility/callstack.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/minidump.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>

namespace tarrowen::error_handler {

namespace {

// Exceptions that reached the filter; never decremented.
std::atomic<u32> filter_depth{0};

struct CodeName {
    u32 code;
    const char *name;
};

const CodeName code_names[] = {
    {os::EXCEPTION_ACCESS_VIOLATION, "Access violation"},
    {os::EXCEPTION_DATATYPE_MISALIGNMENT, "Datatype misalignment"},
    {os::EXCEPTION_BREAKPOINT, "Breakpoint"},
    {os::EXCEPTION_SINGLE_STEP, "Single step"},
    {os::EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "Array bounds exceeded"},
    {os::EXCEPTION_FLT_DENORMAL_OPERAND, "Float denormal operand"},
    {os::EXCEPTION_FLT_DIVIDE_BY_ZERO, "Float divide by zero"},
    {os::EXCEPTION_FLT_INEXACT_RESULT, "Float inexact result"},
    {os::EXCEPTION_FLT_INVALID_OPERATION, "Float invalid operation"},
    {os::EXCEPTION_FLT_OVERFLOW, "Float overflow"},
    {os::EXCEPTION_FLT_STACK_CHECK, "Float stack overflow"},
    {os::EXCEPTION_FLT_UNDERFLOW, "Float underflow"},
    {os::EXCEPTION_INT_DIVIDE_BY_ZERO, "Integer divide by zero"},
    {os::EXCEPTION_INT_OVERFLOW, "Integer overflow"},
    {os::EXCEPTION_PRIV_INSTRUCTION, "Priviliged instruction"},
    {os::EXCEPTION_IN_PAGE_ERROR, "In page error"},
    {os::EXCEPTION_ILLEGAL_INSTRUCTION, "Illegal instruction"},
    {os::EXCEPTION_NONCONTINUABLE_EXCEPTION, "Noncontinuable exception"},
    {os::EXCEPTION_STACK_OVERFLOW, "Stack overflow"},
    {os::EXCEPTION_INVALID_DISPOSITION, "Invalid disposition"},
    {os::EXCEPTION_GUARD_PAGE, "Guard page"},
    {os::EXCEPTION_INVALID_HANDLE, "Invalid handle"},
    {os::EXCEPTION_MULTIPLE_FLOAT_TRAPS, "Multiple floating point exceptions"},
};

// The report of `crash`: return addresses become module frames here, off the crashing path.
void write_report(u32 kind, const char *message, const char *details, void **addresses, u32 count, void *) {
    StackFrame frames[MAX_STACK_FRAMES];
    u32 n = frames_from_addresses(addresses, count, frames);
    crash_report::write_crash_report(kind, message, details, frames, n);
}

} // namespace

const char *exception_code_name(u32 code) {
    for (const CodeName &c : code_names)
        if (c.code == code) return c.name;
    return "Unhandled exception";
}

void exception_filter(os::ExceptionPointers *pointers) {
    if (os::is_debugger_present()) return;

    if (MinidumpHook hook = take_minidump_hook()) hook("", pointers);

    const u32 depth = filter_depth.fetch_add(1) + 1;
    if (depth == 2) logging::log_error("ExceptionHandler", "Crash in exception handler!\n\n");
    if (depth >= 3) end_process_after_crash();

    const os::ExceptionRecord &record = *pointers->record;
    const char *extra = "";
    if (record.code == os::EXCEPTION_ACCESS_VIOLATION)
        extra =
            temp_printf("\n    accessing address %p from %p", reinterpret_cast<void *>(record.parameters[1]),
                        reinterpret_cast<void *>(record.address));
    // A fault in a shared library (a plug-in above all) names it: its code may be damaged beyond
    // what a call stack can tell.
    os::ModuleInfo module, executable;
    if (os::find_module(record.address, module) &&
        !(os::find_module(u64(&exception_filter), executable) && executable.base == module.base))
        extra = temp_printf("%s\n    in %s", extra, module.path);
    const char *message = temp_printf("%s (%#08x) in build %s%s", exception_code_name(record.code),
                                      record.code, crash_report::build_identifier(), extra);

    // The stack from the faulting instruction on, without the frames of this handler.
    void *addresses[MAX_STACK_FRAMES + 8];
    u32 n = os::capture_return_addresses(addresses, MAX_STACK_FRAMES + 8, 0);
    u32 first = 0;
    while (first < n && u64(addresses[first]) != record.address)
        ++first;
    if (first == n) first = 0;
    u32 count = n - first < MAX_STACK_FRAMES ? n - first : u32(MAX_STACK_FRAMES);
    crash(CRASH_KIND_ASSERTION, message, nullptr, addresses + first, count, pointers);
}

void crash_by_access_violation() {
    // A plain store through null could be rewritten by the compiler or caught by a sanitizer
    // first; this one reaches the exception filter as a write to address 0.
    asm volatile("movl $0, 0x0" ::: "memory");
    __builtin_unreachable();
}

void install_crash_handling() {
    // The first capture loads the unwinder; that must not happen inside a crash.
    void *warm_up[1];
    os::capture_return_addresses(warm_up, 1, 0);

    CrashServices &services = crash_services();
    services.write_report = write_report;
    services.log_error = logging::log_error;
    services.flush_file_log = logging::flush_sink;

    os::set_exception_filter(exception_filter);
    os::set_abort_handlers(crash_by_access_violation);
    set_minidump_hook(write_minidump);
}

void remove_crash_handling() {
    os::remove_exception_filter();
    os::remove_abort_handlers();
    set_minidump_hook(nullptr);
    os::remove_alternate_signal_stack();
}

} // namespace tarrowen::error_handler
