/*
 * Keeps the least item at index 0 by moving a pushed item up past greater parents and, after a
 * pop, the last item down past lesser children.
 */
#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A binary min-heap over an engine array; `Less` orders the items and decides ties.
template <typename T, bool (*Less)(const T &, const T &)> struct MinHeap {
    Array<T> items;
    explicit MinHeap(Allocator &a) : items(a) {}

    void push(const T &item) {
        items.push_back(item);
        for (u32 i = items.size() - 1; i > 0;) {
            const u32 up = (i - 1) / 2;
            if (!Less(items[i], items[up])) break;
            swap(i, up);
            i = up;
        }
    }
    T pop() {
        // The heap must not be empty.
        const T top = items[0];
        items[0] = items.back();
        items.pop_back();
        for (u32 i = 0, n = items.size();;) {
            u32 m = i;
            const u32 l = 2 * i + 1, r = l + 1;
            // Picking the lesser child keeps the order between siblings: popping from 2, 5, 3, 9
            // puts 9 on top, swaps it with 3 and leaves 3, 5, 9.
            if (l < n && Less(items[l], items[m])) m = l;
            if (r < n && Less(items[r], items[m])) m = r;
            if (m == i) break;
            swap(i, m);
            i = m;
        }
        return top;
    }

private:
    void swap(u32 a, u32 b) {
        const T t = items[a];
        items[a] = items[b];
        items[b] = t;
    }
};

} // namespace tarrowen
