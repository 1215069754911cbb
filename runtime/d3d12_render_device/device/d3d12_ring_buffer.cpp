#include "d3d12_render_device/device/d3d12_ring_buffer.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/d3d12_names.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/encoding.h"

namespace tarrowen {

namespace {

u32 distance(u32 a, u32 b) {
    const u32 x = a - b, y = b - a;
    return x < y ? x : y;
}

void set_name(ID3D12Object *object, const char *name) {
    if (!name) return;
    TempAllocator temp;
    u16 *wide = static_cast<u16 *>(temp.allocate(2 * encoding::utf8_decoded_size(name), 2).pointer);
    encoding::utf8_decode(name, wide);
    object->SetName(reinterpret_cast<const WCHAR *>(wide));
}

} // namespace

Mutex &ring_lock() {
    static Mutex lock;
    return lock;
}

D3D12RingBuffer::D3D12RingBuffer(ID3D12Device *d, u32 units, const char *name)
    : size(units), mask(units - 1), device(d), fence_owned(true) {
    aftermath::ensure(u32(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence)));
    set_name(fence, name);
    os::create_event(event, false, false);
}

D3D12RingBuffer::D3D12RingBuffer(ID3D12Fence *f, u32 units)
    : size(units), mask(units - 1), device(nullptr), fence(f), fence_owned(false) {
    os::create_event(event, false, false);
}

D3D12RingBuffer::~D3D12RingBuffer() {
    os::close_event(event);
    if (fence && fence_owned) fence->Release();
}

u32 D3D12RingBuffer::allocate_slow(u32 n) {
    const u32 r = place(n);
    update_bump_end();
    return r;
}

D3D12RingBuffer::Placement D3D12RingBuffer::placement(u32 units, u32 t, u32 h, u32 w, u32 n) {
    if (n > units - 1) return {FAILED, h, w, false};
    const u32 m = units - 1, off = h & m;
    // A request that reaches the next chunk boundary starts over at offset 0 when the front holds
    // it and as much again as is in flight, so that the GPU falling behind by as much finds room.
    const bool at_boundary = (off & (chunk_units(units) - 1)) + u64(n) >= chunk_units(units);
    const bool front_holds = (t & m) >= u64(n) + (h - t);
    if (distance(t, h) > units) {
        // The head runs a lap ahead of the tail: only the gap up to the tail is free.
        const u32 free = t == w ? (off != 0 ? units - off : 0) : ((t - h) & m);
        if (free >= n) return {off, h + n, w, false};
        return {FAILED, h, w, true};
    }
    bool wrap = false;
    if (t == h) {
        if (off == 0) return {0, h + n, w, false};
        wrap = true; // an empty ring restarts at offset 0
    } else if (off != 0 && units - off >= n && !(at_boundary && front_holds)) {
        return {off, h + n, w, false};
    } else if ((t & m) >= n) {
        wrap = true;
    }
    // The head skips one extra lap, which marks the wrapped state for the tests above.
    if (wrap) return {0, h + 2 * units - off + n, h, false};
    return {FAILED, h, w, true};
}

u32 D3D12RingBuffer::place(u32 n) {
    // At a chunk boundary the ring first reclaims what the GPU has finished, so that a front it is
    // done with is used again: a ring that reclaimed only when short of room walked its whole range
    // before reusing any, touching new pages for thousands of frames on a thread that records little.
    const u32 off = head & mask;
    if (off != 0 && (off & (chunk_units(size) - 1)) + u64(n) >= chunk_units(size)) retire();
    for (;;) {
        const Placement p = placement(size, tail, head, wrap_marker, n);
        if (!p.short_of_room) {
            head = p.head;
            wrap_marker = p.wrap_marker;
            return p.offset;
        }
        const u32 released = retire();
        if (released < n && head != tail) return FAILED;
    }
}

// Sets bump_end so that every n < bump_end - head is one that place() would hand out at the head
// without wrapping or retiring, and stays so after each such bump: the free run ahead of the head
// shrinks by exactly the units a bump takes, and no bump changes which of place()'s cases holds.
// So a bump never reaches the end of the range (from offset 0 even 0 units wrap; and
// allocate_aligned takes the aligned head's offset), never carries the head more than a lap past
// the tail, and a head behind its tail (a ring cleared while the GPU still held older frames) gets
// no room at all.
void D3D12RingBuffer::update_bump_end() {
    const u32 h = head, t = tail, off = h & mask, ahead = h - t;
    u32 room = 0;
    const u32 chunk = chunk_units(size), to_boundary = chunk - (off & (chunk - 1));
    if (ahead == 0) {
        room = off == 0 ? chunk : 0; // an empty ring away from offset 0 restarts at 0
    } else if (ahead <= size) {
        if (off != 0) room = size - off < size - ahead + 1 ? size - off : size - ahead + 1;
        // Up to the next chunk boundary, where the slow path may start over at the front.
        if (room > to_boundary) room = to_boundary;
    } else if (ahead < 0x80000000u - size) {
        // A lap ahead of the tail.
        const u32 free = t == wrap_marker ? (off != 0 ? size - off : 0) : ((t - h) & mask);
        room = free < size - off ? free + 1 : size - off;
        // A tail at the wrap marker leaves the rest of the range free: up to the next boundary,
        // where a reclaim may bring the tail into the head's lap.
        if (room > to_boundary) room = to_boundary;
    }
    bump_end = h + room;
}

