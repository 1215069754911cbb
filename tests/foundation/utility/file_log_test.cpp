#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/file_log.h"
#include "support/crash_capture.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using test::TempDirectory;

namespace {

const std::string HEADER = "[Log version] 1\n[Session] (session not set)\nUTC time stamps\n";

class FileLogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    void TearDown() override { destroy_file_log(); }

    TempDirectory dir;
};

TEST_F(FileLogTest, WritesHeaderLinesAndEndAndCopiesAtFinish) {
    create_file_log(dir.file("logs/local/console.txt").c_str(), dir.file("remote/copy/console.txt").c_str(),
                    false);
    ASSERT_NE(file_log(), nullptr);
    EXPECT_EQ(logging::sink(), file_log());
    EXPECT_STREQ(file_log()->allocator.name, "filelog");
    EXPECT_EQ(dir.read("logs/local/console.txt"), HEADER);

    logging::log(LOG_INFO, "Test", "first");
    logging::log_error("Test", "second");
    destroy_file_log();
    EXPECT_EQ(file_log(), nullptr);
    EXPECT_EQ(logging::sink(), nullptr);
    logging::log(LOG_INFO, "Test", "dropped");

    const std::string text = dir.read("logs/local/console.txt");
    ASSERT_EQ(text.rfind(HEADER, 0), 0u) << text;
    EXPECT_NE(text.find("[Test] first\n"), std::string::npos);
    EXPECT_NE(text.find("error:   [Test] second\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), "[Log end]\n");
    EXPECT_EQ(dir.read("remote/copy/console.txt"), text);
}

TEST_F(FileLogTest, ErrorLinesReachTheFileAtOnce) {
    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    logging::log(LOG_INFO, "Test", "waits in the block");
    EXPECT_EQ(dir.read("console.txt"), HEADER);
    logging::log(LOG_ERROR, "Test", "pushed");
    const std::string text = dir.read("console.txt");
    EXPECT_NE(text.find("waits in the block"), std::string::npos);
    EXPECT_NE(text.find("pushed"), std::string::npos);
}

TEST_F(FileLogTest, FlushEachLineAndRestart) {
    create_file_log(dir.file("a.txt").c_str(), "", true);
    FileLog *log = file_log();
    log->printf("%s %d\n", "value", 7);
    EXPECT_EQ(dir.read("a.txt"), HEADER + "value 7\n");
    log->printf("%s", "");
    EXPECT_TRUE(log->remote_log_path.empty());

    // A restart ends the first file and starts the second with its own header.
    log->finish();
    log->open(dir.file("b.txt").c_str(), dir.file("b_copy.txt").c_str());
    logging::log(LOG_INFO, "Test", "into b");
    EXPECT_EQ(dir.read("a.txt"), HEADER + "value 7\n[Log end]\n");
    EXPECT_NE(dir.read("b.txt").find("into b"), std::string::npos);
    destroy_file_log();
    EXPECT_EQ(dir.read("b_copy.txt"), dir.read("b.txt"));
}

TEST_F(FileLogTest, WithoutAFileNothingIsWritten) {
    dir.write("blocker", "");
    create_file_log(dir.file("blocker/console.txt").c_str(), dir.file("copy.txt").c_str(), true);
    ASSERT_NE(file_log(), nullptr);
    EXPECT_FALSE(file_log()->file);
    logging::log(LOG_ERROR, "Test", "nowhere");
    destroy_file_log();
    EXPECT_EQ(dir.read("copy.txt"), "");
}

TEST_F(FileLogTest, ACrashEndsTheLogWithoutCopyingIt) {
    crash_report::set_session("session-1");
    test::CrashCapture capture;
    create_file_log(dir.file("console.txt").c_str(), dir.file("copy.txt").c_str(), false);
    FileLog *log = file_log();
    logging::log(LOG_INFO, "Test", "before the crash");

    EXPECT_EQ(capture.exit_code_of([] { error_handler::end_process_after_crash(); }), EXIT_CODE_CRASH);
    EXPECT_EQ(file_log(), nullptr);
    EXPECT_EQ(logging::sink(), nullptr);
    const std::string text = dir.read("console.txt");
    EXPECT_EQ(text.rfind("[Log version] 1\n[Session] session-1\n", 0), 0u) << text;
    EXPECT_NE(text.find("before the crash"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), "[Log end]\n");
    EXPECT_FALSE(dir.read("copy.txt").size());
    EXPECT_FALSE(finish_file_log_for_crash());

    // The process would end here; the test frees what it left behind.
    make_delete(memory_globals::application_static_allocator(), log);
    EXPECT_EQ(dir.read("console.txt"), text);
    crash_report::set_session(nullptr);
}

} // namespace
