#pragma once

#include "foundation/memory/temp_allocator.h"

#include <type_traits>

namespace tarrowen {

namespace stable_sort_detail {

// Runs of this many elements are insertion-sorted before the merges.
constexpr u32 RUN = 16;

template <typename T, typename Less> void insertion_sort(T *items, u32 n, Less &less) {
    for (u32 i = 1; i < n; ++i) {
        T item = items[i];
        u32 j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// Merges the sorted [from, middle) and [middle, end) of `in` into `out`; on equal elements the left
// one goes first.
template <typename T, typename Less>
void merge(const T *in, T *out, u32 from, u32 middle, u32 end, Less &less) {
    u32 a = from, b = middle, k = from;
    while (a < middle && b < end)
        out[k++] = less(in[b], in[a]) ? in[b++] : in[a++];
    while (a < middle)
        out[k++] = in[a++];
    while (b < end)
        out[k++] = in[b++];
}

} // namespace stable_sort_detail

// Sorts with `less`, keeping equivalent elements in their order. The standard library's stable sort
// takes its buffer from the global operators, which the engine's threads must not use: this one
// takes it from the thread's temp memory, and only for more than one run of elements.
template <typename T, typename Less> void stable_sort(T *items, u32 n, Less less) {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved by copy");
    using namespace stable_sort_detail;
    for (u32 i = 0; i < n; i += RUN)
        insertion_sort(items + i, n - i < RUN ? n - i : RUN, less);
    if (n <= RUN) return;

    TempAllocator temp;
    T *buffer =
        static_cast<T *>(temp.allocate(u64(sizeof(T)) * n, u32(alignof(T) < 4 ? 4 : alignof(T))).pointer);
    T *in = items, *out = buffer;
    for (u32 width = RUN; width < n; width *= 2) {
        for (u32 from = 0; from < n; from += 2 * width) {
            const u32 middle = n - from < width ? n : from + width;
            const u32 end = n - from < 2 * width ? n : from + 2 * width;
            merge(in, out, from, middle, end, less);
        }
        T *t = in;
        in = out;
        out = t;
    }
    if (in != items)
        for (u32 i = 0; i < n; ++i)
            items[i] = in[i];
}

} // namespace tarrowen
