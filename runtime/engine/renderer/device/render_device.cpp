/*
 * Owns the render contexts, resource contexts and render target descriptions that the renderer
 * shares. Contexts are lent out and returned through free lists guarded by locks, and new ones are
 * built when a list runs dry. Registered targets act as templates: a plain target is used as it
 * is, while the back buffer and dependent targets get one instance per swap chain, stored under
 * the template's handle. Dependent instances take their size from their source, so sources are
 * created and sized first. A resize releases a swap chain's instances, resizes the chain,
 * recomputes the sizes and allocates the instances again.
 */
#include "engine/renderer/device/render_device.h"

#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

#include <cmath>
#include <cstring>
#include <new>

namespace tarrowen {

namespace {

const char *const RENDER_DEVICE_SOURCE = "runtime/engine/renderer/device/render_device";

// A dependent target's description is longer than a plain one, so copying by the plain size would
// lose its source and scales.
u32 description_size(u32 type) {
    return type == RenderResource::DEPENDENT_RENDER_TARGET ? sizeof(DependentRenderTargetDescription)
                                                           : sizeof(RenderTargetDescription);
}

// Gives 10 for 1024 and 6 for 100; 0 gives 0, the same as 1.
u32 floor_log2(u32 v) {
    u32 r = 0;
    while (v >>= 1)
        ++r;
    return r;
}

} // namespace

// Rounds up and never returns 0, so a small source still yields a usable target: 5 at 0.5 gives 3,
// and 1 at 0.25 gives 1.
u32 scaled_target_size(u32 size, float scale) {
    const float v = std::ceil(float(size) * scale);
    return v < 1.0f ? 1 : u32(v);
}

void init_render_target_description(RenderTargetDescription &d, u32 type) {
    memset(&d, 0, sizeof(d));
    d.resource = {type, render_resource_handle::NONE};
    d.format = PIXEL_FORMAT_UNKNOWN;
    d.swap_chain = NO_SWAP_CHAIN;
    d.usage = d.cpu_access = d.bind_flags = 0xFFFFFFFF;
    d.sample_count = 1;
}

void size_dependent_render_target(DependentRenderTargetDescription &instance,
                                  const RenderTargetDescription &source) {
    RenderTargetDescription &t = instance.target;
    const u32 format = t.format;
    const u8 srgb = t.srgb;
    // The clamped count written below overwrites mip_levels, so the largest count asked for is
    // kept apart and survives a shrink. With 8 levels requested, a 64-pixel target gets 7, and
    // growing it to 256 brings back all 8.
    if (t.mip_levels > instance.requested_mip_levels) instance.requested_mip_levels = t.mip_levels;
    t.format = format != PIXEL_FORMAT_UNKNOWN ? format : source.format;
    t.image_kind = source.image_kind;
    t.source_word = source.source_word;
    t.width = scaled_target_size(source.width, instance.scale_x);
    t.height = scaled_target_size(source.height, instance.scale_y);
    // Layers scale like width and height, with the same minimum of 1.
    t.layers = scaled_target_size(source.layers, instance.scale_z);
    const u32 largest = t.width > t.height ? t.width : t.height;
    const u32 full_chain = floor_log2(largest) + 1;
    t.mip_levels = full_chain < instance.requested_mip_levels ? full_chain : instance.requested_mip_levels;
    t.srgb = srgb;
    t.sample_count = source.sample_count;
    t.sample_quality = source.sample_quality;
}

RenderDevice::RenderDevice(Allocator &backing)
    : handle_allocator(nullptr), device_allocator(backing), context_allocator(backing), back_buffer(nullptr),
      all_render_contexts(device_allocator), free_render_contexts(device_allocator),
      free_resource_contexts(device_allocator), stream_pool(nullptr), swap_chains(device_allocator),
      per_swap_chain(device_allocator), current_swap_chain(NO_SWAP_CHAIN), registry(device_allocator),
      swap_chain_resizing(nullptr), swap_chain_resized(nullptr), hook_user_data(nullptr) {
    // The handle allocator must exist before the back buffer can get its handle. This back buffer
    // is only a template in the registry; make_instance() builds the one each swap chain uses.
    handle_allocator = make_new<RenderResourceHandleAllocator>(device_allocator, device_allocator);
    back_buffer = make_new<RenderTargetDescription>(device_allocator);
    init_render_target_description(*back_buffer, RenderResource::BACK_BUFFER);
    back_buffer->name = IdString64("back_buffer").id();
    back_buffer->resource.handle = handle_allocator->allocate(RenderResource::BACK_BUFFER);
    registry[back_buffer->resource.handle] = back_buffer;
    stream_pool = make_new<RpsDataPool>(device_allocator, device_allocator);
}

RenderDevice::~RenderDevice() {
    // The back buffer is deleted on its own below, so it must leave the registry first, or the
    // last loop would free it a second time.
    registry.remove(back_buffer->resource.handle);
    make_delete(device_allocator, handle_allocator);
    make_delete(device_allocator, back_buffer);
    // This list holds each render context, lent out or free, so the free list is only cleared.
    // Resource contexts are tracked only while free, so those still lent out must be released
    // before the device goes away.
    for (RenderContext *c : all_render_contexts)
        make_delete(device_allocator, c);
    for (RenderResourceContext *c : free_resource_contexts)
        make_delete(device_allocator, c);
    all_render_contexts.clear();
    free_render_contexts.clear();
    free_resource_contexts.clear();
    // The pool goes after the contexts, since their streams were built on it.
    make_delete(device_allocator, stream_pool);
    for (RenderTargetMap &map : per_swap_chain)
        for (auto &e : map)
            free_description(e.value);
    for (auto &e : registry)
        free_description(e.value);
}

void RenderDevice::free_description(RenderTargetDescription *d) {
    // Returns raw memory without running a destructor, which matches descriptions obtained from
    // allocate(). The template back buffer comes from make_new() and goes through make_delete()
    // instead.
    device_allocator.deallocate(d);
}

RenderContext *RenderDevice::new_render_context() {
    RenderContext *c = make_new<RenderContext>(device_allocator, context_allocator, stream_pool);
    return c;
}

RenderContext *RenderDevice::allocate_render_context() {
    {
        ScopedLock lock(render_context_lock);
        if (!free_render_contexts.empty()) {
            RenderContext *c = free_render_contexts.back();
            free_render_contexts.pop_back();
            return c;
        }
    }
    // Built with the lock released, so other threads can take and return contexts meanwhile. Only
    // a new context is added to the full list; a recycled one is there already.
    RenderContext *c = new_render_context();
    ScopedLock lock(render_context_lock);
    all_render_contexts.push_back(c);
    return c;
}

void RenderDevice::allocate_render_contexts(u32 count, Array<RenderContext *> &out) {
    if (out.capacity() < count) out.reserve(count);
    u32 given = 0;
    {
        ScopedLock lock(render_context_lock);
        while (given < count && !free_render_contexts.empty()) {
            out.push_back(free_render_contexts.back());
            free_render_contexts.pop_back();
            ++given;
        }
    }
    // Marks where the recycled contexts end. For a count of 5 with 2 free and an empty output,
    // indices 2 to 4 are new and get added to the full list. Adding recycled ones again would make
    // the destructor delete them twice.
    const u32 first_new = out.size();
    for (; given < count; ++given)
        out.push_back(new_render_context());
    ScopedLock lock(render_context_lock);
    for (u32 i = first_new; i < out.size(); ++i)
        all_render_contexts.push_back(out[i]);
}

void RenderDevice::release_render_context(RenderContext *context) {
    release_render_contexts(&context, 1);
}

// The contexts are emptied before the lock is taken, which works because they belong to the caller
// until they are pushed. Releasing one twice would put it in the free list twice and later hand it
// to two users.
void RenderDevice::release_render_contexts(RenderContext *const *contexts, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        contexts[i]->stream.reset();
        contexts[i]->entries.clear();
        contexts[i]->recorder_value = RENDER_CONTEXT_NO_RECORDER_VALUE;
    }
    ScopedLock lock(render_context_lock);
    for (u32 i = 0; i < count; ++i)
        free_render_contexts.push_back(contexts[i]);
}

