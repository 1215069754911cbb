/*
 * Sends messages through the global log and through a DefaultLog of its own, then checks the text
 * that arrives and the file it ends up in. The first test records each message on its way to the
 * default output; the second works in a temporary directory and also lets a log be destroyed while
 * it is installed.
 */
#include "wendralruntime/files/sysfile.h"
#include "wendralruntime/log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ostra;

namespace {
struct CapturingLog : DefaultLog {
    std::vector<std::pair<u32, std::string>> seen;
    void Output(const LogMessageId &id, const char *text) override {
        // The text is copied before it is passed on, so seen holds the final message, prefix
        // included.
        seen.emplace_back(id, text);
        DefaultLog::Output(id, text);
    }
};

std::string ReadAll(const char *path) {
    std::string s;
    if (FILE *f = std::fopen(path, "rb")) {
        char b[256];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0)
            s.append(b, n);
        std::fclose(f);
    }
    return s;
}
} // namespace

TEST(Log, PrefixesByTypeAndCutsLongMessages) {
    LogMessage(LogMessageId_Error, "dropped %s\n", "silently"); // no global log
    CapturingLog log;
    Log::SetGlobalLog(&log);
    LogMessage(LogMessageId_Warning, "careful %d\n", 1);
    LogMessage(LogMessageId_Error, "broken\n");
    LogMessage(LogMessageId_Info, "plain\n");
    OSTRA_LOG_ERROR("check %s", "failed");
    const std::string big(5000, 'x');
    LogMessage(LogMessageId_Warning, "%s", big.c_str());
    // The message sent before a log was installed is not among the five.
    ASSERT_EQ(log.seen.size(), 5u);
    EXPECT_EQ(log.seen[0].second, "Warning: careful 1\n");
    EXPECT_EQ(log.seen[1].second, "Error: broken\n");
    EXPECT_EQ(log.seen[2].second, "plain\n");
    // Only the start is compared, because the source line number follows the colon.
    EXPECT_EQ(log.seen[3].second.rfind("Error: check failed [log_test.cpp:", 0), 0u);
    // The cut counts the prefix: 9 characters of "Warning: " leave room for 2038 of the 5000 x's.
    EXPECT_EQ(log.seen[4].second.size(), 2047u);
    EXPECT_EQ(log.seen[4].second.rfind("Warning: xxx", 0), 0u);
    Log::SetGlobalLog(nullptr);
}

TEST(Log, FileIsCreatedByTheFirstMessageAndAppendedTo) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/navlogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = std::string(dir) + "/NavigationLog";
    {
        DefaultLog log;
        log.SetOutputFlags(DefaultLog::Output_File);
        log.SetLogFile("", nullptr);
        EXPECT_STREQ(log.GetFileName(), ".WendralLog");
        log.SetLogFile(base.c_str(), nullptr);
        log.LogMessage(LogMessageId_Info, "first\n");
        log.LogMessage(LogMessageId_Info, "second\n");
        log.Close();
        EXPECT_EQ(log.GetVisualDebugServer(), nullptr);
        EXPECT_EQ(ReadAll((base + ".WendralLog").c_str()), "first\nsecond\n");
        Log::SetGlobalLog(&log);
    }
    EXPECT_EQ(Log::GetGlobalLog(), nullptr); // destroyed while installed
    // rmdir removes only an empty directory, so the file goes first.
    std::remove((base + ".WendralLog").c_str());
    rmdir(dir);
}
