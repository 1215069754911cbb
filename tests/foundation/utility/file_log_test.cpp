/*
 * Drives the file log through its whole life: opening, logging, flushing, restarting, finishing,
 * copying and ending in a crash. Lines enter through `logging::log`, which reaches the file while
 * the file log is the sink; lines logged without a file go to the standard error and are kept for
 * the next file that opens. The tests therefore compare file contents with captured standard
 * error. Sink, early lines and session are global, so each test has to start and leave them in a
 * known state.
 */
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/early_log.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/log.h"
#include "support/crash_capture.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarrowen;
using test::TempDirectory;

namespace {

// Compared in full by several tests, so it holds only while no session is set.
const std::string HEADER = "[Log version] 1\n[Session] (session not set)\nUTC time stamps\n";

// The memory globals live for the whole suite, since logs are allocated and freed within it. `dir`
// is a member and so outlives `TearDown`, which closes the log first.
class FileLogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    // Lines other tests logged without a log would otherwise open the file.
    void SetUp() override { early_log::discard(); }
    // Also runs after tests that have already destroyed their log, so destroying must accept that
    // there is none.
    void TearDown() override { destroy_file_log(); }

    TempDirectory dir;
};

TEST_F(FileLogTest, WritesHeaderLinesAndEndAndCopiesAtFinish) {
    create_file_log(dir.file("logs/local/console.txt").c_str(), dir.file("remote/copy/console.txt").c_str(),
                    false);
    ASSERT_NE(file_log(), nullptr);
    EXPECT_EQ(logging::sink(), file_log());
    EXPECT_STREQ(file_log()->allocator.name, "filelog");
    // The header is on disk before any line is logged, even without flushing each line.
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
    // "[Log end]\n" is exactly 10 characters long.
    EXPECT_EQ(text.substr(text.size() - 10), "[Log end]\n");
    // The copy includes the end line, so it is taken only after the log is finished.
    EXPECT_EQ(dir.read("remote/copy/console.txt"), text);
}

TEST_F(FileLogTest, ErrorLinesReachTheFileAtOnce) {
    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    logging::log(LOG_INFO, "Test", "waits in the block");
    // An information line stays in memory for now; the error below pushes out the whole block,
    // this earlier line included.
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
    // Printing an empty text must add nothing, which the exact comparison of a.txt below confirms.
    log->printf("%s", "");
    EXPECT_TRUE(log->remote_log_path.empty());

    // A restart ends the first file and starts the second with its own header.
    log->finish();
    // The same object is opened again and remains the sink, so `logging::log` needs no new set-up
    // to reach b.txt.
    log->open(dir.file("b.txt").c_str(), dir.file("b_copy.txt").c_str());
    logging::log(LOG_INFO, "Test", "into b");
    EXPECT_EQ(dir.read("a.txt"), HEADER + "value 7\n[Log end]\n");
    // An information line is readable before the log is finished, so flushing each line survives
    // the restart.
    EXPECT_NE(dir.read("b.txt").find("into b"), std::string::npos);
    destroy_file_log();
    EXPECT_EQ(dir.read("b_copy.txt"), dir.read("b.txt"));
}

TEST_F(FileLogTest, WithoutAFileNothingIsWritten) {
    // A plain file stands where the path needs a directory, so the open must fail.
    dir.write("blocker", "");
    create_file_log(dir.file("blocker/console.txt").c_str(), dir.file("copy.txt").c_str(), true);
    // The log object exists even though its file does not; logging and destroying must both cope
    // with the null file.
    ASSERT_NE(file_log(), nullptr);
    EXPECT_FALSE(file_log()->file);
    logging::log(LOG_ERROR, "Test", "nowhere");
    destroy_file_log();
    EXPECT_EQ(dir.read("copy.txt"), "");
}

