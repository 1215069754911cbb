/*
 * Creates textures with their shader views, stages their contents and frees them once the GPU is
 * done. The creator table leads to create, write and release, which work on committed resources.
 * Streaming instead calls recreate_placed, which places the texture in the context's heap pool,
 * and then upload_reallocated, which fills it from new data and the old texture. Both ways of
 * creating end in fill_record, so release can treat the records alike, with an empty heap range
 * marking a committed texture.
 */
#include "d3d12_render_device/device/d3d12_texture.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::texture {

namespace {

// Textures are created in this state and the same value is given to the tracked resource; if the
// two differed, the first barrier would name a wrong state before.
const u32 SHADER_READ =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// The order matters: recreate_placed accepts kinds up to IMAGE_CUBE and so turns the array kinds
// away. The value 3 has no name and is viewed as a plain 2D texture.
enum ImageKind : u32 { IMAGE_2D = 0, IMAGE_3D = 1, IMAGE_CUBE = 2, IMAGE_2D_ARRAY = 4, IMAGE_CUBE_ARRAY = 5 };

// Gives 1 for 0, 8 for 5 and 8 for 8. The argument must not exceed 2^31, the highest power p can
// hold.
u32 next_power_of_two(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Zero layers count as one, and a cube has at least its six faces. A cube array gives its layers
// in faces already, so 12 stays 12.
u32 array_size(const TextureDescription &t) {
    const u32 layers = t.layers ? t.layers : 1;
    if (t.image_kind == IMAGE_CUBE) return layers < 6 ? 6 : layers;
    return layers;
}

// For a volume this is an upper bound, as Direct3D has one subresource per mip there: 3 mips of
// depth 8 give 24, though 3 entries suffice. The result becomes record.count, which write uses as
// the capacity of its layout.
u32 subresources(const TextureDescription &t) {
    const u32 mips = t.mip_levels ? t.mip_levels : 1;
    return t.image_kind == IMAGE_3D ? mips * (t.layers ? t.layers : 1) : mips * array_size(t);
}

D3D12_SRV_DIMENSION view_dimension(u32 kind) {
    switch (kind) {
    case IMAGE_3D:
        return D3D12_SRV_DIMENSION_TEXTURE3D;
    case IMAGE_CUBE:
        return D3D12_SRV_DIMENSION_TEXTURECUBE;
    case IMAGE_2D_ARRAY:
        return D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    case IMAGE_CUBE_ARRAY:
        return D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
    default:
        return D3D12_SRV_DIMENSION_TEXTURE2D;
    }
}

void make_view(ID3D12Device *device, ID3D12Resource *resource, const TextureDescription &t,
               DXGI_FORMAT format, D3D12_CPU_DESCRIPTOR_HANDLE at) {
    D3D12_SHADER_RESOURCE_VIEW_DESC v = {};
    v.Format = format;
    v.ViewDimension = view_dimension(t.image_kind);
    // Has to be set, since a zeroed mapping does not route the four channels to themselves.
    v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    const UINT mips = t.mip_levels ? t.mip_levels : 1;
    switch (v.ViewDimension) {
    case D3D12_SRV_DIMENSION_TEXTURE3D:
        v.Texture3D = {0, mips, 0.0f};
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBE:
        v.TextureCube = {0, mips, 0.0f};
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
        v.Texture2DArray = {0, mips, 0, array_size(t), 0, 0.0f};
        break;
    // The division drops a partial cube: 12 layers give two cubes, 20 give three.
    case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
        // The array size counts faces: whole cubes from face 0.
        v.TextureCubeArray = {0, mips, 0, array_size(t) / 6 ? array_size(t) / 6 : 1, 0.0f};
        break;
    default:
        v.Texture2D = {0, mips, 0, 0.0f};
        break;
    }
    device->CreateShaderResourceView(resource, &v, at);
}

void fill_record(d3d12_resource_context &c, d3d12_gpu_record &record, const TextureDescription &t,
                 const D3D12TextureFormat &format, ID3D12Resource *r);

// The cast relies on being called for texture descriptions, which the TEXTURE slot in
// install_creators provides for. An unknown format returns before anything is allocated and leaves
// the record as it was.
bool create(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &t = reinterpret_cast<const TextureDescription &>(d);
    const D3D12TextureFormat *f = texture_format(t.format);
    if (!f) {
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: format %u is not a texture format; not created",
                                 (unsigned long long)t.name, t.format));
        return false;
    }
    ID3D12Device *device = c.device->device;
    const D3D12_RESOURCE_DESC desc = resource_description(t, f->primary);
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
    ID3D12Resource *r = nullptr;
    aftermath::ensure(u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                          D3D12_RESOURCE_STATES(SHADER_READ), nullptr,
                                                          IID_ID3D12Resource, (void **)&r)));
    fill_record(c, record, t, *f, r);
    return true;
}

