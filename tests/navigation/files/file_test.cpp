/*
 * Checks the file classes against real files in a temporary directory: opening modes, buffering,
 * 64-bit seeks, stream copies and the log written when an opening fails. The fixture makes a fresh
 * directory before each test and afterwards deletes the recorded paths, then the directory, so a
 * test should get its file names from the fixture. A counting stream placed under the buffered
 * file shows which calls get through, so the buffering test can assert on the traffic as well as
 * on the bytes.
 */
#include "wendralruntime/base/filehandler.h"
#include "wendralruntime/files/bufferedfile.h"
#include "wendralruntime/files/stdiofile.h"
#include "wendralruntime/files/sysfile.h"
#include "wendralruntime/log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ostra;

namespace {
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to sit in a
        // writable array. It takes 18 characters and the terminator, 19 of the 32 bytes.
        std::strcpy(dir, "/tmp/navfileXXXXXX");
        ASSERT_NE(mkdtemp(dir), nullptr);
    }
    void TearDown() override {
        // The files go first because rmdir only removes an empty directory. A recorded name that
        // was never created just makes remove fail, which is ignored.
        for (const std::string &p : made)
            std::remove(p.c_str());
        rmdir(dir);
    }
    std::string Path(const char *name) {
        // The name is recorded even when the test never creates the file. The caller gets a copy,
        // so later growth of the vector cannot invalidate it.
        made.push_back(std::string(dir) + "/" + name);
        return made.back();
    }
    void WriteRaw(const std::string &path, const std::string &bytes) {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    char dir[32];
    std::vector<std::string> made;
};

// Counts the calls that reach the stream.
struct CountingFile : StdioFile {
    using StdioFile::StdioFile;
    int reads = 0, writes = 0;
    std::vector<int> readSizes;
    int Read(void *b, int n) override {
        ++reads;
        // Records the size asked for, not the number of bytes that came back.
        readSizes.push_back(n);
        return StdioFile::Read(b, n);
    }
    int Write(const void *b, int n) override {
        ++writes;
        return StdioFile::Write(b, n);
    }
};
} // namespace

TEST_F(FileTest, MissingFilesAndOpeningModes) {
    // Path only composes the name here; nothing creates the file, so the opening has to fail.
    SysFile missing(String(Path("missing").c_str()), OpenFlags_StandardRead);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetErrorCode(), FileError_NotFound);
    char b[4];
    EXPECT_EQ(missing.Read(b, 4), -1);

    const std::string path = Path("data");
    WriteRaw(path, "old contents");
    {
        SysFile f(String(path.c_str()), OpenFlags_StandardWrite); // empties it
        ASSERT_TRUE(f.IsValid());
        f.Write("new", 3);
    }
    {
        SysFile f(String(path.c_str()), OpenFlag_Write | OpenFlag_Append);
        f.Write("+more", 5);
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.Close());
    }
    SysFile f(String(path.c_str()), OpenFlags_StandardRead);
    char text[16] = {};
    // 3 bytes from the truncating write and 5 from the appending one make 8. Asking for 15 of the
    // 16 zeroed bytes leaves a terminator for the string comparison.
    EXPECT_EQ(f.Read(text, 15), 8);
    EXPECT_STREQ(text, "new+more");

    FileStat stat;
    EXPECT_FALSE(SysFile::GetFileStat(stat, Path("nothing").c_str()));
    EXPECT_TRUE(SysFile::GetFileStat(stat, path.c_str()));
    EXPECT_EQ(stat.fileSize, 8);
    EXPECT_GT(stat.modifyTime, 0);
    EXPECT_STREQ(GetPathLeaf("a/b\\c.txt"), "c.txt");
    EXPECT_STREQ(GetPathLeaf("/x"), "/x"); // the first character is never a separator
}

