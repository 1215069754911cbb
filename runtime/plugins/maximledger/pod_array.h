// A growable array of plain records in the plug-in allocator. It grows as the engine's arrays do,
// to the larger of twice the capacity plus 10 and the size needed.
#pragma once

#include "engine.h"

#include <cstdint>
#include <cstring>

namespace maximledger_plugin {

template <typename T> struct PodArray {
    uint32_t size;
    uint32_t capacity;
    T *data;

    T *begin() { return data; }
    T *end() { return data + size; }
    const T *begin() const { return data; }
    const T *end() const { return data + size; }
    T &operator[](uint32_t i) { return data[i]; }
    const T &operator[](uint32_t i) const { return data[i]; }
};

template <typename T> void reserve(PodArray<T> &a, uint32_t needed) {
    if (needed <= a.capacity) return;
    uint32_t capacity = a.capacity * 2 + 10;
    if (capacity < needed) capacity = needed;
    T *data = static_cast<T *>(allocate(uint64_t(capacity) * sizeof(T), alignof(T) < 8 ? 8 : alignof(T)));
    if (a.size) memcpy(data, a.data, a.size * sizeof(T));
    deallocate(a.data);
    a.data = data;
    a.capacity = capacity;
}

template <typename T> void push_back(PodArray<T> &a, const T &value) {
    if (a.size == a.capacity) reserve(a, a.size + 1);
    a.data[a.size++] = value;
}

template <typename T> void free_array(PodArray<T> &a) {
    deallocate(a.data);
    a = {};
}

} // namespace maximledger_plugin
