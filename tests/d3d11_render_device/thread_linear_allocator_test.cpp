/*
 * Checks an allocator that hands out memory by advancing through a chain of blocks kept per
 * thread. A thread calls prepare_thread before it allocates or looks at its blocks, and does so
 * again after a reset. Single allocations are not given back; the static reset empties the chains
 * of the registered threads and drops the blocks after the first.
 */
#include "d3d11_render_device/d3d_thread_linear_allocator.h"
#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>
#include <thread>

namespace tarrowen::test {
namespace {

class ThreadLinearAllocatorTest : public testing::Test {
public:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    using Block = ThreadLinearAllocator::Block;
    static u8 *start(Block *b) { return reinterpret_cast<u8 *>(b); }
};

TEST_F(ThreadLinearAllocatorTest, allocations_bump_through_the_threads_first_block) {
    Allocator &a = memory_globals::default_allocator();
    ThreadLinearAllocator linear(a, a);
    ThreadLinearAllocator::prepare_thread();
    Block *first = ThreadLinearAllocator::thread_first_block();
    ASSERT_NE(first, nullptr);
    // A fresh block already counts 32 bytes as used, so the first allocation starts at least that
    // far from the block's start.
    EXPECT_EQ(first->used, 32u);
    EXPECT_EQ(first->capacity, u64(ThreadLinearAllocator::BLOCK_SIZE));

    const MemoryBlock m = linear.allocate(10, 16);
    // The expected offset is 32 plus the padding to the next multiple of 16: an address ending in
    // 8 gives 32 + 8 = 40, an aligned one (16 - 0) % 16 = 0 and so 32.
    EXPECT_EQ(static_cast<u8 *>(m.pointer) - start(first),
              32 + (16 - uintptr_t(start(first) + 32) % 16) % 16);
    EXPECT_EQ(uintptr_t(m.pointer) % 16, 0u);
    const MemoryBlock n = linear.allocate(4, 64);
    EXPECT_EQ(uintptr_t(n.pointer) % 64, 0u);
    EXPECT_GE(static_cast<u8 *>(n.pointer), static_cast<u8 *>(m.pointer) + 10);
    // Deallocation must leave the fill level alone, as later allocations may lie behind the one
    // returned.
    const u64 used = first->used;
    linear.deallocate(m.pointer);
    EXPECT_EQ(first->used, used);
}

TEST_F(ThreadLinearAllocatorTest, a_request_larger_than_a_block_gets_its_own_gone_after_reset) {
    Allocator &a = memory_globals::default_allocator();
    ThreadLinearAllocator linear(a, a);
    ThreadLinearAllocator::prepare_thread();
    Block *first = ThreadLinearAllocator::thread_first_block();
    linear.allocate(100, 4);
    const u64 big = ThreadLinearAllocator::BLOCK_SIZE * 2;
    const MemoryBlock m = linear.allocate(big, 8);
    Block *own = ThreadLinearAllocator::thread_current_block();
    ASSERT_NE(own, first);
    EXPECT_EQ(first->next, own);
    EXPECT_EQ(own->previous, first);
    // The block made for the request needs room for its own 32 bytes as well.
    EXPECT_GE(own->capacity, big + 32);
    memset(m.pointer, 0xAB, big); // the whole request is usable
    EXPECT_EQ(first->used, 32u + 100u);

    ThreadLinearAllocator::reset();
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->used, 32u);
    ThreadLinearAllocator::prepare_thread();
    EXPECT_EQ(ThreadLinearAllocator::thread_current_block(), first);
}

TEST_F(ThreadLinearAllocatorTest, each_thread_has_its_own_chain_and_reset_reaches_them_all) {
    Allocator &a = memory_globals::default_allocator();
    ThreadLinearAllocator linear(a, a);
    Block *worker_first = nullptr;
    std::thread worker([&] {
        ThreadLinearAllocator::prepare_thread();
        worker_first = ThreadLinearAllocator::thread_first_block();
        linear.allocate(ThreadLinearAllocator::BLOCK_SIZE, 4); // overflows into a second block
    });
    // Joining first means that no thread is allocating while the main thread reads and resets the
    // worker's chain, which outlives the worker.
    worker.join();
    ThreadLinearAllocator::prepare_thread();
    ASSERT_NE(worker_first, nullptr);
    EXPECT_NE(worker_first, ThreadLinearAllocator::thread_first_block());
    EXPECT_NE(worker_first->next, nullptr);
    EXPECT_EQ(linear.registry->size(), 2u);
    ThreadLinearAllocator::reset();
    EXPECT_EQ(worker_first->next, nullptr);
    EXPECT_EQ(worker_first->used, 32u);
}

TEST_F(ThreadLinearAllocatorTest, a_later_instance_gives_the_thread_a_fresh_block) {
    Allocator &a = memory_globals::default_allocator();
    {
        ThreadLinearAllocator linear(a, a);
        ThreadLinearAllocator::prepare_thread();
        linear.allocate(8, 8);
    }
    ThreadLinearAllocator second(a, a);
    ThreadLinearAllocator::prepare_thread();
    EXPECT_EQ(second.registry->size(), 1u);
    // The thread's block from the first instance would show 40 bytes or more as used.
    EXPECT_EQ(ThreadLinearAllocator::thread_first_block()->used, 32u);
}

} // namespace
} // namespace tarrowen::test
