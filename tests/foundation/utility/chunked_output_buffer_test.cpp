#include "foundation/utility/chunked_output_buffer.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// What an output archive does: fill the block, flushing whenever it is full.
void write_flushing(OutputBuffer &b, const u8 *data, u64 n) {
    while (n > 0) {
        if (b.room() == 0) b.flush();
        const u32 step = u32(std::min<u64>(b.room(), n));
        memcpy(b.cursor, data, step);
        b.cursor += step;
        data += step;
        n -= step;
    }
}

std::vector<u8> pattern(u64 n, u8 seed) {
    std::vector<u8> v(n);
    for (u64 i = 0; i < n; ++i)
        v[i] = u8(i * 7 + seed + (i >> 8));
    return v;
}

std::vector<u8> contents(ChunkedOutputBuffer &b) {
    std::vector<u8> out(b.size());
    b.copy_to(out.data());
    return out;
}

} // namespace

TEST(ChunkedOutputBuffer, KeepsEachFlushedBlockAsAChunkAndCopiesOutInOrder) {
    test::TestAllocator a;
    {
        ChunkedOutputBuffer b(a);
        EXPECT_EQ(b.capacity, 32768u);
        EXPECT_EQ(b.limit, 0x7FFFFFFFFFFFFFFFull);
        const std::vector<u8> data = pattern(100000, 1);
        write_flushing(b, data.data(), data.size());
        EXPECT_EQ(contents(b), data);
        std::vector<u32> sizes;
        for (const Array<u8> &c : b.chunks)
            sizes.push_back(c.size());
        EXPECT_EQ(sizes, (std::vector<u32>{32768, 32768, 32768, 1696}));
        EXPECT_EQ(b.position, 100000u);
    }
    EXPECT_TRUE(a.blocks.empty());
}

// Moving back and writing replaces as many bytes as are written; past the end it appends.
TEST(ChunkedOutputBuffer, WritingAfterMovingThePositionReplacesThatManyBytes) {
    struct Case {
        u64 written, offset, rewrite;
    } cases[] = {
        {100000, 100000 - 32768 * 3 - 10, 4}, // inside the last chunk, before the pending bytes flush
        {100, 90, 4},                         // inside the first chunk
        {100000, 32768, 40000},               // from a chunk boundary across several chunks
        {100000, 5, 99995},                   // up to the exact end
        {100000, 99990, 30},                  // over the end
        {100000, 100000, 50},                 // at the end: appends
        {70000, 0, 3},
    };
    for (const Case &c : cases) {
        test::TestAllocator a;
        {
            ChunkedOutputBuffer b(a);
            std::vector<u8> expected = pattern(c.written, 1);
            write_flushing(b, expected.data(), expected.size());
            const std::vector<u8> patch = pattern(c.rewrite, 99);
            b.set_position(c.offset);
            EXPECT_EQ(b.position, c.offset);
            write_flushing(b, patch.data(), patch.size());

            if (expected.size() < c.offset + c.rewrite) expected.resize(c.offset + c.rewrite);
            std::copy(patch.begin(), patch.end(), expected.begin() + c.offset);
            EXPECT_EQ(contents(b), expected) << c.written << " " << c.offset << " " << c.rewrite;
        }
        EXPECT_TRUE(a.blocks.empty());
    }
}

TEST(ChunkedOutputBuffer, SeveralMovesBackInOneRun) {
    test::TestAllocator a;
    ChunkedOutputBuffer b(a);
    std::vector<u8> expected = pattern(50000, 3);
    write_flushing(b, expected.data(), expected.size());
    // A writer going back to fill in sizes it left blank, as serializers do.
    for (u64 offset : {40000u, 10u, 32766u, 0u, 49999u}) {
        const u8 size[4] = {u8(offset), u8(offset >> 8), 0xAB, 0xCD};
        b.set_position(offset);
        write_flushing(b, size, 4);
        expected.resize(std::max<u64>(expected.size(), offset + 4));
        std::copy(size, size + 4, expected.begin() + offset);
    }
    EXPECT_EQ(contents(b), expected);
}
