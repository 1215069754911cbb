/*
 * Checks three allocators by reading the bookkeeping beneath them. AlignedAllocator and
 * ProxyAllocator sit on a TestAllocator, whose second constructor argument shows up as extra bytes
 * in each reported size, so with 8 a request for 100 counts as 108. SystemAllocator is checked
 * through the header in front of its blocks instead.
 */
#include "foundation/collection/array.h"
#include "foundation/memory/aligned_allocator.h"
#include "foundation/memory/proxy_allocator.h"
#include "foundation/memory/system_allocator.h"
#include "support/test_allocator.h"

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(AlignedAllocator, RaisesTheAlignmentAndCountsWhatItHasOut) {
    TestAllocator backing(nullptr, 8);
    AlignedAllocator aligned("simd allocator", backing, 16);
    // The larger alignment wins: 4 is raised to 16, while the 64 below passes unchanged.
    void *p = aligned.allocate_pointer(100, 4);
    EXPECT_EQ(backing.last_alignment, 16u);
    void *q = aligned.allocate_pointer(10, 64);
    EXPECT_EQ(backing.last_alignment, 64u);
    EXPECT_EQ(aligned.total_size(), 108u + 18);
    EXPECT_EQ(aligned.deallocate(p), 108u);
    EXPECT_EQ(aligned.used_size(), 18u);

    // A zero-size request must be answered without reaching the backing, hence the call count
    // taken first.
    u32 calls = backing.allocations;
    MemoryBlock empty = aligned.allocate(0, 16);
    EXPECT_EQ(empty.pointer, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(backing.allocations, calls);
    EXPECT_EQ(aligned.deallocate(nullptr), 0u);
    aligned.deallocate(q);
}

TEST(ProxyAllocator, ForwardsEverythingAndStaysAnonymous) {
    TestAllocator backing(nullptr, 4);
    ProxyAllocator proxy(backing);
    EXPECT_EQ(proxy.name, nullptr);
    EXPECT_TRUE(proxy.is_temporary());
    void *p = proxy.allocate_pointer(12, 8);
    EXPECT_EQ(proxy.allocated_size(p), 16u);
    EXPECT_EQ(proxy.total_size(), 16u);
    EXPECT_EQ(proxy.used_size(), 16u);
    // The list takes its storage from a second allocator, so backing.blocks holds nothing but p
    // and can be checked for empty at the end.
    TestAllocator arrays;
    Array<Allocator *> backers(arrays);
    proxy.append_backing_allocators(backers);
    EXPECT_EQ(backers[0], &backing);
    EXPECT_EQ(proxy.deallocate(p), 16u);
    EXPECT_TRUE(backing.blocks.empty());
}

TEST(SystemAllocator, HeaderKeepsTheOffsetAndTheSize) {
    SystemAllocator system(nullptr);
    for (u32 alignment : {1u, 8u, 16u, 256u, 4096u}) {
        MemoryBlock block = system.allocate(1000, alignment);
        EXPECT_EQ(u64(block.pointer) % alignment, 0u) << alignment;
        EXPECT_EQ(block.size, 1000u);
        // Two u32 values sit directly before the pointer: an offset, then the size. The offset
        // covers the 8 header bytes plus up to alignment - 1 bytes of padding, so for 16 it lies
        // between 8 and 23.
        const u32 *header = static_cast<const u32 *>(block.pointer) - 2;
        EXPECT_GE(header[0], 8u);
        EXPECT_LT(header[0], 8u + alignment);
        EXPECT_EQ(header[1], 1000u);
        EXPECT_EQ(system.allocated_size(block.pointer), 1000u);
        EXPECT_EQ(system.total_size(), 1000u);
        EXPECT_EQ(system.deallocate(block.pointer), 1000u);
        EXPECT_EQ(system.total_size(), 0u);
    }
    EXPECT_EQ(system.deallocate(nullptr), 0u);
}
