/*
 * Checks a table of ascending u32 keys with u64 values, where a lookup that finds nothing returns
 * 0.
 */
#include "foundation/collection/sorted_id_table.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(SortedIdTable, GetAndRemoveByBisection) {
    TestAllocator a;
    SortedIdTable table(a);
    for (u32 k = 1; k <= 99; k += 2)
        table.append(k, u64(k) << 32);
    // Only odd keys were added, so even ones must give 0, including 0 and 100, which lie outside
    // both ends of the table.
    for (u32 k = 0; k <= 100; ++k)
        EXPECT_EQ(table.get(k), k % 2 ? u64(k) << 32 : 0u) << k;

    EXPECT_FALSE(table.remove(50));
    EXPECT_TRUE(table.remove(51));
    EXPECT_EQ(table.get(51), 0u);
    EXPECT_EQ(table.get(53), u64(53) << 32);
    EXPECT_EQ(table.pairs.size(), 49u);
}

TEST(SortedIdTable, RemovingTheOnlyKeyLeavesAnEmptyTable) {
    TestAllocator a;
    SortedIdTable table(a);
    EXPECT_EQ(table.get(3), 0u);
    table.append(3, 9);
    EXPECT_TRUE(table.remove(3));
    EXPECT_TRUE(table.pairs.empty());
    EXPECT_FALSE(table.remove(3));
}

TEST(SortedIdTable, AppendingAKeyOutOfOrderIsAnAssertion) {
    TestAllocator a;
    SortedIdTable table(a);
    table.append(5, 1);
    tarrowen::test::CrashCapture capture;
    // The second append repeats key 5: an equal key is refused like a lower one, which keeps the
    // keys strictly ascending.
    EXPECT_EQ(capture.exit_code_of([&] { table.append(5, 2); }), 0xFA718003u);
    EXPECT_EQ(capture.reports.at(0).message, "Key 5 is not above the last key");
}
