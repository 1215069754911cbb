#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"

namespace tarrowen {

struct RenderResource;

// The per-frame data of one dynamic buffer (a virtual slot of the resource context) and where its
// last upload put it.
struct DynamicBuffer {
    const void *data;
    u32 size;                                 // bytes
    u32 stride;                               // a vertex buffer's stride, an index buffer's DXGI format
    D3D12_SHADER_RESOURCE_VIEW_DESC raw_view; // raw buffers
    ID3D12Resource *upload_buffer;            // of the last upload
    u32 upload_offset;
    u64 gpu_address;
};

// The dynamic buffers of one range: an entry per virtual slot and a dirty bit per entry, set by an
// update and cleared by the upload the first bind makes.
struct DynamicResourceTable {
    explicit DynamicResourceTable(Allocator &a) : entries(a), dirty(a) {}
    // Sizes the table for `slots` virtual slots and clears every dirty bit; entries keep their data.
    void reset(u32 slots) {
        entries.resize(slots);
        dirty.resize((slots + 31) / 32);
        for (u32 &w : dirty)
            w = 0;
    }
    bool is_dirty(u32 slot) const { return (dirty[slot / 32] >> (slot % 32)) & 1; }
    void set_dirty(u32 slot) { dirty[slot / 32] |= 1u << (slot % 32); }
    void clear_dirty(u32 slot) { dirty[slot / 32] &= ~(1u << (slot % 32)); }

    Array<DynamicBuffer> entries;
    Array<u32> dirty;
};

// The dynamic updates a range noted in its pre-pass, the last one per handle.
struct DynamicDataBindings {
    explicit DynamicDataBindings(Allocator &a) : handles(a), descriptors(a), data(a), positions(a) {}
    Array<u32> handles;
    Array<const RenderResource *> descriptors;
    Array<const void *> data;
    u32 count = 0;
    HashMap<u32, u32> positions; // handle to position
};

// Notes the update: it replaces an earlier one of the same handle, or is appended.
void bind_dynamic_data(DynamicDataBindings &bindings, const RenderResource *descriptor, const void *data);

// Copies the buffer's data into the calling thread's constant ring (the spill ring when that is
// full), 16-aligned, and points the entry at the copy. False (nothing written) when neither ring
// has room.
bool upload_dynamic_data(DynamicBuffer &buffer);

} // namespace tarrowen
