/*
 * Covers the buffers of temp_printf and the way a failed assertion, an error or a fatal condition
 * goes through the crash handler to a report, a log line and an exit code. Many tests hold a
 * CrashCapture: its exit_code_of runs a callable that would end the process and hands back the
 * exit code, while reports, log lines and message boxes collect in its fields. The death tests let
 * a child process really end and check its exit status and standard error. Tests that combine a
 * capture with hooks of their own set them in crash_services() after creating it.
 */
#include "foundation/os/process.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/temp_printf.h"
#include "support/crash_capture.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace tarrowen;
using tarrowen::test::CrashCapture;

// The buffers form a ring of 16: calls 2 to 16 get other buffers, and call 17 comes round to the
// first and overwrites its text. A returned pointer therefore keeps its text for 15 more calls on
// the same thread.
TEST(TempPrintf, SeventeenthCallReusesFirstBufferOfThisThread) {
    char *first = temp_printf("%d", 1);
    for (int i = 2; i <= 16; ++i)
        EXPECT_NE(temp_printf("%d", i), first);
    char *seventeenth = temp_printf("%d", 17);
    EXPECT_EQ(seventeenth, first);
    EXPECT_STREQ(first, "17");
}

TEST(TempPrintf, ThreadsDoNotOverwriteEachOther) {
    char *mine = temp_printf("main %d", 7);
    std::thread other([] {
        // 64 calls would go round a shared ring of 16 four times, so the main thread's text
        // survives only if the threads have separate buffers.
        for (int i = 0; i < 64; ++i)
            temp_printf("other %d", i);
    });
    other.join();
    EXPECT_STREQ(mine, "main 7");
}

TEST(TempPrintf, LongOutputIsCutAndTerminated) {
    std::string big(5000, 'x');
    char *text = temp_printf("%s", big.c_str());
    EXPECT_EQ(strlen(text), size_t(TEMP_PRINTF_BUFFER_SIZE - 1));
}

namespace tarrowen::naming_test {
namespace {
// Gives the parser a real string from the compiler in use, because compilers spell the anonymous
// namespace differently.
const char *spelled_by_this_compiler() {
    return __PRETTY_FUNCTION__;
}
} // namespace
} // namespace tarrowen::naming_test

TEST(ErrorHandler, QualifiedFunctionName) {
    // The expected name is what remains without return type, parameter list, trailing template
    // note and anonymous-namespace parts. In the map case the space inside `<int, int>` must not
    // be taken for the end of the return type, or `int> ns::f` would come out.
    struct Case {
        const char *pretty, *expected;
    } cases[] = {
        {"virtual void tarrowen::Allocator::lock()", "tarrowen::Allocator::lock"},
        {"tarrowen::MemoryBlock tarrowen::HeapAllocator::allocate(tarrowen::u64, tarrowen::u32)",
         "tarrowen::HeapAllocator::allocate"},
        {"void tarrowen::Array<T>::push_back(const T&) [with T = int]", "tarrowen::Array<T>::push_back"},
        {"static std::map<int, int> ns::f(int)", "ns::f"},
        {"int main()", "main"},
        // Functions in anonymous namespaces, as clang and g++ spell them.
        {"u64 tarrowen::plugin_thread_api::(anonymous namespace)::get_affinity_mask(u32)",
         "tarrowen::plugin_thread_api::get_affinity_mask"},
        {"tarrowen::u64 tarrowen::plugin_thread_api::{anonymous}::get_affinity_mask(tarrowen::u32)",
         "tarrowen::plugin_thread_api::get_affinity_mask"},
        {"void (anonymous namespace)::Outer<(anonymous namespace)::Key>::run(int)", "Outer<Key>::run"},
        {"no_parens", "no_parens"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(error_handler::qualified_function_name(c.pretty), c.expected) << c.pretty;
    EXPECT_STREQ(error_handler::qualified_function_name(naming_test::spelled_by_this_compiler()),
                 "tarrowen::naming_test::spelled_by_this_compiler");
}

// The function's name and the expression `value == 3` appear word for word in the expected
// reports, so renaming either breaks the tests.
static void failing_check(int value) {
    TW_ASSERT(value == 3, "value was %d", value);
}

TEST(ErrorHandler, AssertionReportsTextsAndEndsWithCrashCode) {
    CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([] { failing_check(4); }), 0xFA718003u);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].kind, 1u);
    EXPECT_EQ(capture.reports[0].message, "value was 4");
    std::string details = capture.reports[0].details;
    // Comparing rfind from position 0 with 0 makes this a prefix test. It stops at the backtick
    // because the directory and line number that follow depend on the build.
    EXPECT_EQ(details.rfind("value was 4\n\nAssertion failed `value == 3` at `", 0), 0u) << details;
    EXPECT_NE(details.find("error_handler_test.cpp:"), std::string::npos);
    EXPECT_NE(details.find("in function `failing_check`\n"), std::string::npos) << details;
    ASSERT_FALSE(capture.log.empty());
    EXPECT_EQ(capture.log.back(), "Crash: Exit code 0xFA718003");
}

