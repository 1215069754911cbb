#pragma once

#include "d3d12_render_device/device/d3d12_intermediate_allocator.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"
#include "engine/renderer/resources/pixel_format.h"
#include "foundation/memory/streamed_copy.h"

#include <cstring>

namespace tarrowen {

// One subresource's source data.
struct SubresourceData {
    const void *data;
    u32 row_pitch, slice_pitch;
};

// Copies for default-heap buffers and textures: the data goes into the thread's upload ring (or an
// intermediate buffer when the ring is short), and a flush records the copies bracketed by
// transitions into the copy states and back. Belongs to one thread.
class D3D12UploadBatch {
public:
    // The record of each staged copy is most of what a small copy writes, so it is small.
    struct BufferCopy {
        ID3D12Resource *destination;
        u64 destination_offset;
        u32 size; // of a copy from the ring, which is smaller than 4 GiB
        // In the ring, or FROM_INTERMEDIATE: the whole of the batch's next intermediate buffer.
        u32 source_offset;
    };
    struct IntermediateSource {
        ID3D12Resource *buffer;
        u64 size;
    };
    enum : u32 { FROM_INTERMEDIATE = 0xFFFFFFFFu };
    struct CopyPair {
        D3D12_TEXTURE_COPY_LOCATION source, destination;
    };
    struct TextureGroup {
        explicit TextureGroup(Allocator &a) : pairs(a) {}
        d3d12_resource *destination_record = nullptr, *source_record = nullptr;
        ID3D12Resource *destination = nullptr, *source = nullptr;
        Array<CopyPair> pairs;
        u32 destination_state = 0, source_state = 0;
    };

    D3D12UploadBatch(Allocator &allocator, D3D12UploadRingBuffer *ring,
                     D3D12IntermediateAllocator *intermediates, bool allow_intermediates);
    ~D3D12UploadBatch();

    // `held`: the caller counted the copy in the destination's staged copies; the flush (or the
    // batch's end) counts it out. `alignment` is a power of two.
    bool stage_buffer(d3d12_resource *destination, u64 destination_offset, const void *data, u64 size,
                      u32 alignment, bool held = false);
    // `count` subresources of the texture (all mips for a volume).
    bool stage_texture(d3d12_resource *texture, const PixelFormatInfo &format, u32 count,
                       const SubresourceData *data);
    // A streamed texture's new storage: its first `staged` subresources from the data, the others
    // copied from the old texture.
    bool restage_texture(d3d12_resource *texture, u32 count, d3d12_resource *old, u32 old_count,
                         const PixelFormatInfo &format, u32 staged, const SubresourceData *data);
    // The caller already laid the data out in the intermediate by these footprints.
    bool stage_texture_from_intermediate(d3d12_resource *texture, u32 intermediate,
                                         const D3D12_PLACED_SUBRESOURCE_FOOTPRINT *footprints);
    void flush(ID3D12GraphicsCommandList *list);
    bool empty() const { return buffer_copies.empty() && texture_copies.empty(); }

    Allocator *allocator;
    D3D12UploadRingBuffer *ring;
    D3D12IntermediateAllocator *intermediates;
    u64 first_intermediate_value;
    u64 last_intermediate_value;
    Array<BufferCopy> buffer_copies;
    // The sources of the copies FROM_INTERMEDIATE, in their order.
    Array<IntermediateSource> intermediate_sources;
    // The destinations that count a copy of this batch in their staged copies (most hold none).
    Array<d3d12_resource *> held_records;
    Array<TextureGroup *> texture_copies;
    // The transitions into the copy states, one per resource, in the order the copies took them.
    Array<D3D12_RESOURCE_BARRIER> transitions;
    bool allow_intermediates;
    // Memory copies the last stage_texture made (tests and statistics).
    u32 last_memory_copies = 0;

private:
    struct Staging {
        ID3D12Resource *buffer;
        u64 offset;
        u8 *cpu;
    };
    // The ring's offset for `size` bytes, or FAILED when it has no room or could never hold them.
    u32 ring_offset(u64 size, u32 alignment) {
        return size < ring->size ? ring->allocate_aligned(u32(size), alignment) : D3D12RingBuffer::FAILED;
    }
    bool staging(u64 size, u32 alignment, Staging &out);
    bool intermediate_staging(u64 size, Staging &out);
    // stage_buffer when the ring has no room for the data.
    bool stage_buffer_in_intermediate(d3d12_resource *destination, u64 destination_offset, const void *data,
                                      u64 size, u32 alignment, bool held);
    void add_copy(d3d12_resource *destination, u64 destination_offset, u64 size, u32 source_offset,
                  bool held);
    // Counts the held buffer copies out of their pages' staged copies.
    void release_held();
    // The staged copies of subresources 0 to n - 1 as a group, or null when there is no room.
    TextureGroup *stage_subresources(d3d12_resource *texture, const PixelFormatInfo &format, u32 n,
                                     const SubresourceData *data);
    void take_intermediate_value();
    // Adds the transition of `r` unless this flush period already holds it.
    void take_transition(d3d12_resource *r, u32 before, u32 after);
    // Adds the contended transitions whose resources the others do not hold.
    void add_contended_transitions();
    void take_texture_transitions();

