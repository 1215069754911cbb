#pragma once

#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarrowen::test {

// Thrown by the exit hook so that a crash unwinds back into the test instead of ending it.
struct ProcessExit {
    u32 code;
};

// Captures what a crash does: the report, log lines, message boxes and the exit code.
struct CrashCapture {
    struct Report {
        u32 kind;
        std::string message, details;
    };
    std::vector<Report> reports;
    std::vector<std::string> log, boxes;

    static CrashCapture *&current() {
        static CrashCapture *c = nullptr;
        return c;
    }
    CrashCapture() {
        current() = this;
        error_handler::reset_for_tests();
        auto &s = error_handler::crash_services();
        s = {};
        s.write_report = [](u32 kind, const char *m, const char *d, void **, u32, void *) {
            current()->reports.push_back({kind, m ? m : "", d ? d : ""});
        };
        s.log_error = [](const char *channel, const char *text) {
            current()->log.push_back(std::string(channel) + ": " + text);
        };
        os::set_exit_hook([](u32 code) { throw ProcessExit{code}; });
        os::set_message_box_hook([](const char *caption, const char *text, u32 style) {
            current()->boxes.push_back(std::string(caption) + "|" + text);
        });
    }
    ~CrashCapture() {
        error_handler::crash_services() = {};
        error_handler::reset_for_tests();
        error_handler::set_silent_exit_policy(false);
        os::set_exit_hook(nullptr);
        os::set_message_box_hook(nullptr);
        current() = nullptr;
    }

    // Runs f, which must crash; returns the exit code it ended with.
    template <typename F> u32 exit_code_of(F &&f) {
        try {
            f();
        } catch (const ProcessExit &e) {
            int out_of_memory = memory_globals::out_of_memory_count;
            error_handler::reset_for_tests();
            memory_globals::out_of_memory_count = out_of_memory;
            return e.code;
        }
        ADD_FAILURE() << "expected the call to end the process";
        return 0;
    }
};

} // namespace tarrowen::test
