#pragma once

#include "application/rendering/render_interface.h"
#include "engine/renderer/render_globals.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "support/recording_render_device.h"

namespace tarrowen::test {

// A render interface for tests: with rendering on it runs its renderer thread over a recording
// device; with rendering off it has the null device. Holds the render globals while it lives, when
// nobody else made them.
struct TestRenderInterface {
    // `frame_fences`: the Direct3D 11 executable's frame-fence ring, as its renderer settings ask.
    explicit TestRenderInterface(Allocator &a, bool rendering = true, bool frame_fences = false)
        : allocator(&a), threads(memory_globals::default_allocator(), "main") {
        own_globals = !render_globals::initialized();
        if (own_globals) render_globals::init(memory_globals::default_allocator());
        RenderInterfaceSetup s = {};
        s.backing = &memory_globals::default_allocator();
        s.thread_manager = &threads;
        s.rendering = rendering;
        s.frame_fences = frame_fences;
        if (rendering) {
            s.make_device = [](RenderInterface &, void *self,
                               SwapChainBackend **swap_chains) -> RenderDevice * {
                auto *d = new RecordingRenderDevice(memory_globals::default_allocator());
                static_cast<TestRenderInterface *>(self)->device = d;
                *swap_chains = d;
                return d;
            };
            s.destroy_device = [](Allocator &, void *, RenderDevice *d) {
                delete static_cast<RecordingRenderDevice *>(d);
            };
            s.device_user = this;
        }
        render_interface = make_new<RenderInterface>(a, s);
    }
    ~TestRenderInterface() {
        make_delete(*allocator, render_interface);
        if (own_globals) render_globals::shutdown();
    }
    TestRenderInterface(const TestRenderInterface &) = delete;

    Allocator *allocator;
    ThreadManager threads;
    RecordingRenderDevice *device = nullptr;
    RenderInterface *render_interface = nullptr;
    bool own_globals;
};

} // namespace tarrowen::test