// An unpooled request skips the free list and gets a context built without the stream pool.
// Release must be given the same flag, or such a context would later be handed out as a pooled
// one.
RenderResourceContext *RenderDevice::allocate_resource_context(bool pooled) {
    if (pooled) {
        ScopedLock lock(resource_context_lock);
        if (!free_resource_contexts.empty()) {
            RenderResourceContext *c = free_resource_contexts.back();
            free_resource_contexts.pop_back();
            return c;
        }
    }
    return allocate_new_resource_context(pooled);
}

void RenderDevice::allocate_resource_contexts(u32 count, Array<RenderResourceContext *> &out, bool pooled) {
    if (out.capacity() < count) out.reserve(count);
    u32 given = 0;
    if (pooled) {
        ScopedLock lock(resource_context_lock);
        while (given < count && !free_resource_contexts.empty()) {
            out.push_back(free_resource_contexts.back());
            free_resource_contexts.pop_back();
            ++given;
        }
    }
    for (; given < count; ++given)
        out.push_back(allocate_new_resource_context(pooled));
}

void RenderDevice::release_resource_context(RenderResourceContext *context, bool pooled) {
    // Null is accepted only on this unpooled path; the pooled path dereferences the context.
    if (!pooled) {
        deallocate_resource_context(context);
        return;
    }
    context->reset();
    ScopedLock lock(resource_context_lock);
    free_resource_contexts.push_back(context);
}

