#pragma once

#include "wendralruntime/memory/memoryheap.h"

#include <new>

namespace Ostra {

// A growable ring of the queue's commands or queries. Every slot is usable: the count, not an
// empty slot, tells full from empty. The storage only grows (to twice its size, at least 4) and is
// kept when the ring empties, so a queue in steady use allocates nothing.
template <typename T> class QueryRing {
public:
    explicit QueryRing(MemoryHeap *heap = nullptr) : m_heap(heap) {}
    QueryRing(const QueryRing &) = delete;
    QueryRing &operator=(const QueryRing &) = delete;
    ~QueryRing() {
        MakeEmpty();
        if (m_buffer) Heap()->Free(m_buffer);
    }

    u32 GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The capacity minus one; -1 while there is no storage.
    i32 GetLastIndex() const { return m_lastIndex; }
    u32 GetCapacity() const { return u32(m_lastIndex + 1); }

    // The i-th entry from the oldest.
    T &operator[](u32 i) { return m_buffer[Wrap(m_head + i)]; }
    const T &operator[](u32 i) const { return m_buffer[Wrap(m_head + i)]; }

    // False when the storage could not grow; the ring is then unchanged.
    bool PushBack(const T &element) {
        if (m_count == GetCapacity() && !Grow()) return false;
        new (&m_buffer[m_tail]) T(element);
        ++m_count;
        m_tail = m_tail == u32(m_lastIndex) ? 0 : m_tail + 1;
        return true;
    }

    // Releases the n oldest entries.
    void PopFront(u32 n) {
        if (n >= m_count) {
            MakeEmpty();
            return;
        }
        for (u32 i = 0; i < n; ++i)
            m_buffer[Wrap(m_head + i)].~T();
        m_head = Wrap(m_head + n);
        m_count -= n;
    }

    // Releases every entry; the storage stays.
    void MakeEmpty() {
        for (u32 i = 0; i < m_count; ++i)
            m_buffer[Wrap(m_head + i)].~T();
        m_head = m_tail = m_count = 0;
    }

private:
    MemoryHeap *Heap() const { return m_heap ? m_heap : MemoryHeap::GetGlobalHeap(); }
    u32 Wrap(u32 i) const { return i >= GetCapacity() ? i - GetCapacity() : i; }

    bool Grow() {
        const u32 capacity = GetCapacity() * 2 > 4 ? GetCapacity() * 2 : 4;
        T *buffer = static_cast<T *>(Heap()->Alloc(uptr(capacity) * sizeof(T)));
        if (!buffer) return false;
        for (u32 i = 0; i < m_count; ++i) {
            T &old = (*this)[i];
            new (&buffer[i]) T(old);
            old.~T();
        }
        if (m_buffer) Heap()->Free(m_buffer);
        m_buffer = buffer;
        m_head = 0;
        m_tail = m_count == capacity ? 0 : m_count;
        m_lastIndex = i32(capacity) - 1;
        return true;
    }

    T *m_buffer = nullptr;
    MemoryHeap *m_heap;
    i32 m_lastIndex = -1;
    u32 m_head = 0;
    u32 m_tail = 0;
    u32 m_count = 0;
};

} // namespace Ostra
