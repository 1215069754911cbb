/*
 * Bump-allocates scratch memory from a stack of blocks, each tagged with the range of frames that
 * took memory from it. Closing a frame pops blocks off the top for as long as no open frame can
 * lie in the top block's range. A popped block is kept for reuse up to `max_free_blocks`, and the
 * rest go back to `backing`.
 */
#include "foundation/memory/temp_memory_pool.h"

namespace tarrowen {

TempMemoryPool::TempMemoryPool(Allocator &backing_, u64 block_size_, Allocator &array_allocator)
    : backing(&backing_), next_frame_id(0), block_size(block_size_), blocks(array_allocator),
      open_frames(array_allocator), max_free_blocks(1), free_blocks(array_allocator) {
    free_blocks.reserve(1);
}

TempMemoryPool::~TempMemoryPool() {
    // Blocks still in `blocks` are not returned here. Closing the last open frame empties that
    // array, so the frames must be closed before the pool goes.
    for (TempPoolBlock &b : free_blocks)
        backing->deallocate(reinterpret_cast<void *>(b.pointer));
}

u32 TempMemoryPool::begin_frame() {
    u32 frame = next_frame_id;
    // 0xFFFFFFFF is skipped, since it is TEMP_NO_FRAME and would make an open frame look unopened.
    next_frame_id = frame == 0xFFFFFFFE ? 0 : frame + 1;
    open_frames.push_back(frame);
    return frame;
}

void TempMemoryPool::push_block(u64 size, u32 frame) {
    u64 wanted = size > block_size ? size : block_size;
    TempPoolBlock block = {0, 0, 0, frame, frame};
    // Just the last free block is tried; one that is too small stays in the list and a new block
    // is taken.
    if (!free_blocks.empty() && free_blocks.back().size >= wanted) {
        block.pointer = free_blocks.back().pointer;
        block.size = free_blocks.back().size;
        free_blocks.pop_back();
    } else {
        MemoryBlock m = backing->allocate(wanted, 4);
        block.pointer = u64(m.pointer);
        // A reported size of 0 falls back on the size asked for, while a larger one lets the pool
        // use the extra room.
        block.size = m.size ? m.size : wanted;
    }
    blocks.push_back(block);
}

void *TempMemoryPool::allocate(u64 size, u32 alignment, u32 frame) {
    if (blocks.empty()) push_block(size, frame);
    TempPoolBlock *top = &blocks.back();
    top->used = (top->used + alignment - 1) & ~u64(alignment - 1);
    if (top->used + size > top->size) {
        push_block(size, frame);
        top = &blocks.back();
    }
    void *p = reinterpret_cast<void *>(top->pointer + top->used);
    top->used += size;
    // An older frame may allocate while a newer one is open, so the range grows at either end:
    // frame 3 taking from a block of frame 5 makes it 3 to 5.
    if (temp_frame_is_later(frame, top->last_frame)) top->last_frame = frame;
    if (temp_frame_is_later(top->first_frame, frame)) top->first_frame = frame;
    return p;
}

// The top block can go when its whole range is older than the oldest open frame or newer than the
// newest. The test errs towards keeping: with frames 3 and 7 open, a block of frames 4 to 6 stays.
bool TempMemoryPool::can_release_top() const {
    if (blocks.empty()) return false;
    if (open_frames.empty()) return true;
    const TempPoolBlock &top = blocks[blocks.size() - 1];
    return temp_frame_is_later(open_frames[0], top.last_frame) ||
           temp_frame_is_later(top.first_frame, open_frames[open_frames.size() - 1]);
}

void TempMemoryPool::end_frame(u32 frame) {
    if (!open_frames.empty() && open_frames.back() == frame) {
        open_frames.pop_back();
    } else {
        for (u32 &f : open_frames) {
            if (f == frame) {
                open_frames.erase(&f);
                break;
            }
        }
    }
    // One close can release several blocks, because those under a top block that was still in use
    // had to wait for it.
    while (can_release_top()) {
        if (free_blocks.size() < max_free_blocks)
            free_blocks.push_back(blocks.back());
        else
            backing->deallocate(reinterpret_cast<void *>(blocks.back().pointer));
        blocks.pop_back();
    }
}

u64 TempMemoryPool::total_bytes() const {
    u64 total = 0;
    for (const TempPoolBlock &b : blocks)
        total += b.size;
    for (const TempPoolBlock &b : free_blocks)
        total += b.size;
    return total;
}

// Includes alignment padding, but not the kept free blocks, which `total_bytes` does count.
u64 TempMemoryPool::used_bytes() const {
    u64 used = 0;
    for (const TempPoolBlock &b : blocks)
        used += b.used;
    return used;
}

} // namespace tarrowen