// Either array may be null to skip that kind. The pooled flag concerns resource contexts only;
// render contexts go back to their free list either way.
void RenderDevice::release_contexts(RenderResourceContext *const *resource_contexts,
                                    RenderContext *const *render_contexts, u32 count, bool pooled) {
    if (resource_contexts) {
        if (pooled) {
            for (u32 i = 0; i < count; ++i)
                resource_contexts[i]->reset();
            ScopedLock lock(resource_context_lock);
            for (u32 i = 0; i < count; ++i)
                free_resource_contexts.push_back(resource_contexts[i]);
        } else {
            for (u32 i = 0; i < count; ++i)
                deallocate_resource_context(resource_contexts[i]);
        }
    }
    if (render_contexts) release_render_contexts(render_contexts, count);
}

RenderResourceContext *RenderDevice::allocate_new_resource_context(bool pooled) {
    const RenderResourceContext::Allocators allocators{&device_allocator, &device_allocator};
    return make_new<RenderResourceContext>(device_allocator, allocators, *handle_allocator,
                                           pooled ? stream_pool : nullptr);
}

void RenderDevice::deallocate_resource_context(RenderResourceContext *context) {
    if (context) make_delete(device_allocator, context);
}

void RenderDevice::activate_swap_chain(u32, void *, u32) {}
void RenderDevice::reserved_slot_20() {}
void RenderDevice::reserved_slot_21() {}

// Returns the stored copy for a plain target only. Null covers a handle already registered, an
// unsupported type and also a dependent target, whose instances are created here for the known
// swap chains. A dependent description keeps a raw pointer to its source, which must stay valid as
// long as the target is registered.
RenderTargetDescription *RenderDevice::register_render_target(const RenderTargetDescription &d) {
    const u32 handle = d.resource.handle;
    if (registry.find(handle) != HASH_MAP_END) return nullptr;
    const u32 type = d.resource.type;
    if (type != RenderResource::RENDER_TARGET && type != RenderResource::DEPENDENT_RENDER_TARGET)
        return nullptr;
    const u32 size = description_size(type);
    RenderTargetDescription *copy =
        static_cast<RenderTargetDescription *>(device_allocator.allocate(size, 8).pointer);
    memcpy(static_cast<void *>(copy), &d, size);
    registry[handle] = copy;
    if (type == RenderResource::RENDER_TARGET) return copy;
    for (u32 s : swap_chains)
        make_instance(*copy, s);
    return nullptr;
}