// Takes over the reference to r, which release gives up later. The record's resource and views are
// overwritten without being freed, so it must not own any on entry.
void fill_record(d3d12_resource_context &c, d3d12_gpu_record &record, const TextureDescription &t,
                 const D3D12TextureFormat &format, ID3D12Resource *r) {
    const D3D12TextureFormat *f = &format;
    ID3D12Device *device = c.device->device;
    record.resource = make_new<d3d12_resource>(*c.allocator);
    record.resource->init(r, SHADER_READ, 1);
    record.resource->srv_dimension = view_dimension(t.image_kind);
    record.resource->name_hash = t.name;
    record.format = t.format;
    record.count = subresources(t);

    D3D12DescriptorHeap &views = *memory_services()->cpu_view_heap;
    views.allocate(record.views[0], 1);
    record.view_handles[0] = views.cpu_handle(record.views[0]);
    record.view_formats[0] = f->primary;
    make_view(device, r, t, f->primary, record.view_handles[0]);
    // Formats without an sRGB twin share one descriptor between both slots, and release has to
    // recognise this. RGBA8 gets a second view, which the typeless resource format permits.
    if (f->variant == f->primary) {
        record.views[1] = record.views[0];
        record.view_handles[1] = record.view_handles[0];
    } else {
        views.allocate(record.views[1], 1);
        record.view_handles[1] = views.cpu_handle(record.views[1]);
        make_view(device, r, t, f->variant, record.view_handles[1]);
    }
    record.view_formats[1] = f->variant;
}

// The result is the batch's answer once something is staged. Missing data and too few surfaces
// return true with nothing staged.
bool write(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &d, const void *data,
           D3D12UploadBatch &batch) {
    if (!data) return true;
    const auto &t = reinterpret_cast<const TextureDescription &>(d);
    const TextureInitialData &in = *static_cast<const TextureInitialData *>(data);
    // The first surface is read as a word before its size is known, so it must hold at least four
    // bytes, and a whole IntermediateData when the marker matches.
    if (in.count && in.pointers[0] && *static_cast<const u32 *>(in.pointers[0]) == INTERMEDIATE_MARKER) {
        IntermediateData block;
        memcpy(&block, in.pointers[0], sizeof block);
        return batch.stage_texture_from_intermediate(record.resource, block.intermediate, block.footprints);
    }
    // Cannot be null: create and recreate_placed turn unknown formats away before the record's
    // format is set.
    const D3D12TextureFormat &f = *texture_format(record.format);
    TempAllocator temp;
    const u32 capacity = record.count;
    // The layout lives in temporary memory that ends with this call.
    auto *layout =
        static_cast<SubresourceData *>(temp.allocate(sizeof(SubresourceData) * capacity, 8).pointer);
    u32 entries = 0;
    u64 total = 0;
    if (!initial_data_layout(t, f.info, in.count, in.pointers, layout, capacity, entries, total)) {
        // Reading on would run past the data the texture came with.
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: %u surfaces for %u subresources; not uploaded",
                                 (unsigned long long)t.name, in.count, record.count));
        return true;
    }
    return batch.stage_texture(record.resource, f.info, entries, layout);
}

// A texture on its way out, and the heap range a placed one lies in: the range goes back with the
// resource, never before. Freed at once, the range's page could be given back to the driver (its
// memory unmapped) or another texture placed over it while draws still sample this one.
struct DeferredTexture {
    d3d12_resource *resource;
    D3D12HeapPool *pool;
    Range range;
};

