#pragma once

#include "wendralruntime/base/types.h"

#include <utility>

namespace Ostra {

// The library's in-place sort (not stable): ranges under 10 elements by insertion, larger ones by
// partitioning around the median of the first, middle and last elements, the larger part kept on
// an explicit stack of 40 ranges while the smaller one is worked on.
template <typename T, typename Less> void QuickSort(T *data, uptr first, uptr end, Less less) {
    struct Range {
        uptr a, b;
    };
    Range stack[40];
    u32 depth = 0;
    uptr a = first, b = end;
    if (b - a < 2) return;
    for (;;) {
        if (b - a < 10) {
            for (uptr i = a + 1; i < b; ++i)
                for (uptr j = i; j > a && less(data[j], data[j - 1]); --j)
                    std::swap(data[j], data[j - 1]);
            if (depth == 0) return;
            a = stack[--depth].a;
            b = stack[depth].b;
            continue;
        }
        std::swap(data[a], data[a + (b - a) / 2]);
        if (less(data[b - 1], data[a + 1])) std::swap(data[b - 1], data[a + 1]);
        if (less(data[a], data[a + 1])) std::swap(data[a], data[a + 1]);
        if (less(data[b - 1], data[a])) std::swap(data[b - 1], data[a]);
        // data[a] is the pivot, data[a + 1] <= pivot <= data[b - 1]. The scans are bounded too: a
        // test that is no ordering (NaN) must not carry them past the range.
        uptr i = a + 1, j = b - 1;
        for (;;) {
            do
                ++i;
            while (i < b - 1 && less(data[i], data[a]));
            do
                --j;
            while (j > a && less(data[a], data[j]));
            if (j < i) break;
            std::swap(data[i], data[j]);
        }
        std::swap(data[a], data[j]);
        // [a, j) and [j + 1, b): push the larger, go on with the smaller.
        if (j - a > b - (j + 1)) {
            stack[depth++] = {a, j};
            a = j + 1;
        } else {
            stack[depth++] = {j + 1, b};
            b = j;
        }
    }
}

} // namespace Ostra
