#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
struct LogLine;
struct StackFrame;

// What a crash-report provider receives.
struct CrashReport {
    Allocator *allocator; // the crash allocator: usable when the other heaps are exhausted
    LogLine *out;
    u32 kind;
    const char *message;
    const char *details;
    const StackFrame *frames;
    u32 frame_count;
};
using CrashReportProvider = void (*)(CrashReport *report, void *user_data);

enum : u32 {
    MAX_CRASH_REPORT_PROVIDERS = 8,
    CRASH_PROPERTY_BUCKETS = 175,
    // The properties live in the crash heap, which must keep room for the report itself; a
    // report line holds 511 bytes, so longer texts would not show anyway.
    MAX_CRASH_PROPERTIES = 128,
    MAX_CRASH_PROPERTY_TEXT = 511,
};

// The crash report written into the log when the process dies: a title line, then the sections
// of the registered providers, then those of the error decorators.
namespace crash_report {

// Texts the engine main sets; they must outlive their use (set null before freeing one).
void set_session(const char *session);
void set_build_identifier(const char *build_identifier);
void set_product_version(const char *product_version);
void set_system_information(const char *system_information);
// The build identifier, or "(no build identifier)".
const char *build_identifier();
// The session, or "(session not set)".
const char *session();

// At most MAX_CRASH_REPORT_PROVIDERS; removal moves the last one into the freed slot.
void add_crash_report_provider(CrashReportProvider function, void *user_data);
void remove_crash_report_provider(CrashReportProvider function);

// Inserts or replaces a property that every crash report prints; both texts are copied, each cut
// to MAX_CRASH_PROPERTY_TEXT bytes (at a whole UTF-8 character). Past MAX_CRASH_PROPERTIES a new
// key is dropped. Either is logged as a warning.
void add_crash_property(const char *key, const char *value);

// Writes the report into the file log (without one, to the standard error).
void write_crash_report(u32 kind, const char *message, const char *details, const StackFrame *frames,
                        u32 frame_count);

// The engine's own sections.
void callstack_provider(CrashReport *report, void *);
void properties_provider(CrashReport *report, void *);
void information_provider(CrashReport *report, void *);
void memory_provider(CrashReport *report, void *); // fatal errors (kind 2) only

// Application start-up: the call-stack provider and the error-context printer first, then the
// properties (the table is sized for them), the crash information and the memory sections.
void install_engine_providers();
void remove_engine_providers();

// For tests: forgets every provider and property and the texts.
void reset_for_tests();

} // namespace crash_report
} // namespace tarrowen