TEST_F(FileTest, BufferedWritesAndReadsReachTheStreamInBlocks) {
    const std::string path = Path("buffered");
    auto *raw = new CountingFile(path.c_str(), OpenFlag_Read | OpenFlag_Write | OpenFlag_Truncate);
    auto *b = new BufferedFile(raw);
    // The buffered file keeps its own reference, so raw stays usable for the counters until b is
    // released.
    raw->Release();
    EXPECT_EQ(b->Write("0123456789", 10), 10);
    EXPECT_EQ(raw->writes, 0);
    EXPECT_EQ(b->GetLength(), 10); // counts the buffered bytes
    EXPECT_EQ(b->Seek(0, 0), 0);   // writes them out first
    EXPECT_EQ(raw->writes, 1);
    std::string big(20000, 'z');
    // Origin 2 is the end of the file, so the big block lands behind the first 10 bytes and the
    // file grows to 20010.
    EXPECT_EQ(b->Seek(0, 2), 10);
    EXPECT_EQ(b->Write(big.data(), 20000), 20000); // above 4096: straight to the stream
    EXPECT_EQ(b->Seek(0, 0), 0);

    char small[100];
    raw->readSizes.clear();
    EXPECT_EQ(b->Read(small, 100), 100);
    EXPECT_EQ(raw->readSizes, (std::vector<int>{8184})); // one load of the whole buffer
    EXPECT_EQ(b->Seek(50, 0), 50);                       // inside the loaded data: no stream call
    EXPECT_EQ(raw->reads, 1);
    EXPECT_EQ(b->Read(small, 4), 4);
    // Offsets from 10 on hold the big block, so the four bytes at 50 are all z.
    EXPECT_EQ(std::string(small, 4), "zzzz");
    EXPECT_EQ(b->Tell(), 54);
    EXPECT_EQ(b->SkipBytes(10), 10);
    EXPECT_EQ(b->Tell(), 64);

    b->Release();

    auto *fresh = new CountingFile(path.c_str(), OpenFlag_Read);
    auto *reader = new BufferedFile(fresh);
    fresh->Release();
    std::vector<char> large(5000);
    EXPECT_EQ(reader->Read(large.data(), 5000), 5000); // nothing buffered: read directly
    EXPECT_EQ(fresh->readSizes, (std::vector<int>{5000}));
    // The direct read moved the position to 5000, which leaves 15010 bytes.
    EXPECT_EQ(reader->BytesAvailable(), 20010 - 5000);
    reader->Release();
}

TEST_F(FileTest, SeeksBeyond32Bits) {
    const std::string path = Path("sparse");
    StdioFile f(path.c_str(), OpenFlag_Read | OpenFlag_Write | OpenFlag_Truncate);
    // An offset cut to 32 bits would come back as 5.
    const i64 far = (i64(1) << 32) + 5;
    EXPECT_EQ(f.LSeek(far, 0), far);
    EXPECT_EQ(f.LTell(), far);
}

TEST_F(FileTest, CopyFromStreamStopsAtTheSourceEnd) {
    const std::string from = Path("from"), to = Path("to");
    WriteRaw(from, std::string(30000, 'q'));
    SysFile source(String(from.c_str()), OpenFlags_StandardRead);
    SysFile target(String(to.c_str()), OpenFlags_StandardWrite);
    EXPECT_EQ(target.CopyFromStream(&source, 40000), 30000);
    EXPECT_EQ(target.CopyFromStream(&source, 0), 0);
}

TEST_F(FileTest, FileHandlerLogsFailedOpenings) {
    struct Capture : DefaultLog {
        std::vector<std::string> seen;
        void Output(const LogMessageId &, const char *text) override { seen.push_back(text); }
    } log;
    // The global pointer refers to a local object, so it is reset at the end of the test, before
    // log goes out of scope.
    Log::SetGlobalLog(&log);
    FileHandler handler;
    const std::string missing = Path("absent");
    EXPECT_EQ(handler.OpenForRead(missing.c_str(), nullptr, true), nullptr);
    ASSERT_EQ(log.seen.size(), 1u);
    const std::string expected =
        "Error: Could not open file [" + missing + "] with mode [OpenMode_Read] [filehandler.cpp:";
    // rfind with position 0 tests for a prefix, which leaves the line number after the file name
    // free to change.
    EXPECT_EQ(log.seen[0].rfind(expected, 0), 0u) << log.seen[0];
    // With false as the last argument the failure is silent, so the count stays at 1.
    EXPECT_EQ(handler.OpenForRead(missing.c_str(), nullptr, false), nullptr);
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_NE(handler.OpenForWrite(Path("made").c_str(), nullptr, true), nullptr);
    handler.Close();
    EXPECT_EQ(handler.GetFile(), nullptr);
    Log::SetGlobalLog(nullptr);
}
