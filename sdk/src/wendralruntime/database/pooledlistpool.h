#pragma once

#include "wendralruntime/containers/poolchunk.h"
#include "wendralruntime/database/pooledlist.h"

#include <new>

namespace Ostra {

// A ChunkPool whose slots each hold one PooledList, as the cell grid keeps its per-cell lists.
template <typename T> class PooledListPool {
public:
    using List = PooledList<T>;
    using Handle = ChunkPool::Handle;

    PooledListPool() : m_pool(sizeof(List)) {}

    bool SetSizeInBytes(u32 bytes) { return m_pool.SetChunkSizeInBytes(bytes); }

    // An empty list; null with the handle unset when the pool gives no slot.
    List *New(Handle &handle) {
        void *slot = m_pool.New(handle);
        return slot ? new (slot) List() : nullptr;
    }
    List *Get(Handle handle) const { return static_cast<List *>(m_pool.Get(handle)); }
    // Frees the list's storage and gives the slot back.
    void Delete(Handle handle) {
        if (List *list = Get(handle)) list->Destroy();
        m_pool.Delete(handle);
    }

    u32 GetChunkCount() const { return m_pool.GetChunkCount(); }
    u32 GetSlotsPerChunk() const { return m_pool.GetSlotsPerChunk(); }
    u32 GetUsedCount() const { return m_pool.GetUsedCount(); }

private:
    ChunkPool m_pool;
};

} // namespace Ostra