TEST_F(FileLogTest, LinesBeforeTheFileReachTheStandardErrorAndThenTheFileUnderItsHeader) {
    testing::internal::CaptureStderr();
    // There is no sink yet, so these two lines go to the standard error and are held for the file.
    logging::log(LOG_INFO, "Plugin Manager", "Failed loading plugin plugins/broken.so");
    logging::log(LOG_WARNING, "Plugin Manager", "invalid ELF header");
    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    logging::log(LOG_INFO, "Test", "after the open");
    destroy_file_log();
    logging::log(LOG_INFO, "Test", "after the close");
    const std::string errors = testing::internal::GetCapturedStderr();

    // The terminal saw every line while there was no file, in the log's own layout.
    EXPECT_NE(errors.find(" [Plugin Manager] Failed loading plugin plugins/broken.so\n"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("warning: [Plugin Manager] invalid ELF header\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("after the open"), std::string::npos) << errors;
    EXPECT_NE(errors.find("after the close"), std::string::npos) << errors;

    const std::string text = dir.read("console.txt");
    ASSERT_EQ(text.rfind(HEADER, 0), 0u) << text;
    const size_t plugin = text.find("[Plugin Manager] Failed loading plugin plugins/broken.so\n");
    const size_t reason = text.find("warning: [Plugin Manager] invalid ELF header\n");
    const size_t later = text.find("[Test] after the open");
    EXPECT_LT(plugin, reason) << text;
    EXPECT_LT(reason, later) << text;
    // `npos` is the largest `size_t`, so this check completes the chain above: once `later` is
    // found, both smaller positions must have been found too.
    EXPECT_NE(later, std::string::npos) << text;
    EXPECT_EQ(text.find("after the close"), std::string::npos) << text;

    // Written once: the next file starts with its header alone.
    early_log::discard();
    // The line logged after the close was held as an early line; without the discard it would
    // follow this header.
    create_file_log(dir.file("second.txt").c_str(), nullptr, false);
    EXPECT_EQ(dir.read("second.txt"), HEADER);
}

TEST_F(FileLogTest, EarlyLinesBeyondTheBufferAreCountedNotCut) {
    const std::string line(1000, 'x');
    testing::internal::CaptureStderr();
    u32 logged = 0;
    // The messages alone add up to at least twice the buffer, so some lines cannot fit whatever
    // the prefix of each line adds.
    for (; logged * 1000 < 2 * early_log::BUFFER_SIZE; ++logged)
        logging::log(LOG_INFO, "Test", line.c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_GE(errors.size(), logged * line.size());

    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    const std::string text = dir.read("console.txt");
    // The 200 bytes leave room for the closing note.
    EXPECT_LE(text.size(), HEADER.size() + early_log::BUFFER_SIZE + 200);
    // Whole lines only, then the note of what did not fit.
    const size_t note = text.find("[Early log] ");
    ASSERT_NE(note, std::string::npos) << text.substr(text.size() - 300);
    // A line end right before the note shows that the last line kept was not cut.
    EXPECT_EQ(text[note - 1], '\n');
    EXPECT_NE(text.find("more bytes of lines logged before this file opened are on the standard error only\n",
                        note),
              std::string::npos);
    size_t lines = 0;
    // Counts the kept lines up to the note; a failed search gives `npos`, which is not below
    // `note` and ends the loop.
    for (size_t at = text.find("[Test] "); at < note; at = text.find("[Test] ", at + 1))
        ++lines;
    EXPECT_GT(lines, 0u);
    EXPECT_LT(lines, logged);
}

TEST_F(FileLogTest, HeldInformationWaitsForTheFileAndWarningsShowAtOnce) {
    // Logs one information line and one warning while information is held, and returns what the
    // standard error showed in the meantime.
    const auto early = [](const char *info, const char *warning) {
        testing::internal::CaptureStderr();
        {
            // The log lock is held around the call that changes the early log's state, and the
            // inner scope gives it back before the lines are logged.
            ScopedLock lock(logging::log_lock());
            early_log::hold_information();
        }
        logging::log(LOG_INFO, "Test", info);
        logging::log(LOG_WARNING, "Test", warning);
        return testing::internal::GetCapturedStderr();
    };
    // With a file: the checkpoint is in the file only, the warning in both.
    std::string shown = early("checkpoint one", "warned one");
    EXPECT_EQ(shown.find("checkpoint one"), std::string::npos) << shown;
    EXPECT_NE(shown.find("warned one"), std::string::npos) << shown;
    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    const std::string text = dir.read("console.txt");
    EXPECT_LT(text.find("checkpoint one"), text.find("warned one")) << text;
    destroy_file_log();

    // Without one: the held line reaches the standard error when that is known.
    early_log::discard();
    // The result is ignored, but the capture inside matters: it swallows the warning's first
    // showing, so the next capture can prove that it is not repeated.
    early("checkpoint two", "warned two");
    testing::internal::CaptureStderr();
    {
        ScopedLock lock(logging::log_lock());
        early_log::release_held();
    }
    // After the release, information shows at once again.
    logging::log(LOG_INFO, "Test", "after");
    shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("checkpoint two"), std::string::npos) << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("warned two"), std::string::npos) << "shown once: " << shown;
    early_log::discard();
}

TEST_F(FileLogTest, ALogFileThatCannotBeOpenedLeavesLinesOnTheStandardError) {
    dir.write("blocker", "");
    testing::internal::CaptureStderr();
    create_file_log(dir.file("blocker/console.txt").c_str(), nullptr, false);
    logging::log(LOG_ERROR, "Test", "still seen");
    destroy_file_log();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot open the log file `" + dir.file("blocker/console.txt") + "`: "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("error:   [Test] still seen\n"), std::string::npos) << errors;
    // With no file, finishing must not send its end line to the terminal instead.
    EXPECT_EQ(errors.find("[Log end]"), std::string::npos) << errors;
}

// A destination whose every write fails, as on a full disk.
struct FullDisk final : OutputBuffer {
    // Offers the writer a 64-byte window; longer output has to pass through `flush` to gain room.
    FullDisk() {
        begin = cursor = storage;
        capacity = sizeof storage;
    }
    u64 flush() override {
        // Only waiting bytes cause the failure. The error is not cleared here, so it stays visible
        // after later empty flushes.
        if (cursor != begin) error = ENOSPC;
        // Rewinding drops the bytes, so the writer finds room again, while `position` stays put
        // because nothing was stored.
        cursor = begin;
        return position;
    }
    u8 storage[64];
};

// The person is told once, and the lines still reach them.
TEST_F(FileLogTest, ALogFileThatCannotBeWrittenSaysSoOnceOnTheStandardError) {
    create_file_log(dir.file("console.txt").c_str(), nullptr, false);
    FileLog *log = file_log();
    // Swapped in after the open, so the header went to the real file and the log still knows the
    // path that its message must name.
    log->file = make_shared<FullDisk>(log->allocator);
    // The archive was made over the former file and must be rebuilt, or lines would bypass the
    // failing buffer.
    log->archive = OutputArchive(log->file);
    testing::internal::CaptureStderr();
    logging::log(LOG_ERROR, "Test", "lost in the full disk, but its failure is said");
    logging::log(LOG_ERROR, "Test", "and this one is seen");
    destroy_file_log();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string said = "Cannot write the log file `" + dir.file("console.txt") + "`: ";
    const size_t at = errors.find(said);
    ASSERT_NE(at, std::string::npos) << errors;
    // Searching on from just past the first match proves that the failure is reported once,
    // although two error lines were logged.
    EXPECT_EQ(errors.find(said, at + 1), std::string::npos) << errors;
    EXPECT_NE(errors.find("error:   [Test] and this one is seen\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("[Log end]"), std::string::npos) << errors;
}

TEST_F(FileLogTest, ACrashEndsTheLogWithoutCopyingIt) {
    // Must come before the log is created, because the header is written on opening.
    crash_report::set_session("session-1");
    test::CrashCapture capture;
    create_file_log(dir.file("console.txt").c_str(), dir.file("copy.txt").c_str(), false);
    // The crash path clears `file_log()` without freeing the object, so this pointer is needed to
    // delete it later.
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
    // The log is already finished, so there is nothing left to end and the call returns false.
    EXPECT_FALSE(finish_file_log_for_crash());

    // The process would end here; the test frees what it left behind.
    make_delete(memory_globals::application_static_allocator(), log);
    // Deleting the finished log must not write a second end line.
    EXPECT_EQ(dir.read("console.txt"), text);
    // The session is global; left set, it would break the tests that expect `HEADER`.
    crash_report::set_session(nullptr);
}

} // namespace
