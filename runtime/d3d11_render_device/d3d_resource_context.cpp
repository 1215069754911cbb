// Replaying a resource context's records against the resource manager.
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

// Callers carry on as if the record were good once this call is behind them, so it must never
// return. A header too short to read is reported with kind ~0u, because its kind is not known yet.
[[noreturn]] void damaged_record(u32 kind, u32 position) {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 700,
                         "tarrowen::D3DResourceManager::process_resource_context",
                         "Damaged resource record of kind %u at byte %u", kind, position);
}

// The level pointers of a texture record at `texture` in the payload.
void copy_levels(const u8 *payload, u32 payload_size, u32 texture, Array<const void *> &out, u32 kind,
                 u32 at) {
    // `texture` is where the record starts, but surface_offset counts from the start of the whole
    // payload, also for a realloc record, whose texture part lies further in.
    const TextureRecord r = load_record<TextureRecord>(payload + texture);
    const u32 count = r.surface_count, offset = r.surface_offset;
    // The offset is tested first so that the subtraction cannot wrap, and dividing avoids overflow
    // in count * 8. With 64 payload bytes and offset 40, 24 / 8 = 3 pointers fit, so a count of 4
    // is damaged.
    if (count && (offset > payload_size || (payload_size - offset) / 8 < count)) damaged_record(kind, at);
    out.set_capacity(count > 10 ? count : 10);
    out.resize(count);
    if (count) memcpy(out.data(), payload + offset, sizeof(void *) * u64(count));
}

} // namespace

// Walks the stream from its start, checking each record's sizes before its payload is read.
// `context` may be null; then texture reallocations are skipped and everything else is still
// replayed.
void D3DResourceManager::process_resource_context(RenderResourceContext &rc, ID3D11DeviceContext *context) {
    CommandStream &s = rc.stream;
    s.read_position = 0;
    while (s.read_position < s.size) {
        const u32 at = s.read_position;
        if (s.size - at < COMMAND_HEADER_SIZE) damaged_record(~0u, at);
        const CommandHeader header = load_record<CommandHeader>(s.data + at);
        const u32 kind = header.kind, size = header.total_size, offset = header.payload_offset;
        if (size < offset || size > s.size - at || offset < COMMAND_HEADER_SIZE) damaged_record(kind, at);
        // Moves on before the record is handled, so `continue` below cannot loop forever. Records
        // start on 4-byte boundaries: one of 13 bytes at 0 puts the next at 16, which may lie past
        // the end and simply ends the loop.
        s.read_position = (at + size + 3) & ~3u;
        if (kind > RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK) continue;
        const u8 *p = s.data + at + offset;
        const u32 payload_size = size - offset;
        if (payload_size < resource_record_minimum_payload(kind)) damaged_record(kind, at);
        // Holds for payloads that begin with a resource description; a shader record holds a
        // pointer to one instead and is loaded separately.
        const RenderResource &d = *reinterpret_cast<const RenderResource *>(p);
        switch (kind) {
        case RESOURCE_ALLOC_VERTEX_BUFFER:
        case RESOURCE_ALLOC_INDEX_BUFFER:
        case RESOURCE_ALLOC_RAW_BUFFER:
        case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK: {
            // The callback runs only after alloc has returned, so the source data must stay valid
            // until then.
            alloc(d, buffer_alloc_data(kind, p));
            const RenderResourceCallback callback = buffer_alloc_callback(kind, p);
            if (callback.function) callback.function(callback.argument);
            break;
        }
        case RESOURCE_ALLOC_VERTEX_DESCRIPTION:
        case RESOURCE_ALLOC_CONSTANT_BUFFER:
            alloc(d, nullptr);
            break;
        case RESOURCE_ALLOC_SHADER:
            alloc(*load_record<ResourcePointerRecord>(p).description, nullptr);
            break;
        // Fences are named here because the default branch would pass them to dealloc.
        case RESOURCE_ALLOC_DEVICE_FENCE:
        case RESOURCE_DEALLOC_DEVICE_FENCE:
            break;
        case RESOURCE_ALLOC_TEXTURE: {
            if (load_record<TextureRecord>(p).surface_count == 0) {
                alloc(d, nullptr);
                break;
            }
            TempAllocator512 temp;
            Array<const void *> levels(temp);
            copy_levels(p, payload_size, 0, levels, kind, at);
            alloc(d, levels.data());
            break;
        }
        case RESOURCE_REALLOC_TEXTURE: {
            if (!context) break;
            TempAllocator256 temp;
            Array<const void *> levels(temp);
            copy_levels(p, payload_size, offsetof(TextureReallocRecord, texture), levels, kind, at);
            realloc(
                context, *reinterpret_cast<const TextureDescription *>(p),
                *reinterpret_cast<const TextureDescription *>(p + offsetof(TextureReallocRecord, texture)),
                &levels);
            break;
        }
        case RESOURCE_ALLOC_RENDER_TARGET:
            // Creation uses the description that registration returns, not the one in the stream;
            // null skips it.
            if (RenderTargetDescription *t =
                    device.register_render_target(*reinterpret_cast<const RenderTargetDescription *>(p)))
                alloc(t->resource, nullptr);
            break;
        case RESOURCE_DEALLOC_RENDER_TARGET:
            if (device.unregister_render_target(*reinterpret_cast<const RenderTargetDescription *>(p)))
                dealloc(d);
            break;
        default: // the releases
            dealloc(d);
            break;
        }
    }
}

} // namespace tarrowen