void D3D12RingBuffer::set_positions(u32 tail_position, u32 head_position, u32 wrap_position) {
    tail = tail_position;
    head = head_position;
    wrap_marker = wrap_position;
    update_bump_end();
}

u32 D3D12RingBuffer::allocate_aligned_locked(u32 n, u32 alignment) {
    ScopedLock l(ring_lock());
    return allocate_aligned(n, alignment);
}

u32 D3D12RingBuffer::retire() {
    const u64 completed = fence->GetCompletedValue();
    if (completed == ~u64(0)) aftermath::ensure(HRESULT_DXGI_ERROR_DEVICE_REMOVED);
    const u32 g = u32(completed >> 32);
    if (g <= retired_generation) return 0;
    retired_generation = g;
    const u32 released = release_to(u32(completed));
    update_bump_end();
    return released;
}

u32 D3D12RingBuffer::contiguous_free(u32 p, bool first_chunk_only) const {
    const u32 t = tail;
    if (distance(t, p) <= size) return p - t;
    if (t == wrap_marker) return (p & mask) ? (p & mask) : size;
    if (first_chunk_only) return (wrap_marker - t) & mask;
    return ((wrap_marker - t) & mask) + (p & mask);
}

u32 D3D12RingBuffer::release_to(u32 p) {
    u32 t = tail;
    u32 total;
    if (distance(t, p) <= size)
        total = p - t;
    else if (t == wrap_marker)
        total = (p & mask) ? (p & mask) : size;
    else
        total = ((wrap_marker - t) & mask) + (p & mask);
    u32 largest = 0;
    while (total) {
        const u32 c = contiguous_free(p, true);
        if (c > largest) largest = c;
        const u32 step = c < total ? c : total;
        if (t == wrap_marker && distance(t, p) > size)
            t = t + 2 * size - (t & mask) + step; // the tail skips the lap the head skipped
        else
            t = t + step;
        tail = t;
        total -= step;
        if (!step && !(t == wrap_marker && distance(t, p) > size)) break;
    }
    return largest;
}

void D3D12RingBuffer::signal(ID3D12CommandQueue *queue, u64 value) {
    ScopedLock l(ring_lock());
    queue->Signal(fence, value);
    last_signalled_value = value;
}

void D3D12RingBuffer::signal_next(ID3D12CommandQueue *queue) {
    ++generation;
    signal(queue, (u64(generation) << 32) | head);
}

void D3D12RingBuffer::wait(u64 value) {
    ScopedLock l(ring_lock());
    const u64 completed = fence->GetCompletedValue();
    if (completed == ~u64(0)) aftermath::ensure(HRESULT_DXGI_ERROR_DEVICE_REMOVED);
    if (completed != value) {
        fence->SetEventOnCompletion(value, &event);
        os::wait_for_event(event, os::WAIT_INFINITE);
    }
}

D3D12UploadRingBuffer::D3D12UploadRingBuffer(ID3D12Device *d, D3D12_RESOURCE_STATES state, u32 units,
                                             const char *name)
    : D3D12RingBuffer(d, units, name) {
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_UPLOAD);
    D3D12_RESOURCE_DESC desc = buffer_description(units);
    aftermath::ensure(u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                          IID_ID3D12Resource, (void **)&buffer)));
    void *p = nullptr;
    aftermath::ensure(u32(buffer->Map(0, nullptr, &p)));
    mapped = static_cast<u8 *>(p);
    buffer_address = buffer->GetGPUVirtualAddress();
    if (name) aftermath::register_debug_name(buffer_address, name);
}

D3D12UploadRingBuffer::~D3D12UploadRingBuffer() {
    if (batch_allocator) {
        batch_allocator->deallocate(kept_copies.pointer);
        batch_allocator->deallocate(kept_transitions.pointer);
    }
    if (buffer) {
        buffer->Unmap(0, nullptr);
        buffer->Release();
    }
}

D3D12DescriptorRing::D3D12DescriptorRing(Allocator &a, ID3D12Device *d, ID3D12DescriptorHeap *h, u32 first,
                                         u32 units, const char *name, bool owns)
    : D3D12RingBuffer(d, units, name), heap(h), base(first), owns_heap(owns), held_views(a) {
    D3D12_DESCRIPTOR_HEAP_DESC desc = heap->GetDesc();
    increment = device->GetDescriptorHandleIncrementSize(desc.Type);
    cpu_start = heap->GetCPUDescriptorHandleForHeapStart().ptr;
    gpu_start = heap->GetGPUDescriptorHandleForHeapStart().ptr;
}

D3D12DescriptorRing::~D3D12DescriptorRing() {
    if (owns_heap && heap) heap->Release();
}

void D3D12DescriptorRing::hold_view(u32 slot) {
    // The slot lies in the last lap before the head.
    const u32 behind = ((head - slot - 1) & mask) + 1;
    held_views.push_back({head - behind, generation});
}

void D3D12DescriptorRing::release_views(D3D12_CPU_DESCRIPTOR_HANDLE null_view) {
    if (held_views.empty() || held_views.front().generation == generation) return;
    const u64 completed = fence->GetCompletedValue();
    if (completed == ~u64(0)) return; // a removed device: retire reports it
    // The signal of generation g covers what was written before it was raised to g.
    const u32 done = u32(completed >> 32);
    while (!held_views.empty() && held_views.front().generation < done) {
        const u32 p = held_views.front().position;
        held_views.pop_front();
        if (p - tail < head - tail)
            device->CopyDescriptorsSimple(1, cpu_handle(p & mask), null_view,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
}

} // namespace tarrowen
