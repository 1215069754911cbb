/*
 * Checks an input archive, a bounded window of bytes read through a shared buffer, and the block
 * flushing of an output archive. The reading tests mostly compose bytes with Bytes, hand them to a
 * Fixture that sets a memory buffer and an archive over them, then compare values, positions and
 * reference counts. Several archives may stand on one buffer, so an archive has to bring the
 * buffer to its own place before it reads. Failing calls run inside CrashCapture, which yields the
 * exit code and the reported message, while TestAllocator counts what was allocated.
 */
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/io/output_archive.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::CrashCapture;
using tarrowen::test::TestAllocator;

namespace {

// Builds the little-endian byte layouts the readers expect.
struct Bytes {
    std::string data;
    // Appends the value as it lies in memory, so the layout is little-endian on a little-endian
    // host.
    Bytes &u32(u32 v) {
        data.append(reinterpret_cast<const char *>(&v), 4);
        return *this;
    }
    // Adds exactly n bytes: raw("hello", 6) includes the literal's terminator, raw("hello", 5)
    // does not.
    Bytes &raw(const char *s, size_t n) {
        data.append(s, n);
        return *this;
    }
};

// An archive over a memory buffer of the bytes, everything on one counting allocator.
struct Fixture {
    explicit Fixture(const std::string &bytes) : Fixture(bytes, bytes.size()) {}
    // archive_size may exceed the bytes given, which lets a test build a window that promises more
    // than the buffer can deliver.
    Fixture(const std::string &bytes, u64 archive_size) : data(bytes) {
        archive = std::make_unique<InputArchive>(shared(), 0, archive_size, a);
    }
    SharedPtr<InputBuffer> shared() {
        // The buffer is made on the first call and handed out again later, so each returned copy
        // adds one owner to the same count. It points into `data`, which must therefore not change
        // while the buffer is in use.
        if (!buffer) buffer = tarrowen::make_shared<MemoryInputBuffer>(a, data.data(), u32(data.size()));
        return buffer;
    }

    // Members die in reverse order: archive, buffer, the bytes they read, and last the allocator
    // that their memory goes back to.
    TestAllocator a;
    std::string data;
    SharedPtr<InputBuffer> buffer;
    std::unique_ptr<InputArchive> archive;
};

TEST(InputArchive, StringsKeepTheStoredBytesAndStayTerminated) {
    // Stored with its terminator: the size counts it.
    Fixture with(Bytes().u32(6).raw("hello", 6).data);
    DynamicString s(with.a);
    with.archive->read(s);
    EXPECT_EQ(s.size(), 6u);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(with.archive->position, 10u);

    // Stored without one: the size is the count, and c_str() still ends at the data.
    Fixture without(Bytes().u32(5).raw("helloXYZ", 8).data);
    // XYZ follows the five counted bytes directly, so a missing terminator would show up in the
    // comparison of c_str().
    DynamicString t(without.a);
    without.archive->read(t);
    EXPECT_EQ(t.size(), 5u);
    EXPECT_STREQ(t.c_str(), "hello");

    // read_string: a length without terminator, the string gets one.
    Fixture length(Bytes().u32(5).raw("hello", 5).u32(0).data);
    // A zero length still gives a string of size 1, its terminator. The position ends at 4 + 5 for
    // the first string plus 4 for the second length, 13.
    DynamicString u(length.a), empty(length.a);
    length.archive->read_string(u);
    length.archive->read_string(empty);
    EXPECT_EQ(u.size(), 6u);
    EXPECT_STREQ(u.c_str(), "hello");
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_EQ(length.archive->position, 13u);
}

TEST(InputArchive, ArraysReadTheirCountThenTheElements) {
    struct Item {
        u32 v[4];
    };
    Bytes b;
    // Three arrays in a row: count 0; count 3 with 7, 8, 9; count 1 with one 16-byte Item holding
    // 100 to 103. That is 4 + 16 + 20 = 40 bytes, and the last read must use them up.
    b.u32(0).u32(3).u32(7).u32(8).u32(9).u32(1);
    for (u32 i = 0; i < 4; ++i)
        b.u32(100 + i);
    Fixture f(b.data);
    Array<u32> empty(f.a), values(f.a);
    Array<Item> items(f.a);
    f.archive->read(empty);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(f.archive->position, 4u);
    f.archive->read(values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2], 9u);
    f.archive->read(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].v[3], 103u);
    EXPECT_EQ(f.archive->remaining(), 0u);
}

