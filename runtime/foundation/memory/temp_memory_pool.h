#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// One block of a temp memory pool. The frame range lets the pool tell whether an open frame may
// still point into the block.
struct TempPoolBlock {
    u64 pointer;
    u64 size;
    u64 used; // bytes taken from the start
    u32 first_frame;
    u32 last_frame;
};

enum : u32 { TEMP_NO_FRAME = 0xFFFFFFFF };

// A thread's stack of scratch blocks. Temp allocators open frames in it and bump-allocate from the
// top block; closing frames gives the top blocks back. One thread only, no locks.
class TempMemoryPool {
public:
    // `backing` gives the blocks (the page allocator) and `block_size` is their minimum size;
    // the pool's arrays live on `array_allocator`.
    TempMemoryPool(Allocator &backing, u64 block_size, Allocator &array_allocator);
    ~TempMemoryPool();
    TempMemoryPool(const TempMemoryPool &) = delete;
    TempMemoryPool &operator=(const TempMemoryPool &) = delete;

    // Opens a frame and returns its id.
    u32 begin_frame();
    // Takes `size` bytes for the open frame `frame`.
    void *allocate(u64 size, u32 alignment, u32 frame);
    // Closes `frame` (frames may close out of order) and releases the top blocks no open frame uses.
    void end_frame(u32 frame);

    u64 total_bytes() const;
    u64 used_bytes() const;

    Allocator *backing;
    u32 next_frame_id;
    u64 block_size;
    Array<TempPoolBlock> blocks;
    Array<u32> open_frames; // oldest first
    u32 max_free_blocks;
    Array<TempPoolBlock> free_blocks;

private:
    void push_block(u64 size, u32 frame);
    bool can_release_top() const;
};

// Frame ids wrap from 0xFFFFFFFE to 0; `a` is later than `b` within a quarter of the id range.
inline bool temp_frame_is_later(u32 a, u32 b) {
    return a - b - 1 < 0x40000000u;
}

} // namespace tarrowen
