/*
 * Checks that the file system uses paths unaltered: absolute ones directly, relative ones through
 * the process's working directory. It works on real files in a temporary directory.
 */
#include "foundation/memory/memory_globals.h"
#include "foundation/network/virtual_file_system.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace tarrowen;

namespace {

class VirtualFileSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

TEST_F(VirtualFileSystemTest, TakesPathsAsTheyStand) {
    test::TempDirectory dir;
    dir.write("f", "abc");
    test::TestAllocator a;
    VirtualFileSystem vfs;
    EXPECT_STREQ(vfs.allocator.name, "VirtualFileSystem");

    // Absolute paths unchanged.
    EXPECT_TRUE(vfs.exists(dir.file("f").c_str()));
    EXPECT_EQ(vfs.size(dir.file("f").c_str()).value, 3u);
    EXPECT_EQ(std::string(vfs.full_path(dir.file("f").c_str(), &a).c_str()), dir.file("f"));

    // Relative paths against the working directory.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // Results are stored and checked after the old working directory is back, so no failed check
    // can leave the test inside the temporary one.
    const bool found = vfs.exists("f");
    const u64 size = vfs.size("f").value;
    vfs.make_tree("x/y");
    // Null means success. Both levels of x/y must exist first, which make_tree has seen to.
    const char *renamed = vfs.rename("f", "x/y/g");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(renamed, nullptr);
    EXPECT_EQ(dir.read("x/y/g"), "abc");
    EXPECT_STREQ(vfs.full_path("f", &a).c_str(), "f");
}

} // namespace
