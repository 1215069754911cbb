// Barrier bookkeeping of the Direct3D 12 device beside the plain alternatives, recorded on a
// command list that only counts: an upload batch of 1000 small buffer copies (one transition per
// resource, one flush) against the same copies each bracketed by its own barrier pair; the state
// tracker's transition and resolve of 1000 resources per frame against a std::unordered_map
// tracker.

#include "../tests/d3d12_render_device/fake_command_list.h"
#include "application/application/renderer_settings.h"
#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device/d3d12_upload_batch.h"
#include "foundation/memory/memory_globals.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 COUNT = 1000;

ID3D12Resource *fake(u32 i) {
    return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x10000 + 64 * i));
}

std::vector<d3d12_resource> &resources() {
    static std::vector<d3d12_resource> r = [] {
        std::vector<d3d12_resource> out(COUNT);
        for (u32 i = 0; i < COUNT; ++i)
            out[i].init(fake(i), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
        return out;
    }();
    return r;
}

void reset(test::FakeCommandList &list) {
    list.barriers_recorded.clear();
    list.barrier_calls.clear();
    list.buffer_copies.clear();
    list.calls.clear();
}

// The copy cases' list only counts its copies and barriers (the call log of the test's list
// allocates a string a copy, which would be timed beside the upload work).
struct CountingList final : test::FakeCommandList {
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource *, UINT64, ID3D12Resource *, UINT64,
                                            UINT64) override {
        ++copies;
    }
    void STDMETHODCALLTYPE ResourceBarrier(UINT n, const D3D12_RESOURCE_BARRIER *) override { barriers += n; }
    u32 copies = 0, barriers = 0;
};

// The last frame's list held every copy, each behind at least one barrier.
void check_copies(benchmark::State &state, const CountingList &last) {
    if (last.copies != COUNT || last.barriers < COUNT)
        state.SkipWithError("a copy or its barrier is missing");
}

void copies_batch(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    CountingList list, last;
    const u8 data[64] = {};
    for (auto _ : state) {
        // The device's allocator, as the resource-context execution gives its batch.
        D3D12UploadBatch batch(*memory_services()->allocator, ring, nullptr, false);
        for (u32 i = 0; i < COUNT; ++i)
            batch.stage_buffer(&resources()[i], 0, data, 64, 4);
        batch.flush(&list);
        ring->clear();
        last.copies = list.copies, last.barriers = list.barriers;
        list.copies = list.barriers = 0;
    }
    check_copies(state, last);
}

void copies_barrier_pairs(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    CountingList list, last;
    // Recorded through the list's interface, as the batch records (and any caller must): a call on
    // the counting list itself would be inlined down to its counter.
    ID3D12GraphicsCommandList *target = &list;
    benchmark::DoNotOptimize(target);
    const u8 data[64] = {};
    for (auto _ : state) {
        u32 head = 0;
        for (u32 i = 0; i < COUNT; ++i) {
            memcpy(ring->cpu_address(head), data, 64);
            d3d12_resource &r = resources()[i];
            D3D12_RESOURCE_BARRIER b = transition_barrier(0, r.resource, d3d12_state_tracker::ALL, r.state,
                                                          D3D12_RESOURCE_STATE_COPY_DEST);
            target->ResourceBarrier(1, &b);
            target->CopyBufferRegion(r.resource, 0, ring->buffer, head, 64);
            std::swap(b.Transition.StateBefore, b.Transition.StateAfter);
            target->ResourceBarrier(1, &b);
            head += 64;
        }
        last.copies = list.copies, last.barriers = list.barriers;
        list.copies = list.barriers = 0;
    }
    check_copies(state, last);
}

void tracker_ours(benchmark::State &state) {
    d3d12_state_tracker t(memory_globals::default_allocator());
    test::FakeCommandList list;
    t.bind(&list);
    for (auto _ : state) {
        for (d3d12_resource &r : resources()) {
            t.transition(&r, D3D12_RESOURCE_STATE_COPY_DEST);
            t.transition(&r, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        }
        t.flush(&list);
        t.resolve(&list);
        t.clear();
        reset(list);
    }
}

// The same bookkeeping over the standard library.
void tracker_unordered_map(benchmark::State &state) {
    struct Entry {
        u32 first, current;
    };
    std::unordered_map<d3d12_resource *, Entry> map;
    std::vector<D3D12_RESOURCE_BARRIER> batch, resolved;
    test::FakeCommandList list;
    for (auto _ : state) {
        for (d3d12_resource &r : resources()) {
            for (const u32 s : {u32(D3D12_RESOURCE_STATE_COPY_DEST),
                                u32(D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER)}) {
                auto [it, fresh] = map.try_emplace(&r, Entry{s, s});
                if (fresh || it->second.current == s) continue;
                batch.push_back(
                    transition_barrier(0, r.resource, d3d12_state_tracker::ALL, it->second.current, s));
                if (batch.size() == 50) {
                    list.ResourceBarrier(UINT(batch.size()), batch.data());
                    batch.clear();
                }
                it->second.current = s;
            }
        }
        if (!batch.empty()) list.ResourceBarrier(UINT(batch.size()), batch.data());
        batch.clear();
        for (auto &[r, e] : map) {
            if (r->state != e.first)
                resolved.push_back(
                    transition_barrier(0, r->resource, d3d12_state_tracker::ALL, r->state, e.first));
            r->state = e.current;
        }
        if (!resolved.empty()) list.ResourceBarrier(UINT(resolved.size()), resolved.data());
        resolved.clear();
        map.clear();
        reset(list);
    }
}

} // namespace

BENCHMARK(copies_batch)->Name("upload_1000_copies/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(copies_barrier_pairs)->Name("upload_1000_copies/barrier_pairs")->Unit(benchmark::kMicrosecond);
BENCHMARK(tracker_ours)->Name("track_1000_resources/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(tracker_unordered_map)->Name("track_1000_resources/unordered_map")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return run_device_benchmarks(argc, argv);
}
