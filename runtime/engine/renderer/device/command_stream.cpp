/*
 * Manages the memory behind a stream of records through construction, growth, reset and
 * destruction. With a pool the bytes live in a block, and from_pool tells whether one is held;
 * without a pool they live in an allocator buffer, which reset keeps.
 */
#include "engine/renderer/device/command_stream.h"

#include <cstring>

namespace tarrowen {

CommandStream::CommandStream(Allocator &a, u32 initial_capacity, RpsDataPool *pool_)
    : allocator(&a), data(nullptr), capacity(0), size(0), read_position(0),
      pool(pool_), block{0, nullptr, nullptr}, from_pool(0), grow_callback(nullptr),
      callback_user_data(nullptr) {
    if (pool) {
        pool->allocate(block, initial_capacity, nullptr);
        data = static_cast<u8 *>(block.memory);
        capacity = block.size;
        from_pool = 1;
    } else {
        data = static_cast<u8 *>(allocator->allocate(initial_capacity, 16).pointer);
        capacity = initial_capacity;
    }
}

CommandStream::~CommandStream() {
    if (from_pool)
        RpsDataPool::release(block);
    else if (!pool)
        allocator->deallocate(data);
}

void CommandStream::grow(u32 needed) {
    if (needed < capacity) return;
    if (grow_callback) grow_callback(callback_user_data, needed);
    const u32 doubled = 2 * capacity + 10;
    // From a capacity of 100, a need of 150 gives 210 and a need of 500 gives 500.
    const u32 new_capacity = doubled > needed ? doubled : needed;
    if (pool) {
        // After a reset no block is held, so there is no old one to pass.
        pool->allocate(block, new_capacity, from_pool ? &block : nullptr);
        data = static_cast<u8 *>(block.memory);
        capacity = block.size;
        from_pool = 1;
        return;
    }
    u8 *grown = static_cast<u8 *>(allocator->allocate(new_capacity, 16).pointer);
    if (data) memcpy(grown, data, capacity);
    allocator->deallocate(data);
    data = grown;
    capacity = new_capacity;
}

void CommandStream::reset() {
    size = 0;
    read_position = 0;
    if (from_pool) {
        RpsDataPool::release(block);
        from_pool = 0;
        // Zero capacity forces the next write through grow, which replaces the stale data pointer.
        capacity = 0;
    }
}

} // namespace tarrowen
