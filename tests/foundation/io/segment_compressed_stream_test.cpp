/*
 * Checks segment-compressed streams in both directions: an 8-byte length, then records made of a
 * 4-byte stored size and that many bytes, each standing for 65536 bytes of content. For reading,
 * open() chains a memory buffer, a source archive, the decompressing buffer and a data archive,
 * and read() pulls content through the chain. The writer tests send a payload to a file and read
 * it back through that same chain. Damaged streams are expected to end in a captured crash, after
 * which free_leftovers() must clear the allocator before the check in TearDown().
 */
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/io/output_archive.h"
#include "foundation/io/segment_compressed_file_input_buffer.h"
#include "foundation/io/segment_compressed_file_output_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/crash_report_file.h"
#include "foundation/utility/log_capture.h"
#include "game_data/compressed_stream_writer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// Repeating bytes 0 to 250, which compress well. 251 does not divide 65536, so segments differ:
// the second one starts with 65536 % 251 = 25, and swapped segments would be noticed.
std::string counting(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i % 251);
    return s;
}

// The stored sizes of a stream's segments, walked by the layout alone.
std::vector<uint32_t> stored_sizes(const std::string &stream) {
    std::vector<uint32_t> sizes;
    // Starts behind the 8-byte length and steps over a size field and its data each time. The walk
    // ends when fewer than 4 bytes are left for another size.
    for (size_t at = 8; at + 4 <= stream.size();) {
        uint32_t n;
        memcpy(&n, stream.data() + at, 4);
        sizes.push_back(n);
        at += 4 + n;
    }
    return sizes;
}

// A stored size of exactly 65536 marks a segment kept uncompressed, so counting that size counts
// the raw segments.
size_t raw_segments(const std::string &stream) {
    size_t n = 0;
    for (uint32_t stored : stored_sizes(stream))
        n += stored == 65536;
    return n;
}

uint64_t stated_length(const std::string &stream, size_t at = 0) {
    uint64_t n;
    memcpy(&n, stream.data() + at, 8);
    return n;
}

// Reads streams held in memory through the engine's reader; everything comes from one counting
// allocator, which must be empty again at the end.
class SegmentStreamTest : public testing::Test {
protected:
    // `extra` makes the reading archive claim more bytes than the stream holds.
    void open(const std::string &stream, u64 extra = 0) {
        // The memory buffer points into this copy, so it must stay unchanged until close().
        bytes = stream;
        source = std::make_unique<InputArchive>(
            make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0, bytes.size(), a);
        // The decompressing buffer reads through *source, which therefore has to outlive it. Its
        // size is known once it is constructed, as the data archive below is sized from it.
        SharedPtr<InputBuffer> b = make_shared<SegmentCompressedFileInputBuffer>(a, *source, a);
        // Borrowed from the shared pointer before that is moved into `data`; not to be used after
        // close().
        reader = static_cast<SegmentCompressedFileInputBuffer *>(b.object);
        data = std::make_unique<InputArchive>(static_cast<SharedPtr<InputBuffer> &&>(b), 0,
                                              reader->size + extra, a);
    }
    // Reads n bytes in odd-sized pieces, so that reads straddle the window and the segments.
    std::string read(size_t n) {
        // 7777 does not divide 65536: eight pieces reach 62216 and the ninth runs on to 69993,
        // across the first segment border.
        std::string s(n, '\0');
        for (size_t at = 0; at < n; at += 7777)
            data->read(s.data() + at, u32(std::min<size_t>(7777, n - at)));
        return s;
    }
    void close() {
        // The data archive goes first, since its buffer was built on *source.
        data.reset();
        source.reset();
    }
    // A crash unwinds out of constructors, which cannot give back what they took.
    void free_leftovers() {
        // Whatever still has an owner is returned first; the blocks left over are then freed
        // directly. The other order would free owned blocks twice. Clearing the map lets the next
        // case, and TearDown(), start from an empty allocator.
        close();
        for (auto &block : a.blocks)
            free(block.first);
        a.blocks.clear();
    }
    void TearDown() override {
        close();
        EXPECT_TRUE(a.blocks.empty()) << "reader memory not returned";
    }

    TestAllocator a;
    std::string bytes;
    // Declared in this order so that `data` is destroyed before `source` even without close().
    std::unique_ptr<InputArchive> source, data;
    SegmentCompressedFileInputBuffer *reader = nullptr;
};

TEST_F(SegmentStreamTest, ReaderReturnsTheStoredBytes) {
    struct Case {
        size_t length;
        bool compressible;
    };
    // Lengths on both sides of a segment border, and one spanning several segments.
    for (Case c : {Case{0, true}, Case{1, true}, Case{65535, true}, Case{65536, false}, Case{65537, true},
                   Case{200000, true}, Case{200000, false}}) {
        SCOPED_TRACE(testing::Message() << c.length << (c.compressible ? " compressible" : " noise"));
        const std::string original = c.compressible ? counting(c.length) : noise(c.length);
        const std::string stream = compressed_stream(original);
        // 200000 bytes of noise hold 200000 / 65536 = 3 full segments, which stay raw. The
        // remaining 3392 bytes must not be stored at the raw size.
        EXPECT_EQ(raw_segments(stream), c.compressible ? 0 : c.length / 65536)
            << "full segments of noise stay raw";
        open(stream);
        EXPECT_EQ(reader->size, c.length);
        EXPECT_EQ(read(c.length), original);
        close();
    }
}