bool RenderDevice::unregister_render_target(const RenderTargetDescription &d) {
    const u32 handle = d.resource.handle;
    const u32 i = registry.find(handle);
    if (i == HASH_MAP_END) return false;
    RenderTargetDescription *copy = registry.entries[i].value;
    registry.remove(handle);
    const u32 type = d.resource.type;
    if (type == RenderResource::BACK_BUFFER)
        error_handler::error(CRASH_KIND_ASSERTION, RENDER_DEVICE_SOURCE, __LINE__,
                             "tarrowen::RenderDevice::unregister_render_target", "This path is not allowed");
    // The instances are looked up through the copy's handle, so the copy is freed only after they
    // are gone.
    if (type == RenderResource::DEPENDENT_RENDER_TARGET)
        for (u32 s : swap_chains)
            remove_instance(*copy, s);
    free_description(copy);
    // True only for a plain target, matching the case where register_render_target() returns the
    // copy.
    return type == RenderResource::RENDER_TARGET;
}

void RenderDevice::make_instance(RenderTargetDescription &t, u32 swap_chain) {
    const u32 type = t.resource.type;
    if (type == RenderResource::RENDER_TARGET) return;
    RenderTargetMap &map = per_swap_chain[swap_chain];
    // Makes repeated calls harmless: a source can be reached through a target that depends on it
    // and again by the loop in add_swap_chain().
    if (map.find(t.resource.handle) != HASH_MAP_END) return;
    RenderTargetDescription *instance;
    if (type == RenderResource::BACK_BUFFER) {
        instance = static_cast<RenderTargetDescription *>(
            device_allocator.allocate(sizeof(RenderTargetDescription), 8).pointer);
        // Width and height start at 0 here; resize_render_targets() writes the real ones.
        init_render_target_description(*instance, RenderResource::BACK_BUFFER);
        instance->layers = 1;
        instance->mip_levels = 1;
        instance->swap_chain = swap_chain;
        instance->resource.handle = handle_allocator->allocate(RenderResource::BACK_BUFFER);
        instance->name = IdString64("back_buffer").id();
    } else {
        DependentRenderTargetDescription &dt = reinterpret_cast<DependentRenderTargetDescription &>(t);
        // The source's instance has to be in the map before this one is sized, because
        // resize_dependent() looks it up there and leaves the size alone if it is missing.
        if (dt.source) make_instance(*dt.source, swap_chain);
        DependentRenderTargetDescription *copy = static_cast<DependentRenderTargetDescription *>(
            device_allocator.allocate(sizeof(DependentRenderTargetDescription), 8).pointer);
        memcpy(static_cast<void *>(copy), &dt, sizeof(*copy));
        copy->target.resource.handle = handle_allocator->allocate(RenderResource::DEPENDENT_RENDER_TARGET);
        copy->target.swap_chain = swap_chain;
        resize_dependent(*copy, swap_chain);
        instance = &copy->target;
    }
    // The key is the template's handle, while the instance carries a handle of its own. Callers
    // can thus use one description for all swap chains and still reach separate resources.
    per_swap_chain[swap_chain][t.resource.handle] = instance;
    // Comes last because the description must have its final handle and size by now.
    alloc(&instance->resource);
}

void RenderDevice::remove_instance(const RenderTargetDescription &t, u32 swap_chain) {
    if (t.resource.type == RenderResource::RENDER_TARGET || swap_chain >= per_swap_chain.size()) return;
    RenderTargetMap &map = per_swap_chain[swap_chain];
    const u32 i = map.find(t.resource.handle);
    if (i == HASH_MAP_END) return;
    RenderTargetDescription *instance = map.entries[i].value;
    // The resource is released while its handle and description are still valid, and both are
    // given up afterwards.
    dealloc(&instance->resource);
    handle_allocator->free(instance->resource.handle);
    free_description(instance);
    map.remove(t.resource.handle);
}

void RenderDevice::resize_dependent(DependentRenderTargetDescription &instance, u32 swap_chain) {
    const RenderTargetDescription *source = instance.source;
    if (!source) return;
    // A source other than a plain target is only a template, so this swap chain's instance of it
    // supplies the size.
    if (source->resource.type != RenderResource::RENDER_TARGET) {
        RenderTargetMap &map = per_swap_chain[swap_chain];
        const u32 i = map.find(source->resource.handle);
        if (i == HASH_MAP_END) return;
        source = map.entries[i].value;
        // Sizes the source first, so a chain is worked out from its root. With a back buffer of
        // 1920x1080, a half-size target is 960x540 and a half-size target of that is 480x270.
        // Sources must not form a loop, or this would never end.
        if (source->resource.type == RenderResource::DEPENDENT_RENDER_TARGET)
            resize_dependent(*reinterpret_cast<DependentRenderTargetDescription *>(map.entries[i].value),
                             swap_chain);
    }
    size_dependent_render_target(instance, *source);
}