// The descriptors go back at once, while the resource and its heap range wait in a deferred
// object.
void release(d3d12_resource_context &c, d3d12_gpu_record &record) {
    D3D12DescriptorHeap &views = *memory_services()->cpu_view_heap;
    // Both slots may name the same descriptor, which must be freed once; page and offset together
    // tell them apart.
    if (!record.views[1].empty() &&
        (record.views[1].page != record.views[0].page || record.views[1].offset != record.views[0].offset))
        views.free(record.views[1]);
    views.free(record.views[0]);
    record.views[0] = record.views[1] = {};
    // Without a resource nothing can be reading the range, so it returns to the pool immediately.
    if (!record.resource) {
        if (!record.range.empty()) c.heap_pool->free(record.range);
        record.range = {};
        return;
    }
    // The callback captures nothing, so whatever it needs travels in this object, including the
    // pool, which must outlive the deferred release. The allocator is passed along to delete both
    // objects.
    DeferredTexture *deferred =
        make_new<DeferredTexture>(*c.allocator, DeferredTexture{record.resource, c.heap_pool, record.range});
    // The GPU may still read it; a fatal error while it goes names the texture.
    c.device->defer_release(deferred, c.allocator, [](Allocator *a, void *object) {
        DeferredTexture *t = static_cast<DeferredTexture *>(object);
        d3d12_resource *r = t->resource;
        error_context::push("TextureName", r->name_hash);
        if (r->resource) r->resource->Release();
        if (!t->range.empty()) t->pool->free(t->range);
        make_delete(*a, r);
        make_delete(*a, t);
        error_context::pop();
    });
    // Ownership has moved to the deferred object; clearing the record keeps a second release from
    // queuing the texture again.
    record.resource = nullptr;
    record.range = {};
}

} // namespace

// The format of t must be a known one, as its table entry is used unchecked; both callers test it
// first.
D3D12_RESOURCE_DESC resource_description(const TextureDescription &t, DXGI_FORMAT primary) {
    const D3D12TextureFormat *f = texture_format(t.format);
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension =
        t.image_kind == IMAGE_3D ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = t.width;
    desc.Height = t.height;
    // The same layers field is the depth of a volume and the slice count of the other kinds.
    desc.DepthOrArraySize = u16(t.image_kind == IMAGE_3D ? (t.layers ? t.layers : 1) : array_size(t));
    desc.MipLevels = u16(t.mip_levels ? t.mip_levels : 1);
    // Typeless storage lets the primary and the variant view read the same texels.
    desc.Format = typeless_format(primary);
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    // Small textures may take the small placement alignment (below 64 KiB at the padded size).
    const u64 padded_bits =
        u64(next_power_of_two(t.width)) * next_power_of_two(t.height) * f->info.bits;
    // The limit is 64 KiB in bits. A 100 x 60 texture at 32 bits pads to 128 x 64 and 262144 bits,
    // so it takes the small alignment; 128 x 128 reaches 524288 exactly and keeps the default,
    // written as 0.
    desc.Alignment = (padded_bits & ~u64(7)) < 0x80000 ? D3D12_SMALL_RESOURCE_PLACEMENT_ALIGNMENT : 0;
    return desc;
}

// Entries run through the mips of one slice before the next slice, which is Direct3D's subresource
// order, so an entry's index is its subresource index. Surplus surfaces are ignored. On false,
// entries and total cover just the part laid out so far.
bool initial_data_layout(const TextureDescription &t, const PixelFormatInfo &format, u32 count,
                         const void *const *pointers, SubresourceData *out, u32 capacity, u32 &entries,
                         u64 &total) {
    const u32 mips = t.mip_levels ? t.mip_levels : 1;
    const bool volume = t.image_kind == IMAGE_3D;
    const u32 slices = volume ? 1 : array_size(t);
    entries = 0;
    total = 0;
    u32 used = 0;
    for (u32 s = 0; s < slices; ++s) {
        for (u32 m = 0; m < mips; ++m) {
            const u32 w = t.width >> m ? t.width >> m : 1, h = t.height >> m ? t.height >> m : 1;
            u32 pitch, rows;
            if (format.block) {
                // Block formats round up to whole 4 x 4 blocks: a 10 x 6 mip with 8-byte blocks
                // has 3 blocks across, a pitch of 24 bytes, and 2 rows.
                pitch = ((w + 3) / 4 ? (w + 3) / 4 : 1) * format.bytes;
                rows = (h + 3) / 4;
            } else {
                pitch = w * format.bits / 8;
                rows = h;
            }
            // A volume's mip is one subresource over its depth slices, which follow each other.
            const u32 layers = t.layers ? t.layers : 1;
            // Depth halves with each mip down to 1. A volume of depth 8 with 3 mips uses 8 + 4 + 2
            // = 14 surfaces but fills 3 entries.
            const u32 depth = volume ? (layers >> m ? layers >> m : 1) : 1;
            // Tested before pointers[used] is read and before out is written, so neither array is
            // overrun.
            if (used + depth > count || entries >= capacity) return false;
            out[entries++] = {pointers[used], pitch, volume ? pitch * rows : 0};
            used += depth;
            total += u64(pitch) * rows * depth;
        }
    }
    return true;
}

