/*
 * Takes per-frame buffer data in two stages. An update only records the caller's pointer, the size
 * and the layout in the range's table and marks the slot dirty; upload_dynamic_data later copies
 * the bytes into ring memory and records their GPU address. The caller's data must therefore stay
 * alive and unchanged until that upload. bind_dynamic_data separately keeps a list with the latest
 * update of each handle.
 */
#include "d3d12_render_device/device/d3d12_dynamic_resources.h"

#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/d3d12_render_device/device/d3d12_dynamic_resources";
const char *const UPDATE = "tarrowen::d3d12_resource_context::update_dynamic";

// The endless loop keeps the noreturn promise even if the error handler comes back.
[[noreturn]] void not_implemented(u32 line, const char *text) {
    error_handler::error(CRASH_KIND_FATAL, SOURCE, line, UPDATE, "%s", text);
    for (;;) {
    }
}

} // namespace

void d3d12_resource_context::update_dynamic(DynamicResourceTable &table, const RenderResource &d,
                                            const void *data) {
    if (d.type == RenderResource::TEXTURE) not_implemented(40, "Dyanmic Texture Updates not implemented");
    // This relies on the enum order: a type between VERTEX_BUFFER and RAW_BUFFER that is neither a
    // vertex nor an index buffer is read as a raw buffer below.
    if (d.type < RenderResource::VERTEX_BUFFER || d.type > RenderResource::RAW_BUFFER)
        not_implemented(58, "Not Implemented");
    // Only a virtual slot inside the range's table names an entry: anything else would write past it.
    const u32 e = entry(d.handle), slot = e & ~VIRTUAL;
    if (e == NO_SLOT || !(e & VIRTUAL) || slot >= table.entries.size()) {
        logging::log(
            LOG_ERROR, "d3d12 resource context",
            temp_printf("Dynamic update of %#x skipped: the handle names no dynamic buffer slot", d.handle));
        return;
    }
    // An earlier upload no longer matches, so the bit makes the next bind copy again.
    table.set_dirty(slot);
    DynamicBuffer &b = table.entries[slot];
    b.data = data;
    if (d.type == RenderResource::VERTEX_BUFFER) {
        // The cast is valid only because d is the leading part of a larger description whose kind
        // its type names.
        const auto &v = reinterpret_cast<const VertexBufferDescription &>(d);
        b.size = v.vertex_count * v.stride;
        b.stride = v.stride;
    } else if (d.type == RenderResource::INDEX_BUFFER) {
        const auto &v = reinterpret_cast<const IndexBufferDescription &>(d);
        // A non-zero index_width means 32-bit indices: 300 of them take 1200 bytes, against 600
        // for 16-bit ones.
        b.size = v.index_count * (v.index_width ? 4 : 2);
        b.stride = v.index_width ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    } else {
        const auto &v = reinterpret_cast<const RawBufferDescription &>(d);
        b.size = v.size;
        b.raw_view = buffer_storage::describe_dynamic_raw_buffer(v.size, v.element_format);
    }
}

void bind_dynamic_data(DynamicDataBindings &b, const RenderResource *descriptor, const void *data) {
    for (u32 i = 0; i < b.count; ++i)
        if (b.handles[i] == descriptor->handle) {
            b.descriptors[i] = descriptor;
            b.data[i] = data;
            return;
        }
    b.handles.push_back(descriptor->handle);
    b.descriptors.push_back(descriptor);
    b.data.push_back(data);
    // The new entry's position is the old count, so a third distinct handle maps to 2 and count
    // becomes 3. The count must match the length of the three arrays, as the search above depends
    // on it.
    b.positions[descriptor->handle] = b.count++;
}

bool upload_dynamic_data(DynamicBuffer &b) {
    const buffer_storage::ConstantSpace space =
        buffer_storage::reserve_constant_bytes(b.size, 16, thread_constant_ring());
    // A zero GPU address means no space was found; the entry then still describes its previous
    // upload. The dirty bit is left to the caller in either case.
    if (!space.gpu) return false;
    memcpy(space.cpu, b.data, b.size);
    b.upload_buffer = space.ring->buffer;
    b.upload_offset = space.offset;
    b.gpu_address = space.gpu;
    return true;
}

} // namespace tarrowen
