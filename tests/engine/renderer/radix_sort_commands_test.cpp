#include "engine/renderer/device/radix_sort_commands.h"

#include "foundation/config/global_allocators.h"
#include "foundation/memory/temp_allocator.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <random>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class RadixSortCommandsTest : public WithGlobalAllocators {
protected:
    // Entries with the given keys; the offset field records the gathered position.
    Array<CommandEntry> entries_with(const std::vector<u64> &keys) {
        Array<CommandEntry> a(allocator);
        for (u32 i = 0; i < keys.size(); ++i)
            a.push_back({keys[i], nullptr, i, 0, 0});
        return a;
    }
    static std::vector<u32> order(const Array<CommandEntry> &a) {
        std::vector<u32> out;
        for (const CommandEntry &e : a)
            out.push_back(e.offset);
        return out;
    }
    // What a stable comparison sort gives.
    static std::vector<u32> expected_order(const std::vector<u64> &keys) {
        std::vector<u32> idx(keys.size());
        for (u32 i = 0; i < idx.size(); ++i)
            idx[i] = i;
        std::stable_sort(idx.begin(), idx.end(), [&](u32 x, u32 y) { return keys[x] < keys[y]; });
        return idx;
    }
    TestAllocator allocator;
};

TEST_F(RadixSortCommandsTest, MatchesAStableSortAndKeepsGatheredOrderOfEqualKeys) {
    std::mt19937_64 random(11);
    struct Case {
        const char *name;
        u32 count;
        u64 mask; // bits of the keys that vary
    };
    const Case cases[] = {
        {"empty", 0, ~0ull},
        {"one", 1, ~0ull},
        {"few", 7, 0x3},
        {"all bytes", 1000, ~0ull},
        {"many equal", 5000, 0x7},
        {"layer and depth", 3000, (0x7ull << 55) | (0xFFFFull << 11)},
        {"top byte only", 600, 0xFFull << 56},
        {"one past a merged run", 17, 0x3},
        {"uneven runs, many equal", 1001, 0xF},
        {"just below the radix passes", RADIX_SORT_MIN_ENTRIES - 1, 0xFF0F},
        {"first with radix passes", RADIX_SORT_MIN_ENTRIES, 0xFF0F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u64> keys;
        for (u32 i = 0; i < c.count; ++i)
            keys.push_back(random() & c.mask);
        // Scratch from the array's allocator, then from a temp allocator the result is copied from.
        for (bool temp : {false, true}) {
            Array<CommandEntry> a = entries_with(keys);
            const CommandEntry *before = a.data();
            TempAllocator scratch;
            radix_sort_commands(a, temp ? &scratch : nullptr);
            ASSERT_EQ(a.size(), c.count);
            // Merged entries stay in the array's own storage whatever the scratch.
            if (temp || c.count < RADIX_SORT_MIN_ENTRIES) {
                EXPECT_EQ(a.data(), before);
            }
            EXPECT_EQ(order(a), expected_order(keys));
            for (u32 i = 0; i < a.size(); ++i)
                EXPECT_EQ(a[i].sort_key, keys[a[i].offset]);
        }
    }
}

// The array owns the scratch storage after an odd number of moving passes and keeps its own
// after an even number, so where the data ends up tells how many bytes were sorted. Copies of the
// first key bring each case up to the radix passes without another differing byte.
TEST_F(RadixSortCommandsTest, SkipsBytesWhereEveryKeyAgrees) {
    struct Case {
        const char *name;
        std::vector<u64> keys;
        bool storage_moves;
    };
    const Case cases[] = {
        {"all equal", {0x1234, 0x1234, 0x1234}, false},
        {"byte 0 differs", {0xAB03, 0xAB01, 0xAB02}, true},
        {"bytes 0 and 7 differ", {0x0100000000000003, 0x0000000000000001, 0x0200000000000002}, false},
        {"bytes 1, 3 and 6 differ", {0x0001000001000100, 0x0000000001000000, 0x0000000000000200}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u64> keys = c.keys;
        keys.resize(RADIX_SORT_MIN_ENTRIES, keys[0]);
        Array<CommandEntry> a = entries_with(keys);
        const CommandEntry *before = a.data();
        radix_sort_commands(a);
        EXPECT_EQ(a.data() != before, c.storage_moves);
        EXPECT_EQ(order(a), expected_order(keys));
        EXPECT_GE(a.capacity(), a.size());
        a.push_back({0, nullptr, 0, 0, 0}); // the storage the array holds is usable
    }
}

} // namespace
