/*
 * Tests helpers that work on top of a FileSystem: making directories, copying files and streams,
 * and walking a tree with filters. The fixture's client is rooted at r inside the temporary
 * directory, and r does not exist until a test makes it with make_tree(""). Paths given to dir
 * therefore start with r/, while those given to fs do not. RecordingFileSystem and NameFilter note
 * what they are asked, so the tests can check the calls as well as the result.
 */
#include "foundation/io/memory_input_buffer.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tarrowen;
using test::TempDirectory;

namespace {

class FileUtilitiesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    test::TestAllocator a;
    TempDirectory dir;
    FileClient fs{dir.file("r").c_str()};
};

// Records what a file system is asked to make.
struct RecordingFileSystem : test::TestFileSystem {
    using TestFileSystem::TestFileSystem;
    // Notes the call and then lets the base class carry it out, so later questions see the real
    // state of the disk.
    bool exists(const char *path) override {
        asked.push_back(std::string("exists ") + path);
        return TestFileSystem::exists(path);
    }
    void make_directory(const char *path) override {
        asked.push_back(std::string("make ") + path);
        TestFileSystem::make_directory(path);
    }
    std::vector<std::string> asked;
};

TEST_F(FileUtilitiesTest, MakeParentDirectoriesMakesWhatLeadsToTheFile) {
    fs.make_tree("");
    RecordingFileSystem rec(dir.file("r"));
    make_parent_directories(rec, "a/b/c.txt");
    // The search climbs from the nearest parent upwards, then the missing directories are made
    // from the top down, as each needs its own parent first.
    EXPECT_EQ(rec.asked, (std::vector<std::string>{"exists a/b", "exists a", "make a", "make a/b"}));
    rec.asked.clear();
    make_parent_directories(rec, "a/b/d.txt");
    // The nearest parent exists by now, so one question is enough and nothing is made.
    EXPECT_EQ(rec.asked, (std::vector<std::string>{"exists a/b"}));
    EXPECT_FALSE(fs.exists("a/b/c.txt"));

    FileClient rooted(dir.file("new_root").c_str());
    // A bare name has no directory part, yet the root itself is absent and has to be made.
    make_parent_directories(rooted, "bare.txt");
    EXPECT_TRUE(rooted.is_directory("").value);
}

TEST_F(FileUtilitiesTest, MakeDirectoriesStopsAtWhatItCannotMake) {
    fs.make_tree("");
    dir.write("r/file", "");
    make_directories(fs, "file/x/y");
    // file is a regular file, so nothing can be made below it.
    EXPECT_FALSE(fs.exists("file/x"));
    make_directories(fs, "p/q");
    EXPECT_TRUE(fs.is_directory("p/q").value);
}

TEST_F(FileUtilitiesTest, CopyFileCopiesExactlyAndTruncates) {
    fs.make_tree("");
    std::string bytes(100000, 0);
    // i * 13 alone repeats every 256 bytes. Adding i >> 9 shifts the pattern every 512 bytes, so a
    // block copied twice or out of order changes the result.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + (i >> 9));
    dir.write("r/source", bytes);
    // Twice as long as the source, so a copy that did not truncate would leave 100000 old bytes at
    // the end.
    dir.write("r/longer", std::string(200000, 'x'));

    copy_file(fs, "source", fs, "copy");
    EXPECT_EQ(dir.read("r/copy"), bytes);
    copy_file(fs, "source", fs, "longer");
    EXPECT_EQ(dir.read("r/longer"), bytes);
}

TEST_F(FileUtilitiesTest, CopyFromAMissingSourceLeavesTheDestination) {
    fs.make_tree("");
    dir.write("r/destination", "kept");
    test::LogCapture log;
    // The source has to be opened first: opening the destination for output would empty or create
    // it before the failure was known.
    copy_file(fs, "missing", fs, "destination");
    copy_file(fs, "missing", fs, "new");
    EXPECT_EQ(dir.read("r/destination"), "kept");
    EXPECT_FALSE(fs.exists("new"));
    EXPECT_NE(log.text().find("Failed to open file '" + dir.file("r/missing") + "'"), std::string::npos);
}

TEST_F(FileUtilitiesTest, CopyStreamCopiesFromTheCursorThroughFullBlocks) {
    fs.make_tree("");
    std::string bytes(70000, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    MemoryInputBuffer in(bytes.data(), u32(bytes.size()));
    // The first five bytes count as already read, which leaves 69995 to copy.
    in.cursor += 5;
    {
        OutputBufferResult out = fs.open_output("out", a, false, false);
        ASSERT_EQ(out.error, nullptr);
        copy_stream(in, *out.buffer);
        EXPECT_EQ(in.stream_position(), bytes.size());
        // Not flushed at the end: what is left stays in the block until the stream goes.
        EXPECT_EQ(out.buffer->position + u64(out.buffer->cursor - out.buffer->begin), bytes.size() - 5);
        // The tail is still in memory, so the file stays shorter than what was copied until the
        // scope closes the stream.
        EXPECT_LT(dir.read("r/out").size(), bytes.size() - 5);
    }
    EXPECT_EQ(dir.read("r/out"), bytes.substr(5));
}

struct NameFilter : FileFilter {
    explicit NameFilter(std::string refuse) : refuse(std::move(refuse)) {}
    bool accept(const char *directory, const char *name) override {
        asked.push_back(std::string(directory) + "|" + name);
        // "*" refuses every name, and "" refuses none, since the name of an entry is not empty.
        return refuse != "*" && refuse != name;
    }
    std::string refuse;
    std::vector<std::string> asked;
};

TEST_F(FileUtilitiesTest, FindFilesWalksAcceptedDirectories) {
    fs.make_tree("base/sub/deeper");
    fs.make_tree("base/skipped");
    dir.write("r/base/top.mod", "1");
    dir.write("r/base/other", "");
    dir.write("r/base/sub/a.mod", "22");
    dir.write("r/base/sub/deeper/b.mod", "333");
    dir.write("r/base/skipped/c.mod", "");

    NameFilter files("other"), dirs("skipped");
    Array<FileSystem::Entry> found(a);
    // Names in found are relative to base, such as sub/a.mod. The directory called skipped is
    // refused and not entered, so c.mod is absent although the file filter would accept it.
    find_files(fs, "base", "", files, dirs, found);
    std::vector<std::pair<std::string, u64>> got;
    for (const FileSystem::Entry &e : found) {
        EXPECT_FALSE(e.is_directory);
        got.emplace_back(e.name.c_str(), e.size);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, u64>>{
                       {"sub/a.mod", 2}, {"sub/deeper/b.mod", 3}, {"top.mod", 1}}));
    EXPECT_NE(std::find(dirs.asked.begin(), dirs.asked.end(), "sub|deeper"), dirs.asked.end());
    EXPECT_NE(std::find(files.asked.begin(), files.asked.end(), "sub/deeper|b.mod"), files.asked.end());

    NameFilter none("*");
    Array<FileSystem::Entry> top_only(a);
    NameFilter all("");
    // With subdirectories refused, the walk stays in base itself and finds top.mod and other.
    find_files(fs, "base", "", all, none, top_only);
    EXPECT_EQ(top_only.size(), 2u);

    Array<FileSystem::Entry> nothing(a);
    find_files(fs, "missing", "", all, all, nothing);
    EXPECT_TRUE(nothing.empty());
}

} // namespace
