#pragma once

#include "d3d12_render_device/device/d3d12_resource.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"

namespace tarrowen {

// The states one recording needs its resources in. While a list is recorded it keeps each
// resource's first-use state and the state it leaves it in, batching the transitions inside the
// list; at submission, in execution order, `resolve` moves the resources from their global
// states into the first-use states and writes the final states back.
class d3d12_state_tracker {
public:
    enum : u32 { UNTOUCHED = 0xFFFFFFFFu, ALL = 0xFFFFFFFFu, BATCH = 50 };
    enum Split : u32 { NONE = 0, BEGIN_ONLY = 1, END_ONLY = 2 };

    struct WholeEntry {
        d3d12_resource *resource;
        u32 first, current, extra, split, owner;
    };
    struct SubresourceEntry {
        d3d12_resource *resource;
        u32 first[d3d12_resource::MAX_TRACKED_SUBRESOURCES];
        u32 current[d3d12_resource::MAX_TRACKED_SUBRESOURCES];
        u32 owner;
    };

    explicit d3d12_state_tracker(Allocator &allocator);

    void transition(d3d12_resource *r, u32 state) { transition(r, state, NONE, 0); }
    void transition(d3d12_resource *r, u32 state, u32 split, u32 extra);
    void transition_subresource(d3d12_resource *r, u32 subresource, u32 state, u32 flags);

    // The list the batch goes to when it is full (the recording's current list); null keeps
    // collecting.
    void bind(ID3D12GraphicsCommandList *list) { bound = list; }
    // Records and empties the barrier batch.
    void flush(ID3D12GraphicsCommandList *list);

    void resolve(ID3D12GraphicsCommandList *list) { resolve(list, false, 0); }
    void resolve_owner(ID3D12GraphicsCommandList *list, u32 owner_index) { resolve(list, true, owner_index); }
    bool has_pending() const { return pending(false, 0); }
    bool has_pending(u32 owner_index) const { return pending(true, owner_index); }
    void clear();

    Allocator *allocator;
    u32 owner = 0;
    HashMap<d3d12_resource *, WholeEntry> whole;
    HashMap<d3d12_resource *, SubresourceEntry> per_subresource;
    Array<D3D12_RESOURCE_BARRIER> batch;
    ID3D12GraphicsCommandList *bound = nullptr;

private:
    void add(u32 flags, ID3D12Resource *resource, u32 subresource, u32 before, u32 after);
    void resolve(ID3D12GraphicsCommandList *list, bool by_owner, u32 owner_index);
    bool pending(bool by_owner, u32 owner_index) const;
};

// A transition barrier.
D3D12_RESOURCE_BARRIER transition_barrier(u32 flags, ID3D12Resource *resource, u32 subresource, u32 before,
                                          u32 after);
// Appends the transition of the whole resource unless the list already moves that resource; the
// way back goes to `reverse` when given.
void add_transition(Array<D3D12_RESOURCE_BARRIER> &list, ID3D12Resource *resource, u32 before, u32 after,
                    Array<D3D12_RESOURCE_BARRIER> *reverse);

} // namespace tarrowen
