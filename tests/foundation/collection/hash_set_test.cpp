/*
 * Puts a set of 64-bit keys through the same inserts and removals as a std::set, then compares
 * count, iteration and lookups.
 */
#include "foundation/collection/hash_set.h"
#include "support/test_allocator.h"

#include <set>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(HashSet, InsertFindRemoveAndGrow) {
    TestAllocator a;
    HashSet<u64> addresses(a);
    std::set<u64> reference;
    for (u64 i = 0; i < 500; ++i) {
        u64 address = 0x7f0000000000ull + i * 0x10000;
        u32 index = addresses[address];
        EXPECT_EQ(addresses.entries[index].key, address);
        EXPECT_EQ(addresses[address], index); // present: same entry, nothing added
        reference.insert(address);
    }
    // Removes i = 0, 3, ..., 498, which is 167 of the 500 keys, so 333 stay. The lookups at the
    // end take i = 0 as a removed key and i = 1 as a kept one.
    for (u64 i = 0; i < 500; i += 3) {
        addresses.remove(0x7f0000000000ull + i * 0x10000);
        reference.erase(0x7f0000000000ull + i * 0x10000);
    }
    EXPECT_EQ(addresses.count, reference.size());
    std::set<u64> seen;
    for (const auto &e : addresses)
        seen.insert(e.key);
    EXPECT_EQ(seen, reference);
    EXPECT_EQ(addresses.find(0x7f0000000000ull), HASH_MAP_END);
    EXPECT_NE(addresses.find(0x7f0000010000ull), HASH_MAP_END);
    EXPECT_EQ(sizeof(HashSet<u64>::Entry), 16u); // key and link, no value
}
