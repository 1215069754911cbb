/*
 * Turns the first crash text of the process into a file at a path chosen at start-up. One record
 * holds the path, the system information and a written flag, and every function reaches it through
 * a shared atomic pointer. Create the record before a report can need it, and destroy it when no
 * thread can still be writing, since the writer keeps using the record after loading the pointer.
 */
#include "foundation/utility/crash_report_file.h"

#include "foundation/io/output_archive.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"

#include <cstring>
#include <new>

namespace tarrowen {

namespace {
std::atomic<CrashReportFile *> the_file{nullptr};
} // namespace

CrashReportFile::CrashReportFile(const char *path_, const char *system_information_)
    : system_information(system_information_), path(memory_globals::default_allocator(), path_), written(0) {}

void create_crash_report_file(const char *path, const char *system_information) {
    void *p = memory_globals::application_static_allocator().allocate(sizeof(CrashReportFile), 8).pointer;
    // When the allocation fails the pointer becomes null, which the writer takes as having no
    // record.
    the_file = p ? new (p) CrashReportFile(path, system_information) : nullptr;
}

void destroy_crash_report_file() {
    // The pointer is cleared before the record is freed, so a call that starts afterwards finds
    // null.
    make_delete(memory_globals::application_static_allocator(), the_file.exchange(nullptr));
}

CrashReportFile *crash_report_file() {
    return the_file;
}

void write_crash_report_file(const char *text) {
    // The exchange hands 0 to one caller and 1 to the rest. The flag is set before the file is
    // opened, so a failed open is not tried again by a later report.
    CrashReportFile *f = the_file;
    // Only the first report is kept, also when two threads report at once.
    if (!f || f->written.exchange(1)) return;
    FileClient disk("");
    make_parent_directories(disk, f->path.c_str());
    OutputBufferResult out =
        disk.open_output(f->path.c_str(), memory_globals::default_allocator(), false, false);
    if (out.error) return;
    OutputArchive archive(static_cast<SharedPtr<OutputBuffer> &&>(out.buffer));
    archive.write(text, u32(strlen(text)));
    if (f->system_information) archive.write(f->system_information, u32(strlen(f->system_information)));
    // Releasing the archive writes the last block and closes the file.
}

} // namespace tarrowen
