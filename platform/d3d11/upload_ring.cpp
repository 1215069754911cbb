/*
 * Hands out upload memory by moving an offset through the current chunk, and turns to another
 * chunk when a request no longer fits. allocate and unpin raise a chunk's last_serial, pin raises
 * its pin count, and reuse_or_create consults both to find chunks that the GPU and the dynamic
 * buffers are finished with.
 */
#include "d3d11/upload_ring.h"

#include "d3d11/driver_call.h"

#include <cstdlib>

namespace tarrowen::d3d11 {

namespace {

UploadChunk *create_upload_chunk(ID3D12Device *device, u64 size) {
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource *buffer = nullptr;
    DriverCall call;
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_ID3D12Resource,
                                               reinterpret_cast<void **>(&buffer))))
        return nullptr;
    void *cpu = nullptr;
    // The empty range says the CPU reads nothing back; the buffer stays mapped for the chunk's
    // whole life.
    const D3D12_RANGE nothing_read = {0, 0};
    UploadChunk *chunk = static_cast<UploadChunk *>(calloc(1, sizeof(UploadChunk)));
    if (!chunk || FAILED(buffer->Map(0, &nothing_read, &cpu))) {
        free(chunk);
        buffer->Release();
        return nullptr;
    }
    *chunk = {buffer, static_cast<u8 *>(cpu), buffer->GetGPUVirtualAddress(), size, 0, 0, 0};
    return chunk;
}

} // namespace

// Waits for nothing and ignores pins, so the GPU must be finished with the chunks beforehand.
void UploadRing::release() {
    for (u32 i = 0; i < _count; ++i) {
        _chunks[i]->buffer->Release();
        free(_chunks[i]);
    }
    free(_chunks);
    _chunks = nullptr;
    _count = 0;
    _current = nullptr;
}

bool UploadRing::reuse_or_create(u64 size, u64 completed) {
    if (size <= CHUNK_SIZE) {
        for (u32 i = 0; i < _count; ++i) {
            UploadChunk *c = _chunks[i];
            if (c != _current && c->size == CHUNK_SIZE && c->pins == 0 && c->last_serial <= completed) {
                c->used = 0;
                _current = c;
                return true;
            }
        }
    }
    // Dedicated chunks of large requests are dropped once idle rather than kept for reuse.
    for (u32 i = 0; i < _count;) {
        UploadChunk *c = _chunks[i];
        if (c->size != CHUNK_SIZE && c != _current && c->pins == 0 && c->last_serial <= completed) {
            c->buffer->Release();
            free(c);
            // The last chunk fills the gap, so i stays put to examine it next.
            _chunks[i] = _chunks[--_count];
        } else {
            ++i;
        }
    }
    // The array grows before the chunk is made, so a failed realloc leaves no new chunk to clean
    // up.
    UploadChunk **grown = static_cast<UploadChunk **>(realloc(_chunks, (_count + 1) * sizeof(UploadChunk *)));
    if (!grown) return false;
    _chunks = grown;
    UploadChunk *chunk = create_upload_chunk(_device, size > CHUNK_SIZE ? size : u64(CHUNK_SIZE));
    if (!chunk) return false;
    _chunks[_count++] = chunk;
    _current = chunk;
    return true;
}

bool UploadRing::allocate(u64 size, u64 alignment, u64 serial, ID3D12Fence *progress, UploadAllocation &out) {
    if (size == 0) size = 1;
    u64 offset = 0;
    // Rounds up by division, as the alignment need not be a power of two: used = 100 with
    // alignment 48 gives 144.
    if (_current) offset = (_current->used + alignment - 1) / alignment * alignment;
    if (!_current || offset + size > _current->size) {
        if (!reuse_or_create(size, progress ? progress->GetCompletedValue() : 0)) return false;
        offset = 0;
    }
    _current->used = offset + size;
    // Kept at the highest serial seen, so an older one cannot make the chunk look idle early.
    if (_current->last_serial < serial) _current->last_serial = serial;
    out.buffer = _current->buffer;
    out.offset = offset;
    out.cpu = _current->cpu + offset;
    out.gpu = _current->gpu + offset;
    out.chunk = _current;
    return true;
}

void UploadRing::pin(const UploadAllocation &allocation) {
    if (allocation.chunk) ++allocation.chunk->pins;
}

void UploadRing::unpin(const UploadAllocation &allocation, u64 serial) {
    UploadChunk *c = allocation.chunk;
    if (!c) return;
    // Has to match an earlier pin, or the unsigned count would wrap.
    --c->pins;
    if (c->last_serial < serial) c->last_serial = serial;
}

} // namespace tarrowen::d3d11