TEST_F(SegmentStreamTest, AnEmptyStreamDeliversNothing) {
    // Just the length field with value 0 and no segment behind it.
    open(u64_bytes(0));
    EXPECT_EQ(reader->size, 0u);
    EXPECT_EQ(reader->refill(1), 0u);
}

TEST_F(SegmentStreamTest, AStoredSizeAboveTheSegmentIsLoggedAndDecoded) {
    // Stored blocks make a zlib stream slightly longer than its 65536 bytes.
    const std::string original = noise(65536, 7);
    // Level 0 stores without compressing, so the block headers and checksum push the result above
    // 65536. It must also stay within 0x20000, the largest stored size the reader accepts; 0x20001
    // is rejected in the next test.
    const std::string stored = zlib_compress(original, 0);
    ASSERT_GT(stored.size(), 65536u);
    ASSERT_LE(stored.size(), 0x20000u);
    LogCapture log;
    open(u64_bytes(65536) + segment_record(stored));
    EXPECT_EQ(read(65536), original);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(without_time_stamp(log.writes[0]),
              "error:   [SegmentCompressedFileInputBuffer] Invalid decompression size " +
                  std::to_string(stored.size()) + ", but works with our workaround.\n");
}

TEST_F(SegmentStreamTest, CorruptSegmentsEndTheProcessWithTheReport) {
    const std::string block = counting(65536);
    const std::string good = segment_of(block);
    const std::string deflated = zlib_compress(block);
    const std::string garbage = "\x78\x9c garbage bytes", junk = "\x78\x9c junk",
                      short_one = zlib_compress("short");
    // `slot`, `stored_size` and `error` are the three numbers expected in the report;
    // `read_length` is how much is requested after opening.
    struct Case {
        const char *what;
        std::string stream;
        u64 read_length;
        int slot, stored_size, error;
    };
    // The bad second segment is reported as block 1 although a single byte of the first is
    // requested, so the reader decodes ahead. The stream that ends too early reports size 0, as
    // there is no stored size to read. A cut zlib stream reports Z_OK: inflate met no error, yet
    // never reached the end.
    const Case cases[] = {
        {"not zlib data", u64_bytes(65536) + segment_record(garbage), 1, 0, int(garbage.size()),
         Z_DATA_ERROR},
        {"a zlib stream cut short",
         u64_bytes(65536) + segment_record(deflated.substr(0, deflated.size() / 2)), 1, 0,
         int(deflated.size() / 2), Z_OK},
        {"a segment that inflates short", u64_bytes(65536) + segment_record(short_one), 1, 0,
         int(short_one.size()), Z_DATA_ERROR},
        {"a stored size beyond the slot", u64_bytes(65536) + u32_bytes(0x20001), 1, 0, 0x20001, Z_DATA_ERROR},
        {"a bad segment ahead of the one read", u64_bytes(2 * 65536) + good + segment_record(junk), 1, 1,
         int(junk.size()), Z_DATA_ERROR},
        {"a stream shorter than its length", u64_bytes(65536 + 10) + good, 65536 + 10, 1, 0, Z_DATA_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CrashCapture crash;
        // Opening belongs inside the capture, because a bad segment can already be met while the
        // reader is constructed.
        EXPECT_EQ(crash.exit_code_of([&] {
            open(c.stream);
            read(c.read_length);
        }),
                  EXIT_CODE_CRASH);
        const std::string text =
            "Corrupt game data in block: " + std::to_string(c.slot) +
            ", size: " + std::to_string(c.stored_size) + ".\nError: " + std::to_string(c.error) +
            ".\nMake sure that your game files are not corrupt by <VERIFY INTEGRITY OF GAME "
            "FILES...> in steam.";
        ASSERT_EQ(crash.boxes.size(), 1u);
        EXPECT_EQ(crash.boxes[0], "Fatal Error!|" + text);
        free_leftovers();
    }
}

TEST_F(SegmentStreamTest, TheCorruptDataReportGoesToTheCrashReportFile) {
    memory_globals::init();
    {
        // The inner scope ends the capture and the directory before the memory globals are shut
        // down.
        TempDirectory dir;
        create_crash_report_file(dir.file("reports/crash.txt").c_str(), nullptr);
        CrashCapture crash;
        // No read follows: opening alone must reach the bad segment and write the report.
        crash.exit_code_of([&] { open(u64_bytes(65536) + segment_record("\x78\x9c junk")); });
        // The file holds the text of the message box without its title. at(0) throws if no box was
        // shown.
        EXPECT_EQ(dir.read("reports/crash.txt"), crash.boxes.at(0).substr(strlen("Fatal Error!|")));
        destroy_crash_report_file();
        free_leftovers();
    }
    memory_globals::shutdown();
}

TEST_F(SegmentStreamTest, SetPositionSkipsForwardAcrossSegmentsAndIgnoresBackwards) {
    const std::string original = counting(200000);
    open(compressed_stream(original));
    // 140000 = 2 * 65536 + 8928, so the skip passes two whole segments and lands inside the third.
    reader->set_position(140000);
    EXPECT_EQ(reader->stream_position(), 140000u);
    reader->set_position(100);
    EXPECT_EQ(reader->stream_position(), 140000u);
    // Has decoded bytes stand at the cursor before they are compared.
    ASSERT_GT(reader->refill(1), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reader->cursor), 16), original.substr(140000, 16));

    // An archive over a later window of the same stream moves the buffer there.
    InputArchive window(data->buffer, 190000, 10000, a);
    std::string tail(10000, '\0');
    // The buffer stands before 190000, so this is a forward move. A window behind the current
    // position could not be reached, as backward moves are ignored.
    window.read(tail.data(), 10000);
    EXPECT_EQ(tail, original.substr(190000));
}