    u32 mark;
    // Transitions into resources a newer batch marked before this batch's copy into them: this
    // batch may hold them already.
    Array<D3D12_RESOURCE_BARRIER> contended_transitions;
};

namespace upload_batch_detail {

// transition_barrier's whole-resource transition, written into a zeroed barrier in place.
inline void set_transition(D3D12_RESOURCE_BARRIER &b, ID3D12Resource *resource, u32 before, u32 after) {
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = resource;
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = D3D12_RESOURCE_STATES(before);
    b.Transition.StateAfter = D3D12_RESOURCE_STATES(after);
}

// The first and last N bytes of a copy of N to 2N bytes, which together cover it.
template <u32 N> inline void copy_ends(u8 *to, const u8 *from, u64 size) {
    memcpy(to, from, N);
    memcpy(to + size - N, from + size - N, N);
}

// Copies a staged buffer's bytes: most are a few dozen, which fixed-size moves copy without
// libc's call and its dispatch on a size known only now.
// Whole lines are streamed: the ring is written once and read only by the GPU, and on a cached
// upload heap fetching each new line first held up a small copy's stores (the flush fences them).
inline void copy_bytes(u8 *to, const u8 *from, u64 size) {
    if (size == 64 && !(reinterpret_cast<uintptr_t>(to) & 63))
        stream_line(to, from);
    else if (size >= 16 && size <= 32)
        copy_ends<16>(to, from, size);
    else if (size > 32 && size <= 64)
        copy_ends<32>(to, from, size);
    else if (size > 64)
        copy_streaming_lines(to, from, size);
    else
        memcpy(to, from, size);
}

} // namespace upload_batch_detail

// Inline at the callers: a call per small staged copy, with its saved registers, was a quarter of
// the copy's instructions.
inline bool D3D12UploadBatch::stage_buffer(d3d12_resource *destination, u64 destination_offset,
                                           const void *data, u64 size, u32 alignment, bool held) {
    // The ring's offset stays in a register on this path: a staging record filled through a
    // reference went through the stack.
    const u32 offset = ring_offset(size, alignment);
    if (offset == D3D12RingBuffer::FAILED) [[unlikely]]
        return stage_buffer_in_intermediate(destination, destination_offset, data, size, alignment, held);
    upload_batch_detail::copy_bytes(ring->cpu_address(offset), static_cast<const u8 *>(data), size);
    add_copy(destination, destination_offset, (size + alignment - 1) & ~u64(alignment - 1), offset, held);
    return true;
}

inline void D3D12UploadBatch::add_copy(d3d12_resource *destination, u64 destination_offset, u64 size,
                                       u32 source_offset, bool held) {
    if (held) [[unlikely]]
        held_records.push_back(destination);
    // The next bytes of the same buffer from the next bytes of the ring (buffers of a pool page
    // filled in turn) lengthen the last copy: its transition is taken already.
    if (buffer_copies.size()) {
        BufferCopy &last = buffer_copies.back();
        if (last.destination == destination->resource &&
            last.destination_offset + last.size == destination_offset &&
            u64(last.source_offset) + last.size == source_offset && source_offset != FROM_INTERMEDIATE) {
            last.size += size;
            return;
        }
    }
    // Written field by field into its slot: a copy through a record built on the stack stalled on
    // reading back the halves just stored.
    BufferCopy &c = buffer_copies.append();
    c.destination = destination->resource;
    c.destination_offset = destination_offset;
    c.size = u32(size);
    c.source_offset = source_offset;
    // Taken now, while the record is at hand: the flush then reads only the batch's own arrays.
    const u32 state = destination->state;
    if (state != D3D12_RESOURCE_STATE_COPY_DEST)
        take_transition(destination, state, D3D12_RESOURCE_STATE_COPY_DEST);
}

// One transition per resource, however many copies it receives: the first copy into a resource
// in this batch's flush period marks it. A newer batch's mark on it means this batch can no
// longer tell whether it already moved the resource; the flush then adds it unless it has it.
inline void D3D12UploadBatch::take_transition(d3d12_resource *r, u32 before, u32 after) {
    const u32 m = r->flush_mark;
    if (m == mark) return;
    if (i32(m - mark) > 0) [[unlikely]] {
        upload_batch_detail::set_transition(contended_transitions.append(), r->resource, before, after);
        return;
    }
    r->flush_mark = mark;
    upload_batch_detail::set_transition(transitions.append(), r->resource, before, after);
}

} // namespace tarrowen
