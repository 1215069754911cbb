/*
 * Keeps a cache of render targets that serve as readable copies of targets currently bound for
 * drawing. A caller derives a description from the source record, and copy_to_intermediate looks
 * up or creates the matching target and records the copy with its state transitions. The cached
 * records belong to the resource context and live until release_intermediate_targets.
 */
#include "d3d12_render_device/device/d3d12_intermediate_target.h"

#include "d3d12_render_device/device/d3d12_state_tracker.h"

#include <cstring>

namespace tarrowen {

namespace {

// Format, kind, source word, width, height, layers and mips; then sample count and quality.
bool same_target(const RenderTargetDescription &a, const RenderTargetDescription &b) {
    // Bytes 0 to 7 and 36 to 67 are left out, so descriptions that differ only there share one
    // intermediate. The offsets depend on the struct's layout and must change with it.
    const u8 *x = reinterpret_cast<const u8 *>(&a), *y = reinterpret_cast<const u8 *>(&b);
    return memcmp(x + 8, y + 8, 28) == 0 && memcmp(x + 68, y + 68, 8) == 0;
}

} // namespace

RenderTargetDescription intermediate_description(const d3d12_gpu_record &source) {
    const D3D12_RESOURCE_DESC d = source.resource->resource->GetDesc();
    RenderTargetDescription t = {};
    t.resource = {RenderResource::RENDER_TARGET, render_resource_handle::NONE};
    t.format = source.format;
    t.image_kind = d.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : 0;
    t.width = u32(d.Width);
    t.height = d.Height;
    // For a 3D texture this field is the depth, otherwise the array size; image_kind tells the two
    // apart.
    t.layers = d.DepthOrArraySize;
    t.mip_levels = d.MipLevels;
    t.sample_count = d.SampleDesc.Count;
    t.sample_quality = d.SampleDesc.Quality;
    t.swap_chain = 0xFFFFFFFF;
    return t;
}

d3d12_gpu_record *find_intermediate_target(d3d12_resource_context &c, const RenderTargetDescription &d) {
    // The lock is held through creation, so two threads asking for the same description cannot
    // both make a target.
    ScopedLock l(c.intermediate_lock);
    for (IntermediateTarget *t : c.intermediate_targets)
        if (same_target(t->description, d)) return &t->record;
    IntermediateTarget *t = make_new<IntermediateTarget>(*c.allocator);
    t->description = d;
    t->record = {};
    c.creators[RenderResource::RENDER_TARGET].create(c, t->record, t->description.resource);
    t->record.valid = 1;
    // The list holds pointers, so the record addresses handed out stay valid when it grows.
    c.intermediate_targets.push_back(t);
    return &t->record;
}

d3d12_gpu_record *copy_to_intermediate(ID3D12GraphicsCommandList *list, d3d12_resource_context &c,
                                       d3d12_state_tracker &tracker, u32 &pending_copies,
                                       const RenderTargetDescription &d, d3d12_gpu_record &source) {
    d3d12_gpu_record *copy = find_intermediate_target(c, d);
    // With no copy pending, the intermediate is returned with the contents it already has. If
    // creation gave no resource, the counter is left alone and the caller gets a record without
    // one.
    if (pending_copies == 0 || !copy->resource) return copy;
    tracker.transition(copy->resource, D3D12_RESOURCE_STATE_COPY_DEST);
    tracker.transition(source.resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
    // Both barriers must be in the command list before the copy that depends on them.
    tracker.flush(list);
    list->CopyResource(copy->resource->resource, source.resource->resource);
    // The source is still bound as a target, so it must be writable again before the next draw.
    tracker.transition(source.resource,
                       source.depth ? D3D12_RESOURCE_STATE_DEPTH_WRITE : D3D12_RESOURCE_STATE_RENDER_TARGET);
    tracker.flush(list);
    --pending_copies;
    return copy;
}

void release_intermediate_targets(d3d12_resource_context &c) {
    // No lock is taken here, so no other thread may still be looking up targets.
    for (IntermediateTarget *t : c.intermediate_targets) {
        c.creators[RenderResource::RENDER_TARGET].release(c, t->record);
        make_delete(*c.allocator, t);
    }
    c.intermediate_targets.clear();
}

} // namespace tarrowen
