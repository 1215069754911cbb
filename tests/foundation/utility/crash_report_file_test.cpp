#include "foundation/memory/memory_globals.h"
#include "foundation/utility/crash_report_file.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

class CrashReportFileTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    void TearDown() override { destroy_crash_report_file(); }

    test::TempDirectory dir;
};

TEST_F(CrashReportFileTest, TheFirstReportIsWrittenOnce) {
    write_crash_report_file("no record, no file");

    dir.write("crash.txt", "an older report that is longer");
    create_crash_report_file(dir.file("crash.txt").c_str(), "\nsystem information");
    ASSERT_NE(crash_report_file(), nullptr);
    write_crash_report_file("first");
    write_crash_report_file("second");
    EXPECT_EQ(dir.read("crash.txt"), "first\nsystem information");
    EXPECT_EQ(crash_report_file()->written.load(), 1);
}

TEST_F(CrashReportFileTest, MakesTheFoldersWithoutSystemInformation) {
    create_crash_report_file(dir.file("a/b/crash.txt").c_str(), nullptr);
    write_crash_report_file("report");
    EXPECT_EQ(dir.read("a/b/crash.txt"), "report");
}

} // namespace
