#pragma once

#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/pixel_format.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/render_resource_handle_allocator.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/proxy_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

enum : u32 { NO_SWAP_CHAIN = 0xFFFFFFFF };

// The longest side of a 2D texture either device makes (render targets and swap chains alike): the
// limit of the Direct3D feature level both ask for.
enum : u32 { RENDER_DEVICE_MAX_TEXTURE_SIDE = 16384 };

// Render target maps hash a handle by its index.
struct RenderHandleHash {
    static u32 hash(u32 handle) { return handle & render_resource_handle::INDEX_MASK; }
    static bool equal(u32 a, u32 b) { return a == b; }
};
using RenderTargetMap = HashMap<u32, RenderTargetDescription *, RenderHandleHash>;

// The size of a dependent target's instance from its source instance.
void size_dependent_render_target(DependentRenderTargetDescription &instance,
                                  const RenderTargetDescription &source);

// A dependent target's side: its source's side times the scale, rounded up, at least 1.
u32 scaled_target_size(u32 size, float scale);

// A new description with the defaults every render target starts from.
void init_render_target_description(RenderTargetDescription &d, u32 type);

// The backend-independent part of every render device: context pools, the resource context
// factory and the registry of render targets with their per-swap-chain instances. Backends
// implement the abstract operations; the render thread drives them.
class RenderDevice {
public:
    // Told about swap chain resizes; the render side connects these to the plug-ins.
    using SwapChainHook = void (*)(void *user_data, u32 swap_chain, u32 width, u32 height);

    explicit RenderDevice(Allocator &backing);
    virtual ~RenderDevice();
    RenderDevice(const RenderDevice &) = delete;
    RenderDevice &operator=(const RenderDevice &) = delete;

    virtual bool open(const void *renderer_settings) = 0;
    virtual void present(u32 swap_chain) = 0;
    virtual RenderContext *allocate_render_context();
    virtual void allocate_render_contexts(u32 count, Array<RenderContext *> &out);
    virtual void release_render_context(RenderContext *context);
    virtual void release_render_contexts(RenderContext *const *contexts, u32 count);
    virtual void update_resources(u32 count, RenderResourceContext *const *contexts) = 0;
    virtual void dispatch_render_contexts(u32 count, RenderContext *const *contexts) = 0;
    virtual RenderResourceContext *allocate_resource_context(bool pooled);
    virtual void allocate_resource_contexts(u32 count, Array<RenderResourceContext *> &out, bool pooled);
    virtual void release_resource_context(RenderResourceContext *context, bool pooled);
    virtual void release_contexts(RenderResourceContext *const *resource_contexts,
                                  RenderContext *const *render_contexts, u32 count, bool pooled);
    virtual void wait_for_gpu_idle() = 0;
    virtual void resize_swap_chain_implementation(u32 swap_chain, u32 width, u32 height) = 0;
    virtual void alloc(RenderResource *description) = 0;
    virtual void dealloc(RenderResource *description) = 0;
    virtual RenderResourceContext *allocate_new_resource_context(bool pooled);
    virtual void deallocate_resource_context(RenderResourceContext *context);
    virtual void activate_swap_chain(u32 swap_chain, void *window_table, u32 window_count);
    virtual void reserved_slot_20();
    virtual void reserved_slot_21();

    // The description the backend must create, or null.
    RenderTargetDescription *register_render_target(const RenderTargetDescription &d);
    // True when the backend must destroy the resource itself.
    bool unregister_render_target(const RenderTargetDescription &d);
    void add_swap_chain(u32 swap_chain);
    void remove_swap_chain(u32 swap_chain);
    RenderTargetDescription *find_render_target(const RenderTargetDescription &d, u32 swap_chain);
    void resize_render_targets(u32 swap_chain, u32 width, u32 height);

    RenderResourceHandleAllocator *handle_allocator;
    ProxyAllocator device_allocator;
    ProxyAllocator context_allocator;
    RenderTargetDescription *back_buffer;
    Array<RenderContext *> all_render_contexts;
    Array<RenderContext *> free_render_contexts;
    Array<RenderResourceContext *> free_resource_contexts;
    RpsDataPool *stream_pool;
    Mutex resource_context_lock;
    Mutex render_context_lock;
    Array<u32> swap_chains;
    Array<RenderTargetMap> per_swap_chain;
    u32 current_swap_chain;
    RenderTargetMap registry;

    SwapChainHook swap_chain_resizing;
    SwapChainHook swap_chain_resized;
    void *hook_user_data;

private:
    RenderContext *new_render_context();
    void make_instance(RenderTargetDescription &t, u32 swap_chain);
    void remove_instance(const RenderTargetDescription &t, u32 swap_chain);
    void resize_dependent(DependentRenderTargetDescription &instance, u32 swap_chain);
    void free_description(RenderTargetDescription *d);
};

} // namespace tarrowen
