// Executing a resource context's stream against the resource records.
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device/d3d12_texture.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/d3d12_render_device/d3d12_resource_context";

[[noreturn]] void bad_record(u32 kind, u32 position) {
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                         "tarrowen::d3d12_resource_context::update_resources",
                         "Damaged resource record of kind %u at byte %u", kind, position);
    for (;;) {
    }
}

// Checks every record of the stream before any is executed, so that a damaged stream creates
// nothing.
void check_stream(const CommandStream &s) {
    u32 at = 0;
    while (at < s.size) {
        if (s.size - at < COMMAND_HEADER_SIZE) bad_record(~0u, at);
        const CommandHeader header = load_record<CommandHeader>(s.data + at);
        const u32 kind = header.kind, size = header.total_size, offset = header.payload_offset;
        if (kind > RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK || offset < COMMAND_HEADER_SIZE ||
            size < offset || size > s.size - at || size - offset < resource_record_minimum_payload(kind))
            bad_record(kind, at);
        if (kind == RESOURCE_ALLOC_TEXTURE || kind == RESOURCE_REALLOC_TEXTURE) {
            const u8 *p = s.data + at + offset;
            const TextureRecord t = load_record<TextureRecord>(
                kind == RESOURCE_ALLOC_TEXTURE ? p : p + offsetof(TextureReallocRecord, texture));
            if (t.surface_offset + sizeof(void *) * u64(t.surface_count) > size - offset)
                bad_record(kind, at);
        }
        at = (at + size + 3) & ~3u;
    }
}

} // namespace

void d3d12_resource_context::submit(D3D12UploadBatch &batch, const char *marker) {
    D3D12UploadRingBuffer *ring = batch.ring;
    d3d12_command_list *record = device->command_list_factory->acquire_graphics();
    if (record->aftermath_context)
        aftermath::set_event_marker(record->aftermath_context, marker, u32(strlen(marker)));
    batch.flush(record->list);
    aftermath::ensure(u32(record->list->Close()));
    ID3D12CommandList *lists[] = {record->list};
    device->direct_queue->ExecuteCommandLists(1, lists);
    record->submitted = 1;
    d3d12_command_list_factory::release(record);
    ring->signal_next(device->direct_queue);
    if (batch.last_intermediate_value != batch.first_intermediate_value &&
        batch.last_intermediate_value != last_intermediate_signal) {
        device->direct_queue->Signal(batch.intermediates->fence, batch.last_intermediate_value);
        last_intermediate_signal = batch.last_intermediate_value;
    }
}

bool d3d12_resource_context::write_initial_data(const RenderResource &d, const void *data,
                                                D3D12UploadBatch &batch) {
    const u32 type = d.type;
    if (type == RenderResource::CONSTANT_BUFFER) {
        const u32 s = entry(d.handle);
        if (data && s != NO_SLOT) upload_constant_data(constant_buffers.records[s], data);
        return true;
    }
    if (type >= TYPES || !creators[type].write) return true;
    d3d12_gpu_record *record = gpu_record(d.handle);
    if (!record) return true;
    return creators[type].write(*this, *record, d, data, batch);
}

bool d3d12_resource_context::upload(const RenderResource &d, const void *data, D3D12UploadBatch &batch) {
    if (write_initial_data(d, data, batch)) return true;
    // The ring is full: send what is staged, wait for it, and try again, now also through an
    // intermediate buffer.
    submit(batch, "flush ringbuffer");
    batch.ring->wait(batch.ring->last_signalled_value);
    const bool allowed = batch.allow_intermediates;
    batch.allow_intermediates = true;
    const bool written = write_initial_data(d, data, batch);
    batch.allow_intermediates = allowed;
    if (!written)
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("initial data of resource %#x did not fit the upload buffers", d.handle));
    return written;
}

void d3d12_resource_context::set_debug_name(const RenderResource &d) {
    if (d.type > RenderResource::DEPENDENT_RENDER_TARGET) return;
    d3d12_gpu_record *record = gpu_record(d.handle);
    if (!record || !record->resource || !record->resource->resource) return;
    // The name sits at the same place in texture and render-target descriptions.
    static_assert(offsetof(TextureDescription, name) == offsetof(RenderTargetDescription, name));
    const u64 name = load_unaligned<u64>(&d, offsetof(TextureDescription, name));
    char text[256];
    snprintf(text, 255, "%#llx", (unsigned long long)name);
    WCHAR wide[256];
    u32 i = 0;
    for (; text[i]; ++i)
        wide[i] = WCHAR(u8(text[i]));
    wide[i] = 0;
    record->resource->resource->SetName(wide);
    record->resource->name_hash = murmur_hash_64(text, i32(i), 0);
    if (aftermath::markers_on())
        aftermath::register_debug_name(record->resource->resource->GetGPUVirtualAddress(), text);
}

