#pragma once

#include "wendralruntime/querysystem/workingmemory.h"

#include <cstring>
#include <new>

namespace Ostra {

// A typed array living in one buffer of a working memory. It owns no memory: the buffer stays the
// working memory's. Elements are relocated bytewise when the buffer grows, and destroyed when the
// array gives its buffer back.
template <typename T> class WorkingMemArray {
public:
    WorkingMemArray() = default;
    explicit WorkingMemArray(WorkingMemory *workingMemory) { Init(workingMemory); }
    ~WorkingMemArray() { ReleaseWorkingMemoryBuffer(); }
    WorkingMemArray(const WorkingMemArray &) = delete;
    WorkingMemArray &operator=(const WorkingMemArray &) = delete;

    // Gives back any buffer held, then takes a free one (growing it by one step when it has no
    // memory yet). False, with no buffer and no capacity, when none is free or it cannot grow.
    bool Init(WorkingMemory *workingMemory) {
        ReleaseWorkingMemoryBuffer();
        if (!workingMemory) return false;
        const u32 index = workingMemory->TakeFreeBuffer();
        if (index == WorkingMemory::InvalidBufferIndex) return false;
        if (!workingMemory->GetBufferMemory(index) && !workingMemory->ResizeBuffer(index, 0)) {
            workingMemory->GiveBackBuffer(index);
            return false;
        }
        m_workingMemory = workingMemory;
        m_bufferIndex = index;
        m_count = 0;
        m_capacity = workingMemory->GetBufferSize(index) / sizeof(T);
        return true;
    }
    bool IsInitialized() const { return m_workingMemory != nullptr; }

    // Destroys the elements and gives the buffer back.
    void ReleaseWorkingMemoryBuffer() {
        if (!m_workingMemory) return;
        Clear();
        m_workingMemory->GiveBackBuffer(m_bufferIndex);
        m_workingMemory = nullptr;
        m_bufferIndex = WorkingMemory::InvalidBufferIndex;
        m_capacity = 0;
    }

    void Clear() {
        T *data = GetBuffer();
        for (u32 i = m_count; i-- > 0;)
            data[i].~T();
        m_count = 0;
    }

    // Grows the buffer to hold at least count elements; false (unchanged) when it cannot.
    bool Reserve(u32 count) {
        if (count <= m_capacity) return true;
        if (!m_workingMemory) return false;
        const u64 bytes = u64(count) * sizeof(T);
        if (bytes > 0xFFFFFFFFu) return false;
        if (!m_workingMemory->GrowBufferKeepingContent(m_bufferIndex, u32(bytes),
                                                       u32(uptr(m_count) * sizeof(T))))
            return false;
        m_capacity = m_workingMemory->GetBufferSize(m_bufferIndex) / sizeof(T);
        return true;
    }

    // False (the array unchanged) when the buffer cannot grow: the query's lack of working memory.
    bool PushBack(const T &element) {
        if (m_count == m_capacity && !Reserve(m_count + 1)) return false;
        new (GetBuffer() + m_count) T(element);
        ++m_count;
        return true;
    }

    void PopBack() {
        if (m_count) GetBuffer()[--m_count].~T();
    }

    u32 GetCount() const { return m_count; }
    u32 GetCapacity() const { return m_capacity; }
    T *GetBuffer() const {
        return m_workingMemory ? static_cast<T *>(m_workingMemory->GetBufferMemory(m_bufferIndex)) : nullptr;
    }
    T &operator[](u32 i) const { return GetBuffer()[i]; }
    u32 GetBufferIndex() const { return m_bufferIndex; }

private:
    WorkingMemory *m_workingMemory = nullptr;
    u32 m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    u32 m_count = 0;
    u32 m_capacity = 0;
};

} // namespace Ostra
