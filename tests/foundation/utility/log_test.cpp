/*
 * Logs through a capturing sink and checks what arrives: line layout, the splitting of long lines,
 * flushes, the cut of formatted text and the error decorators. A LogCapture is the sink for as
 * long as it is in scope, so its scope decides which lines a test sees. Decorators are registered
 * globally and outlive a scope, so the tests that add them also remove them. They report through
 * one shared pointer, which must point to a live vector before an error is logged.
 */
#include "foundation/memory/allocator.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "log_capture.h"
#include "support/crash_capture.h"

#include <regex>

using namespace tarrowen;
using tarrowen::test::CrashCapture;
using tarrowen::test::LogCapture;
using tarrowen::test::without_time_stamp;

TEST(Log, LineLayoutPerLevel) {
    // The label "error:" is padded to the width of "warning:" and "command:" so that the channels
    // line up; info lines have no label. A null channel or text prints as empty.
    struct Case {
        u32 level;
        const char *channel, *text, *expected;
    } cases[] = {
        {LOG_INFO, "Application", "hello", "[Application] hello\n"},
        {LOG_WARNING, "Application", "hello", "warning: [Application] hello\n"},
        {LOG_ERROR, "Application", "hello", "error:   [Application] hello\n"},
        {LOG_COMMAND, "Application", "hello", "command: [Application] hello\n"},
        {LOG_INFO, nullptr, nullptr, "[] \n"},
    };
    for (const Case &c : cases) {
        // A new capture for each case starts with no writes, so the one write found belongs to
        // this case.
        LogCapture capture;
        logging::log(c.level, c.channel, c.text);
        ASSERT_EQ(capture.writes.size(), 1u);
        const std::string &line = capture.writes[0];
        EXPECT_TRUE(std::regex_match(line.substr(0, 13), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d )"))) << line;
        EXPECT_EQ(without_time_stamp(line), c.expected);
    }
}

TEST(Log, LongLineLeavesInPiecesOf8191Bytes) {
    LogCapture capture;
    // Time stamp (13) + "[c] " (4) + text + "\n" = 20000 bytes.
    std::string text(20000 - 13 - 4 - 1, 'x');
    logging::log(LOG_INFO, "c", text.c_str());
    // Two full pieces carry 16382 bytes, which leaves 20000 - 16382 = 3618 for the last.
    ASSERT_EQ(capture.writes.size(), 3u);
    EXPECT_EQ(capture.writes[0].size(), 8191u);
    EXPECT_EQ(capture.writes[1].size(), 8191u);
    EXPECT_EQ(capture.writes[2].size(), 3618u);
    EXPECT_EQ(without_time_stamp(capture.text()), "[c] " + text + "\n");
}

// A line longer than the names buffer keeps its end when it prints a known id.
TEST(Log, ALongLineThatPrintsAKnownIdArrivesWhole) {
    // 11 is the length of the name without its terminator.
    id_names::remember("units/crate", 11);
    const std::string text = "spawned " + std::string(IdString64("units/crate").to_string()) + " " +
                             std::string(3000, 'x') + " end";
    LogCapture capture;
    logging::log(LOG_INFO, "c", text.c_str());
    // Clears the remembered name before the check, so that it does not stay known to later tests.
    id_names::forget_all();
    EXPECT_EQ(without_time_stamp(capture.text()), "[c] " + text + "\n");
}

TEST(Log, OnlyErrorLinesAreFlushedUnlessEveryLineIs) {
    {
        LogCapture capture;
        logging::log(LOG_INFO, "c", "info");
        logging::log(LOG_WARNING, "c", "warning");
        EXPECT_TRUE(capture.flushed_at.empty());
        logging::log(LOG_ERROR, "c", "error");
        // The error is the third write, so the single flush comes once all three lines have been
        // written.
        EXPECT_EQ(capture.flushed_at, (std::vector<size_t>{3}));
    }
    {
        LogCapture capture(true);
        logging::log(LOG_INFO, "c", "info");
        EXPECT_EQ(capture.flushed_at, (std::vector<size_t>{1}));
    }
}

TEST(Log, LinesWithoutSinkAreDropped) {
    logging::log(LOG_ERROR, "c", "nobody listens");
    logging::log_error("c", "nobody listens");
    // Installed after the two calls, the capture shows that lines logged without a sink are not
    // kept for a later one.
    LogCapture capture;
    EXPECT_TRUE(capture.writes.empty());
}

TEST(Log, FormattedTextIsCutAt1024Bytes) {
    LogLine line(LOG_INFO);
    std::string big(3000, 'y');
    line.append_printf("%s", big.c_str());
    // 1023 characters and a terminator make 1024 bytes. The limit holds for one formatted append
    // and not for the line: the two numbers below still land behind it, from index 1023 on.
    EXPECT_EQ(line.length, 1023u);
    line.append_u64(18446744073709551615ull);
    line.append_i64(-5);
    EXPECT_EQ(std::string(line.text + 1023), "18446744073709551615-5");
}

namespace {
std::vector<std::string> *decorator_calls;
void decorator_a(ErrorReport *r, void *) {
    decorator_calls->push_back("a");
    // This lands behind the line end of the error itself, so it brings its own line end.
    r->out->append("<<A>>\n");
}
void decorator_b(ErrorReport *r, void *user) {
    // The name comes from the user pointer, so a recorded "b" shows that the registered argument
    // is handed back.
    decorator_calls->push_back(static_cast<const char *>(user));
}
void decorator_c(ErrorReport *r, void *) {
    decorator_calls->push_back("c");
    EXPECT_EQ(r->level, u32(LOG_ERROR));
    // The report holds the bare message, without label, channel or time stamp.
    EXPECT_STREQ(r->text, "broken");
    EXPECT_EQ(r->frame_count, 0u);
    // Scratch memory works whether or not the thread has an arena.
    void *p = r->allocator->allocate(4000, 16).pointer;
    EXPECT_NE(p, nullptr);
    r->allocator->deallocate(p);
}
} // namespace

TEST(Log, ErrorDecoratorsRunInSlotOrderAndAppendToTheLine) {
    std::vector<std::string> calls;
    decorator_calls = &calls;
    logging::add_error_decorator(decorator_a, nullptr);
    logging::add_error_decorator(decorator_b, (void *)"b");
    logging::add_error_decorator(decorator_c, nullptr);
    {
        LogCapture capture;
        logging::log_error("Res", "broken");
        EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
        ASSERT_EQ(capture.writes.size(), 1u); // decorations leave with the line
        EXPECT_EQ(without_time_stamp(capture.writes[0]), "error:   [Res] broken\n<<A>>\n");
        EXPECT_EQ(capture.flushed_at, (std::vector<size_t>{1}));
    }
    // Removing the first moves the last into its slot.
    calls.clear();
    logging::remove_error_decorator(decorator_a);
    logging::remove_error_decorator(decorator_a); // absent: nothing happens
    // No capture is installed any more, yet the decorators still run: they do not depend on a
    // sink.
    logging::log_error("Res", "broken");
    EXPECT_EQ(calls, (std::vector<std::string>{"c", "b"}));
    // Both must go before `calls` leaves scope, or the next error would write through
    // decorator_calls into a dead vector.
    logging::remove_error_decorator(decorator_b);
    logging::remove_error_decorator(decorator_c);
}

TEST(Log, NinthErrorDecoratorIsRefused) {
    CrashCapture crash;
    // The same function is added each time; duplicates are accepted and use up one slot each.
    for (u32 i = 0; i < LOG_MAX_ERROR_DECORATORS; ++i)
        logging::add_error_decorator(decorator_b, nullptr);
    EXPECT_EQ(crash.exit_code_of([] { logging::add_error_decorator(decorator_b, nullptr); }), 0xFA718003u);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Too many error decorators");
    // As many removals as additions empty the slots, so later tests can register their own.
    for (u32 i = 0; i < LOG_MAX_ERROR_DECORATORS; ++i)
        logging::remove_error_decorator(decorator_b);
}
