// The Direct3D 12 device's memory beside the simplest alternatives: one frame's mix of upload-ring
// and descriptor-ring allocations against a bump allocator reset per frame (counters in registers,
// and as an object in memory with an end check), also with the uploads of a draw reserved in one
// ring call as the binder reserves a draw's inline constants; range allocation and release against a best fit
// over std::multimap; steady-state command-list acquire and release against a mutex-guarded
// std::vector pool (on vkd3d, both resetting the list).

#include "../tests/d3d12_render_device/fake_fence.h"
#include "application/application/renderer_settings.h"
#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"
#include "d3d12_render_device/range_allocator.h"
#include "foundation/memory/memory_globals.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <mutex>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

struct FrameMix {
    std::vector<u32> uploads, descriptors;
    FrameMix() {
        std::mt19937 random(3);
        for (u32 i = 0; i < 400; ++i)
            uploads.push_back(16u << (random() % 13)); // 16 B .. 64 KiB
        for (u32 i = 0; i < 2000; ++i)
            descriptors.push_back(1 + random() % 16);
    }
};
const FrameMix &mix() {
    static FrameMix m;
    return m;
}

// Where one frame put its allocations: (offset, size) each.
using Placed = std::vector<std::pair<u32, u32>>;
const auto NOWHERE = [](u32, u32) {};

// Every allocation inside its ring, aligned, and overlapping none of the frame's others.
bool placed_apart(Placed placed, u32 size, u32 alignment) {
    std::sort(placed.begin(), placed.end());
    for (size_t i = 0; i < placed.size(); ++i) {
        const auto [at, n] = placed[i];
        if (at % alignment || at > size || n > size - at) return false;
        if (i && placed[i - 1].first + placed[i - 1].second > at) return false;
    }
    return true;
}

// Frames of the mix on an upload ring and a descriptor ring, the previous frame completing as each
// is signalled; `uploads` places the frame's uploads, tells `place` where, and returns the sum of
// their offsets. Once timing is over one more frame's placements are checked.
template <typename Uploads> void run_frames(benchmark::State &state, Uploads uploads) {
    test::FakeFence upload_fence, descriptor_fence;
    const u32 upload_size = 0x2000000, descriptor_size = 0x40000;
    D3D12RingBuffer upload(&upload_fence, upload_size), descriptors(&descriptor_fence, descriptor_size);
    u64 last_upload = 0, last_descriptors = 0;
    const FrameMix &m = mix();
    auto frame = [&](auto place_upload, auto place_descriptors) {
        u64 sum = uploads(upload, m.uploads, place_upload);
        for (u32 n : m.descriptors) {
            const u32 at = descriptors.allocate(n);
            place_descriptors(at, n);
            sum += at;
        }
        benchmark::DoNotOptimize(sum);
        upload_fence.completed = last_upload;
        descriptor_fence.completed = last_descriptors;
        last_upload = upload.next_value();
        last_descriptors = descriptors.next_value();
    };
    for (auto _ : state)
        frame(NOWHERE, NOWHERE);
    Placed up, down;
    frame([&](u32 at, u32 n) { up.push_back({at, n}); }, [&](u32 at, u32 n) { down.push_back({at, n}); });
    if (!placed_apart(up, upload_size, 16) || !placed_apart(down, descriptor_size, 1))
        state.SkipWithError("a frame's allocations overlap or leave their ring");
}

void rings_ours(benchmark::State &state) {
    run_frames(state, [](D3D12RingBuffer &ring, const std::vector<u32> &uploads, auto place) {
        u64 sum = 0;
        for (u32 n : uploads) {
            const u32 at = ring.allocate_aligned(n, 16);
            place(at, n);
            sum += at;
        }
        return sum;
    });
}

// The uploads in draws of two, each draw's bytes reserved in one ring call and placed by the
// caller 16 bytes apart, as the binder places a draw's inline constant buffers.
void rings_per_draw(benchmark::State &state) {
    run_frames(state, [](D3D12RingBuffer &ring, const std::vector<u32> &uploads, auto place) {
        u64 sum = 0;
        for (u32 i = 0; i + 1 < uploads.size(); i += 2) {
            const u32 first = (uploads[i] + 15) & ~15u;
            const u32 at = ring.allocate_aligned(first + uploads[i + 1], 16);
            place(at, uploads[i]);
            place(at + first, uploads[i + 1]);
            sum += at + (at + first);
        }
        return sum;
    });
}

