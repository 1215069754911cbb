#pragma once

#include "d3d12_render_device/device/d3d12_dynamic_resources.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "foundation/collection/array.h"

#include <atomic>

namespace tarrowen {

struct d3d12_command_list;
struct d3d12_render_fence;
class D3D12DescriptorRing;
class D3D12UploadRingBuffer;

// Where a segment of a range hands over to another queue: a wait for or a signal of a fence.
struct QueueSyncPoint {
    enum : u32 { WAIT = 0, SIGNAL = 1 };
    enum : u32 { GRAPHICS = 0, COMPUTE = 1, COPY = 2 };
    d3d12_render_fence *fence;
    u32 operation;
    u32 queue;
};

// The command lists a range recorded between two queue sync points, per queue.
struct CommandListSegment {
    explicit CommandListSegment(Allocator &a) : graphics(a), compute(a), copy(a) {}
    Array<d3d12_command_list *> graphics, compute, copy;
    QueueSyncPoint *sync = nullptr; // ends the segment; null for the last one
};

// A range's command lists in segments and the state tracker of its resources.
struct CommandListSet {
    explicit CommandListSet(Allocator &a) : allocator(&a), tracker(a), segments(a) {}
    ~CommandListSet() { clear_segments(); }
    // Empties the tracker and the segments and opens the first.
    void reset() {
        tracker.clear();
        clear_segments();
        open_segment();
    }
    CommandListSegment &open_segment() {
        CommandListSegment *s = make_new<CommandListSegment>(*allocator, *allocator);
        s->graphics.reserve(8);
        s->compute.reserve(8);
        s->copy.reserve(1);
        segments.push_back(s);
        return *s;
    }
    void clear_segments() {
        for (CommandListSegment *s : segments) {
            if (s->sync) make_delete(*allocator, s->sync);
            make_delete(*allocator, s);
        }
        segments.clear();
    }
    CommandListSegment &current() { return *segments.back(); }

    Allocator *allocator;
    d3d12_state_tracker tracker;
    Array<CommandListSegment *> segments;
};

// The recording thread's rings a range's binding draws from.
struct RangeRings {
    D3D12DescriptorRing *descriptors;
    D3D12DescriptorRing *samplers;
    D3D12UploadRingBuffer *constants;
};

// What a range's pre-pass found of its state commands: the last target per slot, depth stencil,
// viewports, scissor rectangles and dynamic-buffer data. Made cumulative over the earlier ranges
// before the next range starts from it.
struct RangeSummary {
    enum : u32 { SLOTS = 8 };
    struct Target {
        const u8 *payload; // the record's, in the stream
        u32 handle;
        u8 set;
    };
    explicit RangeSummary(Allocator &a) : dynamic(a) {}
    void reset(u32 dynamic_slots) {
        for (Target &t : targets)
            t.set = 0;
        depth_stencil.set = 0;
        viewports = scissor = nullptr;
        for (u32 h : dynamic.handles)
            dynamic.positions.remove(h);
        dynamic.handles.resize(0);
        dynamic.descriptors.resize(0);
        dynamic.data.resize(0);
        dynamic.handles.reserve(dynamic_slots);
        dynamic.descriptors.reserve(dynamic_slots);
        dynamic.data.reserve(dynamic_slots);
        dynamic.count = 0;
        done.exchange(0);
    }

    Target targets[SLOTS];
    Target depth_stencil;
    const u8 *viewports = nullptr, *scissor = nullptr; // the last records, in the stream
    DynamicDataBindings dynamic;
    std::atomic<u32> done{0};
};

} // namespace tarrowen