TEST_F(SegmentStreamTest, AReadPastTheLengthFailsInsteadOfWaiting) {
    // The archive claims 1010 bytes and the stream holds 1000. The extra read therefore passes the
    // archive's window check and fails where the reader runs out of data.
    open(compressed_stream(counting(1000)), 10);
    read(1000);
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { read(1); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("The data ended"), std::string::npos);
    free_leftovers();
}

// Writes through the engine's writer into a file behind a 4-byte prefix, the way bundles start.
class SegmentWriterTest : public SegmentStreamTest {
protected:
    std::string write_file(const std::string &payload) {
        TestFileSystem fs(dir.path);
        // A separate allocator, so the writer's memory is checked apart from the reader's.
        TestAllocator wa;
        {
            // Nothing calls flush, so the last partial segment and the length must reach the file
            // as this scope ends. Destruction runs backwards: the compressing stream finishes into
            // `target` while that is still alive.
            OutputBufferResult file = fs.open_output("stream", wa, false, false);
            EXPECT_EQ(file.error, nullptr);
            OutputArchive target(static_cast<SharedPtr<OutputBuffer> &&>(file.buffer));
            // With these 4 bytes in front, the length belongs at file offset 4, so a writer that
            // puts it at the start of the file is caught.
            target.write(u32(0xF0000006));
            OutputArchive stream(make_shared<SegmentCompressedFileOutputBuffer>(wa, target, wa));
            // Pieces of 5000 do not line up with segments: the 14th covers 65000 to 70000. An
            // empty payload makes no write at all.
            for (size_t at = 0; at < payload.size(); at += 5000)
                stream.write(payload.data() + at, u32(std::min<size_t>(5000, payload.size() - at)));
        }
        EXPECT_TRUE(wa.blocks.empty()) << "writer memory not returned";
        return dir.read("stream");
    }

    TempDirectory dir;
};

TEST_F(SegmentWriterTest, WritesOneSegmentPer65536BytesAndTheLengthInFront) {
    struct Case {
        size_t length;
        bool compressible;
        size_t segments;
    };
    // Segment counts round up: 3 * 65536 + 1 bytes need 4. For the noise, the two full segments
    // stay raw, while the third, 300 bytes and filler, must compress.
    for (Case c : {Case{0, true, 0}, Case{1, true, 1}, Case{3 * 65536, true, 3}, Case{3 * 65536 + 1, true, 4},
                   Case{2 * 65536 + 300, false, 3}}) {
        SCOPED_TRACE(testing::Message() << c.length << (c.compressible ? " compressible" : " noise"));
        const std::string original = c.compressible ? counting(c.length) : noise(c.length, 3);
        const std::string file = write_file(original);
        EXPECT_EQ(file.substr(0, 4), u32_bytes(0xF0000006));
        const std::string stream = file.substr(4);
        EXPECT_EQ(stated_length(stream), c.length);
        const std::vector<uint32_t> sizes = stored_sizes(stream);
        EXPECT_EQ(sizes.size(), c.segments);
        EXPECT_EQ(raw_segments(stream), c.compressible ? 0 : c.length / 65536);
        if (c.length == 0) {
            EXPECT_EQ(stream, std::string(8, '\0'));
        }

        open(stream);
        EXPECT_EQ(read(c.length), original);
        close();
    }
}

TEST_F(SegmentWriterTest, TheLastSegmentIsZeroFilled) {
    const std::string stream = write_file(counting(65536 + 1)).substr(4);
    // The second segment is a zlib stream of 65536 bytes: the one written and zeros.
    const std::string last = stream.substr(8 + 4 + stored_sizes(stream)[0] + 4);
    // Filled with 0x55 so that the zeros checked below must come from the stream, not from the
    // initial contents.
    std::string inflated(65536, '\x55');
    // On entry the room available, on return the number of bytes produced; a stream yielding more
    // than 65536 would make uncompress fail.
    uLongf n = 65536;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &n,
                         reinterpret_cast<const Bytef *>(last.data()), uLong(last.size())),
              Z_OK);
    EXPECT_EQ(n, 65536u);
    EXPECT_EQ(inflated, counting(65537).substr(65536) + std::string(65535, '\0'));
}

} // namespace