// A bump frame's placements, checked like the rings' (the same sizes, the peers' ends as rings).
template <typename Frame> void check_bump(benchmark::State &state, Frame frame) {
    Placed up, down;
    frame([&](u32 at, u32 n) { up.push_back({at, n}); }, [&](u32 at, u32 n) { down.push_back({at, n}); });
    if (!placed_apart(up, 0x2000000, 16) || !placed_apart(down, 0x40000, 1))
        state.SkipWithError("a frame's allocations overlap or leave their ring");
}

void rings_bump(benchmark::State &state) {
    const FrameMix &m = mix();
    u32 upload_head = 0, descriptor_head = 0;
    auto frame = [&](auto place_upload, auto place_descriptors) {
        u64 sum = 0;
        for (u32 n : m.uploads) {
            const u32 at = (upload_head + 15) & ~15u;
            upload_head = at + n;
            place_upload(at, n);
            sum += at;
        }
        for (u32 n : m.descriptors) {
            place_descriptors(descriptor_head, n);
            sum += descriptor_head;
            descriptor_head += n;
        }
        benchmark::DoNotOptimize(sum);
        upload_head = descriptor_head = 0;
    };
    for (auto _ : state)
        frame(NOWHERE, NOWHERE);
    check_bump(state, frame);
}

// The same bump allocators as objects whose counters stay in memory between calls (as those of
// any allocator a caller reaches through a pointer) and that refuse what runs past their end:
// which part of the ring's cost is its own placement work and which is being an object at all.
struct BumpObject {
    u32 head, size;
    [[gnu::noinline]] u32 refuse() { return ~0u; }
};
[[gnu::noinline]] void escape(BumpObject *) {}

void rings_bump_object(benchmark::State &state) {
    const FrameMix &m = mix();
    BumpObject upload{0, 0x2000000}, descriptors{0, 0x40000};
    escape(&upload);
    escape(&descriptors);
    auto frame = [&](auto place_upload, auto place_descriptors) {
        u64 sum = 0;
        for (u32 n : m.uploads) {
            const u32 at = (upload.head + 15) & ~15u;
            if (n > upload.size - at) [[unlikely]] {
                sum += upload.refuse();
                continue;
            }
            upload.head = at + n;
            place_upload(at, n);
            sum += at;
        }
        for (u32 n : m.descriptors) {
            const u32 at = descriptors.head;
            if (n > descriptors.size - at) [[unlikely]] {
                sum += descriptors.refuse();
                continue;
            }
            descriptors.head = at + n;
            place_descriptors(at, n);
            sum += at;
        }
        benchmark::DoNotOptimize(sum);
        upload.head = descriptors.head = 0;
    };
    for (auto _ : state)
        frame(NOWHERE, NOWHERE);
    check_bump(state, frame);
}

struct BenchPages final : RangePageProvider {
    void allocate(Range &, u32) override {}
    void free(const Range &) override {}
    u32 add_page(u32) override { return pages++; }
    bool release_page(u32) override { return true; }
    u32 page_units(u32) override { return 65536; }
    u32 pages = 0;
};

// Requests and releases of 1-64 units around 500 live ranges.
struct RangeScript {
    std::vector<u32> sizes, victims;
    RangeScript() {
        std::mt19937 random(5);
        for (u32 i = 0; i < 20000; ++i) {
            sizes.push_back(1 + random() % 64);
            victims.push_back(random());
        }
    }
};
const RangeScript &script() {
    static RangeScript s;
    return s;
}

void ranges_ours(benchmark::State &state) {
    const RangeScript &s = script();
    for (auto _ : state) {
        BenchPages pages;
        RangeAllocator r(pages, memory_globals::default_allocator());
        std::vector<Range> live;
        live.reserve(600);
        for (u32 i = 0; i < s.sizes.size(); ++i) {
            Range out;
            r.allocate(out, s.sizes[i]);
            live.push_back(out);
            if (live.size() > 500) {
                const u32 v = s.victims[i] % live.size();
                r.free(live[v]);
                live[v] = live.back();
                live.pop_back();
            }
        }
        benchmark::DoNotOptimize(live.data());
    }
}

