/*
 * Keeps returned data blocks on one free list per size class and hands them out again with their
 * data and capacity unchanged. Blocks still on a list are destroyed with the pool.
 */
#include "engine/renderer/resources/shader_data_pool.h"

namespace tarrowen {

namespace {

// The first class that holds `size`, or CLASS_COUNT.
u32 size_class(u32 size) {
    u32 c = 0;
    while (c < ShaderDataPool::CLASS_COUNT && ShaderDataPool::CLASS_SIZES[c] < size)
        ++c;
    return c;
}

} // namespace

ShaderDataPool::ShaderDataPool(Allocator &a)
    : free_lists{Array<ShaderDataBlock *>(a), Array<ShaderDataBlock *>(a), Array<ShaderDataBlock *>(a)},
      free_count(0), reused(0), created(0), live(0), allocator(&a) {}

ShaderDataPool::~ShaderDataPool() {
    clear();
}

ShaderDataBlock *ShaderDataPool::allocate(u32 size) {
    ++live;
    const u32 c = size_class(size);
    // Takes the most recently returned block, whose capacity may be below `size`: a 200-byte block
    // can answer a 400-byte request, as both fall in the 512 class. The caller must compare the
    // two before writing.
    if (c < CLASS_COUNT && !free_lists[c].empty()) {
        ShaderDataBlock *b = free_lists[c].back();
        free_lists[c].pop_back();
        --free_count;
        ++reused;
        return b;
    }
    ++created;
    return make_new<ShaderDataBlock>(*allocator, ShaderDataBlock{nullptr, 0, nullptr, 0, 0, nullptr});
}

bool ShaderDataPool::free(ShaderDataBlock *block) {
    const u32 c = size_class(block->capacity);
    // The lists stay unchanged here, so the block still belongs to the caller.
    if (c == CLASS_COUNT) return false;
    free_lists[c].push_back(block);
    ++free_count;
    return true;
}

void ShaderDataPool::destroy(ShaderDataBlock *block) {
    if (block->data) allocator->deallocate(block->data);
    make_delete(*allocator, block);
}

void ShaderDataPool::clear() {
    for (Array<ShaderDataBlock *> &list : free_lists) {
        for (ShaderDataBlock *b : list)
            destroy(b);
        list.clear();
    }
    free_count = 0;
}

} // namespace tarrowen
