/*
 * Checks the reader of compiled dlc descriptions and the list that collects them from the "dlc"
 * folder on another thread. Descriptions are built byte by byte, then read directly from memory or
 * written to a scratch folder and scanned. A scan is started, polled until it ends, and only then
 * are its items copied out.
 */
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/dlc_list.h"
#include "foundation/thread/thread_manager.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <string>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

std::string u32_bytes(u32 v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

// The layout is the version, then two texts, each behind its length and without a terminator. For
// version 1, "name" and "pkg" that is 4 + 4 + 4 + 4 + 3 = 19 bytes.
std::string description(u32 version, const std::string &name, const std::string &package) {
    return u32_bytes(version) + u32_bytes(u32(name.size())) + name + u32_bytes(u32(package.size())) + package;
}

// The list's allocator forwards to the default allocator.
class DLCListTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Runs one whole scan and returns name and package pairs. The texts are copied into
    // std::string because the items and their allocator end with this function.
    std::vector<std::pair<std::string, std::string>> scan(DLCList &list) {
        list.start_scan();
        while (list.is_scanning())
            std::this_thread::yield();
        TestAllocator a;
        std::vector<std::pair<std::string, std::string>> out;
        {
            Array<DLCItem> items(a);
            list.copy_items(items);
            for (const DLCItem &item : items)
                out.emplace_back(item.name.c_str(), item.package.c_str());
        }
        return out;
    }
};

TEST(DLCDescription, NamesAreExactlySixteenHexDigits) {
    const std::pair<const char *, bool> cases[] = {
        {"0123456789ABCDEF", true},   {"0123456789abcdef", true},
        {"0123456789abcdeg", false},  {"abc", false},
        {"0123456789ABCDEF0", false}, {"", false},
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ(dlc_description::is_description_name(name), expected) << name;
}

TEST(DLCDescription, ShortFilesAreRefusedWithoutEndingTheProcess) {
    TestAllocator a;
    const std::string full = description(1, "name", "pkg");
    // Tries every proper prefix, 0 to 18 bytes of the 19, so the cut falls inside the version,
    // both lengths and both texts. A length must therefore be checked against what remains before
    // its text is read.
    for (size_t n = 0; n < full.size(); ++n) {
        InputArchive archive(make_shared<MemoryInputBuffer>(a, full.data(), u32(n)), 0, n, a);
        DLCItem item(a);
        EXPECT_FALSE(dlc_description::read(archive, item)) << n;
    }
    InputArchive archive(make_shared<MemoryInputBuffer>(a, full.data(), u32(full.size())), 0, full.size(), a);
    DLCItem item(a);
    ASSERT_TRUE(dlc_description::read(archive, item));
    EXPECT_STREQ(item.name.c_str(), "name");
    EXPECT_STREQ(item.package.c_str(), "pkg");
}

TEST(DLCDescription, AnotherVersionIsTheVersionError) {
    TestAllocator a;
    const std::string bytes = description(2, "n", "p");
    InputArchive archive(make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0, bytes.size(),
                         a);
    DLCItem item(a);
    CrashCapture crash;
    // A complete file of another version ends the process, whereas a short one only makes read
    // return false.
    EXPECT_EQ(crash.exit_code_of([&] { dlc_description::read(archive, item); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find(
                  "compiled `dlc` data. The engine wants version `1`,\nbut found version `2`"),
              std::string::npos);
}

// Only the first file survives. The second has a letter that is no hex digit and the third a name
// that is too short; the last file is cut off and the final entry is a directory. An empty display
// name is no reason to skip a description.
TEST_F(DLCListTest, ReadsOnlyDescriptionNamesAndSkipsDamagedOnes) {
    TempDirectory dir;
    TestAllocator a;
    ThreadManager manager(a, "main");
    ASSERT_EQ(mkdir(dir.file("dlc").c_str(), 0755), 0);
    dir.write("dlc/0123456789ABCDEF", description(1, "", "content/first"));
    dir.write("dlc/0123456789abcdeg", description(1, "second", "p"));
    dir.write("dlc/abc", description(1, "third", "p"));
    // Twelve bytes hold the version, the name's length of 5 and just four letters of "short".
    dir.write("dlc/fedcba9876543210", description(1, "short", "p").substr(0, 12));
    ASSERT_EQ(mkdir(dir.file("dlc/aaaaaaaaaaaaaaaa").c_str(), 0755), 0);
    {
        DLCList list(manager, dir.path.c_str());
        EXPECT_FALSE(list.is_scanning());
        const auto items = scan(list);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].first, "");
        EXPECT_EQ(items[0].second, "content/first");
        EXPECT_FALSE(list.is_scanning());
    }
}

TEST_F(DLCListTest, EmptyBeforeAnyScanAndEachScanReplacesTheLast) {
    TempDirectory dir;
    TestAllocator a;
    ThreadManager manager(a, "main");
    DLCList list(manager, dir.path.c_str());
    TestAllocator out_allocator;
    {
        Array<DLCItem> items(out_allocator);
        list.copy_items(items);
        EXPECT_EQ(items.size(), 0u);
    }
    // A missing folder gives an empty list and still ends the scan, otherwise the polling loop
    // would never return.
    EXPECT_TRUE(scan(list).empty()); // no "dlc" folder
    ASSERT_EQ(mkdir(dir.file("dlc").c_str(), 0755), 0);
    dir.write("dlc/1111111111111111", description(1, "one", "p1"));
    EXPECT_EQ(scan(list).size(), 1u);
    ::remove(dir.file("dlc/1111111111111111").c_str());
    dir.write("dlc/2222222222222222", description(1, "two", "p2"));
    const auto items = scan(list);
    // Had the second scan added to the first, "one" would still be here and the size would be 2.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "two");
}

TEST_F(DLCListTest, DestroyingDuringAScanWaitsForIt) {
    TempDirectory dir;
    TestAllocator a;
    ThreadManager manager(a, "main");
    ASSERT_EQ(mkdir(dir.file("dlc").c_str(), 0755), 0);
    for (int i = 0; i < 32; ++i) {
        // Sixteen hex digits and the terminator; 31 becomes fourteen zeros and "1f", which passes
        // the name check.
        char name[17];
        snprintf(name, sizeof name, "%016x", i);
        dir.write(std::string("dlc/") + name, description(1, name, "p"));
    }
    DLCList *list = new DLCList(manager, dir.path.c_str());
    list->start_scan();
    // Deleted without polling first, so the scan may still be reading the 32 files. The destructor
    // has to finish with that thread before the list's memory goes.
    delete list;
    // A scan thread still registered after the delete would raise this count.
    EXPECT_EQ(manager.threads.size(), 1u);
}

} // namespace
