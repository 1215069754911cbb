#pragma once

#include "d3d12_render_device/device/d3d12_intermediate_allocator.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"
#include "engine/renderer/resources/pixel_format.h"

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
    // Two to a cache line: the record of each staged copy is most of what a small copy writes.
    struct BufferCopy {
        ID3D12Resource *destination;
        u64 destination_offset, size;
        // In the ring, or FROM_INTERMEDIATE: from the start of the batch's next intermediate buffer.
        u32 source_offset;
        u32 destination_state;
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
    // The source buffers of the copies FROM_INTERMEDIATE, in their order.
    Array<ID3D12Resource *> intermediate_sources;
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
    // Takes every transition again, once per resource (a newer batch marked one of the resources).
    void retake_transitions();
    void take_texture_transitions();

    u32 mark;
    bool contended = false;
};

} // namespace tarrowen