// The refusals come before the pool or the record is touched, so a false return leaves both
// unchanged.
bool recreate_placed(d3d12_resource_context &c, d3d12_gpu_record &record, const TextureDescription &t) {
    const D3D12TextureFormat *f = texture_format(t.format);
    if (!f || t.image_kind > IMAGE_CUBE) {
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: format %u of kind %u cannot be streamed; kept",
                                 (unsigned long long)t.name, t.format, t.image_kind));
        return false;
    }
    ID3D12Device *device = c.device->device;
    D3D12_RESOURCE_DESC desc = resource_description(t, f->primary);
    // Drops the small alignment, so the size asked for below and the placement both follow the
    // default one.
    desc.Alignment = 0;
    const D3D12_RESOURCE_ALLOCATION_INFO info = device->GetResourceAllocationInfo(0, 1, &desc);
    // Direct3D reports a description it rejects with the largest 64-bit size, so that case ends
    // here too.
    if (info.SizeInBytes > c.heap_pool->page_size) {
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: %llu bytes do not fit a streaming heap; kept",
                                 (unsigned long long)t.name, (unsigned long long)info.SizeInBytes));
        return false;
    }
    // The range goes into the record first because the heap and offset below are looked up from
    // it, and release later returns it from there.
    c.heap_pool->allocate(record.range, u32(info.SizeInBytes));
    ID3D12Resource *r = nullptr;
    aftermath::ensure(u32(device->CreatePlacedResource(
        c.heap_pool->heap(record.range), c.heap_pool->byte_offset(record.range), &desc,
        D3D12_RESOURCE_STATES(SHADER_READ), nullptr, IID_ID3D12Resource, (void **)&r)));
    fill_record(c, record, t, *f, r);
    return true;
}

// Going from 7 mips to 10 stages 3 from the data and takes the other 7 from the old texture; going
// from 7 to 5 stages none. The old record must still hold its resource during this call.
bool upload_reallocated(d3d12_gpu_record &record, const TextureDescription &t, d3d12_gpu_record &old,
                        const TextureInitialData &data, D3D12UploadBatch &batch) {
    const D3D12TextureFormat &f = *texture_format(t.format);
    const u32 mips = t.mip_levels ? t.mip_levels : 1;
    const u32 old_mips = old.resource->resource->GetDesc().MipLevels;
    const u32 staged = mips > old_mips ? mips - old_mips : 0;
    SubresourceData layout[16];
    u32 entries = 0;
    u64 total = 0;
    if (staged) {
        TextureDescription top(memory_globals::default_allocator());
        // Every field that initial_data_layout reads must lie within these 48 bytes. The rest of
        // top keeps what its constructor set.
        memcpy(static_cast<void *>(&top), &t, 48); // the head; the new top mips come first
        top.mip_levels = staged;
        if (staged > 16 ||
            !initial_data_layout(top, f.info, data.count, data.pointers, layout, 16, entries, total)) {
            logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                         temp_printf("texture %#llx: %u surfaces for %u new mips; not uploaded",
                                     (unsigned long long)t.name, data.count, staged));
            // True although nothing was staged; the log entry is what tells this apart from a
            // finished upload.
            return true;
        }
    }
    return batch.restage_texture(record.resource, mips, old.resource, old_mips, f.info, staged, layout);
}

// The three functions must stand in the order the creator struct declares them. Other slots of the
// table are left alone.
void install_creators(d3d12_resource_creator *creators) {
    creators[RenderResource::TEXTURE] = {create, release, write};
}

} // namespace tarrowen::texture
