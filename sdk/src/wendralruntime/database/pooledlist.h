#pragma once

#include "wendralruntime/base/stats.h"
#include "wendralruntime/base/types.h"
#include "wendralruntime/containers/arraystorage.h"

#include <new>

namespace Ostra {

// A growable list of trivially copyable values in exactly three words, so that ten fit a 256-byte
// pool chunk. Growth is n + n / 4, rounded up to a multiple of 4.
template <typename T> struct PooledList {
    T *m_data = nullptr;
    uptr m_size = 0;
    uptr m_capacity = 0;

    uptr GetSize() const { return m_size; }
    T &operator[](uptr i) { return m_data[i]; }
    const T &operator[](uptr i) const { return m_data[i]; }

    bool PushBack(const T &value) {
        if (m_size == m_capacity) {
            const uptr wanted = ((m_size + 1 + (m_size + 1) / 4) + 3) & ~uptr(3);
            void *data = m_data;
            if (!ArrayReserveStorage(data, m_capacity, wanted, sizeof(T), nullptr, StatId_MemGeneral, false))
                return false;
            m_data = static_cast<T *>(data);
        }
        m_data[m_size++] = value;
        return true;
    }
    // Moves the last value into the freed place.
    void RemoveAt(uptr i) {
        m_data[i] = m_data[m_size - 1];
        --m_size;
    }
    void Destroy() {
        void *data = m_data;
        if (data) ArrayFreeStorage(data, m_capacity, nullptr);
        *this = PooledList();
    }
};
static_assert(sizeof(PooledList<int>) == 24);

} // namespace Ostra