TEST(InputArchive, ArchivesSharingABufferInterleave) {
    Bytes b;
    for (u32 i = 0; i < 8; ++i)
        b.u32(i);
    Fixture f(b.data);
    // The second window covers bytes 16 to 32, the values 4 to 7. Alternating reads pass only if
    // each archive moves the shared buffer back to its own position first.
    InputArchive second(f.shared(), 16, 16, f.a);
    EXPECT_EQ(*f.buffer.count, 3u); // fixture, first archive, second archive
    for (u32 i = 0; i < 4; ++i) {
        u32 x = 0, y = 0;
        f.archive->read(x);
        second.read(y);
        EXPECT_EQ(x, i);
        EXPECT_EQ(y, 4 + i);
    }
}

TEST(InputArchive, ZeroByteReadRepositionsTheBufferOnly) {
    Fixture f(Bytes().u32(1).u32(2).data);
    InputArchive second(f.shared(), 4, 4, f.a);
    // Null is allowed as the destination because nothing is copied. The buffer still moves to the
    // window's start, 4, while the archive's own position stays 0.
    second.read(nullptr, 0);
    EXPECT_EQ(f.buffer->stream_position(), 4u);
    EXPECT_EQ(second.position, 0u);
}

// A buffer that cannot seek, and that counts what is asked of it.
class StreamOnly : public InputBuffer {
public:
    explicit StreamOnly(const std::string &bytes) : bytes(bytes) {
        size = bytes.size();
        // The pointers must refer to the member string, not to the parameter of the same name,
        // which may be gone after construction. A short string can keep its characters inside the
        // object, so the object must not be moved afterwards.
        begin = cursor = reinterpret_cast<const u8 *>(this->bytes.data());
        count = u32(size);
    }
    // Nothing can be added: the whole string is in the window from the start, so the requested
    // amount is ignored.
    u32 refill(u32) override { return available(); }
    bool is_ready() override { return true; }
    std::string bytes;
};

TEST(InputArchive, PluginFlushSeeksOnlyWhenTheBufferStandsElsewhere) {
    TestAllocator a;
    SharedPtr<InputBuffer> b = tarrowen::make_shared<StreamOnly>(a, std::string(8, 'x'));
    InputArchive archive(b, 0, 8, a);
    // Already in place: nothing is called (the base set_position would be fatal).
    EXPECT_EQ(plugin_input_archive_api::flush(&archive), b.object);

    // This window starts at 2 while the buffer stands at 0, so the flush must seek. StreamOnly
    // does not override set_position(), and the base version ends in the fatal error expected
    // below.
    InputArchive elsewhere(b, 2, 6, a);
    CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([&] { plugin_input_archive_api::flush(&elsewhere); }), EXIT_CODE_CRASH);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "set_position() not supported");
}

TEST(InputArchive, MoveSharesTheBufferAndTakesTheObjectTable) {
    int first = 1, second = 2;
    {
        // Four references: 2 and 1 name registered objects, 0 is null. Registration numbers start
        // at 1 because entry 0 of the table is the null entry.
        Fixture f(Bytes().u32(2).u32(0).u32(1).u32(7).data);
        EXPECT_EQ(f.archive->register_object(&first), 1u);
        EXPECT_EQ(f.archive->register_object(&second), 2u);
        EXPECT_EQ(f.archive->read_object_reference(), &second);
        InputArchive moved(std::move(*f.archive));
        // The moved-from archive keeps its share of the buffer: the fixture, the old archive and
        // the new one make 3. The object table in `scratch` does change hands, leaving the old one
        // with no storage.
        EXPECT_EQ(*f.buffer.count, 3u);
        EXPECT_EQ(moved.position, 4u);
        EXPECT_TRUE(f.archive->scratch.empty());
        EXPECT_EQ(f.archive->scratch.capacity(), 0u);
        EXPECT_EQ(moved.read_object_reference(), nullptr);
        EXPECT_EQ(moved.read_object_reference(), &first);
        // Destroying the moved-from archive and then releasing the fixture's share takes the count
        // from 3 to 2 to 1. The new archive must be able to hold the buffer alone.
        f.archive.reset();
        EXPECT_EQ(*f.buffer.count, 2u);
        f.buffer.release();
        EXPECT_EQ(*moved.buffer.count, 1u);
    }
}

TEST(InputArchive, ReadingAnEmptyObjectTableGivesTheNullEntry) {
    Fixture f(Bytes().u32(0).data);
    EXPECT_EQ(f.archive->read_object_reference(), nullptr);
    // No object was registered, so the read itself put the null entry in the table: one pointer's
    // worth of bytes.
    EXPECT_EQ(f.archive->scratch.size(), sizeof(void *));
}

