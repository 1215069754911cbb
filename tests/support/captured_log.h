#pragma once

#include "foundation/utility/log.h"

#include <mutex>
#include <string>

namespace tarrowen::test {

// Collects what the engine logs while it lives; threads may log while the test reads.
struct CapturedLog : LogSink {
    CapturedLog() { logging::set_sink(this); }
    ~CapturedLog() { logging::set_sink(nullptr); }
    void write(const char *bytes, u64 size) override {
        std::lock_guard<std::mutex> l(lock);
        text.append(bytes, size);
    }
    void flush() override {}
    const char *local_path() override { return ""; }
    bool contains(const std::string &s) {
        std::lock_guard<std::mutex> l(lock);
        return text.find(s) != std::string::npos;
    }
    std::mutex lock;
    std::string text;
};

} // namespace tarrowen::test
