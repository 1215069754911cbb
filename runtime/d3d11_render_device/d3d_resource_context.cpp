// Replaying a resource context's records against the resource manager.
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

template <typename T> T read_at(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

[[noreturn]] void damaged_record(u32 kind, u32 position) {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 700,
                         "tarrowen::D3DResourceManager::process_resource_context",
                         "Damaged resource record of kind %u at byte %u", kind, position);
}

// The level pointers of a texture record: `count` at `head`, the list's offset after it.
void copy_levels(const u8 *payload, u32 payload_size, u32 head, Array<const void *> &out, u32 kind, u32 at) {
    const u32 count = read_at<u32>(payload + head), offset = read_at<u32>(payload + head + 4);
    if (count && (offset > payload_size || (payload_size - offset) / 8 < count)) damaged_record(kind, at);
    out.set_capacity(count > 10 ? count : 10);
    out.resize(count);
    if (count) memcpy(out.data(), payload + offset, 8 * u64(count));
}

} // namespace

void D3DResourceManager::process_resource_context(RenderResourceContext &rc, ID3D11DeviceContext *context) {
    CommandStream &s = rc.stream;
    s.read_position = 0;
    while (s.read_position < s.size) {
        const u32 at = s.read_position;
        if (s.size - at < 12) damaged_record(~0u, at);
        const u32 kind = read_at<u32>(s.data + at), size = read_at<u32>(s.data + at + 4),
                  offset = read_at<u32>(s.data + at + 8);
        if (size < offset || size > s.size - at || offset < 12) damaged_record(kind, at);
        s.read_position = (at + size + 3) & ~3u;
        if (kind > RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK) continue;
        const u8 *p = s.data + at + offset;
        const u32 payload_size = size - offset;
        if (payload_size < resource_record_minimum_payload(kind)) damaged_record(kind, at);
        const RenderResource &d = *reinterpret_cast<const RenderResource *>(p);
        switch (kind) {
        case RESOURCE_ALLOC_VERTEX_BUFFER:
        case RESOURCE_ALLOC_INDEX_BUFFER:
        case RESOURCE_ALLOC_RAW_BUFFER:
        case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK: {
            const u32 head =
                kind == RESOURCE_ALLOC_RAW_BUFFER ? sizeof(RawBufferDescription)
                : kind == RESOURCE_ALLOC_VERTEX_BUFFER || kind == RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK
                    ? sizeof(VertexBufferDescription)
                    : sizeof(IndexBufferDescription);
            alloc(d, read_at<const void *>(p + head));
            if (kind >= RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK) {
                const RenderResourceCallback callback = read_at<RenderResourceCallback>(p + head + 8);
                if (callback.function) callback.function(callback.argument);
            }
            break;
        }
        case RESOURCE_ALLOC_VERTEX_DESCRIPTION:
        case RESOURCE_ALLOC_CONSTANT_BUFFER:
            alloc(d, nullptr);
            break;
        case RESOURCE_ALLOC_SHADER:
            alloc(*read_at<const RenderResource *>(p), nullptr);
            break;
        case RESOURCE_ALLOC_DEVICE_FENCE:
        case RESOURCE_DEALLOC_DEVICE_FENCE:
            break;
        case RESOURCE_ALLOC_TEXTURE: {
            if (read_at<u32>(p + 48) == 0) {
                alloc(d, nullptr);
                break;
            }
            TempAllocator512 temp;
            Array<const void *> levels(temp);
            copy_levels(p, payload_size, 48, levels, kind, at);
            alloc(d, levels.data());
            break;
        }
        case RESOURCE_REALLOC_TEXTURE: {
            if (!context) break;
            TempAllocator256 temp;
            Array<const void *> levels(temp);
            copy_levels(p, payload_size, 96, levels, kind, at);
            realloc(context, *reinterpret_cast<const TextureDescription *>(p),
                    *reinterpret_cast<const TextureDescription *>(p + 48), &levels);
            break;
        }
        case RESOURCE_ALLOC_RENDER_TARGET:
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
