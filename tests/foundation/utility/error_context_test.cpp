/*
 * Checks the per-thread stack of labelled values that is printed under an error's log line. Tests
 * install the printer through PrinterScope, give a thread its stack with
 * make_thread_error_context, push entries and compare the text that logged_error captures. The
 * stack must exist before a push can show up in the output, pushes are balanced by pops, and
 * shutdown_thread gets the same allocator that the stack was made with.
 */
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "log_capture.h"
#include "support/test_allocator.h"

#include <thread>

using namespace tarrowen;
using tarrowen::test::LogCapture;
using tarrowen::test::TestAllocator;
using tarrowen::test::without_time_stamp;

namespace {

// The error-context printer installed as a decorator for the test's lifetime.
struct PrinterScope {
    // The decorator would outlive the test, so the destructor takes it out again; otherwise the
    // errors of later tests would gain the section too.
    PrinterScope() { logging::add_error_decorator(error_context::print_error_context, nullptr); }
    ~PrinterScope() { logging::remove_error_decorator(error_context::print_error_context); }
};

// The capture lives for this one log call, and the time stamp is cut off so that the whole text
// can be compared.
std::string logged_error() {
    LogCapture capture;
    logging::log_error("Test", "failed");
    return without_time_stamp(capture.text());
}

} // namespace

TEST(ErrorContext, PrintsEveryKindBottomFirst) {
    TestAllocator a;
    PrinterScope printer;
    error_context::make_thread_error_context(a);
    int object = 0;
    error_context::push("text", "unit.unit");
    error_context::push("id32", IdString32(0x1234u));
    error_context::push("id64", IdString64(0x1234ull));
    error_context::push("u64", u64(18446744073709551615ull));
    error_context::push("u32", u32(7));
    error_context::push("f32", 1.5f);
    error_context::push("vector", 1.0f, -2.0f, 0.25f);
    error_context::push("pointer", static_cast<const void *>(&object));
    char pointer[32];
    // The address differs from run to run, so its text is built here; `%#tx` prints a ptrdiff_t in
    // hexadecimal with a 0x prefix.
    snprintf(pointer, sizeof pointer, "%#tx", ptrdiff_t(&object));
    EXPECT_EQ(logged_error(), std::string("error:   [Test] failed\n"
                                          "<<Error Context>>\n"
                                          "text\tunit.unit\n"
                                          "id32\t#ID[00001234]\n"
                                          "id64\t#ID[0000000000001234]\n"
                                          "u64\t18446744073709551615\n"
                                          "u32\t7\n"
                                          "f32\t+1.5000e+00\n"
                                          "vector\t+1.0000e+00, -2.0000e+00, +2.5000e-01\n"
                                          "pointer\t") +
                                  pointer + "\n<</Error Context>>\n");
    // One pop for each of the eight pushes; the three floats of the vector count as a single
    // entry.
    for (int i = 0; i < 8; ++i)
        error_context::pop();
    error_context::shutdown_thread(a);
    EXPECT_TRUE(a.blocks.empty());
}

TEST(ErrorContext, EmptyStackAndLowLevelsAddNoSection) {
    TestAllocator a;
    PrinterScope printer;
    error_context::make_thread_error_context(a);
    EXPECT_EQ(logged_error(), "error:   [Test] failed\n");

    error_context::push("label", "value");
    // The printer is called directly while an entry is on the stack, so an empty line can only
    // come from the report's level.
    LogLine line(LOG_WARNING);
    ErrorReport warning = {&a, &line, LOG_WARNING, "w", nullptr, 0};
    error_context::print_error_context(&warning, nullptr);
    EXPECT_EQ(line.length, 0u);

    // Scopes pair their push with a pop.
    {
        ErrorContextScope scope("While spawning unit:", IdString64(5ull));
        EXPECT_NE(logged_error().find("While spawning unit:\t#ID[0000000000000005]\n"), std::string::npos);
    }
    // Removes `label`. The scope's own entry went at the closing brace, so this pop empties the
    // stack.
    error_context::pop();
    EXPECT_EQ(logged_error(), "error:   [Test] failed\n");
    error_context::shutdown_thread(a);
}

TEST(ErrorContext, ThreadWithoutStackIgnoresPushAndPop) {
    PrinterScope printer;
    std::string logged;
    // Starts as true, so that the check after the join fails unless the worker stored false.
    bool had_stack = true;
    std::thread worker([&] {
        had_stack = error_context::has_thread_error_context();
        error_context::push("label", "value");
        error_context::pop();
        error_context::pop();
        logged = logged_error();
        TestAllocator a;
        error_context::shutdown_thread(a); // nothing to free
    });
    worker.join();
    EXPECT_FALSE(had_stack);
    EXPECT_EQ(logged, "error:   [Test] failed\n");
}

TEST(ErrorContext, StacksArePerThread) {
    TestAllocator a;
    PrinterScope printer;
    error_context::make_thread_error_context(a);
    error_context::push("main", "here");
    std::string other;
    std::thread worker([&] {
        TestAllocator b;
        error_context::make_thread_error_context(b);
        error_context::push("worker", "there");
        // Both stacks hold an entry at this moment, yet each thread's error may show only its own.
        other = logged_error();
        error_context::pop();
        error_context::shutdown_thread(b);
    });
    worker.join();
    EXPECT_EQ(other, "error:   [Test] failed\n<<Error Context>>\nworker\tthere\n<</Error Context>>\n");
    EXPECT_EQ(logged_error(), "error:   [Test] failed\n<<Error Context>>\nmain\there\n<</Error Context>>\n");
    error_context::pop();
    error_context::shutdown_thread(a);
}
