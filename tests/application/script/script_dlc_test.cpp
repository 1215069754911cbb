/*
 * Tests the script functions that start a scan for DLC, ask whether it is done and fetch its
 * result. The fixture points a DLCList at a temporary folder, hands it to the application and
 * loads the module, so scripts work on that list. One test writes real description files and waits
 * for the scan; another only sets the scanning flag to see what is refused meanwhile.
 */
#include "application/script/if_dlc.h"

#include "application_lua_test.h"
#include "foundation/resource/dlc_list.h"
#include "support/test_file_system.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

std::string u32_bytes(u32 v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

// Builds the bytes of a description file: the number 1, then name and package, each with its
// length in front. Lengths are in the machine's own byte order.
std::string description(const std::string &name, const std::string &package) {
    return u32_bytes(1) + u32_bytes(u32(name.size())) + name + u32_bytes(u32(package.size())) + package;
}

class DLCModuleTest : public ApplicationLuaTest {
protected:
    void SetUp() override {
        ApplicationLuaTest::SetUp();
        list = new DLCList(*threads, dir.path.c_str());
        application->dlc_list = list;
        script_interface_dlc::load(*env, application);
        lua("DLC = tarrowen.DLC");
    }
    void TearDown() override {
        // The list was built on the base fixture's threads, so it goes before them.
        delete list;
        ApplicationLuaTest::TearDown();
    }

    // Stands for a scan that is still running, without a thread whose timing a test would race.
    void set_scanning(bool on) {
        ScopedLock guard(list->lock);
        list->scanning = on ? 1 : 0;
    }

    TempDirectory dir;
    DLCList *list = nullptr;
};

TEST_F(DLCModuleTest, BeforeAnyScanTheScanIsDoneAndItsResultEmpty) {
    EXPECT_EQ(eval("DLC.scan_done()"), "true");
    // next also finds keys outside the list part, so nil proves the table wholly empty.
    EXPECT_EQ(eval("type(DLC.scan_result()) .. #DLC.scan_result() .. tostring(next(DLC.scan_result()))"),
              "table0nil");
}

TEST_F(DLCModuleTest, ARunningScanRefusesAnotherScanAndItsResult) {
    set_scanning(true);
    EXPECT_EQ(eval("DLC.scan_done()"), "false");
    EXPECT_THAT(run("DLC.scan_for_dlc()"), HasSubstr("Cannot start scan while scanning"));
    EXPECT_THAT(run("DLC.scan_result()"), HasSubstr("Cannot fetch result before scan is done"));
    set_scanning(false);
    EXPECT_EQ(eval("#DLC.scan_result()"), "0");
}

// An item with an empty name must still give a string, not nil. In the sorted text Second comes
// first, because S sorts before the bar that follows the empty name.
TEST_F(DLCModuleTest, ResultHoldsOneTableOfNameAndPackagePerItem) {
    ASSERT_EQ(mkdir(dir.file("dlc").c_str(), 0755), 0);
    dir.write("dlc/0123456789ABCDEF", description("", "content/first"));
    dir.write("dlc/1111111111111111", description("Second", "content/second"));
    lua("DLC.scan_for_dlc()");
    // The scan goes on after scan_for_dlc returns, so the result may be fetched only once this
    // wait succeeds.
    ASSERT_TRUE(wait_until([&] { return !list->is_scanning(); }));
    lua("assert(DLC.scan_done())");
    // The folder's listing order is the file system's: sort to compare.
    EXPECT_EQ(eval("(function() "
                   "  local lines = {} "
                   "  for i, item in ipairs(DLC.scan_result()) do "
                   "    lines[i] = type(item.name) .. ':' .. item.name .. '|' .. item.package "
                   "  end "
                   "  table.sort(lines) "
                   "  return table.concat(lines, ',') "
                   "end)()"),
              "string:Second|content/second,string:|content/first");
}

} // namespace
