#pragma once

#include "foundation/thread/mutex.h"
#include "foundation/utility/log.h"

#include <string>
#include <vector>

namespace tarrowen::test {

// A line's text without its "hh:mm:ss.mmm " time stamp.
inline std::string without_time_stamp(const std::string &line) {
    return line.size() >= 13 ? line.substr(13) : line;
}

// A log sink that keeps every write and counts the file flushes; installed for its lifetime. Writes
// come under the log lock; `text` and `channel_lines` read under it too, so that a line another
// thread (a service's worker) logs meanwhile does not move the strings being read.
struct LogCapture : LogSink {
    std::vector<std::string> writes;
    std::vector<size_t> flushed_at; // number of writes when each flush happened
    std::string path = "log/console.txt";

    explicit LogCapture(bool flush_each = false) {
        flush_each_line = flush_each;
        logging::set_sink(this);
    }
    ~LogCapture() { logging::set_sink(nullptr); }

    void write(const char *bytes, u64 size) override { writes.emplace_back(bytes, size); }
    void flush() override { flushed_at.push_back(writes.size()); }
    const char *local_path() override { return path.c_str(); }

    std::vector<std::string> written() const {
        ScopedLock lock(logging::log_lock());
        return writes;
    }

    std::string text() const {
        std::string all;
        for (const std::string &w : written())
            all += w;
        return all;
    }

    // The text of every line on the channel, without time stamp, label and line end.
    std::vector<std::string> channel_lines(const char *channel) const {
        std::vector<std::string> out;
        const std::string prefix = std::string("[") + channel + "] ";
        for (const std::string &w : written()) {
            const std::string line = without_time_stamp(w);
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
        return out;
    }
};

} // namespace tarrowen::test