void RenderDevice::add_swap_chain(u32 swap_chain) {
    bool present = false;
    for (u32 s : swap_chains)
        present |= s == swap_chain;
    if (!present) swap_chains.push_back(swap_chain);
    // Maps are indexed by swap chain number, so adding number 3 first also creates empty maps for
    // 0 to 2.
    if (per_swap_chain.size() < swap_chain + 1) per_swap_chain.resize(swap_chain + 1);
    for (auto &e : registry)
        make_instance(*e.value, swap_chain);
}

void RenderDevice::remove_swap_chain(u32 swap_chain) {
    for (auto &e : registry)
        remove_instance(*e.value, swap_chain);
    for (u32 i = 0; i < swap_chains.size(); ++i)
        if (swap_chains[i] == swap_chain) {
            swap_chains.erase(swap_chains.begin() + i);
            break;
        }
}

RenderTargetDescription *RenderDevice::find_render_target(const RenderTargetDescription &d, u32 swap_chain) {
    const u32 type = d.resource.type;
    // These types are answered from the swap chain's map, so the result is an instance and not the
    // registered template. Plain targets are shared and ignore the swap chain argument.
    if (type == RenderResource::DEPENDENT_RENDER_TARGET || type == RenderResource::BACK_BUFFER) {
        if (swap_chain == NO_SWAP_CHAIN) swap_chain = current_swap_chain;
        if (swap_chain >= per_swap_chain.size()) return nullptr;
        RenderTargetMap &map = per_swap_chain[swap_chain];
        const u32 i = map.find(d.resource.handle);
        return i == HASH_MAP_END ? nullptr : map.entries[i].value;
    }
    const u32 i = registry.find(d.resource.handle);
    return i == HASH_MAP_END ? nullptr : registry.entries[i].value;
}

void RenderDevice::resize_render_targets(u32 swap_chain, u32 width, u32 height) {
    // The targets are released next, so the GPU must have finished using them.
    wait_for_gpu_idle();
    if (per_swap_chain.size() < swap_chain + 1) per_swap_chain.resize(swap_chain + 1);
    RenderTargetMap &map = per_swap_chain[swap_chain];
    // The same pointers are used until the end of the resize, so the hook and the swap chain call
    // must not unregister targets in between; that would free descriptions still listed here.
    Array<RenderTargetDescription *> instances(device_allocator);
    for (auto &e : map)
        instances.push_back(e.value);
    for (RenderTargetDescription *i : instances)
        dealloc(&i->resource);

    RenderTargetDescription *bb = find_render_target(*back_buffer, swap_chain);
    // Runs before the new size is stored, so the hook sees the old one, or 0 by 0 if there is no
    // back buffer instance.
    if (swap_chain_resizing)
        swap_chain_resizing(hook_user_data, swap_chain, bb ? bb->width : 0, bb ? bb->height : 0);
    resize_swap_chain_implementation(swap_chain, width, height);
    if (bb) {
        bb->width = width;
        bb->height = height;
    }
    // Must follow the back buffer's new size, which dependent targets derive theirs from, and must
    // finish before anything is allocated. The order within the list does not matter, since each
    // target has its source sized first.
    for (RenderTargetDescription *i : instances)
        if (i->resource.type == RenderResource::DEPENDENT_RENDER_TARGET)
            resize_dependent(*reinterpret_cast<DependentRenderTargetDescription *>(i), swap_chain);
    for (RenderTargetDescription *i : instances)
        alloc(&i->resource);
    if (swap_chain_resized) swap_chain_resized(hook_user_data, swap_chain, width, height);
    present(swap_chain);
}

} // namespace tarrowen
