#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
struct Mutex;
struct StackFrame;

enum LogLevel : u32 { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2, LOG_COMMAND = 3 };

enum : u32 {
    LOG_LINE_SIZE = 8192,   // a line leaves in pieces of at most LOG_LINE_SIZE - 1 bytes
    LOG_PRINTF_SIZE = 1024, // formatted text inside a line is cut to this
    LOG_MAX_ERROR_DECORATORS = 8,
};

// The one destination of log lines: the file log while it exists (without one, lines go to the
// early log: the standard error and a buffer for the file log to come). Every call is made under
// the log lock.
class LogSink {
public:
    virtual void write(const char *bytes, u64 size) = 0;
    virtual void flush() = 0; // pushes what was written to the file
    virtual const char *local_path() = 0;

    bool flush_each_line = false;

protected:
    ~LogSink() = default;
};

// A line being built on the caller's stack. It allocates nothing; text beyond the buffer is
// written out in pieces as it arrives.
struct LogLine {
    explicit LogLine(u32 level) : level(level), length(0) { text[0] = 0; }

    void append(const char *s);
    void append(const char *s, u64 n);
    void append_u64(u64 value);
    void append_i64(i64 value);
    void append_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "hh:mm:ss.mmm " in UTC.
    void append_time_stamp();
    // "<<name>>value<</name>>\n"
    void append_line_section(const char *name, const char *value);
    // "<<name>>\n" and "<</name>>\n" around lines the caller appends between them.
    void begin_block_section(const char *name);
    void end_block_section(const char *name);

    // Hands the bytes so far to the sink (to the early log without one) and empties the buffer.
    void flush();
    // Flushes; an error line is also pushed to the file before this returns.
    void end();

    u32 level;
    u64 length;
    char text[LOG_LINE_SIZE + 1];
};

// What an error decorator receives.
struct ErrorReport {
    Allocator *allocator; // scratch memory for the decorator
    LogLine *out;
    u32 level;
    const char *text;
    const StackFrame *frames;
    u32 frame_count;
};
using ErrorDecorator = void (*)(ErrorReport *report, void *user_data);

namespace logging {

void log(u32 level, const char *channel, const char *text);
// An error line, with the sections of the error decorators behind it; on disk when it returns.
void log_error(const char *channel, const char *text);

// A line the person must see at once: logged, and while a log file takes the lines (which then
// stay off the terminal) also written to the standard error.
void log_and_tell(u32 level, const char *channel, const char *text);

// At most LOG_MAX_ERROR_DECORATORS; removal moves the last one into the freed slot.
void add_error_decorator(ErrorDecorator function, void *user_data);
void remove_error_decorator(ErrorDecorator function);
// Calls every decorator in slot order under the decorators' lock.
void call_error_decorators(ErrorReport &report);

// The process-wide lock around every use of the sink.
Mutex &log_lock();
// The file log installs itself here; with null, lines go to the early log. Taken under the log
// lock.
void set_sink(LogSink *sink);
LogSink *sink();
// Under the log lock: pushes the sink's file to disk when there is one.
void flush_sink();

} // namespace logging
} // namespace tarrowen
