/*
 * Exercises FileClient against a real temporary directory: queries, listings, reading and writing,
 * renaming, waiting on files in use, making directory trees and keeping paths below the root. The
 * fixture roots one client at that directory, and the tests prepare or inspect files behind its
 * back through TempDirectory. Failures come back as an error string beside a neutral value, or
 * pass silently for operations that return nothing. Some are logged as well, which LogCapture
 * makes visible. Many expected messages are built with dir.file, because they quote the full path
 * on disk.
 */
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/os/clock.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace tarrowen;
using test::TempDirectory;

namespace {

class FileClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // The names are sorted, since a directory listing has no set order. With joined set, each name
    // comes with the directory in front.
    std::vector<std::string> names(FileSystem &fs, const char *path, bool joined = false) {
        Array<FileSystem::Entry> out(a);
        joined ? fs.path_entries(path, out) : fs.entries(path, out);
        std::vector<std::string> v;
        for (const FileSystem::Entry &e : out)
            v.push_back(e.name.c_str());
        std::sort(v.begin(), v.end());
        return v;
    }
    // An error comes back as text that starts with "error: ", so one string comparison covers both
    // success and failure.
    std::string read_all(FileSystem &fs, const char *path) {
        InputBufferResult r = fs.open_input(path, a);
        if (r.error) return std::string("error: ") + r.error;
        return std::string(reinterpret_cast<const char *>(r.buffer->begin), r.buffer->count);
    }
    // Bytes may still sit in the stream's block after the write; they reach the disk when r goes
    // out of scope at the end of this helper. A failed assertion leaves just this helper, not the
    // test that called it.
    void write(FileSystem &fs, const char *path, const std::string &bytes, bool append = false) {
        OutputBufferResult r = fs.open_output(path, a, append, false);
        ASSERT_EQ(r.error, nullptr);
        OutputArchive(r.buffer).write(bytes.data(), u32(bytes.size()));
    }

    // Locked: a test releases buffers on a second thread while the first opens files.
    test::LockedTestAllocator a;
    TempDirectory dir;
    // Built from dir.path, so it has to be declared after dir.
    FileClient fs{dir.path.c_str()};
};

TEST_F(FileClientTest, DrivesExistWithoutTheDisk) {
    struct Case {
        const char *path;
        bool exists;
    };
    // A letter and a colon, alone or followed by a separator and a dot, count as an existing
    // drive. "1:" has no letter, and "C:x." has no separator.
    const Case cases[] = {{"C:", true},  {"z:/.", true}, {"C:\\.", true},
                          {"ab", false}, {"1:", false},  {"C:x.", false}};
    FileClient unrooted("");
    for (const Case &c : cases) {
        EXPECT_EQ(unrooted.exists(c.path), c.exists) << c.path;
        FileResult<bool> d = unrooted.is_directory(c.path);
        if (c.exists) {
            EXPECT_TRUE(d.value && !d.error) << c.path;
        }
    }
}

TEST_F(FileClientTest, ListingSkipsDotNamesAndAppends) {
    fs.make_directory("d");
    fs.make_directory("d/sub");
    dir.write("d/file", "12345");
    dir.write("d/.hidden", "");
    fs.make_directory("d/.git");

    EXPECT_EQ(names(fs, "d"), (std::vector<std::string>{"file", "sub"}));
    EXPECT_EQ(names(fs, "d", true), (std::vector<std::string>{"d/file", "d/sub"}));
    EXPECT_TRUE(names(fs, "missing").empty());
    EXPECT_TRUE(names(fs, "d/file").empty());

    Array<FileSystem::Entry> twice(a);
    fs.entries("d", twice);
    // The second call adds to the array instead of clearing it, which turns two entries into four.
    fs.entries("d", twice);
    ASSERT_EQ(twice.size(), 4u);
    for (const FileSystem::Entry &e : twice) {
        const bool is_file = e.name == "file";
        EXPECT_EQ(e.is_directory, !is_file);
        EXPECT_EQ(e.size, is_file ? 5u : 0u);
        EXPECT_GT(e.last_modified, 116444736000000000ull); // after 1970 in 100-ns ticks since 1601
    }
}

