#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/log.h"

namespace tarrowen {

// The log file: the sink of every log line while it exists. It starts with a header, ends with
// "[Log end]" and, at a normal finish, is copied to a second (remote) path.
class FileLog final : public LogSink {
public:
    enum : u32 { PRINTF_SIZE = 32768 };

    FileLog(const char *local_path, const char *remote_path, bool flush_each_line);
    ~FileLog();

    // (Re)starts logging into a new file: stores the paths (a null remote path is none), makes the
    // file's folders, replaces the file and writes the header, then the lines logged before it
    // opened. A file that cannot be opened leaves the log without one: writes then go where lines
    // go without a log (the standard error).
    void open(const char *local_path, const char *remote_path);
    // Formatted text, cut at PRINTF_SIZE bytes.
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the end line, closes the file and copies it to the remote path when there is one.
    void finish();

    void write(const char *bytes, u64 size) override;
    void flush() override;
    const char *local_path() override { return local_log_path.c_str(); }
    // Flushes, writes "[Log end]" and flushes again; the file stays open.
    void write_end_line();
    // One line on the standard error naming the file and the system's reason.
    void report_failed_write();

    ChildAllocator allocator; // "filelog"
    DynamicString local_log_path;
    DynamicString remote_log_path; // empty for none
    OutputArchive archive;
    SharedPtr<OutputBuffer> file; // null when the file could not be opened
};

// The application's console-logging step. The file log comes from the application's static
// allocator and becomes the log sink; without memory there is none.
void create_file_log(const char *local_path, const char *remote_path, bool flush_each_line);
// Application shutdown: no line uses the file log any more, then it finishes and goes.
void destroy_file_log();
FileLog *file_log();

// The end of a crash: the file log stops taking lines and gets its end line, but is neither closed
// nor copied. False when there is no file log.
bool finish_file_log_for_crash();

} // namespace tarrowen
