/*
 * Turns messages into log lines and hands them to one sink, or to the early log while no sink is
 * set. A LogLine collects stamp, label, channel and text on the stack, and flush() passes its
 * bytes on under the process-wide log lock. log_error() runs the registered decorators before the
 * line ends, so what they append follows the text in the same LogLine. The decorators have a table
 * and a lock of their own.
 */
#include "foundation/utility/log.h"

#include "foundation/utility/id_names.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/clock.h"
#include "foundation/os/process.h"
#include "foundation/thread/mutex.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/early_log.h"
#include "foundation/utility/immortal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

// Indexed by LogLevel, so the order must match the enum.
const char *const level_labels[] = {"info:", "warning:", "error:  ", "command:"};

struct Decorator {
    ErrorDecorator function;
    void *user_data;
};

struct LogLock {
    Mutex mutex;
};

struct DecoratorTable {
    Mutex mutex;
    Decorator slots[LOG_MAX_ERROR_DECORATORS];
    u32 count = 0;
};

// Read and written only under the log lock. Nothing here deletes the sink.
LogSink *current_sink = nullptr;

// Scratch memory for the decorators: the thread's arena, or for a thread without one a buffer on
// the stack, beyond which the crash heap serves (it exists from the start of the process).
class DecoratorScratch : public Allocator {
public:
    DecoratorScratch() : Allocator(nullptr, 0), arena(memory_globals::thread_arena()), used(0) {}
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (arena) return arena->allocate(size, alignment);
        // Rounds up to the alignment, a power of two: with 5 bytes used and an alignment of 8, (5
        // + 7) & ~7 gives 8.
        u64 at = (used + alignment - 1) & ~u64(alignment - 1);
        if (at + size <= sizeof buffer) {
            used = at + size;
            return {buffer + at, 0};
        }
        // used stays as it was, so a later, smaller request can still fit the buffer.
        return memory_globals::crash_allocator().allocate(size, alignment);
    }
    u64 deallocate(void *p) override {
        if (arena) return arena->deallocate(p);
        // Buffer bytes are not reused one by one; they go with the object.
        if (!p || (p >= buffer && p < buffer + sizeof buffer)) return 0;
        return memory_globals::crash_allocator().deallocate(p);
    }
    u64 allocated_size(void *) override { return 0; }
    bool is_temporary() override { return true; }

private:
    ArenaAllocator *arena;
    alignas(16) char buffer[2048];
    u64 used;
};

// Every line: time stamp, level label, channel, text and the line feed.
void write_line_text(LogLine &line, const char *channel, const char *text) {
    line.append_time_stamp();
    // Info lines carry no label. The upper bound keeps an unknown level from indexing past the
    // table.
    if (line.level >= LOG_WARNING && line.level <= LOG_COMMAND) {
        line.append(level_labels[line.level]);
        line.append(" ");
    }
    line.append("[");
    line.append(channel);
    line.append("] ");
    // Ids of what resource_names.txt lists show as the names, whoever printed them.
    char named[LOG_PRINTF_SIZE];
    // with_names() returns either named or text itself, so a message whose names do not fit goes
    // out with its ids and uncut.
    line.append(id_names::with_names(text, named, sizeof named));
    line.append("\n");
}

} // namespace

void LogLine::append(const char *s, u64 n) {
    while (n) {
        // A full buffer leaves as one piece; the rest of the source goes on into the next.
        if (length == LOG_LINE_SIZE - 1) flush();
        // One byte stays free for the zero: of 10000 bytes put into an empty line, 8191 leave as
        // one piece and 1809 stay in the buffer.
        u64 take = LOG_LINE_SIZE - 1 - length;
        if (take > n) take = n;
        memcpy(text + length, s, take);
        length += take;
        text[length] = 0;
        s += take;
        n -= take;
    }
}

void LogLine::append(const char *s) {
    if (s) append(s, strlen(s));
}

void LogLine::append_u64(u64 value) {
    append_printf("%llu", (unsigned long long)value);
}

void LogLine::append_i64(i64 value) {
    append_printf("%lli", (long long)value);
}

void LogLine::append_printf(const char *format, ...) {
    char scratch[LOG_PRINTF_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n <= 0) return;
    // vsnprintf returns the length the whole text needed: 1500 here means that 1023 bytes were
    // kept.
    append(scratch, u64(n) < sizeof scratch ? u64(n) : sizeof scratch - 1);
}

