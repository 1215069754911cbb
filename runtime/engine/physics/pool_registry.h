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

// Whether the address is record `size` bytes apart from `block`, one of the first `count`.
inline bool in_block(const void *block, u64 size, u32 count, const void *address) {
    const uintptr_t offset = uintptr_t(address) - uintptr_t(block);
    return offset < size * count && offset % size == 0;
}

} // namespace pool_registry

} // namespace tarrowen
