#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

constexpr i64 VARIANT_UNUSABLE = INT64_MIN;

// How well a resource variant with the properties `mask` fits the preferences: VARIANT_UNUSABLE
// when it has a property outside `allowed`, else the sum of 2^j over the positions j of
// `preference_bits` (least preferred first) whose bit it has. Callers keep the first variant of
// the highest score, so an unusable one is never chosen. The sum is 64-bit, as the bundles count
// it, so that a 32nd preference still weighs most.
inline i64 variant_score(u32 mask, u32 allowed, const Array<u32> &preference_bits) {
    if (mask & ~allowed) return VARIANT_UNUSABLE;
    i64 score = 0;
    const u32 n = preference_bits.size() < 32 ? preference_bits.size() : 32;
    for (u32 j = 0; j < n; ++j)
        if (mask & preference_bits[j]) score += i64(1) << j;
    return score;
}

} // namespace tarrowen
