#include "foundation/collection/stable_sort.h"
#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tarrowen;

namespace {

struct Keyed {
    u32 key, order;
};

// Against the standard library's stable sort, over lengths around the run and merge widths, with
// few distinct keys so that stability is what the comparison checks.
TEST(StableSort, MatchesTheStandardStableSortAtEveryLength) {
    memory_globals::init();
    u32 state = 12345;
    for (u32 n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 64u, 65u, 100u, 1000u, 4099u}) {
        for (u32 distinct : {1u, 3u, 1000u}) {
            std::vector<Keyed> items(n);
            for (u32 i = 0; i < n; ++i) {
                state = state * 1664525u + 1013904223u;
                items[i] = {(state >> 8) % distinct, i};
            }
            std::vector<Keyed> expected = items;
            const auto less = [](const Keyed &a, const Keyed &b) { return a.key < b.key; };
            std::stable_sort(expected.begin(), expected.end(), less);
            stable_sort(items.data(), n, less);
            for (u32 i = 0; i < n; ++i) {
                ASSERT_EQ(items[i].key, expected[i].key) << n << " " << distinct << " at " << i;
                ASSERT_EQ(items[i].order, expected[i].order) << n << " " << distinct << " at " << i;
            }
        }
    }
    memory_globals::shutdown();
}

} // namespace
