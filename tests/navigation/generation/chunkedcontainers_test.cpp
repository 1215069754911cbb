#include "navigation/support/basesystemtest.h"
#include "navigation/support/countingheap.h"

#include "wendralgeneration/generator/chunkedpool.h"
#include "wendralgeneration/generator/chunkedwordbuffer.h"

#include <cstring>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
using navtest::CountingHeap;

namespace {
class ChunkedContainersTest : public BaseSystemTest {
protected:
    void TearDown() override {
        EXPECT_EQ(heap.allocs, heap.frees);
        BaseSystemTest::TearDown();
    }
    CountingHeap heap;
};

struct Record96 {
    u32 words[24];
};
} // namespace

TEST_F(ChunkedContainersTest, WordBufferBumpsThroughChunksAndReusesThemAfterClear) {
    ChunkedWordBuffer buffer(&heap, 64); // 16 words a chunk
    ASSERT_EQ(buffer.GetWordsPerChunk(), 16u);
    const int tableAllocs = heap.allocs;
    EXPECT_EQ(buffer.Alloc(0), nullptr);
    EXPECT_EQ(heap.allocs, tableAllocs);

    u32 *a = static_cast<u32 *>(buffer.Alloc(5)); // two words
    u32 *b = static_cast<u32 *>(buffer.Alloc(4));
    EXPECT_EQ(b, a + 2);
    EXPECT_EQ(buffer.GetChunkCount(), 1u);
    // What does not fit the rest of the chunk opens the next one.
    u32 *c = static_cast<u32 *>(buffer.Alloc(14 * 4));
    EXPECT_EQ(buffer.GetChunkCount(), 2u);
    std::memset(c, 0xAB, 14 * 4);

    // A request of exactly a chunk fits a fresh one; one word more is a block of its own.
    EXPECT_NE(buffer.Alloc(16 * 4), nullptr);
    EXPECT_EQ(buffer.GetChunkCount(), 3u);
    EXPECT_EQ(buffer.GetLargeBlockCount(), 0u);
    EXPECT_NE(buffer.Alloc(17 * 4), nullptr);
    EXPECT_EQ(buffer.GetChunkCount(), 3u);
    EXPECT_EQ(buffer.GetLargeBlockCount(), 1u);
    EXPECT_EQ(buffer.GetTotalBytes(), 3u * 64u);

    buffer.Clear();
    EXPECT_EQ(buffer.GetLargeBlockCount(), 0u);
    const int allocs = heap.allocs;
    EXPECT_EQ(buffer.Alloc(4), a); // chunk 0 again, no heap call
    EXPECT_EQ(heap.allocs, allocs);

    // The seventeenth chunk doubles the table.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(buffer.Alloc(16 * 4), nullptr);
    EXPECT_EQ(buffer.GetChunkCount(), 17u);
    EXPECT_EQ(buffer.GetChunkTableSize(), 32u);

    buffer.Release();
    EXPECT_EQ(heap.allocs, heap.frees);
    EXPECT_EQ(buffer.GetTotalBytes(), 0u);
    EXPECT_NE(buffer.Alloc(4), nullptr); // usable again
}

TEST_F(ChunkedContainersTest, PoolSizesItsChunksFromTheHint) {
    ChunkedPool<Record96> pool(&heap);
    EXPECT_EQ(pool.GetElementsPerChunk(), 5462u);
    EXPECT_EQ(pool.GetChunkWords(), 131088u);

    ChunkedPool<u64> small(&heap, 32); // 4 elements a chunk
    u64 *first = small.New();
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(small.New(), first + i);
    EXPECT_NE(small.New(), nullptr);
    EXPECT_EQ(small.GetChunkCount(), 2u);
    EXPECT_EQ(small.GetElementCount(), 5u);
    small.Release();
    EXPECT_EQ(small.GetChunkCount(), 0u);
}

TEST_F(ChunkedContainersTest, PoolVisitsItsElementsInTheOrderMade) {
    ChunkedPool<u64> pool(&heap, 32); // 4 elements a chunk
    for (u64 i = 0; i < 9; ++i)
        *pool.New() = i;
    std::vector<u64> seen;
    pool.ForEach([&](u64 value) { seen.push_back(value); });
    EXPECT_EQ(seen, (std::vector<u64>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    pool.Release();
    seen.clear();
    pool.ForEach([&](u64 value) { seen.push_back(value); });
    EXPECT_TRUE(seen.empty());
}

TEST_F(ChunkedContainersTest, PoolRunsEndWithTheirChunkAndGiveBackTheirTail) {
    ChunkedPool<u64> pool(&heap, 32); // 4 elements a chunk
    const auto fill = [&](u32 count, u32 expected, u64 first) {
        u32 taken = 0;
        u64 *run = pool.Take(count, taken);
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(taken, expected);
        for (u32 i = 0; i < taken; ++i)
            run[i] = first + i;
    };
    fill(3, 3, 0);
    pool.GiveBack(1); // element 2 is taken again below
    fill(5, 2, 2);    // the rest of the first chunk
    fill(5, 4, 4);    // a fresh chunk
    pool.GiveBack(4);
    *pool.New() = 8;
    std::vector<u64> seen;
    pool.ForEach([&](u64 value) { seen.push_back(value); });
    EXPECT_EQ(seen, (std::vector<u64>{0, 1, 2, 3, 8}));
    EXPECT_EQ(pool.GetElementCount(), 5u);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST_F(ChunkedContainersTest, RefusedMemoryGivesNullWithAnError) {
    ChunkedWordBuffer buffer(&heap, 64);
    ChunkedPool<u64> pool(&heap, 32);
    heap.refuseAfter = 0;
    EXPECT_EQ(buffer.Alloc(4), nullptr);
    EXPECT_EQ(buffer.Alloc(100), nullptr); // a large block
    EXPECT_EQ(pool.New(), nullptr);
    u32 taken = 0;
    EXPECT_EQ(pool.Take(2, taken), nullptr);
    EXPECT_TRUE(log.Saw("Could not allocate a block of 64 bytes"));
    EXPECT_TRUE(log.Saw("Could not allocate a block of 100 bytes"));

    // Once the heap gives again, the containers carry on.
    heap.refuseAfter = -1;
    EXPECT_NE(buffer.Alloc(4), nullptr);
    EXPECT_NE(pool.New(), nullptr);
}