void d3d12_resource_context::realloc(const u8 *payload, D3D12UploadBatch &batch) {
    const RenderResource head = load_record<RenderResource>(payload);
    const u32 type = head.type, handle = head.handle;
    if (type != RenderResource::TEXTURE)
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                             "tarrowen::d3d12_resource_context::realloc", "Unimplemented!");
    d3d12_gpu_record *old = gpu_record(handle);
    if (!old || !old->resource) return;
    const TextureDescription &t =
        *reinterpret_cast<const TextureDescription *>(payload + offsetof(TextureReallocRecord, texture));
    d3d12_gpu_record fresh = {};
    if (!texture::recreate_placed(*this, fresh, t)) return;
    TempAllocator temp;
    const TextureRecord r = load_record<TextureReallocRecord>(payload).texture;
    const u32 count = r.surface_count;
    const void **pointers = static_cast<const void **>(
        temp.allocate(sizeof(void *) * u64(count ? count : 1), alignof(void *)).pointer);
    if (count) memcpy(pointers, payload + r.surface_offset, sizeof(void *) * u64(count));
    const TextureInitialData data = {count, pointers};
    if (!texture::upload_reallocated(fresh, t, *old, data, batch)) {
        submit(batch, "flush ringbuffer");
        batch.ring->wait(batch.ring->last_signalled_value);
        const bool allowed = batch.allow_intermediates;
        batch.allow_intermediates = true;
        texture::upload_reallocated(fresh, t, *old, data, batch);
        batch.allow_intermediates = allowed;
    }
    // The old storage goes once the copies out of it have run; the handle keeps its slot.
    creators[RenderResource::TEXTURE].release(*this, *old);
    fresh.valid = 1;
    *old = fresh;
}

void d3d12_resource_context::update_resources(RenderResourceContext &context) {
    const CommandStream &s = context.stream;
    check_stream(s);
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    TempAllocator temp;
    // The thread's scratch pool hands large blocks back to the system at once; the copy lists of a
    // big stream live in the context's allocator instead.
    D3D12UploadBatch batch(*allocator, ring, memory_services()->intermediates, false);
    u32 at = 0;
    while (at < s.size) {
        const CommandHeader header = load_record<CommandHeader>(s.data + at);
        const u32 kind = header.kind;
        const u8 *p = s.data + at + header.payload_offset;
        at = (at + header.total_size + 3) & ~3u;
        const RenderResource &d = *reinterpret_cast<const RenderResource *>(p);
        switch (kind) {
        case RESOURCE_ALLOC_VERTEX_BUFFER:
        case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        case RESOURCE_ALLOC_INDEX_BUFFER:
        case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK: {
            // A per-frame buffer has no data of its own (the update mode sits alike in both).
            static_assert(offsetof(VertexBufferDescription, update_mode) ==
                          offsetof(IndexBufferDescription, update_mode));
            alloc(d);
            if (load_unaligned<u32>(p, offsetof(VertexBufferDescription, update_mode)) !=
                BUFFER_UPDATE_PER_FRAME)
                upload(d, buffer_alloc_data(kind, p), batch);
            const RenderResourceCallback callback = buffer_alloc_callback(kind, p);
            if (callback.function) callback.function(callback.argument);
            break;
        }
        case RESOURCE_ALLOC_RAW_BUFFER:
            alloc(d);
            // A raw buffer rewritten every frame has no initial data.
            if (load_record<RawBufferDescription>(p).update_mode != 1)
                upload(d, buffer_alloc_data(kind, p), batch);
            break;
        case RESOURCE_ALLOC_VERTEX_DESCRIPTION:
        case RESOURCE_ALLOC_CONSTANT_BUFFER:
            alloc(d);
            break;
        case RESOURCE_ALLOC_SHADER:
        case RESOURCE_ALLOC_DEVICE_FENCE:
            alloc(*load_record<ResourcePointerRecord>(p).description);
            break;
        case RESOURCE_ALLOC_RENDER_TARGET:
            if (RenderTargetDescription *t =
                    device->register_render_target(*reinterpret_cast<const RenderTargetDescription *>(p))) {
                alloc(t->resource);
                upload(t->resource, nullptr, batch);
                set_debug_name(t->resource);
            }
            break;
        case RESOURCE_DEALLOC_RENDER_TARGET:
            if (device->unregister_render_target(*reinterpret_cast<const RenderTargetDescription *>(p)))
                dealloc(d);
            break;
        case RESOURCE_ALLOC_TEXTURE: {
            alloc(d);
            const TextureRecord r = load_record<TextureRecord>(p);
            const u32 count = r.surface_count;
            if (count) {
                const void **pointers = static_cast<const void **>(
                    temp.allocate(sizeof(void *) * u64(count), alignof(void *)).pointer);
                memcpy(pointers, p + r.surface_offset, sizeof(void *) * u64(count));
                const TextureInitialData data = {count, pointers};
                upload(d, &data, batch);
            }
            set_debug_name(d);
            break;
        }
        case RESOURCE_REALLOC_TEXTURE:
            realloc(p, batch);
            break;
        default: // the releases
            dealloc(d);
            break;
        }
    }
    if (!batch.empty()) submit(batch, "dispatch writer");
}

} // namespace tarrowen