TEST_F(FileClientTest, QueriesGiveValuesOrTheirErrors) {
    dir.write("f", "abc");
    EXPECT_EQ(fs.size("f").value, 3u);
    EXPECT_FALSE(fs.is_directory("f").value);
    EXPECT_TRUE(fs.is_directory("").value);
    // Converts Unix time to the client's scale: 11644473600 seconds lie between 1601 and 1970, and
    // a second has 10000000 ticks of 100 ns. The tolerance of 600e7 ticks is ten minutes.
    const u64 now = (u64(time(nullptr)) + 11644473600ull) * 10000000ull;
    EXPECT_NEAR(double(fs.last_modified_time("f").value), double(now), 600e7);

    const std::string missing = dir.file("nope");
    EXPECT_EQ(fs.size("nope").error, "Cannot check size of file `" + missing + "`");
    EXPECT_EQ(fs.is_directory("nope").error, "Cannot check if path is directory `" + missing + "`");
    EXPECT_EQ(fs.last_modified_time("nope").error,
              "Cannot check last modified time of file `" + missing + "`");
    EXPECT_EQ(fs.size("nope").value, 0u);
}

TEST_F(FileClientTest, MissingFilesFailWithTheirMessages) {
    test::LogCapture log;
    const std::string full = dir.file("nope");

    // Reading a whole file quotes the path as it was passed, while the stream below quotes the
    // full path on disk.
    InputBufferResult whole = fs.open_input("nope", a);
    EXPECT_STREQ(whole.error, "File does not exist `nope`");
    EXPECT_FALSE(whole.buffer);
    ASSERT_FALSE(log.writes.empty());
    EXPECT_NE(log.text().find("error:   [FileSystem] File does not exist `nope`\n"), std::string::npos);

    InputBufferResult stream = fs.open_input("nope", a, false);
    const std::string expected = "File does not exist `" + full + "`";
    EXPECT_EQ(stream.error, expected);
    EXPECT_NE(
        log.text().find("[FileSystem] Failed to open file '" + full + "' due to error '" + expected + "'"),
        std::string::npos);

    DiskFileResult disk = fs.open_input("nope");
    EXPECT_EQ(disk.file.handle, os::INVALID_FILE_HANDLE);
    EXPECT_EQ(disk.error, expected);

    // A directory is not a file to read.
    EXPECT_EQ(std::string(fs.open_input("", a, false).error).rfind("Cannot open file for input", 0), 0u);

    // Nor is a FIFO (or any other special file): opening one for reading would wait for a writer.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Whole-file and streamed reading are both tried, as each must refuse the pipe.
    for (bool whole_file : {true, false}) {
        InputBufferResult r = whole_file ? fs.open_input("pipe", a) : fs.open_input("pipe", a, false);
        ASSERT_NE(r.error, nullptr);
        EXPECT_NE(std::string(r.error).find("not a regular file"), std::string::npos) << r.error;
    }
}

TEST_F(FileClientTest, WholeFileAndStreamsRoundTrip) {
    std::string bytes(100000, 0);
    // Steps of 7 run through all 256 byte values, zero included, so a stop at a zero byte or a
    // text conversion would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    write(fs, "f", bytes);
    EXPECT_EQ(read_all(fs, "f"), bytes);

    InputBufferResult in = fs.open_input("f", a, false);
    ASSERT_EQ(in.error, nullptr);
    EXPECT_EQ(in.buffer->size, bytes.size());

    write(fs, "empty", "");
    // An empty file must read as an empty string and not as an error.
    EXPECT_EQ(read_all(fs, "empty"), "");
}

