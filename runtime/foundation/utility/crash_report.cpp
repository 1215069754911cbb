/*
 * Writes a crash or script error to the log as one report: the message first, then the sections of
 * the registered providers, then the error decorators' output. The report is pushed to disk
 * between these steps, so a failure in one leaves the earlier ones readable. Providers run in
 * table order, and install_engine_providers registers the engine's own. The shared state has one
 * lock for the provider table and another for the crash properties, which add_crash_property
 * collects ahead of time for properties_provider to print.
 */
#include "foundation/utility/crash_report.h"

#include "foundation/collection/hash_map.h"
#include "foundation/collection/string_stream.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/mutex.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/callstack.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/immortal.h"
#include "foundation/utility/log.h"
#include "foundation/utility/memory_report.h"
#include "foundation/utility/minidump.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <new>

namespace tarrowen::crash_report {

namespace {

struct Provider {
    CrashReportProvider function;
    void *user_data;
};

using PropertyMap = HashMap<DynamicString, DynamicString>;

struct State {
    Mutex providers_lock;
    Provider providers[MAX_CRASH_REPORT_PROVIDERS];
    u32 provider_count = 0;

    Mutex properties_lock;
    PropertyMap properties{memory_globals::crash_allocator()};

    // Only the pointers are kept, and they are set and read without a lock: the texts have to
    // outlive any report that may still be written.
    const char *session = nullptr;
    const char *build_identifier = nullptr;
    const char *product_version = nullptr;
    const char *system_information = nullptr;
};

State &state() {
    return immortal<State>();
}

// A line flushed to the file log and the file pushed to disk, so that what is written survives
// a crash inside the next step.
void flush_to_disk(LogLine &line) {
    line.flush();
    logging::flush_sink();
}

void append_memory_line(LogLine &out, const char *label, u64 bytes) {
    out.append(label);
    out.append("\t");
    // Whole megabytes, rounded down: 1.5 MB prints as 1.
    out.append_u64(bytes >> 20);
    out.append(" MB\n");
}

void append_signed_memory_line(LogLine &out, const char *label, u64 difference) {
    out.append(label);
    out.append("\t");
    out.append_i64(i64(difference >> 20));
    out.append(" MB\n");
}

} // namespace

void set_session(const char *text) {
    state().session = text;
}
void set_build_identifier(const char *text) {
    state().build_identifier = text;
}
void set_product_version(const char *text) {
    state().product_version = text;
}
void set_system_information(const char *text) {
    state().system_information = text;
}
const char *build_identifier() {
    const char *id = state().build_identifier;
    return id ? id : "(no build identifier)";
}
const char *session() {
    const char *s = state().session;
    return s ? s : "(session not set)";
}

// Duplicates are not looked for: a function added twice runs twice in each report.
void add_crash_report_provider(CrashReportProvider function, void *user_data) {
    State &s = state();
    ScopedLock lock(s.providers_lock);
    // A ninth slot would write past the table.
    TW_ASSERT(s.provider_count < MAX_CRASH_REPORT_PROVIDERS, "Too many crash report providers");
    s.providers[s.provider_count++] = {function, user_data};
}

// Removes the first entry with this function, whatever its user data. The last entry fills the
// gap, so the order can change: removing A from A, B, C leaves C, B.
void remove_crash_report_provider(CrashReportProvider function) {
    State &s = state();
    ScopedLock lock(s.providers_lock);
    for (u32 i = 0; i < s.provider_count; ++i) {
        if (s.providers[i].function == function) {
            s.providers[i] = s.providers[--s.provider_count];
            return;
        }
    }
}

// The text in `out`, cut to MAX_CRASH_PROPERTY_TEXT bytes before a character the cut would split;
// true when it was cut.
bool bounded_property_text(const char *text, char (&out)[MAX_CRASH_PROPERTY_TEXT + 1]) {
    // Looking one byte past the limit tells a text that just fits from one that has to be cut,
    // without measuring a long text to its end.
    const u64 length = strnlen(text, MAX_CRASH_PROPERTY_TEXT + 1);
    const bool cut = length > MAX_CRASH_PROPERTY_TEXT;
    const u64 kept = cut ? u64(MAX_CRASH_PROPERTY_TEXT) : length;
    memcpy(out, text, kept);
    out[kept] = 0;
    if (cut) cut_incomplete_utf8(out, kept);
    return cut;
}

// Sets or replaces a property. Keys are compared after cutting, so two long keys with the same
// beginning share one entry, and the later value wins.
void add_crash_property(const char *key, const char *value) {
    // Shared by all callers, so both buffers are filled and read only under the properties lock.
    static char bounded_key[MAX_CRASH_PROPERTY_TEXT + 1], bounded_value[MAX_CRASH_PROPERTY_TEXT + 1];
    State &s = state();
    bool cut = false, dropped = false;
    {
        ScopedLock lock(s.properties_lock);
        cut = bounded_property_text(key, bounded_key);
        // The call stands left of `||` so that it runs even when the key was cut; otherwise the
        // buffer would still hold an earlier call's value.
        cut = bounded_property_text(value, bounded_value) || cut;
        Allocator &a = s.properties.entries.allocator();
        DynamicString k(a, bounded_key);
        // A full map turns away new keys only; the value of a key it already holds can still
        // change.
        dropped = s.properties.count >= MAX_CRASH_PROPERTIES && s.properties.find(k) == HASH_MAP_END;
        if (!dropped) s.properties[k] = bounded_value;
    }
    // Logged after the lock is released, so the log code does not run with the properties locked.
    // A dropped property gets just this warning, even if it was cut as well.
    if (dropped)
        logging::log(LOG_WARNING, "CrashReport",
                     temp_printf("Crash property `%.64s` dropped: the report keeps %u properties", key,
                                 u32(MAX_CRASH_PROPERTIES)));
    else if (cut)
        logging::log(LOG_WARNING, "CrashReport",
                     temp_printf("Crash property `%.64s` cut to %u bytes of key and of value", key,
                                 u32(MAX_CRASH_PROPERTY_TEXT)));
}

void write_crash_report(u32 kind, const char *message, const char *details, const StackFrame *frames,
                        u32 frame_count) {
    State &s = state();
    const char *title = kind == CRASH_KIND_SCRIPT_ERROR ? "Lua Error" : "Crash";
    // Falls through on null only: empty details are still preferred to the message.
    const char *body = details ? details : message ? message : "Empty message";
    Allocator &allocator = memory_globals::crash_allocator();

    LogLine line(LOG_ERROR);
    line.append_time_stamp();
    line.append("<<");
    line.append(title);
    line.append(">>");
    line.append(body);
    line.append("<</");
    line.append(title);
    line.append(">>\n");
    // The message reaches the disk before the first provider runs, as a provider may itself fail
    // in a damaged process.
    flush_to_disk(line);

    {
        CrashReport report = {&allocator, &line, kind, message, details, frames, frame_count};
        // Held while the providers run, so no other thread can change the table during the loop. A
        // provider must not wait for a thread that is adding or removing one.
        ScopedLock lock(s.providers_lock);
        for (u32 i = 0; i < s.provider_count; ++i) {
            s.providers[i].function(&report, s.providers[i].user_data);
            flush_to_disk(line);
        }
    }

    // Decorators append to the same line as the providers, but run without the provider lock. They
    // are given the details, not the message.
    ErrorReport decorators = {&allocator, &line, LOG_ERROR, details, frames, frame_count};
    logging::call_error_decorators(decorators);
    line.end();
    logging::flush_sink();
}

// With a frame count of 0, print_call_stack captures the stack of the thread writing the report,
// from inside the reporting code.
void callstack_provider(CrashReport *report, void *) {
    report->out->begin_block_section("Callstack");
    print_call_stack(*report->out, report->frames, report->frame_count);
    report->out->end_block_section("Callstack");
}

void properties_provider(CrashReport *report, void *) {
    State &s = state();
    ScopedLock lock(s.properties_lock);
    for (const auto &property : s.properties) {
        // Bounds each `key = value` text to this buffer, so a long pair is shortened in the report
        // although the map holds more of it.
        char text[512];
        format_bounded_utf8(text, sizeof text, "%s = %s", property.key.c_str(), property.value.c_str());
        report->out->append_line_section("dumpline-property", text);
    }
}

void information_provider(CrashReport *report, void *) {
    State &s = state();
    LogLine &out = *report->out;
    out.append_line_section("Crash version", "1");
    // The name is that of the thread writing the report, since the provider runs on it.
    const char *thread = current_thread_name();
    if (thread && thread[0]) out.append_line_section("Thread name", thread);
    out.append_line_section("Platform", "win32");
    out.append_line_section("Build identifier", build_identifier());
    out.append_line_section("Build type", "release");
    out.append_line_section("Product version",
                            s.product_version ? s.product_version : "(no product version)");
    out.append_line_section("Session", session());
    // Left out when null or empty, whereas a product version or session that was not set is
    // reported with a placeholder.
    if (s.system_information && s.system_information[0])
        out.append_line_section("System Information", s.system_information);
    {
        // Held until the path has been written, because the sink is used up to that point.
        ScopedLock lock(logging::log_lock());
        if (LogSink *sink = logging::sink()) out.append_line_section("Console Log", sink->local_path());
    }
    char dump_path[error_handler::CRASH_DUMP_PATH_SIZE];
    if (error_handler::crash_dump_path_utf8(dump_path) && dump_path[0])
        out.append_line_section("Crash Dump", dump_path);
}

void memory_provider(CrashReport *report, void *) {
    // Assertions and script errors are of other kinds, so their reports carry no memory sections.
    if (report->kind != CRASH_KIND_FATAL) return;
    LogLine &out = *report->out;
    MemoryStatus m = memory_globals::memory_status();
    out.begin_block_section("Memory Status");
    out.append("Memory\n");
    append_memory_line(out, "\tTotal:    ", m.total_physical);
    // Derived from the two other figures: 16384 MB in total with a working set of 1024 MB gives
    // 15360 MB.
    append_signed_memory_line(out, "\tAvailable:", m.total_physical - m.working_set);
    append_memory_line(out, "\tUsed:     ", m.working_set);
    append_memory_line(out, "\tPeak Used:     ", m.peak_working_set);
    out.append("Debug Memory\n");
    append_memory_line(out, "\tTotal:    ", m.debug_total);
    append_signed_memory_line(out, "\tAvailable:", m.debug_total - m.debug_used);
    append_memory_line(out, "\tUsed:     ", m.debug_used);
    append_memory_line(out, "\tPeak:     ", m.debug_peak);
    out.end_block_section("Memory Status");

    // The tree is first built in memory from the report's allocator, then appended with its size,
    // so it needs no terminator.
    StringStream tree(*report->allocator);
    memory_globals::write_allocator_report(tree, report->allocator);
    out.begin_block_section("Memory Tree");
    out.append(tree.data(), tree.size());
    out.end_block_section("Memory Tree");
}

// The order of the calls is the order of the sections: call stack, properties, information,
// memory. The error context is a decorator, so it follows all provider sections.
void install_engine_providers() {
    add_crash_report_provider(callstack_provider, nullptr);
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    {
        State &s = state();
        // Properties may already be arriving from other threads, so the buckets are changed under
        // the lock that add_crash_property takes.
        ScopedLock lock(s.properties_lock);
        s.properties.rehash(CRASH_PROPERTY_BUCKETS);
    }
    add_crash_report_provider(properties_provider, nullptr);
    add_crash_report_provider(information_provider, nullptr);
    add_crash_report_provider(memory_provider, nullptr);
}

// Goes backwards through the installation. While the engine's providers are the last in the table,
// each removal then takes the last entry and the order of the others stays as it was.
void remove_engine_providers() {
    remove_crash_report_provider(memory_provider);
    remove_crash_report_provider(information_provider);
    remove_crash_report_provider(properties_provider);
    logging::remove_error_decorator(error_context::print_error_context);
    remove_crash_report_provider(callstack_provider);
}

// Clears the providers, properties and texts. Error decorators belong to the log and stay
// registered; remove_engine_providers takes the engine's away.
void reset_for_tests() {
    State &s = state();
    {
        ScopedLock lock(s.providers_lock);
        s.provider_count = 0;
    }
    {
        ScopedLock lock(s.properties_lock);
        // Destroying the map and building it anew in the same place also discards its bucket
        // setup, which install_engine_providers makes again. Both steps stay under the lock, as no
        // map exists between them.
        s.properties.~PropertyMap();
        new (&s.properties) PropertyMap(memory_globals::crash_allocator());
    }
    s.session = s.build_identifier = s.product_version = s.system_information = nullptr;
}

} // namespace tarrowen::crash_report
