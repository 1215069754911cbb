/*
 * Keeps the pairs strictly ascending by key: append asserts that a new key is above the last one,
 * and get and remove both find theirs through one bisection.
 */
#include "foundation/collection/sorted_id_table.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

void SortedIdTable::append(u32 key, u64 value) {
    TW_ASSERT(pairs.empty() || pairs.back().key < key, "Key %u is not above the last key", key);
    pairs.push_back({key, value});
}

u32 SortedIdTable::index_of(u32 key) const {
    // The key, if present, lies in [lo, hi); with keys 2, 5, 9, looking for 9 probes index 1, then
    // 2.
    u32 lo = 0, hi = pairs.size();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (key <= pairs[mid].key) {
            if (key >= pairs[mid].key) return mid;
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return pairs.size();
}

u64 SortedIdTable::get(u32 key) const {
    u32 i = index_of(key);
    return i < pairs.size() ? pairs[i].value : 0;
}

bool SortedIdTable::remove(u32 key) {
    u32 i = index_of(key);
    if (i == pairs.size()) return false;
    pairs.erase(pairs.data() + i);
    return true;
}

} // namespace tarrowen
