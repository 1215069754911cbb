#pragma once

#include "wendralruntime/base/stats.h"
#include "wendralruntime/containers/arraystorage.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace Ostra {

// Growable array of the navigation library. Growth reserves n + n / 4 elements; a never-shrinking
// array keeps its storage until ClearAndRelease or destruction. Elements are relocated bytewise.
template <typename T, u32 StatIdV = StatId_MemGeneral, bool Shrink = false> class Array {
public:
    Array() = default;
    explicit Array(MemoryHeap *heap) : m_heap(heap) {}
    Array(const Array &other) { Assign(other); }
    Array &operator=(const Array &other) {
        if (this != &other) Assign(other);
        return *this;
    }
    ~Array() { ClearAndRelease(); }

    bool Reserve(uptr n) {
        void *data = m_data;
        const bool ok = ArrayReserveStorage(data, m_capacity, n < m_size ? m_size : n, sizeof(T), m_heap,
                                            StatIdV, Shrink);
        m_data = static_cast<T *>(data);
        return ok;
    }

    // False when the storage could not grow; the array is then unchanged.
    bool Resize(uptr n) {
        if (n < m_size) {
            for (uptr i = m_size; i-- > n;)
                m_data[i].~T();
            m_size = n;
            if (n < m_capacity / 2) Reserve(n);
            return true;
        }
        if (!GrowFor(n)) return false;
        for (uptr i = m_size; i < n; ++i)
            new (&m_data[i]) T();
        m_size = n;
        return true;
    }

    bool PushBack(const T &element) {
        if (m_size == m_capacity && &element >= m_data && &element < m_data + m_size) {
            T copy(element); // the element lives in the storage that is about to move
            return PushBack(copy);
        }
        if (!GrowFor(m_size + 1)) return false;
        new (&m_data[m_size++]) T(element);
        return true;
    }

    bool Append(const T *elements, uptr count) {
        if (count > ~uptr(0) - m_size) return false;
        // Elements of this array's own storage move with it; find them again after the growth.
        const bool own = elements >= m_data && elements < m_data + m_size;
        const uptr from = own ? uptr(elements - m_data) : 0;
        if (!GrowFor(m_size + count)) return false;
        if (own) elements = m_data + from;
        if constexpr (std::is_trivially_copyable_v<T>) {
            // One block copy: byte arrays (packets, blobs) are appended by the kilobyte.
            if (count) std::memcpy(static_cast<void *>(m_data + m_size), elements, count * sizeof(T));
            m_size += count;
        } else {
            for (uptr i = 0; i < count; ++i)
                new (&m_data[m_size++]) T(elements[i]);
        }
        return true;
    }

    bool Assign(const Array &other) {
        Clear();
        return Append(other.m_data, other.m_size);
    }

    void Clear() { Resize(0); }
    // Destroys the last element; the storage stays.
    void PopBack() {
        if (m_size == 0) return;
        m_data[--m_size].~T();
    }

    void ClearAndRelease() {
        for (uptr i = m_size; i-- > 0;)
            m_data[i].~T();
        m_size = 0;
        void *data = m_data;
        ArrayFreeStorage(data, m_capacity, m_heap);
        m_data = nullptr;
    }

    uptr GetSize() const { return m_size; }
    uptr GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }
    T *GetData() { return m_data; }
    const T *GetData() const { return m_data; }
    T &operator[](uptr i) { return m_data[i]; }
    const T &operator[](uptr i) const { return m_data[i]; }
    T &Back() { return m_data[m_size - 1]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }

private:
    // Room for n elements, growing by a quarter more; false (the array unchanged) when the sum
    // does not fit or the heap refuses.
    bool GrowFor(uptr n) {
        if (n <= m_capacity) return true;
        if (n / 4 > ~uptr(0) - n) return false;
        return Reserve(n + n / 4);
    }

    T *m_data = nullptr;
    uptr m_size = 0;
    uptr m_capacity = 0;
    MemoryHeap *m_heap = nullptr; // null: the global heap
};

} // namespace Ostra