// Best fit by size, with neighbours merged through an offset map (one page).
struct MultimapBestFit {
    std::multimap<u32, u32> by_size; // size -> offset
    std::map<u32, u32> by_offset;    // offset -> size
    u32 end = 0;
    u32 allocate(u32 n) {
        auto it = by_size.lower_bound(n);
        if (it == by_size.end()) {
            const u32 at = end;
            end += n;
            return at;
        }
        const u32 size = it->first, at = it->second;
        by_size.erase(it);
        by_offset.erase(at);
        if (size > n) {
            by_size.emplace(size - n, at + n);
            by_offset.emplace(at + n, size - n);
        }
        return at;
    }
    void erase_size(u32 size, u32 at) {
        auto [first, last] = by_size.equal_range(size);
        for (auto i = first; i != last; ++i)
            if (i->second == at) {
                by_size.erase(i);
                return;
            }
    }
    void free(u32 at, u32 n) {
        auto next = by_offset.lower_bound(at);
        if (next != by_offset.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == at) {
                erase_size(prev->second, prev->first);
                at = prev->first;
                n += prev->second;
                by_offset.erase(prev);
            }
        }
        if (next != by_offset.end() && at + n == next->first) {
            erase_size(next->second, next->first);
            n += next->second;
            by_offset.erase(next);
        }
        by_offset.emplace(at, n);
        by_size.emplace(n, at);
    }
};

void ranges_multimap(benchmark::State &state) {
    const RangeScript &s = script();
    for (auto _ : state) {
        MultimapBestFit r;
        std::vector<std::pair<u32, u32>> live;
        live.reserve(600);
        for (u32 i = 0; i < s.sizes.size(); ++i) {
            live.push_back({r.allocate(s.sizes[i]), s.sizes[i]});
            if (live.size() > 500) {
                const u32 v = s.victims[i] % live.size();
                r.free(live[v].first, live[v].second);
                live[v] = live.back();
                live.pop_back();
            }
        }
        benchmark::DoNotOptimize(live.data());
    }
}

void lists_ours(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    d3d12_command_list_factory &f = *device->command_list_factory;
    u64 closed = 0;
    for (auto _ : state) {
        d3d12_command_list *r = f.acquire_graphics();
        closed += r->list->Close() == S_OK;
        r->submitted = 1;
        d3d12_command_list_factory::release(r);
    }
    // A list given out recording closes; one given out closed would not.
    if (closed != u64(state.iterations())) state.SkipWithError("a list was not given out recording");
}

void lists_vector(benchmark::State &state) {
    D3D12RenderDevice *device = bench_device();
    if (!device) return state.SkipWithError("no Vulkan device");
    ID3D12CommandAllocator *allocator = nullptr;
    device->device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                           (void **)&allocator);
    std::mutex lock;
    std::vector<ID3D12GraphicsCommandList *> pool;
    u64 closed = 0;
    for (auto _ : state) {
        ID3D12GraphicsCommandList *list = nullptr;
        {
            std::lock_guard<std::mutex> l(lock);
            if (!pool.empty()) {
                list = pool.back();
                pool.pop_back();
            }
        }
        if (list)
            list->Reset(allocator, nullptr);
        else
            device->device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                              IID_ID3D12GraphicsCommandList, (void **)&list);
        closed += list->Close() == S_OK;
        std::lock_guard<std::mutex> l(lock);
        pool.push_back(list);
    }
    for (ID3D12GraphicsCommandList *list : pool)
        list->Release();
    allocator->Release();
    if (closed != u64(state.iterations())) state.SkipWithError("a list was not given out recording");
}

} // namespace

BENCHMARK(rings_ours)->Name("frame_ring_mix/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(rings_bump)->Name("frame_ring_mix/bump")->Unit(benchmark::kMicrosecond);
BENCHMARK(rings_bump_object)->Name("frame_ring_mix/bump_object")->Unit(benchmark::kMicrosecond);
BENCHMARK(rings_per_draw)->Name("frame_ring_mix_per_draw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(rings_bump)->Name("frame_ring_mix_per_draw/bump")->Unit(benchmark::kMicrosecond);
BENCHMARK(ranges_ours)->Name("ranges_1_64/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ranges_multimap)->Name("ranges_1_64/multimap")->Unit(benchmark::kMicrosecond);
BENCHMARK(lists_ours)->Name("list_acquire/ours");
BENCHMARK(lists_vector)->Name("list_acquire/mutex_vector");

int main(int argc, char **argv) {
    return run_device_benchmarks(argc, argv);
}