// A report names the source as the project does, whatever path the machine that built it gave the
// compiler: absolute, through a batch file's "../" steps, or the project's own already.
TEST(ErrorHandler, ReportsNameTheSourceWithoutTheBuildMachinesPath) {
    // Each pair holds the path given to the compiler and the one the report must show. In the
    // first, `runtime` occurs twice and the later one starts the project's path; in the third, the
    // `runtime` inside a longer directory name must not count as a start.
    const char *const cases[][2] = {
        {"/home/builder/clones/runtime/engine/x/runtime/application/plugin/plugin_application_api.cpp",
         "runtime/application/plugin/plugin_application_api.cpp"},
        {"/work/main/build/sanitize/unity/foundation/../../../../runtime/foundation/resource/"
         "resource_manager.cpp",
         "runtime/foundation/resource/resource_manager.cpp"},
        {"/srv/b/sdk/src/wendralruntime/base/assert.cpp", "sdk/src/wendralruntime/base/assert.cpp"},
        {"runtime/application/plugin/c_api/c_api_unit", "runtime/application/plugin/c_api/c_api_unit"},
    };
    for (const auto &c : cases) {
        CrashCapture capture;
        // Both ways into a report get the same path: the assertion names it inside a sentence,
        // after `at`, while the plain error starts a line with `At`.
        capture.exit_code_of([&] { error_handler::assertion_failed("a", c[0], 7, "f", "m"); });
        capture.exit_code_of([&] { error_handler::error(CRASH_KIND_ASSERTION, c[0], 8, "g", "n"); });
        ASSERT_EQ(capture.reports.size(), 2u);
        EXPECT_NE(capture.reports[0].details.find(std::string("at `") + c[1] + ":7`"), std::string::npos)
            << capture.reports[0].details;
        EXPECT_NE(capture.reports[1].details.find(std::string("At `") + c[1] + ":8`"), std::string::npos)
            << capture.reports[1].details;
    }
}

// Whatever printed an id of a name the data writer listed, the report and its log line name it.
TEST(ErrorHandler, ReportsAndTheirLogLinesNameTheIdsTheNamesListHolds) {
    // 15 is the number of characters in `materials/crate`.
    id_names::remember("materials/crate", 15);
    CrashCapture capture;
    capture.exit_code_of(
        [] { TW_ERROR("Unloading a locked resource %s", IdString32("materials/crate").to_string()); });
    // The list outlives the test, so it is emptied before the first ASSERT, which would leave the
    // function early on a failure and keep the name for later tests.
    id_names::forget_all();
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "Unloading a locked resource materials/crate");
    EXPECT_EQ(capture.reports[0].details.rfind("Unloading a locked resource materials/crate\n\nAt `", 0), 0u);
}

static void failing_check_without_message(int value) {
    TW_ASSERT(value == 3, "%s", "");
}

