#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/memory/allocator.h"

#include <atomic>

namespace tarrowen {

// Upload buffers whose size is known only when an upload happens: each is a committed, mapped
// upload-heap buffer in a numbered slot, stamped by whoever submits the work that reads it and
// released at the end of a frame once the allocator's fence has passed the stamp. As an allocator
// it lets code place data straight into an upload buffer; deallocation frees nothing.
class D3D12IntermediateAllocator final : public Allocator {
public:
    enum : u64 { UNSTAMPED = ~u64(0) };
    struct Slot {
        ID3D12Resource *buffer;
        u8 *address;
    };

    D3D12IntermediateAllocator(ID3D12Device *device, Allocator &backing);
    ~D3D12IntermediateAllocator() override;

    // A slot holding a new mapped buffer of `size` bytes.
    u32 acquire_slot(u64 size);
    // A fresh fence value for a slot (the first is 2); the submitter signals the last one taken.
    u64 next_fence_value() { return ++fence_counter; }
    void stamp(u32 slot, u64 value);
    Slot slot(u32 index);
    // Frees the buffers of every slot whose stamp the fence has reached.
    void release_completed();

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *) override { return 0; }
    u64 allocated_size(void *) override { return 0; }
    // Bytes held in buffers.
    u64 total_size() override;

    Allocator *backing;
    ID3D12Device *device;
    Mutex mutex;
    Array<Slot> slots;
    Array<u64> fence_values;
    Array<u32> free_slots;
    ID3D12Fence *fence = nullptr;
    std::atomic<u64> fence_counter{1};
};

} // namespace tarrowen
