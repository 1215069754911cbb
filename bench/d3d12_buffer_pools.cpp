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

#include <algorithm>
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

// The constants both sides copy: bytes of their own, so that a copy to the wrong place shows.
const u8 *constant_data() {
    static u8 data[1024];
    for (u32 i = 0; i < 1024; ++i)
        data[i] = u8(i * 7 + 1);
    return data;
}

// The last frame's blocks, at `gpu[i]` in the buffer that `cpu` maps at `base`: each holds its
// bytes of the data, 256-aligned, apart from the others.
void check_constants(benchmark::State &state, const std::vector<u64> &gpu, u64 base, const u8 *cpu) {
    const u8 *data = constant_data();
    std::vector<std::pair<u64, u64>> spans;
    for (u32 i = 0; i < gpu.size(); ++i) {
        const u32 n = sizes().sizes[i];
        if (gpu[i] < base || gpu[i] % 256 || memcmp(cpu + (gpu[i] - base), data, n) != 0)
            return state.SkipWithError("a constant block is missing, unaligned or holds the wrong bytes");
        spans.push_back({gpu[i], gpu[i] + n});
    }
    std::sort(spans.begin(), spans.end());
    for (u32 i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return state.SkipWithError("two constant blocks overlap");
}

void constants_pool(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    const u8 *data = constant_data();
    D3D12UploadRingBuffer *ring = thread_constant_ring();
    u64 last = 0;
    std::vector<u64> placed(sizes().sizes.size());
    for (auto _ : state) {
        u64 sum = 0;
        u32 i = 0;
        for (u32 n : sizes().sizes) {
            const u64 at = buffer_storage::upload_constant_bytes(data, n, ring);
            sum += at;
            placed[i++] = at;
        }
        benchmark::DoNotOptimize(sum);
        // The frame before completes as this one ends.
        ring->fence->Signal(last);
        last = ring->next_value();
    }
    check_constants(state, placed, ring->gpu_address(0), ring->cpu_address(0));
}

void constants_memcpy(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    const u8 *data = constant_data();
    // As large as the constant ring and walked the same way, so that both write the same memory.
    const u32 size = thread_constant_ring()->size;
    D3D12UploadRingBuffer buffer(device->device, D3D12_RESOURCE_STATE_GENERIC_READ, size, nullptr);
    u64 offset = 0;
    std::vector<u64> placed(sizes().sizes.size());
    for (auto _ : state) {
        u64 sum = 0;
        u32 i = 0;
        for (u32 n : sizes().sizes) {
            offset = (offset + 255) & ~u64(255);
            if (offset + n > size) offset = 0;
            memcpy(buffer.cpu_address(u32(offset)), data, n);
            const u64 at = buffer.gpu_address(u32(offset));
            sum += at;
            placed[i++] = at;
            offset += n;
        }
        benchmark::DoNotOptimize(sum);
    }
    check_constants(state, placed, buffer.gpu_address(0), buffer.cpu_address(0));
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
