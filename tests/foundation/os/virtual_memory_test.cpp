/*
 * Tests the reservation layer through its addresses and sizes: rounding, tracking by base address,
 * reuse of a released range and growth in place. Memory is reserved first, then committed before
 * it is touched, and released by its base address.
 */
#include "foundation/os/virtual_memory.h"

#include <gtest/gtest.h>

using namespace tarrowen;

TEST(VirtualMemory, ReservationsAreGranuleAlignedAndTracked) {
    u32 before = os::reservation_count();
    void *p = os::reserve_memory(100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(u64(p) % os::ALLOCATION_GRANULARITY, 0u);
    // 100000 bytes are rounded up to 131072. The size is known for the base address alone; an
    // address 4096 bytes further in gives 0.
    EXPECT_EQ(os::reserved_size(p), 131072u);
    EXPECT_EQ(os::reserved_size(static_cast<char *>(p) + 4096), 0u);
    ASSERT_TRUE(os::commit_memory(p, 8192));
    static_cast<char *>(p)[8191] = 1;
    EXPECT_TRUE(os::decommit_memory(p, 8192));
    ASSERT_TRUE(os::commit_memory(p, 4096));
    EXPECT_EQ(static_cast<char *>(p)[0], 0); // decommitted pages come back zeroed
    EXPECT_TRUE(os::release_memory(p));
    // The first release removed the entry, so a second one is refused and the count is not lowered
    // twice.
    EXPECT_FALSE(os::release_memory(p));
    EXPECT_EQ(os::reservation_count(), before);
}

TEST(VirtualMemory, ManyReservationsSurviveTableGrowth) {
    const int n = 3000;
    static void *blocks[n];
    for (int i = 0; i < n; ++i) {
        blocks[i] = os::allocate_memory(1);
        ASSERT_NE(blocks[i], nullptr);
    }
    // Freeing every other block leaves gaps among the tracked entries; the blocks in between must
    // still be found with their sizes.
    for (int i = 0; i < n; i += 2)
        ASSERT_TRUE(os::release_memory(blocks[i]));
    for (int i = 1; i < n; i += 2)
        ASSERT_EQ(os::reserved_size(blocks[i]), os::ALLOCATION_GRANULARITY);
    for (int i = 1; i < n; i += 2)
        ASSERT_TRUE(os::release_memory(blocks[i]));
}

TEST(VirtualMemory, ReserveAtAnOccupiedAddressFails) {
    void *p = os::reserve_memory(os::ALLOCATION_GRANULARITY);
    ASSERT_NE(p, nullptr);
    // An occupied address must give null, neither replacing the existing mapping nor settling for
    // another address.
    EXPECT_EQ(os::reserve_memory_at(p, os::ALLOCATION_GRANULARITY), nullptr);
    os::release_memory(p);
    void *again = os::reserve_memory_at(p, os::ALLOCATION_GRANULARITY);
    EXPECT_EQ(again, p);
    os::release_memory(again);
}

TEST(VirtualMemory, AGrowableReservationExtendsInPlaceAfterLaterReservations) {
    void *p = os::reserve_growable_memory(100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(u64(p) % os::ALLOCATION_GRANULARITY, 0u);
    EXPECT_EQ(os::reserved_size(p), 131072u);
    void *later[4];
    // Without room kept free behind p, one of these could land directly after it and block the
    // extension.
    for (void *&q : later)
        ASSERT_NE(q = os::reserve_memory(1 << 20), nullptr);
    char *end = static_cast<char *>(p) + 131072;
    void *extension = os::reserve_memory_at(end, os::GROWTH_HEADROOM);
    EXPECT_EQ(extension, end);
    for (void *q : later)
        os::release_memory(q);
    // The extension is a reservation of its own, so releasing p does not cover it.
    if (extension) os::release_memory(extension);
    os::release_memory(p);
}