void LogLine::append_time_stamp() {
    os::UtcTime t = os::utc_now();
    append_printf("%02u:%02u:%02u.%03u ", t.hour, t.minute, t.second, t.millisecond);
}

void LogLine::append_line_section(const char *name, const char *value) {
    append("<<");
    append(name);
    append(">>");
    append(value);
    append("<</");
    append(name);
    append(">>\n");
}

void LogLine::begin_block_section(const char *name) {
    append("<<");
    append(name);
    append(">>\n");
}

void LogLine::end_block_section(const char *name) {
    append("<</");
    append(name);
    append(">>\n");
}

// Each piece takes the lock separately, so a line longer than the buffer can have other threads'
// lines between its pieces. An empty buffer writes nothing.
void LogLine::flush() {
    if (length) {
        ScopedLock lock(logging::log_lock());
        if (current_sink) {
            current_sink->write(text, length);
            if (current_sink->flush_each_line) current_sink->flush();
        } else {
            early_log::write(text, length, level == LOG_INFO);
        }
    }
    length = 0;
    text[0] = 0;
}

void LogLine::end() {
    flush();
    // flush() has released the log lock by now, and flush_sink() takes it again.
    if (level == LOG_ERROR) logging::flush_sink();
}

namespace logging {

Mutex &log_lock() {
    return immortal<LogLock>().mutex;
}

void set_sink(LogSink *sink) {
    ScopedLock lock(log_lock());
    current_sink = sink;
}

LogSink *sink() {
    ScopedLock lock(log_lock());
    return current_sink;
}

void flush_sink() {
    ScopedLock lock(log_lock());
    if (current_sink) current_sink->flush();
}

void log(u32 level, const char *channel, const char *text) {
    LogLine line(level);
    write_line_text(line, channel, text);
    line.end();
}

void log_error(const char *channel, const char *text) {
    LogLine line(LOG_ERROR);
    write_line_text(line, channel, text);
    DecoratorScratch scratch;
    // The decorators see the text as the caller gave it, ids not replaced, and no stack frames.
    ErrorReport report = {&scratch, &line, LOG_ERROR, text, nullptr, 0};
    call_error_decorators(report);
    line.end();
}

void log_and_tell(u32 level, const char *channel, const char *text) {
    if (level == LOG_ERROR)
        log_error(channel, text);
    else
        log(level, channel, text);
    if (!sink()) return; // the line went to the standard error already
    char line[LOG_PRINTF_SIZE + 64], named[LOG_PRINTF_SIZE];
    const int n = snprintf(line, sizeof line, "%s [%s] %s\n", level_labels[level < 4 ? level : 0], channel,
                           id_names::with_names(text, named, sizeof named));
    // snprintf returns the length it wanted, which can exceed the buffer, so the write is held to
    // what was stored.
    if (n > 0) os::write_standard_error(line, u64(n) < sizeof line ? u64(n) : sizeof line - 1);
}

void add_error_decorator(ErrorDecorator function, void *user_data) {
    DecoratorTable &table = immortal<DecoratorTable>();
    ScopedLock lock(table.mutex);
    // A ninth slot would write past the table.
    TW_ASSERT(table.count < LOG_MAX_ERROR_DECORATORS, "Too many error decorators");
    table.slots[table.count++] = {function, user_data};
}

// Takes out the first entry with this function, whatever its user_data; an unknown function
// changes nothing. Removing A from A, B, C leaves C, B, so the call order changes too.
void remove_error_decorator(ErrorDecorator function) {
    DecoratorTable &table = immortal<DecoratorTable>();
    ScopedLock lock(table.mutex);
    for (u32 i = 0; i < table.count; ++i) {
        if (table.slots[i].function == function) {
            table.slots[i] = table.slots[--table.count];
            return;
        }
    }
}

// The table lock is held through the calls, so a decorator must not add or remove decorators. One
// that fills the line takes the log lock inside this one; taking the two the other way round could
// deadlock.
void call_error_decorators(ErrorReport &report) {
    DecoratorTable &table = immortal<DecoratorTable>();
    ScopedLock lock(table.mutex);
    for (u32 i = 0; i < table.count; ++i)
        table.slots[i].function(&report, table.slots[i].user_data);
}

} // namespace logging
} // namespace tarrowen
