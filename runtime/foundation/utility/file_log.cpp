#include "foundation/utility/file_log.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/early_log.h"
#include "foundation/utility/error_handler.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace tarrowen {

namespace {
// Used under the log lock only.
FileLog *the_file_log = nullptr;
} // namespace

FileLog::FileLog(const char *local_path, const char *remote_path, bool flush_each_line_)
    : allocator("filelog", memory_globals::default_allocator()), local_log_path(allocator),
      remote_log_path(allocator) {
    flush_each_line = flush_each_line_;
    open(local_path, remote_path);
}

// The file goes first, then the archive's hold on it, the paths and last the allocator.
FileLog::~FileLog() {}

void FileLog::open(const char *local_path, const char *remote_path) {
    // Opening may wait for the file: other threads' lines meanwhile go to the old state.
    FileClient disk("");
    make_parent_directories(disk, local_path);
    OutputBufferResult opened = disk.open_output(local_path, allocator, false, false);

    ScopedLock lock(logging::log_lock());
    local_log_path = local_path;
    remote_log_path = remote_path ? remote_path : "";
    archive = OutputArchive(opened.buffer);
    file = static_cast<SharedPtr<OutputBuffer> &&>(opened.buffer);
    if (!file) {
        // Lines keep going to the standard error; the person is told why the file stays empty.
        char line[600];
        const int n = snprintf(line, sizeof line, "Cannot open the log file `%s`: %s\n", local_path,
                               opened.error ? opened.error : "unknown error");
        if (n > 0) early_log::write(line, u64(n) < sizeof line ? u64(n) : sizeof line - 1);
        early_log::release_held();
        return;
    }
    printf("[Log version] 1\n");
    printf("[Session] %s\n", crash_report::session());
    printf("UTC time stamps\n");
    // What was logged before the file existed: plug-ins, settings and the first start-up steps.
    early_log::write_into(*this);
    flush();
}

void FileLog::printf(const char *format, ...) {
    static char text[PRINTF_SIZE];
    ScopedLock lock(logging::log_lock());
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) write(text, u64(n) < sizeof text ? u64(n) : sizeof text - 1);
    if (flush_each_line) flush();
}

// A file whose writes fail (a full disk) takes no more lines: the person is told once, and the
// lines go to the standard error as without a file.
void FileLog::write(const char *bytes, u64 size) {
    if (file && !file->error) {
        archive.write(bytes, u32(size));
        if (!file->error) return;
        report_failed_write();
    }
    early_log::write(bytes, size);
}

void FileLog::flush() {
    if (!file || file->error) return;
    file->flush();
    if (file->error) report_failed_write();
}

void FileLog::report_failed_write() {
    char line[600];
    const int n = snprintf(line, sizeof line, "Cannot write the log file `%s`: %s\n", local_log_path.c_str(),
                           system_error_text(i32(file->error)));
    if (n > 0) early_log::write(line, u64(n) < sizeof line ? u64(n) : sizeof line - 1);
}

void FileLog::write_end_line() {
    if (!file || file->error) return; // the lines went to the standard error, which has no end line
    flush();
    write("[Log end]\n", 10);
    flush();
}

void FileLog::finish() {
    {
        ScopedLock lock(logging::log_lock());
        write_end_line();
        archive.buffer.release();
        file.release(); // the last holder writes the rest and closes the file
    }
    if (remote_log_path.empty()) return;
    FileClient disk("");
    make_parent_directories(disk, remote_log_path.c_str());
    copy_file(disk, local_log_path.c_str(), disk, remote_log_path.c_str());
}

void create_file_log(const char *local_path, const char *remote_path, bool flush_each_line) {
    void *p =
        memory_globals::application_static_allocator().allocate(sizeof(FileLog), alignof(FileLog)).pointer;
    if (!p) return;
    FileLog *log = new (p) FileLog(local_path, remote_path, flush_each_line);
    {
        ScopedLock lock(logging::log_lock());
        the_file_log = log;
        logging::set_sink(log);
    }
    error_handler::crash_services().finish_file_log = finish_file_log_for_crash;
}

void destroy_file_log() {
    FileLog *log;
    {
        ScopedLock lock(logging::log_lock());
        log = the_file_log;
        if (!log) return;
        the_file_log = nullptr;
        if (logging::sink() == log) logging::set_sink(nullptr);
    }
    log->finish();
    make_delete(memory_globals::application_static_allocator(), log);
}

FileLog *file_log() {
    ScopedLock lock(logging::log_lock());
    return the_file_log;
}

bool finish_file_log_for_crash() {
    ScopedLock lock(logging::log_lock());
    FileLog *log = the_file_log;
    if (!log) return false;
    the_file_log = nullptr;
    if (logging::sink() == log) logging::set_sink(nullptr);
    log->write_end_line();
    return true;
}

} // namespace tarrowen
