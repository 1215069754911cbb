#pragma once

#include "d3d12/d3d12.h"
#include "foundation/types.h"

namespace tarrowen {

// One GPU resource as textures, targets and buffers share it, with the states the submitted
// work left it in.
struct d3d12_resource {
    enum : u32 { MAX_TRACKED_SUBRESOURCES = 16 };

    u32 srv_dimension = 0;
    ID3D12Resource *resource = nullptr;
    u32 state = 0;         // of the whole resource
    u32 split_pending = 0; // a resolved begin-only barrier of the whole resource awaits its end
    u32 *subresource_states = nullptr;
    // 0: tracked as a whole; else the subresources tracked one by one.
    u32 subresource_count = 0;
    u64 name_hash = 0;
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
