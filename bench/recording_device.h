#pragma once

// A device that records render contexts and executes nothing, for benchmarks of the recording side.
#include "engine/renderer/device/render_device.h"

namespace bench_device {

class RecordingDevice : public tarrowen::RenderDevice {
public:
    explicit RecordingDevice(tarrowen::Allocator &a) : RenderDevice(a) {}
    bool open(const void *) override { return true; }
    void present(tarrowen::u32) override {}
    void update_resources(tarrowen::u32, tarrowen::RenderResourceContext *const *) override {}
    void dispatch_render_contexts(tarrowen::u32, tarrowen::RenderContext *const *) override {}
    void wait_for_gpu_idle() override {}
    void resize_swap_chain_implementation(tarrowen::u32, tarrowen::u32, tarrowen::u32) override {}
    void alloc(tarrowen::RenderResource *) override {}
    void dealloc(tarrowen::RenderResource *) override {}
};

} // namespace bench_device