TEST_F(FileClientTest, OutputAppendsOrTruncates) {
    dir.write("f", "0123456789");
    {
        // The scope closes the stream before dir.read looks at the file, so the two new bytes are
        // on disk by then. Appending starts at position 10, the old end.
        OutputBufferResult r = fs.open_output("f", a, true, false);
        ASSERT_EQ(r.error, nullptr);
        EXPECT_EQ(r.buffer->position, 10u);
        OutputArchive(r.buffer).write("ab", 2);
    }
    EXPECT_EQ(dir.read("f"), "0123456789ab");
    write(fs, "f", "xy");
    EXPECT_EQ(dir.read("f"), "xy");

    // Opening without append cuts the file to zero before a byte is written. The raw handle
    // belongs to the caller, who has to close it.
    DiskFileResult raw = fs.open_output("f");
    ASSERT_EQ(raw.error, nullptr);
    EXPECT_EQ(raw.file.size, 0u);
    os::close_file(raw.file.handle);
    EXPECT_EQ(dir.read("f"), "");
}

TEST_F(FileClientTest, RenameRefusesAnExistingTarget) {
    dir.write("a", "A");
    dir.write("b", "B");
    // The result is nullptr on success and the message otherwise. An existing target is an error
    // here, where the plain POSIX rename would replace it.
    const char *error = fs.rename("a", "b");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error),
              "Error renaming `" + dir.file("a") + "` to `" + dir.file("b") + "`. res: 0, last error: 0x11");
    EXPECT_EQ(dir.read("b"), "B");

    EXPECT_EQ(fs.rename("a", "c"), nullptr);
    EXPECT_FALSE(fs.exists("a"));
    EXPECT_EQ(dir.read("c"), "A");
}

TEST_F(FileClientTest, WritersAndReadersWaitForEachOther) {
    dir.write("f", "abc");
    // Readers share the file.
    InputBufferResult first = fs.open_input("f", a, false);
    InputBufferResult second = fs.open_input("f", a, false);
    ASSERT_EQ(first.error, nullptr);
    ASSERT_EQ(second.error, nullptr);

    // A writer waits until the readers are gone.
    std::thread release([&] {
        // Sleeps longer than the 0.1 seconds checked below, because the clock starts a little
        // after this thread does.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        first.buffer.release();
        second.buffer.release();
    });
    const u64 start = os::performance_counter();
    OutputBufferResult writer = fs.open_output("f", a, true, false);
    const double waited = double(os::performance_counter() - start) / double(os::performance_frequency());
    release.join();
    ASSERT_EQ(writer.error, nullptr);
    EXPECT_GE(waited, 0.1);

    // A reader gives up about two seconds after the first refusal.
    test::LogCapture log;
    // The writer is still open here, so the read is refused until it gives up. The upper limit is
    // loose to allow for a busy machine.
    const u64 before = os::performance_counter();
    InputBufferResult refused = fs.open_input("f", a, false);
    const double gave_up = double(os::performance_counter() - before) / double(os::performance_frequency());
    EXPECT_EQ(refused.error, "Cannot open file for input `" + dir.file("f") + "`");
    EXPECT_GE(gave_up, 1.9);
    EXPECT_LT(gave_up, 10.0);
}

TEST_F(FileClientTest, MakeTreeRemembersOnlyWhatExists) {
    fs.make_tree("x/y/z");
    EXPECT_TRUE(fs.is_directory("x/y/z").value);
    // One entry stands for the whole path, not one for each level.
    EXPECT_EQ(fs.made_trees.size(), 1u);

    // A folder deleted since it was made is made again.
    fs.remove_directory("x/y/z");
    fs.remove_directory("x/y");
    // The path is still remembered at this point, so make_tree has to look at the disk before it
    // relies on the entry.
    fs.make_tree("x/y/z");
    EXPECT_TRUE(fs.is_directory("x/y/z").value);

    // A path that cannot be made is not remembered, so it is tried again.
    dir.write("blocked", "");
    // Fails because blocked is a file, and no directory can be made below a file.
    fs.make_tree("blocked/sub");
    EXPECT_FALSE(fs.exists("blocked/sub"));
    fs.remove_file("blocked");
    fs.make_tree("blocked/sub");
    EXPECT_TRUE(fs.is_directory("blocked/sub").value);
    // The entries are x/y/z and blocked/sub: making the first one again added no duplicate, and
    // the failed attempt added nothing.
    EXPECT_EQ(fs.made_trees.size(), 2u);
}

