#pragma once

#include "foundation/types.h"
#include "foundation/utility/assert.h"

#include <atomic>
#include <cstdint>

namespace tarrowen {

// The live pools of one kind. Scripts keep raw addresses of pooled records; before one is followed
// it is looked up in the live pools, so a handle that outlived its physics world reads nothing
// freed. Lookups take no lock: the slots are atomic and the pools' blocks change on the main thread.
template <typename Pool> class PoolRegistry {
public:
    enum : u32 { CAPACITY = 64 };

    void add(const Pool *pool) {
        for (u32 i = 0; i < CAPACITY; ++i) {
            const Pool *empty = nullptr;
            if (!slots[i].compare_exchange_strong(empty, pool)) continue;
            u32 n = used.load();
            while (n < i + 1 && !used.compare_exchange_weak(n, i + 1)) {
            }
            return;
        }
        TW_ERROR("More than %u physics worlds at once", u32(CAPACITY));
    }
    void remove(const Pool *pool) {
        for (u32 i = 0, n = used.load(); i < n; ++i) {
            const Pool *p = pool;
            if (slots[i].compare_exchange_strong(p, nullptr)) return;
        }
    }
    bool contains(const Pool *pool) const {
        if (!pool) return false;
        for (u32 i = 0, n = used.load(std::memory_order_acquire); i < n; ++i)
            if (slots[i].load(std::memory_order_acquire) == pool) return true;
        return false;
    }
    // The live pool that holds the address, or null.
    const Pool *holder(const void *address) const {
        for (u32 i = 0, n = used.load(std::memory_order_acquire); i < n; ++i) {
            const Pool *p = slots[i].load(std::memory_order_acquire);
            if (p && p->holds(address)) return p;
        }
        return nullptr;
    }

private:
    std::atomic<const Pool *> slots[CAPACITY] = {};
    std::atomic<u32> used{0};
};

namespace pool_registry {

// Whether the address is one of the records of a pool's blocks, `size` bytes each: every record of
// the full blocks, the used ones of the last block (those past them were never written).
template <typename Block>
bool in_blocks(const Block *blocks, u32 block_count, u32 block_size, u32 used_in_last_block, u64 size,
               const void *address) {
    for (u32 b = 0; b < block_count; ++b) {
        const u32 used = b + 1 == block_count ? used_in_last_block : block_size;
        const uintptr_t offset = uintptr_t(address) - uintptr_t(blocks[b]);
        if (offset < size * used && offset % size == 0) return true;
    }
    return false;
}

} // namespace pool_registry

} // namespace tarrowen
