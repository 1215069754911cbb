#include "foundation/utility/callstack.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/minidump.h"
#include "log_capture.h"
#include "support/test_allocator.h"

#include <unistd.h>

using namespace tarrowen;
using tarrowen::test::LogCapture;
using tarrowen::test::TestAllocator;
using tarrowen::test::without_time_stamp;

namespace {

struct ReportScope {
    ReportScope() { crash_report::reset_for_tests(); }
    ~ReportScope() {
        crash_report::reset_for_tests();
        logging::remove_error_decorator(error_context::print_error_context);
        error_handler::set_crash_dump_path("");
    }
};

std::string section(const std::string &name, const std::string &value) {
    return "<<" + name + ">>" + value + "<</" + name + ">>\n";
}

std::string block(const std::string &name) {
    return "<<" + name + ">>\n";
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(CrashReport, TitleAndBody) {
    ReportScope scope;
    struct Case {
        u32 kind;
        const char *message, *details, *expected;
    } cases[] = {
        {CRASH_KIND_SCRIPT_ERROR, "m", "d", "<<Lua Error>>d<</Lua Error>>\n"},
        {CRASH_KIND_ASSERTION, "m", nullptr, "<<Crash>>m<</Crash>>\n"},
        {CRASH_KIND_DEADLOCK, nullptr, nullptr, "<<Crash>>Empty message<</Crash>>\n"},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        crash_report::write_crash_report(c.kind, c.message, c.details, nullptr, 0);
        ASSERT_EQ(capture.writes.size(), 1u);
        EXPECT_EQ(without_time_stamp(capture.writes[0]), c.expected);
        EXPECT_FALSE(capture.flushed_at.empty());
    }
}

namespace {
void provider_one(CrashReport *r, void *) {
    r->out->append_line_section("one", r->message);
}
void provider_two(CrashReport *r, void *user) {
    r->out->append_line_section("two", static_cast<const char *>(user));
}
void provider_three(CrashReport *r, void *) {
    r->out->append_u64(r->kind);
}
} // namespace

TEST(CrashReport, ProvidersThenDecoratorsEachFlushedToDisk) {
    ReportScope scope;
    TestAllocator a;
    error_context::make_thread_error_context(a);
    error_context::push("While loading", "boot.package");
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    crash_report::add_crash_report_provider(provider_one, nullptr);
    crash_report::add_crash_report_provider(provider_two, (void *)"2");
    crash_report::add_crash_report_provider(provider_three, nullptr);
    crash_report::remove_crash_report_provider(provider_one); // the last moves into its slot
    {
        LogCapture capture;
        crash_report::write_crash_report(CRASH_KIND_FATAL, "msg", "details", nullptr, 0);
        EXPECT_EQ(without_time_stamp(capture.text()),
                  "<<Crash>>details<</Crash>>\n2" + section("two", "2") + block("Error Context") +
                      "While loading\tboot.package\n" + "<</Error Context>>\n");
        // The title, each provider and the decorated end each reach the disk before the next step.
        ASSERT_EQ(capture.writes.size(), 4u);
        EXPECT_EQ(capture.flushed_at.front(), 1u);
        EXPECT_TRUE(std::count(capture.flushed_at.begin(), capture.flushed_at.end(), 2u) >= 1);
        EXPECT_TRUE(std::count(capture.flushed_at.begin(), capture.flushed_at.end(), 3u) >= 1);
        EXPECT_EQ(capture.flushed_at.back(), 4u);
    }
    error_context::pop();
    error_context::shutdown_thread(a);
}

TEST(CrashReport, EngineSections) {
    ReportScope scope;
    crash_report::install_engine_providers();
    crash_report::set_build_identifier("b-123");
    crash_report::set_session("s-9");
    crash_report::set_system_information("cpu: 8 cores");
    crash_report::add_crash_property("level", "first");
    crash_report::add_crash_property("level", "second");
    error_handler::set_crash_dump_path("dumps/x.dmp");

    LogCapture capture;
    crash_report::write_crash_report(CRASH_KIND_ASSERTION, "assert", "details", nullptr, 0);
    std::string assertion = capture.text();
    EXPECT_TRUE(has(assertion, block("Callstack")));
    // The stack captured by the provider starts at the report and reaches back into this test.
    std::string stack = assertion.substr(assertion.find("}\n\n") + 3);
    EXPECT_TRUE(has(stack.substr(0, stack.find('\n')), "tarrowen::crash_report::write_crash_report("))
        << stack;
    EXPECT_TRUE(has(stack, "CrashReport_EngineSections_Test::TestBody()")) << assertion;
    EXPECT_TRUE(has(assertion, section("dumpline-property", "level = second")));
    EXPECT_FALSE(has(assertion, "level = first"));
    EXPECT_TRUE(has(assertion, section("Crash version", "1") + section("Platform", "win32") +
                                   section("Build identifier", "b-123") + section("Build type", "release") +
                                   section("Product version", "(no product version)") +
                                   section("Session", "s-9") + section("System Information", "cpu: 8 cores") +
                                   section("Console Log", "log/console.txt") +
                                   section("Crash Dump", "dumps/x.dmp")))
        << assertion;
    EXPECT_FALSE(has(assertion, "Thread name")); // no thread manager: no registered name
    EXPECT_FALSE(has(assertion, "Memory Status"));
    EXPECT_FALSE(has(assertion, "Error Context")); // this thread has no stack

    capture.writes.clear();
    crash_report::write_crash_report(CRASH_KIND_FATAL, "out of memory", nullptr, nullptr, 0);
    std::string fatal = capture.text();
    EXPECT_TRUE(has(fatal, block("Memory Status") + "Memory\n\tTotal:    \t")) << fatal;
    EXPECT_TRUE(has(fatal, " MB\nDebug Memory\n\tTotal:    \t0 MB\n\tAvailable:\t0 MB\n\tUsed:     \t0 MB\n"
                           "\tPeak:     \t0 MB\n<</Memory Status>>\n" +
                               block("Memory Tree")))
        << fatal;
    crash_report::remove_engine_providers();
}

TEST(CrashReport, DefaultTextsAndLongProperties) {
    ReportScope scope;
    crash_report::add_crash_report_provider(crash_report::information_provider, nullptr);
    crash_report::add_crash_report_provider(crash_report::properties_provider, nullptr);
    std::string value;
    for (int i = 0; i < 300; ++i)
        value += "\xc3\xa9"; // é
    crash_report::add_crash_property("k", value.c_str());

    LogCapture capture;
    crash_report::write_crash_report(CRASH_KIND_ASSERTION, "m", nullptr, nullptr, 0);
    std::string text = capture.text();
    EXPECT_TRUE(has(text, section("Build identifier", "(no build identifier)")));
    EXPECT_TRUE(has(text, section("Session", "(session not set)")));
    EXPECT_FALSE(has(text, "System Information"));
    EXPECT_FALSE(has(text, "Crash Dump"));
    // "k = " and 253 whole characters: 510 of the 511 bytes, the half character dropped.
    EXPECT_TRUE(has(text, section("dumpline-property", "k = " + value.substr(0, 506))));
}

// What a script hands the crash report lives in the crash heap, which must keep room for the
// report: long texts are cut, keys past the count dropped, each with a warning.
TEST(CrashReport, PropertiesAreBoundInSizeAndCount) {
    ReportScope scope;
    crash_report::add_crash_report_provider(crash_report::properties_provider, nullptr);
    const std::string megabyte(1 << 20, 'v');
    LogCapture capture;
    for (const char *key : {"a", "b", "c", "d"})
        crash_report::add_crash_property(key, megabyte.c_str());
    EXPECT_TRUE(has(capture.text(), "[CrashReport] Crash property `a` cut to 511 bytes of key and of value"))
        << capture.text();
    const std::string long_key = std::string(600, 'k');
    crash_report::add_crash_property(long_key.c_str(), "x");
    for (u32 i = 0; i < 2 * MAX_CRASH_PROPERTIES; ++i)
        crash_report::add_crash_property(("key" + std::to_string(i)).c_str(), "v");
    EXPECT_TRUE(has(capture.text(), "[CrashReport] Crash property `key123` dropped: the report keeps 128 "
                                    "properties"))
        << capture.text();
    crash_report::add_crash_property("a", "replaced"); // a kept key still takes a new value

    capture.writes.clear();
    crash_report::write_crash_report(CRASH_KIND_ASSERTION, "m", nullptr, nullptr, 0);
    const std::string text = capture.text();
    EXPECT_TRUE(has(text, section("dumpline-property", "a = replaced")));
    EXPECT_TRUE(has(text, "b = " + std::string(500, 'v')));
    EXPECT_TRUE(has(text, section("dumpline-property", "key122 = v")));
    EXPECT_FALSE(has(text, "key123 = v"));
    EXPECT_FALSE(has(text, std::string(512, 'k')));
}

TEST(Callstack, CapturedFramesPrintModulesAndNames) {
    StackFrame frames[MAX_STACK_FRAMES];
    u32 n = capture_stack(MAX_STACK_FRAMES, frames, 0);
    ASSERT_GE(n, 2u);
    LogLine line(LOG_ERROR);
    print_call_stack(line, frames, n);
    std::string text(line.text, line.length);
    EXPECT_TRUE(has(text, "tarrowen::capture_stack(")) << text;
    EXPECT_TRUE(has(text, "Callstack_CapturedFramesPrintModulesAndNames_Test::TestBody()")) << text;
    // A module line for the test program: base, size, no time stamp, build id, age 0, path.
    char program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    EXPECT_TRUE(has(text, std::string(", 00000000, ") + program + "}\n")) << text;

    StackFrame unknown = {0, 0};
    LogLine bare(LOG_ERROR);
    print_call_stack(bare, &unknown, 1);
    std::string bare_text(bare.text, bare.length);
    EXPECT_EQ(bare_text.substr(bare_text.rfind("\n\n") + 2), "0x0000000000000000:0x0000000000000000 \n");
}
