#include "file_queue_fixture.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/output_archive.h"
#include "foundation/utility/log_capture.h"

#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// The windows one refill(1) after another gives, each consumed whole.
std::vector<u32> windows(InputBuffer &b) {
    std::vector<u32> sizes;
    for (u32 n; (n = b.refill(1)) != 0;) {
        sizes.push_back(n);
        b.cursor += n;
    }
    return sizes;
}

class FileStreamsWithoutQueue : public FileQueueTest {
protected:
    FileStreamsWithoutQueue() { with_queue = false; }
};

TEST_F(FileStreamsWithoutQueue, ReadsInChunks) {
    const std::string bytes = counting_bytes(70000);
    dir.write("data", bytes);
    FileInputStream s(open_file("data"), memory_globals::default_allocator(), false);
    EXPECT_EQ(s.size, 70000u);
    EXPECT_FALSE(s.is_ready());
    EXPECT_EQ(windows(s), (std::vector<u32>{32768, 32768, 4464}));
    EXPECT_EQ(s.position, 70000u);
}

TEST_F(FileQueueTest, ReadsInChunksThroughTheQueue) {
    dir.write("data", counting_bytes(70000));
    FileInputStream s(open_file("data"), memory_globals::default_allocator(), false);
    EXPECT_EQ(windows(s), (std::vector<u32>{32768, 32768, 4464}));
}

TEST_F(FileQueueTest, ReadAheadKeepsTheNextChunkInFlight) {
    const std::string bytes = counting_bytes(100000);
    dir.write("data", bytes);
    InputBufferResult r = fs.open_input("data", memory_globals::default_allocator(), true);
    FileInputStream &s = *static_cast<FileInputStream *>(r.buffer.object);

    // Empty window, nothing in flight: the chunk is asked for and waited for.
    EXPECT_EQ(s.refill(1), 32768u);
    EXPECT_EQ(s.pending_read, NO_FILE_REQUEST);
    EXPECT_TRUE(s.is_ready());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.cursor), 16), bytes.substr(0, 16));

    // Enough in the window: the next chunk goes in flight and refill returns at once.
    s.cursor += 100;
    const u32 held = hold_queue();
    EXPECT_EQ(s.refill(1), 32668u);
    EXPECT_NE(s.pending_read, NO_FILE_REQUEST);
    EXPECT_FALSE(s.is_ready());
    gate.release();
    EXPECT_TRUE(eventually([&] { return s.is_ready(); }));
    EXPECT_EQ(s.pending_read, NO_FILE_REQUEST);

    // The chunk that arrived joins the window at the next refill, right behind the old bytes.
    s.cursor += 32668;
    EXPECT_EQ(s.refill(1), 32768u);
    EXPECT_EQ(s.position, 32768u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.cursor), 16), bytes.substr(32768, 16));

    // An archive over the stream sees the file's bytes wherever it starts.
    InputArchive archive(r.buffer, 0, s.size);
    std::string all(100000, 0);
    archive.read(all.data(), 100000);
    EXPECT_EQ(all, bytes);
    FileQueue::wait(held);
    FileQueue::release(held);
}

TEST_F(FileStreamsWithoutQueue, SetPositionKeepsOnlyHeldBytesAfterTheTarget) {
    const std::string bytes = counting_bytes(70000);
    dir.write("data", bytes);
    FileInputStream s(open_file("data"), memory_globals::default_allocator(), false);
    s.refill(1); // holds [0, 32768)

    s.set_position(1000); // inside: kept
    EXPECT_EQ(s.count, 31768u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.cursor), 8), bytes.substr(1000, 8));

    s.set_position(1000); // the first held offset: dropped
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.refill(1), 32768u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.cursor), 8), bytes.substr(1000, 8));

    s.set_position(60000); // outside: dropped, and the next refill reads from there
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.refill(1), 10000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.cursor), 8), bytes.substr(60000, 8));

    s.set_position(80000); // beyond the end: nothing to read, and no read is made
    EXPECT_EQ(s.refill(1), 0u);
}

TEST_F(FileQueueTest, DestroyingAStreamWithAReadInFlightClosesTheFileAfterThatRead) {
    dir.write("data", counting_bytes(70000));
    InputBufferResult r = fs.open_input("data", memory_globals::default_allocator(), true);
    const os::FileHandle fd = static_cast<FileInputStream *>(r.buffer.object)->file.handle;
    r.buffer->refill(1);
    const u32 held = hold_queue();
    r.buffer->refill(1); // the second chunk goes in flight behind the held request
    r.buffer.release();  // does not wait
    EXPECT_TRUE(descriptor_is_open(fd));
    gate.release();
    FileQueue::wait(held);
    FileQueue::release(held);
    char byte;
    const u32 marker = FileQueue::read(DiskFile{-1, 0}, 0, &byte, 0, false);
    FileQueue::wait(marker); // served after the read and the close
    FileQueue::release(marker);
    EXPECT_FALSE(descriptor_is_open(fd));
}

TEST_F(FileStreamsWithoutQueue, OutputWritesFullBlocksThenTheRestAtDestruction) {
    const std::string bytes = counting_bytes(40000);
    {
        OutputBufferResult r = fs.open_output("out", memory_globals::default_allocator(), false, false);
        ASSERT_EQ(r.error, nullptr);
        OutputArchive archive(std::move(r.buffer));
        archive.write(bytes.data(), 40000);
        EXPECT_EQ(dir.read("out").size(), 32768u);
        EXPECT_EQ(archive.buffer->error, 0u);
    }
    EXPECT_EQ(dir.read("out"), bytes);
}

TEST_F(FileStreamsWithoutQueue, OutputSetPositionWritesPendingBytesFirst) {
    {
        OutputBufferResult r = fs.open_output("out", memory_globals::default_allocator(), false, false);
        OutputArchive archive(std::move(r.buffer));
        archive.write("abcdef", 6);
        archive.buffer->set_position(2);
        EXPECT_EQ(dir.read("out"), "abcdef");
        archive.write("XY", 2);
    }
    EXPECT_EQ(dir.read("out"), "abXYef");
}

TEST_F(FileStreamsWithoutQueue, AFailedWriteIsReportedAndSticks) {
    dir.write("out", "");
    LogCapture log;
    Allocator &a = memory_globals::default_allocator();
    {
        // Opened for reading only: every write fails.
        OutputArchive archive(tarrowen::make_shared<FileOutputStream>(a, fs.open_input("out").file, a));
        archive.write(counting_bytes(40000).data(), 40000);
        EXPECT_EQ(archive.buffer->error, u32(EBADF));
        archive.buffer->flush();
        EXPECT_EQ(archive.buffer->error, u32(EBADF));
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("error:   [FileSystem] Failed to write 32768 bytes to a file at offset 0"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Failed", text.find("Failed") + 1), std::string::npos); // reported once
}

} // namespace
