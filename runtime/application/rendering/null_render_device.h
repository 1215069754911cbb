#pragma once

#include "engine/renderer/device/render_device.h"

namespace tarrowen {

// The device of a process that renders nothing: it opens, presents and executes as no-ops and hands
// out no resource contexts. Creating GPU resources through it is a fatal error: nothing should try.
class NullRenderDevice : public RenderDevice {
public:
    explicit NullRenderDevice(Allocator &a) : RenderDevice(a) {}

    bool open(const void *) override { return true; }
    void present(u32) override {}
    void update_resources(u32, RenderResourceContext *const *) override {}
    void dispatch_render_contexts(u32, RenderContext *const *) override {}
    RenderResourceContext *allocate_resource_context(bool) override { return nullptr; }
    void release_resource_context(RenderResourceContext *, bool) override {}
    void wait_for_gpu_idle() override {}
    void resize_swap_chain_implementation(u32, u32, u32) override {}
    void alloc(RenderResource *) override;
    void dealloc(RenderResource *) override;
    RenderResourceContext *allocate_new_resource_context(bool) override;
    void deallocate_resource_context(RenderResourceContext *) override;
    void activate_swap_chain(u32, void *, u32) override {}
};

} // namespace tarrowen