// Compiled data that lies about its sizes ends in a fatal error, never in a hang or a huge allocation.
TEST(InputArchive, ReadsBeyondTheDataAreFatal) {
    struct Case {
        const char *name;
        std::string bytes;
        u64 archive_size;
        std::function<void(InputArchive &, Allocator &)> read;
        const char *message;
    };
    // In the second row, 0x40000000 items of 4 bytes make 2^32, which becomes 0 in 32 bits, so the
    // limit check must not use a truncated product. In the row with the short data, the 8-byte
    // window admits the read and the 4-byte buffer runs out. The last row's table holds just the
    // null entry, so reference 3 is out of range.
    const Case cases[] = {
        {"past the window", Bytes().u32(1).data, 4,
         [](InputArchive &ar, Allocator &) {
             u64 v;
             ar.read(v);
         },
         "Read of 8 bytes at 0 runs past the end of the data (4 bytes)"},
        {"count too large", Bytes().u32(0x40000000).u32(1).u32(2).data, 12,
         [](InputArchive &ar, Allocator &a) {
             Array<u32> values(a);
             ar.read(values);
         },
         "A count of 1073741824 items of 4 bytes exceeds the 8 bytes left in the data"},
        // Three items would fit as bytes, not as u32s: the check is on count x element size.
        {"count fits but its elements do not", Bytes().u32(3).u32(1).u32(2).data, 12,
         [](InputArchive &ar, Allocator &a) {
             Array<u32> values(a);
             ar.read(values);
         },
         "A count of 3 items of 4 bytes exceeds the 8 bytes left in the data"},
        {"string too long", Bytes().u32(0xFFFFFFFF).data, 4,
         [](InputArchive &ar, Allocator &a) {
             DynamicString s(a);
             ar.read_string(s);
         },
         "A count of 4294967295 items of 1 bytes exceeds the 0 bytes left in the data"},
        {"data shorter than the window", Bytes().u32(1).data, 8,
         [](InputArchive &ar, Allocator &) {
             u64 v;
             ar.read(v);
         },
         "The data ended 4 bytes short of a read of 8 bytes at 0"},
        {"skip past the window", Bytes().u32(1).data, 4, [](InputArchive &ar, Allocator &) { ar.skip(5); },
         "Skip of 5 bytes at 0 runs past the end of the data (4 bytes)"},
        {"dangling object reference", Bytes().u32(3).data, 4,
         [](InputArchive &ar, Allocator &) { ar.read_object_reference(); },
         "Object reference 3 names no object read before it (1 objects)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.bytes, c.archive_size);
        // Counted after the fixture is built, so the limit below covers the failing read alone.
        const u32 allocations = f.a.allocations;
        CrashCapture capture;
        EXPECT_EQ(capture.exit_code_of([&] { c.read(*f.archive, f.a); }), EXIT_CODE_CRASH);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].message, c.message);
        EXPECT_LE(f.a.allocations, allocations + 1); // at most a string's first block, never the count
    }
}

TEST(InputArchive, MemoryBufferRefusesPositionsBeyondItsBlock) {
    char bytes[4] = {};
    MemoryInputBuffer b(bytes, 4);
    // The end position, 4, is legal and leaves nothing available; 5 is the first position refused.
    b.set_position(4);
    EXPECT_EQ(b.available(), 0u);
    CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([&] { b.set_position(5); }), EXIT_CODE_CRASH);
}

// A block of `capacity` bytes whose flushes are recorded.
class RecordingOutput : public OutputBuffer {
public:
    explicit RecordingOutput(u32 block) : storage(block) {
        begin = cursor = storage.data();
        capacity = block;
    }
    // Records the bytes between begin and cursor, adds them to the running position and rewinds
    // the cursor so the block can be filled again. A call with nothing pending would record an
    // empty string.
    u64 flush() override {
        flushes.emplace_back(reinterpret_cast<char *>(begin), size_t(cursor - begin));
        position += u64(cursor - begin);
        cursor = begin;
        return position;
    }
    std::vector<u8> storage;
    std::vector<std::string> flushes;
};

TEST(OutputArchive, WritesFlushEachFullBlockAndKeepTheTail) {
    TestAllocator a;
    RecordingOutput *out;
    {
        SharedPtr<OutputBuffer> b = tarrowen::make_shared<RecordingOutput>(a, 8);
        // A plain pointer kept for inspection, taken before the owner is moved into the archive.
        // It is valid only inside this scope, since the archive's end destroys the buffer.
        out = static_cast<RecordingOutput *>(b.object);
        OutputArchive archive(std::move(b));
        // 20 bytes through an 8-byte block: two flushes of 8, then 4 bytes left pending. The
        // archive's position counts both, 16 + 4.
        archive.write("abcdefghijklmnopqrst", 20);
        ASSERT_EQ(out->flushes.size(), 2u);
        EXPECT_EQ(out->flushes[0], "abcdefgh");
        EXPECT_EQ(out->flushes[1], "ijklmnop");
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out->begin), out->cursor - out->begin), "qrst");
        EXPECT_EQ(archive.position(), 20u);
    }
    EXPECT_TRUE(a.blocks.empty()); // the last release destroyed and freed the buffer and its count
}

} // namespace
