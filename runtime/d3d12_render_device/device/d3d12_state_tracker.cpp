/*
 * Tracks the state each resource needs while a command list is being recorded, so that lists can
 * be recorded before their order of execution is known. The first use of a resource records its
 * state without a barrier; later uses add barriers to a batch, which flush hands to the list. At
 * submission resolve compares the first-use states with the states stored in the resources, emits
 * the barriers between them and stores the final states. Resolve leaves the entries in place, so
 * clear has to run before the tracker serves another recording.
 */
#include "d3d12_render_device/device/d3d12_state_tracker.h"

#include "foundation/memory/temp_allocator.h"

namespace tarrowen {

// Flags and subresource pass through unchanged, because the tracker's Split values and ALL equal
// Direct3D's barrier flags and its all-subresources index.
D3D12_RESOURCE_BARRIER transition_barrier(u32 flags, ID3D12Resource *resource, u32 subresource, u32 before,
                                          u32 after) {
    D3D12_RESOURCE_BARRIER b = {};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Flags = D3D12_RESOURCE_BARRIER_FLAGS(flags);
    b.Transition.pResource = resource;
    b.Transition.Subresource = subresource;
    b.Transition.StateBefore = D3D12_RESOURCE_STATES(before);
    b.Transition.StateAfter = D3D12_RESOURCE_STATES(after);
    return b;
}

void add_transition(Array<D3D12_RESOURCE_BARRIER> &list, ID3D12Resource *resource, u32 before, u32 after,
                    Array<D3D12_RESOURCE_BARRIER> *reverse) {
    // The scan reads the transition member of each barrier, so the list may hold nothing but
    // transition barriers. Returning before either append also keeps the list and its reverse
    // paired.
    for (const D3D12_RESOURCE_BARRIER &b : list)
        if (b.Transition.pResource == resource) return;
    list.push_back(transition_barrier(0, resource, d3d12_state_tracker::ALL, before, after));
    if (reverse) reverse->push_back(transition_barrier(0, resource, d3d12_state_tracker::ALL, after, before));
}

d3d12_state_tracker::d3d12_state_tracker(Allocator &a)
    : allocator(&a), whole(a), per_subresource(a), batch(a) {
    whole.rehash(137);
    per_subresource.rehash(68);
    batch.reserve(BATCH);
}

void d3d12_state_tracker::add(u32 flags, ID3D12Resource *resource, u32 subresource, u32 before, u32 after) {
    // A bound list takes the full batch before the new barrier goes in, which keeps barriers in
    // recording order. With no bound list the batch grows past BATCH.
    if (bound && batch.size() >= BATCH) flush(bound);
    batch.push_back(transition_barrier(flags, resource, subresource, before, after));
}

void d3d12_state_tracker::flush(ID3D12GraphicsCommandList *list) {
    if (batch.size()) list->ResourceBarrier(batch.size(), batch.data());
    batch.clear();
}

void d3d12_state_tracker::transition(d3d12_resource *r, u32 state, u32 split, u32 extra) {
    if (r->subresource_count) {
        transition_subresource(r, ALL, state, split);
        return;
    }
    const u32 found = whole.find(r);
    // A first use cannot begin a split, since the state before it is unknown here; BEGIN_ONLY is
    // stored as NONE.
    if (found == HASH_MAP_END) {
        // The first use is resolved at submission.
        whole[r] = {r, state, state, extra, split == BEGIN_ONLY ? u32(NONE) : split, owner};
        return;
    }
    WholeEntry &e = whole.entries[found].value;
    if (e.current == state && e.split == NONE) return;
    if (e.split == NONE && split == END_ONLY) return;
    u32 flags;
    // An open split is ended by the next transition whatever split it asks for, so that call must
    // name the same target state as the call that began it.
    if (e.split == BEGIN_ONLY) {
        flags = END_ONLY;
        e.split = NONE;
    } else {
        flags = split;
        if (split == BEGIN_ONLY) e.split = BEGIN_ONLY;
    }
    const u32 before = e.current;
    // A begun split leaves the state where it was until its end.
    if (flags != BEGIN_ONLY) e.current = state;
    add(flags, r->resource, ALL, before, state | extra);
}

// Unlike a whole entry, this one has a first and a current state per subresource. With four
// subresources, a first use of index 2 in state S gives first = {UNTOUCHED, UNTOUCHED, S,
// UNTOUCHED}. Moving ALL to T then emits one barrier, S to T for index 2, while the other three
// record T as their first use.
void d3d12_state_tracker::transition_subresource(d3d12_resource *r, u32 subresource, u32 state, u32 flags) {
    const u32 n = r->subresource_count;
    const u32 found = per_subresource.find(r);
    if (found == HASH_MAP_END) {
        SubresourceEntry e = {};
        e.resource = r;
        e.owner = owner;
        for (u32 i = 0; i < d3d12_resource::MAX_TRACKED_SUBRESOURCES; ++i) {
            const bool touched = subresource == ALL ? i < n : i == subresource;
            const u32 v = touched ? state : (subresource == ALL ? 0u : u32(UNTOUCHED));
            e.first[i] = e.current[i] = v;
        }
        per_subresource[r] = e;
        return;
    }
    SubresourceEntry &e = per_subresource.entries[found].value;
    const u32 from = subresource == ALL ? 0 : subresource;
    const u32 to = subresource == ALL ? n : subresource + 1;
    for (u32 i = from; i < to; ++i) {
        if (e.current[i] == state) continue;
        if (e.current[i] == UNTOUCHED)
            e.first[i] = state;
        else
            add(flags, r->resource, i, e.current[i], state);
        e.current[i] = state;
    }
}

// Tells whether resolve would emit a barrier. On false, resolve still has final states to store: a
// resource that enters in its global state and leaves in another needs no barrier here.
bool d3d12_state_tracker::pending(bool by_owner, u32 owner_index) const {
    for (const auto &entry : whole) {
        const WholeEntry &e = entry.value;
        if (by_owner && e.owner != owner_index) continue;
        if (e.first != e.resource->state) return true;
    }
    for (const auto &entry : per_subresource) {
        const SubresourceEntry &e = entry.value;
        if (by_owner && e.owner != owner_index) continue;
        for (u32 i = 0; i < e.resource->subresource_count; ++i)
            if (e.first[i] != UNTOUCHED && e.first[i] != e.resource->subresource_states[i]) return true;
    }
    return false;
}

void d3d12_state_tracker::resolve(ID3D12GraphicsCommandList *list, bool by_owner, u32 owner_index) {
    if (whole.count == 0 && per_subresource.count == 0) return;
    TempAllocator temp;
    Array<D3D12_RESOURCE_BARRIER> barriers(temp);
    // Room for the worst case: one barrier per whole entry and one per tracked subresource of the
    // others.
    barriers.reserve(whole.count + per_subresource.count * d3d12_resource::MAX_TRACKED_SUBRESOURCES);
    for (auto &entry : whole) {
        WholeEntry &e = entry.value;
        if (by_owner && e.owner != owner_index) continue;
        d3d12_resource &r = *e.resource;
        const u32 flags = r.split_pending == 1 ? u32(END_ONLY) : e.split;
        if (r.state != e.first)
            barriers.push_back(transition_barrier(flags, r.resource, ALL, r.state, e.first | e.extra));
        if (!(by_owner && flags == BEGIN_ONLY && e.first == e.current)) {
            r.state = e.current;
            if (r.subresource_states)
                for (u32 i = 0; i < d3d12_resource::MAX_TRACKED_SUBRESOURCES; ++i)
                    r.subresource_states[i] = e.current;
        }
        // Carries a split across recordings. If one recording begins A to B and stops, the
        // resource stays in A with split_pending 1; the next recording that first needs B then
        // gets the END_ONLY barrier from A to B, and the mark returns to 0.
        r.split_pending = flags == END_ONLY ? 0 : flags;
    }
    for (auto &entry : per_subresource) {
        SubresourceEntry &e = entry.value;
        if (by_owner && e.owner != owner_index) continue;
        d3d12_resource &r = *e.resource;
        for (u32 i = 0; i < r.subresource_count; ++i) {
            const u32 global = r.subresource_states[i], first = e.first[i];
            if (first != UNTOUCHED && first != global)
                barriers.push_back(transition_barrier(0, r.resource, i, global, first));
            // Subresources this recording never touched keep their global state.
            if (e.current[i] != UNTOUCHED) r.subresource_states[i] = e.current[i];
        }
    }
    if (barriers.size()) list->ResourceBarrier(barriers.size(), barriers.data());
}

void d3d12_state_tracker::clear() {
    TempAllocator temp;
    // Keys are gathered first because removing entries while iterating would change the map under
    // the loop.
    Array<d3d12_resource *> keys(temp);
    for (auto &entry : whole)
        keys.push_back(entry.key);
    for (d3d12_resource *k : keys)
        whole.remove(k);
    keys.clear();
    for (auto &entry : per_subresource)
        keys.push_back(entry.key);
    for (d3d12_resource *k : keys)
        per_subresource.remove(k);
    batch.clear();
}

} // namespace tarrowen
