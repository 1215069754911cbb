#pragma once

#include "d3d12/d3d12.h"
#include "foundation/types.h"

namespace tarrowen {

// Heap properties of a heap type, on the one node.
inline D3D12_HEAP_PROPERTIES heap_properties(D3D12_HEAP_TYPE type) {
    return {type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
}

// The description of a plain buffer of `width` bytes.
inline D3D12_RESOURCE_DESC buffer_description(u64 width) {
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

// One GPU resource as textures, targets and buffers share it, with the states the submitted
// work left it in.
struct d3d12_resource {
    enum : u32 { MAX_TRACKED_SUBRESOURCES = 16 };

    u32 srv_dimension = 0;
    // The mark of the last upload batch flush period that moved it into a copy state; beside the
    // resource and its state, which a staged copy reads with it.
    u32 flush_mark = 0;
    ID3D12Resource *resource = nullptr;
    u32 state = 0;         // of the whole resource
    u32 split_pending = 0; // a resolved begin-only barrier of the whole resource awaits its end
    u32 *subresource_states = nullptr;
    // 0: tracked as a whole; else the subresources tracked one by one.
    u32 subresource_count = 0;
    u64 name_hash = 0;
    // Copies staged into this buffer-pool page and not yet flushed (atomic): the page stays while
    // any is left.
    u32 staged_copies = 0;
    u32 subresource_storage[MAX_TRACKED_SUBRESOURCES] = {};

    // Sets the resource and its state. A resource of 2 to 16 subresources is tracked one by one;
    // more than a tracker entry holds, and it is tracked as a whole.
    void init(ID3D12Resource *r, u32 initial_state, u32 subresources) {
        resource = r;
        state = initial_state;
        split_pending = 0;
        subresource_count = subresources > 1 && subresources <= MAX_TRACKED_SUBRESOURCES ? subresources : 0;
        subresource_states = subresource_storage;
        for (u32 &s : subresource_storage)
            s = initial_state;
    }
};

} // namespace tarrowen