TEST_F(FileClientTest, SmallOperationsIgnoreFailures) {
    fs.make_file("f");
    EXPECT_EQ(fs.size("f").value, 0u);
    dir.write("f", "keep");
    fs.make_file("f"); // an existing file is not touched
    EXPECT_EQ(dir.read("f"), "keep");
    fs.make_directory("d");
    dir.write("d/inner", "");
    fs.remove_directory("d"); // not empty
    EXPECT_TRUE(fs.exists("d"));
    fs.remove_file("d/inner");
    fs.remove_directory("d");
    EXPECT_FALSE(fs.exists("d"));
    fs.remove_file("missing");
    // The parent is missing and make_directory makes a single level, so nothing is made; the call
    // just has to return.
    fs.make_directory("missing/deeper");
}

TEST_F(FileClientTest, BackslashesSeparateOnDisk) {
    // On POSIX a backslash is an ordinary character in a name, so without conversion this would
    // make one directory called p\q.
    fs.make_tree("p\\q");
    EXPECT_TRUE(fs.is_directory("p/q").value);
    dir.write("p/q/f", "x");
    EXPECT_EQ(read_all(fs, "p\\q\\f"), "x");
}

TEST_F(FileClientTest, FullPathJoinsTheRoot) {
    EXPECT_EQ(std::string(fs.full_path("a/b", &a).c_str()), dir.path + "/a/b");
    // With an empty root the path passes through unchanged, without a leading slash that would
    // make it absolute.
    EXPECT_STREQ(FileClient("").full_path("a/b", &a).c_str(), "a/b");
}

TEST_F(FileClientTest, ConfinedClientsKeepBelowTheirRoot) {
    fs.make_directory("root");
    dir.write("secret", "s");
    dir.write("root/inside", "i");
    FileClient confined(dir.file("root").c_str(), true);
    test::LogCapture log;

    EXPECT_EQ(read_all(confined, "inside"), "i");
    // Covers a parent step at the front, one that first goes down and then climbs out, an absolute
    // path, a drive and a backslash as separator.
    const char *escapes[] = {"../secret", "a/../../secret", "/etc/hostname", "C:/x", "..\\secret"};
    for (const char *path : escapes) {
        // Calls that return an error must quote the path as it was passed. exists, full_path and
        // the listing have no error to give, so they answer with false, an empty string and no
        // entries.
        const std::string expected = std::string("Path leaves the root of its file system `") + path + "`";
        EXPECT_EQ(read_all(confined, path), "error: " + expected);
        EXPECT_FALSE(confined.exists(path));
        EXPECT_EQ(confined.size(path).error, expected);
        EXPECT_EQ(confined.open_output(path).error, expected);
        EXPECT_EQ(confined.rename("inside", path), expected);
        EXPECT_TRUE(confined.full_path(path, &a).empty());
        EXPECT_TRUE(names(confined, path).empty());
    }
    // These calls return nothing, so their outcome is checked from outside, through the unconfined
    // fs and through dir.
    confined.make_tree("../made");
    confined.remove_file("../secret");
    EXPECT_FALSE(fs.exists("made"));
    EXPECT_EQ(dir.read("secret"), "s");
    // The file is still in place because the loop's renames were refused.
    EXPECT_EQ(dir.read("root/inside"), "i");
    EXPECT_NE(log.text().find("error:   [FileSystem] Path leaves the root of its file system `../secret`"),
              std::string::npos);

    // The same paths reach outside through an unconfined client.
    FileClient open(dir.file("root").c_str());
    EXPECT_EQ(read_all(open, "../secret"), "s");
}

} // namespace
