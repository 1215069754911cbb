#pragma once

// One opened Direct3D 12 device on the machine's first adapter for a benchmark program; null
// without a Vulkan device.
#include "application/application/renderer_settings.h"
#include "bench_ratio.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"

inline tarrowen::D3D12RenderDevice *bench_device() {
    static tarrowen::D3D12RenderDevice *device = [] {
        tarrowen::Allocator &a = tarrowen::memory_globals::default_allocator();
        auto *d = new tarrowen::D3D12RenderDevice(a, nullptr, nullptr);
        tarrowen::RenderDeviceParams params(a);
        params.buffer_count = 2;
        return d->open(&params) ? d : nullptr;
    }();
    return device;
}

// main() of these programs: the memory globals around the run, the device gone before them. With
// `as_render_thread` the benchmarks run as the engine's render thread, which creates and fills the
// device's resources, and so get that thread's upload ring. `before_close` runs while the device
// is still open.
inline int run_device_benchmarks(int argc, char **argv, bool as_render_thread = false,
                                 void (*before_close)() = nullptr) {
    tarrowen::memory_globals::init();
    tarrowen::ThreadManager *manager = nullptr;
    if (as_render_thread) {
        manager = new tarrowen::ThreadManager(tarrowen::memory_globals::default_allocator(), "renderer");
        manager->processor_count = 1; // as without a manager: the constant rings keep their size
        manager->set_render_thread_id(tarrowen::os::current_thread_id());
        tarrowen::thread_globals::thread_manager = manager;
    }
    const int result = bench_ratio::main(argc, argv);
    if (before_close) before_close();
    delete bench_device();
    tarrowen::thread_globals::thread_manager = nullptr;
    delete manager;
    tarrowen::memory_globals::shutdown();
    return result;
}
