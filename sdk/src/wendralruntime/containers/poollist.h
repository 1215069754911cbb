#pragma once

#include "wendralruntime/containers/poolchunk.h"

#include <new>

namespace Ostra {

// A circular doubly linked list around a sentinel, whose nodes live in a ChunkPool of
// sizeof(Node) slots that several lists may share. Each node keeps its place in the pool so that
// it goes back there in constant time. The sentinel's indices are 0xFFFF.
template <typename T> class PoolList {
public:
    struct Node {
        Node *m_prev;
        Node *m_next;
        u16 m_chunkIdx;
        u16 m_slotIdx;
        T m_value;
    };

    explicit PoolList(ChunkPool &pool) : m_pool(&pool) {
        m_sentinel.m_prev = m_sentinel.m_next = &m_sentinel;
        m_sentinel.m_chunkIdx = m_sentinel.m_slotIdx = 0xFFFF;
    }
    PoolList(const PoolList &) = delete;
    PoolList &operator=(const PoolList &) = delete;
    ~PoolList() { Clear(); }

    u32 GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Walk from GetFirst while the node is not GetEnd.
    Node *GetFirst() const { return m_sentinel.m_next; }
    Node *GetLast() const { return m_sentinel.m_prev; }
    Node *GetEnd() const { return const_cast<Node *>(&m_sentinel); }
    ChunkPool &GetPool() const { return *m_pool; }

    // Null when the pool gives no slot.
    Node *PushBack(const T &value) { return InsertAfter(GetLast(), value); }
    Node *InsertAfter(Node *after, const T &value) {
        if (m_pool->GetSlotSize() < sizeof(Node)) return nullptr;
        ChunkPool::Handle handle;
        void *slot = m_pool->New(handle);
        if (!slot) return nullptr;
        Node *node = static_cast<Node *>(slot);
        node->m_chunkIdx = handle.m_chunkIdx;
        node->m_slotIdx = handle.m_slotIdx;
        new (&node->m_value) T(value);
        node->m_prev = after;
        node->m_next = after->m_next;
        after->m_next->m_prev = node;
        after->m_next = node;
        ++m_count;
        return node;
    }
    void Remove(Node *node) {
        node->m_prev->m_next = node->m_next;
        node->m_next->m_prev = node->m_prev;
        node->m_value.~T();
        m_pool->Delete(ChunkPool::Handle{node->m_chunkIdx, node->m_slotIdx});
        --m_count;
    }
    // Gives every node back to the pool; the pool keeps its chunks.
    void Clear() {
        while (m_count != 0)
            Remove(GetFirst());
    }

private:
    ChunkPool *m_pool;
    Node m_sentinel{};
    u32 m_count = 0;
};

} // namespace Ostra
