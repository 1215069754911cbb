#pragma once

// One opened Direct3D 12 device on the machine's first adapter for a benchmark program; null
// without a Vulkan device.
#include "application/application/renderer_settings.h"
#include "bench_ratio.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/memory_globals.h"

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

// main() of these programs: the memory globals around the run, the device gone before them.
inline int run_device_benchmarks(int argc, char **argv) {
    tarrowen::memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    delete bench_device();
    tarrowen::memory_globals::shutdown();
    return result;
}
