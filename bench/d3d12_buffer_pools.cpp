// GPU buffer pools beside the plain alternatives on vkd3d: creating and filling 500 vertex
// buffers of 32 KiB through the pool against one committed buffer each (filled through the same
// upload batch); constant uploads of 16 to 1024 bytes through the constant ring against memcpy
// into one mapped buffer of the ring's size at a bump offset that wraps.

#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 BUFFERS = 500, BYTES = 32 * 1024; // one 16 MiB page of the pool

const std::vector<u8> &vertex_data() {
    static std::vector<u8> data(BYTES, 0x42);
    return data;
}

// Submits the batch and waits, as one resource context's stream would end.
void finish(D3D12RenderDevice &device, D3D12UploadBatch &batch) {
    device.resources->submit(batch, "bench");
    batch.ring->wait(batch.ring->last_signalled_value);
}

d3d12_gpu_record pin = {};

// The reference: one committed default-heap buffer per vertex buffer.
ID3D12Resource *create_default_buffer(ID3D12Device *device, u64 size, u32 state) {
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC desc = buffer_description(size);
    ID3D12Resource *r = nullptr;
    aftermath::ensure(
        u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(state),
                                            nullptr, IID_ID3D12Resource, (void **)&r)));
    return r;
}

void vertex_buffers_pool(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    std::vector<d3d12_gpu_record> records(BUFFERS);
    // A buffer that stays for the whole run, as a running game always has some: the page is not
    // made and released again each round or each repetition.
    if (!pin.resource) buffer_storage::create_vertex(*device->resources, pin, 1, 32);
    for (auto _ : state) {
        D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                               memory_services()->intermediates, true);
        for (d3d12_gpu_record &r : records) {
            r = {};
            buffer_storage::create_vertex(*device->resources, r, BYTES / 32, 32);
            buffer_storage::update_vertex(r, BYTES / 32, 32, vertex_data().data(), batch);
        }
        finish(*device, batch);
        state.PauseTiming();
        for (d3d12_gpu_record &r : records)
            buffer_storage::release(*device->resources, r, RenderResource::VERTEX_BUFFER);
        state.ResumeTiming();
    }
}

void vertex_buffers_committed(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    std::vector<d3d12_resource> records(BUFFERS);
    for (auto _ : state) {
        D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                               memory_services()->intermediates, true);
        for (d3d12_resource &r : records) {
            r.init(
                create_default_buffer(device->device, BYTES, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER),
                D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
            batch.stage_buffer(&r, 0, vertex_data().data(), BYTES, 4);
        }
        finish(*device, batch);
        state.PauseTiming();
        for (d3d12_resource &r : records)
            r.resource->Release();
        state.ResumeTiming();
    }
}

struct Sizes {
    std::vector<u32> sizes;
    Sizes() {
        std::mt19937 random(9);
        for (u32 i = 0; i < 1000; ++i)
            sizes.push_back(16 + random() % 1009);
    }
};
const Sizes &sizes() {
    static Sizes s;
    return s;
}

void constants_pool(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    static u8 data[1024] = {};
    D3D12UploadRingBuffer *ring = thread_constant_ring();
    u64 last = 0;
    for (auto _ : state) {
        u64 sum = 0;
        for (u32 n : sizes().sizes)
            sum += buffer_storage::upload_constant_bytes(data, n, ring);
        benchmark::DoNotOptimize(sum);
        // The frame before completes as this one ends.
        ring->fence->Signal(last);
        last = ring->next_value();
    }
}

void constants_memcpy(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    static u8 data[1024] = {};
    // As large as the constant ring and walked the same way, so that both write the same memory.
    const u32 size = thread_constant_ring()->size;
    D3D12UploadRingBuffer buffer(device->device, D3D12_RESOURCE_STATE_GENERIC_READ, size, nullptr);
    u64 offset = 0;
    for (auto _ : state) {
        u64 sum = 0;
        for (u32 n : sizes().sizes) {
            offset = (offset + 255) & ~u64(255);
            if (offset + n > size) offset = 0;
            memcpy(buffer.cpu_address(u32(offset)), data, n);
            sum += buffer.gpu_address(u32(offset));
            offset += n;
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(vertex_buffers_pool)
    ->Name("vertex_buffers_500x32k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(vertex_buffers_committed)
    ->Name("vertex_buffers_500x32k/committed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(constants_pool)->Name("constants_16_1024/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(constants_memcpy)->Name("constants_16_1024/memcpy")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // On any other thread the 2 MiB worker ring holds an eighth of a round's staging, and the rest
    // goes through intermediate buffers made new for each copy: both sides would time mostly that.
    return run_device_benchmarks(argc, argv, true, [] {
        if (pin.resource)
            buffer_storage::release(*bench_device()->resources, pin, RenderResource::VERTEX_BUFFER);
    });
}
