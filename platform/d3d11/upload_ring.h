#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::d3d11 {

struct UploadChunk;

// A piece of CPU-written memory the GPU reads: a place in an upload-heap buffer.
struct UploadAllocation {
    ID3D12Resource *buffer = nullptr;
    u64 offset = 0;
    u8 *cpu = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS gpu = 0; // the buffer's address plus the offset
    UploadChunk *chunk = nullptr;
};

// Upload memory of one context: chunks of upload-heap buffers handed out front to back. A chunk is
// used again once the GPU has finished the last submission that read it (`completed` serial) and
// no dynamic buffer still keeps its data there (pins). Requests larger than a chunk get a chunk
// of their own.
class UploadRing {
public:
    void init(ID3D12Device *device) { _device = device; }
    void release();

    // Memory for `size` bytes at a multiple of `alignment` (any, not only powers of two) that the
    // submission `serial` reads. `progress` (may be null: nothing finished) reaches each submission's
    // serial once the GPU has finished it; it is read only when the current chunk is full, as
    // reading it takes the driver's lock. False when no buffer could be made.
    bool allocate(u64 size, u64 alignment, u64 serial, ID3D12Fence *progress, UploadAllocation &out);
    // A dynamic buffer's data lives on in its chunk until it is unpinned at `serial` (the last
    // submission that may have read it is then at most that one).
    static void pin(const UploadAllocation &allocation);
    static void unpin(const UploadAllocation &allocation, u64 serial);

    u32 chunk_count() const { return _count; }

private:
    enum : u64 { CHUNK_SIZE = 4u << 20 };
    bool reuse_or_create(u64 size, u64 completed);

    ID3D12Device *_device = nullptr;
    UploadChunk **_chunks = nullptr;
    u32 _count = 0;
    UploadChunk *_current = nullptr;
};

struct UploadChunk {
    ID3D12Resource *buffer;
    u8 *cpu;
    // Kept, as asking the driver takes its lock.
    D3D12_GPU_VIRTUAL_ADDRESS gpu;
    u64 size;
    u64 used;
    u64 last_serial;
    u32 pins;
};

} // namespace tarrowen::d3d11
