/*
 * Looks up a code point by binary search over the half-open range [low, high), so an empty table
 * returns c unchanged.
 */
#include "application/script/unicode_case.h"

namespace tarrowen {

u32 unicode_map_case(const UnicodeCaseTable &table, u32 c) {
    u32 low = 0, high = table.count;
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        const UnicodeCasePair &pair = table.pairs[middle];
        if (pair.from == c) return pair.to;
        if (pair.from < c)
            low = middle + 1;
        else
            high = middle;
    }
    return c;
}

} // namespace tarrowen
