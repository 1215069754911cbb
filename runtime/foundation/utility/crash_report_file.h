#pragma once

#include "foundation/collection/dynamic_string.h"

#include <atomic>

namespace tarrowen {

// The crash report text file: written at most once per process, by the first report that wants
// it, followed by the system information.
struct CrashReportFile {
    CrashReportFile(const char *path, const char *system_information);

    const char *system_information; // may be null; must outlive the record
    DynamicString path;             // on the default allocator
    std::atomic<u8> written;
};

// The application's crash-report step, when the "crash_report" setting names a file. The record
// comes from the application's static allocator; without memory there is none.
void create_crash_report_file(const char *path, const char *system_information);
// Application shutdown.
void destroy_crash_report_file();
CrashReportFile *crash_report_file();

// The first call writes the text and the system information to the file (replacing it, its
// folders made as needed); later calls, and calls without a record, do nothing.
void write_crash_report_file(const char *text);

} // namespace tarrowen
