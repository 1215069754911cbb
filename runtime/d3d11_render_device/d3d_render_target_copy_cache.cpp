/*
 * Hands out copies of render targets, so that jobs reading the same source can share one already
 * recorded. copy() looks the source up among the used entries, else takes a free entry of the same
 * shape or makes a new one, then records the copy on the caller's context. end_frame() and
 * reach_layer() turn used entries back into free ones, and the entries themselves live until the
 * destructor. Both free and used hold indices into entries, so entries must keep its order while
 * the cache is in use.
 */
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_texture.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

// The resource handle is not compared, so an entry made for one target can later hold a copy of
// another.
bool same_shape(const RenderTargetDescription &a, const RenderTargetDescription &b) {
    return a.width == b.width && a.height == b.height && a.format == b.format &&
           a.image_kind == b.image_kind && a.source_word == b.source_word && a.layers == b.layers &&
           a.mip_levels == b.mip_levels && a.sample_count == b.sample_count &&
           a.sample_quality == b.sample_quality;
}

} // namespace

D3DRenderTargetCopyCache::D3DRenderTargetCopyCache(D3DRenderDevice &d, D3DTextureCreator &c,
                                                   Allocator &backing)
    : ChildAllocator("D3DRenderTargetCopyCache", backing), device(d), creator(c), entries(*this), free(*this),
      used(*this) {}

D3DRenderTargetCopyCache::~D3DRenderTargetCopyCache() {
    for (Entry *e : entries) {
        creator.destroy_render_target(e->target);
        for (SrvHolder &h : e->target.mip_views)
            h.reset();
        for (SrvHolder &h : e->target.srgb_mip_views)
            h.reset();
        make_delete(*this, e);
    }
    entries.set_capacity(0);
    free.set_capacity(0);
    used.set_capacity(0);
}

D3DRenderTargetCopyCache::Entry *D3DRenderTargetCopyCache::find(u64 k) {
    ScopedLock l(lock);
    for (const Used &u : used)
        if (u.key == k && u.layer == layer) return entries[u.entry];
    return nullptr;
}

// The caller holds the lock, since this moves an index between free and used.
D3DRenderTargetCopyCache::Entry *D3DRenderTargetCopyCache::acquire(u64 k, u32 at,
                                                                   const RenderTargetDescription &source) {
    for (u32 i = 0; i < free.size(); ++i) {
        const u32 index = free[i];
        if (!same_shape(entries[index]->description, source)) continue;
        free.erase(free.begin() + i);
        used.push_back({k, at, index});
        return entries[index];
    }
    Entry *e = make_new<Entry>(*this, *this);
    memcpy(&e->description, &source, sizeof(RenderTargetDescription));
    creator.create_render_target(e->target, e->description);
    // The new entry's index is the size before the push, so this line has to come first.
    used.push_back({k, at, entries.size()});
    entries.push_back(e);
    return e;
}

D3DRenderTarget *D3DRenderTargetCopyCache::copy(D3DRenderContext &context, u32 scope,
                                                const RenderTargetDescription &source_description,
                                                D3DRenderTarget &source) {
    const u64 k = key(scope, source_description.resource.handle);
    Entry *e = nullptr;
    {
        // One lock for the lookup and the taking: two jobs copying one source share its entry.
        ScopedLock l(lock);
        const u32 at = context.job_order ? context.copy_layer : layer;
        for (const Used &u : used)
            if (u.key == k && u.layer == at) {
                e = entries[u.entry];
                break;
            }
        // A copy serves jobs of the same or a later order. One recorded by job 3 is returned as it
        // is to job 5, but job 2 finds 3 <= 2 false, records its own copy into the same entry and
        // lowers copied_order to 2.
        if (e && e->copied_order <= context.job_order) return &e->target;
        if (!e) e = acquire(k, at, source_description);
        e->copied_order = context.job_order;
        e->copied_on = context.context;
    }
    const u32 dimension =
        e->target.resource ? e->target.resource->view_dimension : u32(D3D11_SRV_DIMENSION_UNKNOWN);
    if (dimension != D3D11_SRV_DIMENSION_TEXTURE1D && dimension != D3D11_SRV_DIMENSION_TEXTURE2D &&
        dimension != D3D11_SRV_DIMENSION_TEXTURE3D)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_texture", 520,
                             "tarrowen::D3DRenderTargetCopyCache::copy",
                             "[D3DRenderTargetCopyCache] Unsupported resource type!");
    d3d11::RecordCall record_call;
    context.context->CopyResource(e->target.resource->resource, source.resource->resource);
    --context.copy_counter;
    return &e->target;
}

void D3DRenderTargetCopyCache::end_frame() {
    ScopedLock l(lock);
    free.reserve(entries.size());
    for (const Used &u : used)
        free.push_back(u.entry);
    used.clear();
    ++layer;
}

void D3DRenderTargetCopyCache::reach_layer(u32 current) {
    ScopedLock l(lock);
    free.reserve(entries.size());
    // Entries of the current layer are packed to the front in place; kept never passes the read
    // position, so no unread element is overwritten.
    u32 kept = 0;
    for (const Used &u : used) {
        if (u.layer == current)
            used[kept++] = u;
        else
            free.push_back(u.entry);
    }
    used.resize(kept);
    layer = current;
}

} // namespace tarrowen
