#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/queue.h"
#include "foundation/os/event.h"
#include "foundation/thread/mutex.h"
#include "foundation/types.h"

namespace tarrowen {

// The one lock of every GPU ring: signals and the shared spill ring's allocations take it, so a
// signal never interleaves with a spill allocation.
Mutex &ring_lock();

// Hands out ranges of units from a power-of-two range and never blocks. The GPU's progress comes
// from the ring's own fence: the value signalled for it is (generation << 32) | head, so its
// completion frees everything handed out before that head. Not locked; see allocate_aligned_locked.
class D3D12RingBuffer {
public:
    enum : u32 { FAILED = 0xFFFFFFFFu };

    // Creates the ring's fence on the device; `name` (UTF-8, may be null) names it.
    D3D12RingBuffer(ID3D12Device *device, u32 size, const char *name);
    // A ring over a fence it does not own.
    D3D12RingBuffer(ID3D12Fence *fence, u32 size);
    virtual ~D3D12RingBuffer();
    D3D12RingBuffer(const D3D12RingBuffer &) = delete;
    D3D12RingBuffer &operator=(const D3D12RingBuffer &) = delete;

    // The offset of n units, or FAILED; a shortage first reclaims what the GPU has finished.
    // The common case is a bump below `bump_end`, which the slow path sets to the first position
    // where the full placement rules (wrap, lap, shortage, the size limit) could answer otherwise.
    u32 allocate(u32 n) {
        const u32 h = head;
        if (bump_end - h > n) [[likely]] {
            head = h + n;
            return h & mask;
        }
        return allocate_slow(n);
    }
    // The padding comes from the head before the call, so a wrap to offset 0 leaves it unused.
    // `alignment` is a power of two. A bump never reaches the end of the range, so the aligned
    // head's offset is the aligned offset.
    u32 allocate_aligned(u32 n, u32 alignment) {
        const u32 h = head, at = (h + alignment - 1) & (0u - alignment), end = at + n;
        if (bump_end - h > end - h) [[likely]] {
            head = end;
            return at & mask;
        }
        const u32 r = allocate_slow(end - h);
        return r == FAILED ? FAILED : (r + alignment - 1) & (0u - alignment);
    }
    u32 allocate_aligned_locked(u32 n, u32 alignment);
    // Where allocate(n) puts n units at these positions before reclaiming anything: the offset (or
    // FAILED for a request the ring can never hold) and the new head and wrap marker, or short of
    // room when only a retire could make space.
    struct Placement {
        u32 offset, head, wrap_marker;
        bool short_of_room;
    };
    static Placement placement(u32 units, u32 tail_position, u32 head_position, u32 wrap_position, u32 n);
    // The ring is walked in chunks of a sixteenth: a request that reaches a chunk boundary first
    // reclaims, then, with the head in the tail's lap, starts over at offset 0 if the front holds
    // it and as much again as is in flight, so that the pages the ring touches are about twice
    // what its work in flight needs, not its whole range.
    static u32 chunk_units(u32 units) { return units >= 16 ? units / 16 : 1; }
    // Moves the tail to the head of the newest completed generation; the largest contiguous run
    // of units released, 0 when nothing new completed.
    u32 retire();
    void signal(ID3D12CommandQueue *queue, u64 value);
    // Raises the generation and signals its value with the current head (the end of a frame).
    void signal_next(ID3D12CommandQueue *queue);
    // The value signal_next would signal after raising the generation.
    u64 next_value() { return (u64(++generation) << 32) | head; }
    void wait(u64 value);
    // Forgets everything handed out (a ring that is refilled from scratch).
    void clear() { set_positions(0, 0, 0); }
    // Puts the ring at the given positions (a ring refilled from scratch, or a test's setup).
    void set_positions(u32 tail_position, u32 head_position, u32 wrap_position);

    u32 size, mask;
    // Written only through the allocation calls, retire and set_positions: bump_end depends on them.
    u32 tail = 0, head = 0, wrap_marker = 0;
    ID3D12Device *device;
    ID3D12Fence *fence = nullptr;
    bool fence_owned = false;
    u32 generation = 1;
    u32 retired_generation = 0;
    u64 last_signalled_value = 0;
    os::EventObject event;

private:
    [[gnu::cold]] u32 allocate_slow(u32 n);
    u32 place(u32 n);
    void update_bump_end();

    // allocate(n) is a plain bump at the head while n < bump_end - head; head == bump_end sends
    // every request to the slow path.
    u32 bump_end = 0;

    u32 release_to(u32 position);
    u32 contiguous_free(u32 position, bool first_chunk_only) const;
};

// A ring of bytes in one persistently mapped upload-heap buffer.
class D3D12UploadRingBuffer final : public D3D12RingBuffer {
public:
    D3D12UploadRingBuffer(ID3D12Device *device, D3D12_RESOURCE_STATES initial_state, u32 size,
                          const char *name);
    ~D3D12UploadRingBuffer() override;

    u64 gpu_address(u32 offset) const { return buffer_address + offset; }
    u8 *cpu_address(u32 offset) const { return mapped + offset; }

    ID3D12Resource *buffer = nullptr;
    u8 *mapped = nullptr;
    u64 buffer_address = 0;
    // The emptied copy lists of the last upload batch on this ring's thread, from
    // `batch_allocator` (null: none are kept), for the next batch to fill: batches made each frame
    // then start at the capacity of the last instead of growing from empty.
    Allocator *batch_allocator = nullptr;
    MemoryBlock kept_copies = {}, kept_transitions = {};
};

// A ring of descriptors inside a shader-visible heap, from `base` on.
class D3D12DescriptorRing final : public D3D12RingBuffer {
public:
    D3D12DescriptorRing(Allocator &allocator, ID3D12Device *device, ID3D12DescriptorHeap *heap, u32 base,
                        u32 size, const char *name, bool owns_heap);
    ~D3D12DescriptorRing() override;

    // A view created in a slot (rather than copied there) keeps host memory of the driver's until
    // the slot is written again, which is a lap of the ring later: thousands of frames on a thread
    // that records little. `hold_view` notes such a slot of the latest allocations; once the GPU is
    // done with the frame that wrote it, `release_views` writes `null_view` over it, unless the
    // ring has handed the slot out again since.
    void hold_view(u32 slot);
    void release_views(D3D12_CPU_DESCRIPTOR_HANDLE null_view);

    D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle(u32 slot) const {
        return {cpu_start + SIZE_T(base + slot) * increment};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE gpu_handle(u32 slot) const {
        return {gpu_start + u64(base + slot) * increment};
    }

    ID3D12DescriptorHeap *heap;
    u32 base;
    u32 increment;
    bool owns_heap;
    SIZE_T cpu_start;
    u64 gpu_start;
    // The held slots, oldest first: the ring position and the generation each was written in.
    struct HeldView {
        u32 position, generation;
    };
    Queue<HeldView> held_views;
};

} // namespace tarrowen