// The standard error is all a person may see: an assertion without a message still names what failed.
TEST(ErrorHandlerDeathTest, AnAssertionWithoutMessageShowsItsExpressionFileAndFunction) {
    // In this style the child starts the test program anew and runs only this test, so threads
    // left by earlier tests cannot disturb it as they could after a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hooks are reset to their defaults, which leaves the standard error as the thing to
    // check. The pattern keeps the directory and the line number open.
    EXPECT_EXIT(
        {
            error_handler::crash_services() = {};
            failing_check_without_message(4);
        },
        ::testing::ExitedWithCode(int(os::process_exit_status(EXIT_CODE_CRASH))),
        "Crash: Assertion failed `value == 3` at `[^`]*error_handler_test.cpp:[0-9]+` in function "
        "`failing_check_without_message`\n");
    EXPECT_EXIT(
        {
            error_handler::crash_services() = {};
            error_handler::crash(2, "", nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(int(os::process_exit_status(EXIT_CODE_CRASH))), "Crash: Empty message\n");
}

// The policy changes the code but not the report, which still carries the message. 0xFA718003
// becomes 0xFA728003; the low byte, all that an exit status keeps, is 0x03 in both.
TEST(ErrorHandler, SilentExitPolicyChangesTheCode) {
    CrashCapture capture;
    error_handler::set_silent_exit_policy(true);
    EXPECT_EQ(capture.exit_code_of([] { TW_ERROR("boom %d", 1); }), 0xFA728003u);
    EXPECT_NE(capture.reports.at(0).details.find("boom 1\n\nAt `"), std::string::npos);
}

TEST(ErrorHandler, StepsRunInOrderAndMinidumpHookIsOneShot) {
    CrashCapture capture;
    // The hook lambdas capture nothing, so the list they fill has to be static. A static keeps its
    // content when the test is repeated in one process, hence the clear.
    static std::vector<std::string> steps;
    steps.clear();
    auto &s = error_handler::crash_services();
    s.pause_watchdog = [] { steps.push_back("pause"); };
    s.flush_file_log = [] { steps.push_back("flush"); };
    s.finish_file_log = [] {
        steps.push_back("finish");
        return true;
    };
    s.clear_new_delete_trap = [] { steps.push_back("trap"); };
    // The null message of the first crash reaches the hook as empty text, which gives `dump:` with
    // nothing after it. The second crash finds no hook any more and skips this step.
    error_handler::set_minidump_hook(
        [](const char *message, void *) { steps.push_back(std::string("dump:") + message); });
    capture.exit_code_of([] { error_handler::crash(2, nullptr, nullptr, nullptr, 0, nullptr); });
    // The whole sequence is compared, so a moved step fails the test: the watchdog is paused
    // before the dump is written, and the log is finished only after both flushes.
    std::vector<std::string> expected = {"pause", "dump:", "flush", "flush", "finish", "trap"};
    EXPECT_EQ(steps, expected);
    steps.clear();
    capture.exit_code_of([] { error_handler::crash(2, "again", nullptr, nullptr, 0, nullptr); });
    EXPECT_EQ(steps, (std::vector<std::string>{"pause", "flush", "flush", "finish", "trap"}));
}

TEST(ErrorHandler, CrashInsideCrashReportIsLoggedOnceAndThirdLevelEndsAtOnce) {
    CrashCapture capture;
    static int depth_seen = 0;
    depth_seen = 0;
    // This writer crashes in turn, so a report starts another crash. Without a depth limit in the
    // handler the two would call each other until the stack ran out.
    error_handler::crash_services().write_report = [](u32, const char *, const char *, void **, u32, void *) {
        ++depth_seen;
        // The lambda captures nothing and reaches the test's capture through the static current().
        CrashCapture::current()->reports.push_back({});
        error_handler::crash(1, "nested", "", nullptr, 0, nullptr);
    };
    capture.exit_code_of([] { error_handler::crash(1, "first", "", nullptr, 0, nullptr); });
    // Depth 1 and 2 write a report; depth 3 goes straight to the end.
    EXPECT_EQ(depth_seen, 2);
    int crash_lines = 0;
    for (auto &line : capture.log)
        crash_lines += line == "Crash: Crash in crash handler!\n\n";
    EXPECT_EQ(crash_lines, 1);
}

TEST(ErrorHandler, OutOfMemoryShowsTheBoxOnlyTheFirstTime) {
    CrashCapture capture;
    for (int i = 0; i < 2; ++i)
        capture.exit_code_of(
            [] { out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::alloc", "no %d", 5); });
    ASSERT_EQ(capture.boxes.size(), 1u);
    // A captured box is its title and its text joined by `|`.
    EXPECT_EQ(capture.boxes[0],
              "Fatal Error!|Out of memory.\nPlease close all background applications and try again.");
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[1].kind, 2u);
    EXPECT_NE(capture.reports[1].details.find("in function `tarrowen::HeapAllocator::alloc`"),
              std::string::npos);
    // Both failures are counted although one box was shown. The count is exact, so it must be zero
    // when the test begins.
    EXPECT_EQ(memory_globals::out_of_memory_count, 2);
}

TEST(ErrorHandler, FatalErrorReportsShowsBoxThenCrashes) {
    CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([] { fatal_error("missing %s", "thing"); }), 0xFA718003u);
    ASSERT_EQ(capture.reports.size(), 2u); // the report of fatal_error, then the crash's own
    EXPECT_EQ(capture.reports[0].message, "missing thing");
    EXPECT_EQ(capture.boxes, (std::vector<std::string>{"Fatal Error!|missing thing"}));
}

TEST(ErrorHandlerDeathTest, RealExitKeepsLowByteAndWritesFullCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status has room only for the low byte, 0x03, so the full code goes to the standard
    // error as text.
    EXPECT_EXIT(failing_check(1), testing::ExitedWithCode(0x03), "Process exit code 0xFA718003");
    EXPECT_EQ(os::process_exit_status(0xFA718003u), 0x03u);
    // A low byte of zero would read as success, so 0x12345600 turns into 1, while a code that is
    // zero as a whole stays 0.
    EXPECT_EQ(os::process_exit_status(0x12345600u), 1u);
    EXPECT_EQ(os::process_exit_status(0u), 0u);
}

TEST(ErrorHandlerDeathTest, SecondCrashingThreadBlocksUntilTheFirstEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        static std::atomic<bool> second_returned{false};
        error_handler::crash_services().write_report = [](u32, const char *, const char *, void **, u32,
                                                          void *) {
            std::thread second([] {
                error_handler::crash(1, "second", "", nullptr, 0, nullptr);
                second_returned = true;
            });
            // The thread is expected never to return: a join would hang, and destroying a joinable
            // thread would call std::terminate.
            second.detach();
            // Gives the second thread time to enter crash() and, if nothing held it there, to
            // return and set the flag before it is read.
            os::sleep_milliseconds(200);
            fprintf(stderr, second_returned ? "second returned\n" : "second blocked\n");
        };
        error_handler::crash(1, "first", "", nullptr, 0, nullptr);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0x03), "second blocked");
}
