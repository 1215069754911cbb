/*
 * Makes and rewrites the GPU buffers behind vertex, index and raw buffer records, and appends
 * per-frame geometry to a growing dynamic buffer. A create call fills the record and builds the
 * buffer; an update goes through refill, or update_raw_buffer for raw ones, which writes in place
 * when the data fits and makes a new buffer otherwise. Per-frame vertex and index records skip the
 * GPU and keep the caller's pointer. D3DDynamicBuffer::write works apart from the records: it maps
 * its own buffer on its owner's context and returns the element at which the block starts.
 */
#include "d3d11_render_device/d3d_geometry.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const GEOMETRY_SOURCE = "runtime/d3d11_render_device/d3d_geometry";

// Linux has no query of a page's state: readable memory is what the caller handed in.
const char *data_page_text(const void *data) {
    return data ? "data points to a commited page" : "data points to a uncommited page";
}

// Being [[noreturn]], it lets callers use their buffer after the FAILED branch without another
// test. Details for the report have to be pushed to error_context before this call.
[[noreturn]] void creation_failed(D3DRenderDevice &device, int line, const char *function, const char *what,
                                  HRESULT hr) {
    aftermath::ensure(u32(hr));
    error_handler::error(CRASH_KIND_ASSERTION, GEOMETRY_SOURCE, line, function,
                         "%s: CreateBuffer failed. HRESULT: %u=%s", what, u32(hr),
                         D3DRenderDevice::hresult_name(u32(hr), device.device));
}

// Null `data` makes a buffer without initial contents, as CreateBuffer then gets no
// D3D11_SUBRESOURCE_DATA at all. The HRESULT goes out through `hr` in both outcomes; a failure
// returns null.
ID3D11Buffer *create_buffer(ID3D11Device *device, const D3D11_BUFFER_DESC &desc, const void *data,
                            HRESULT &hr) {
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    ID3D11Buffer *buffer = nullptr;
    d3d11::DriverCall driver_call;
    hr = device->CreateBuffer(&desc, data ? &initial : nullptr, &buffer);
    return SUCCEEDED(hr) ? buffer : nullptr;
}

// Rewrites the first `size` bytes of a buffer.
void rewrite(ID3D11DeviceContext *context, ID3D11Resource *buffer, const void *data, u32 size) {
    // For a buffer the box counts bytes along x, and the other two axes span 0 to 1. Without a box
    // the call would read the buffer's full width from `data`, past its end when `size` is
    // smaller.
    const D3D11_BOX box = {0, 0, 0, size, 1, 1};
    d3d11::RecordCall record_call;
    context->UpdateSubresource(buffer, 0, &box, data, size, size);
}

u32 index_bytes(u32 format) {
    return format == DXGI_FORMAT_R16_UINT ? 2 : 4;
}

} // namespace

D3DGeometryCreator::D3DGeometryCreator(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DGeometryCreator", backing), device(d) {}

// Takes the record's pointer by reference so that it ends up null: a second call does nothing, and
// a later create or update makes a new holder.
void D3DGeometryCreator::destroy(D3DResource *&resource) {
    if (resource) make_delete(*this, resource);
    resource = nullptr;
}

// `current` is the byte size of the last contents, worked out by the caller from the record, not
// the width of the buffer. With 3200 bytes current, an update of 2560 is written in place and one
// of 3840 gets a new buffer. A holder without a buffer, as after a create with a count of 0, takes
// the creation path whatever `current` says.
void D3DGeometryCreator::refill(D3DResource *&resource, u32 current, u32 size, u32 bind, const void *data,
                                const char *current_label, const char *size_label) {
    if (!resource) resource = make_new<D3DResource>(*this);
    if (current < size || !resource->resource) {
        ErrorContextScope current_scope(current_label, current);
        ErrorContextScope size_scope(size_label, size);
        const D3D11_BUFFER_DESC desc = {size, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        HRESULT hr;
        ID3D11Buffer *buffer = create_buffer(device.device, desc, data, hr);
        aftermath::ensure(u32(hr));
        // The holder stays and only its buffer changes. The new buffer was created with `data` in
        // it and needs no rewrite.
        resource->set(buffer);
        return;
    }
    ErrorContextScope scope("d3d buffer", static_cast<const void *>(resource->resource));
    rewrite(device.immediate, resource->resource, data, size);
}

// A per-frame record keeps the caller's pointer instead of a copy, so that memory must stay valid
// for as long as the record is drawn from. In the other modes the holder is made before the count
// is tested: 0 vertices leave a new record valid with an empty holder, which update_vertex_buffer
// can fill later.
void D3DGeometryCreator::create_vertex_buffer(D3DVertexBuffer &record, const VertexBufferDescription &d,
                                              const void *data) {
    record.stride = d.stride;
    record.count = d.vertex_count;
    record.valid = 1;
    if (d.update_mode == BUFFER_UPDATE_PER_FRAME) {
        record.cpu_side = 1;
        record.cpu_data = data;
        return;
    }
    record.cpu_side = 0;
    record.cpu_data = nullptr;
    if (!record.resource) record.resource = make_new<D3DResource>(*this);
    if (d.vertex_count == 0) return;
    // An IMMUTABLE buffer can't be written after creation, so Direct3D demands its contents here:
    // static geometry needs non-null `data`.
    const D3D11_BUFFER_DESC desc = {d.vertex_count * d.stride,
                                    d.update_mode == BUFFER_UPDATE_STATIC ? D3D11_USAGE_IMMUTABLE
                                                                          : D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_VERTEX_BUFFER | d.bind_flags,
                                    0,
                                    0,
                                    0};
    HRESULT hr;
    ID3D11Buffer *buffer = create_buffer(device.device, desc, data, hr);
    if (FAILED(hr)) {
        // Pushed without a scope, since creation_failed never returns and the values have to be
        // there when it reports.
        error_context::push("vertices:", d.vertex_count);
        error_context::push("stride:", d.stride);
        error_context::push("bind flags:", desc.BindFlags);
        error_context::push("VirtualQuery:", data_page_text(data));
        creation_failed(device, 90, "tarrowen::D3DGeometryCreator::create_vertex_buffer",
                        "create_vertex_buffer", hr);
    }
    record.resource->set(buffer);
}

void D3DGeometryCreator::update_vertex_buffer(D3DVertexBuffer &record, const VertexBufferDescription &d,
                                              const void *data) {
    // The mode is taken from the record, not from the description: a record created on the CPU
    // side stays there and follows the caller's new pointer.
    if (record.cpu_side) {
        record.cpu_data = data;
        record.stride = d.stride;
        record.count = d.vertex_count;
        return;
    }
    const u32 size = d.vertex_count * d.stride;
    // An update of 0 bytes returns before the record is touched, so its old count, stride and
    // contents stay.
    if (size == 0) return;
    // Has to be worked out before count and stride are overwritten; otherwise it would equal
    // `size`, and refill would write past the end of a buffer that is too small.
    const u32 current = record.count * record.stride;
    // The draw path reads the record's count and stride: they follow the data either way.
    record.count = d.vertex_count;
    record.stride = d.stride;
    refill(record.resource, current, size, D3D11_BIND_VERTEX_BUFFER | d.bind_flags, data,
           "Current Size:", "Size:");
}

void D3DGeometryCreator::create_index_buffer(D3DIndexBuffer &record, const IndexBufferDescription &d,
                                             const void *data) {
    record.count = d.index_count;
    // Only zero or non-zero matters in index_width: 0 selects 16-bit indices, anything else 32-bit
    // ones.
    record.format = d.index_width ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    record.valid = 1;
    if (d.update_mode == BUFFER_UPDATE_PER_FRAME) {
        record.cpu_side = 1;
        record.cpu_data = data;
        return;
    }
    record.cpu_side = 0;
    record.cpu_data = nullptr;
    if (!record.resource) record.resource = make_new<D3DResource>(*this);
    // Direct3D refuses a buffer of 0 bytes: the record is valid without one, as a vertex buffer's.
    if (d.index_count == 0) return;
    // 36 indices take 72 bytes in 16-bit form and 144 in 32-bit form.
    const u32 bytes = d.index_count * index_bytes(record.format);
    const D3D11_BUFFER_DESC desc = {bytes,
                                    d.update_mode == BUFFER_UPDATE_STATIC ? D3D11_USAGE_IMMUTABLE
                                                                          : D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_INDEX_BUFFER,
                                    0,
                                    0,
                                    0};
    HRESULT hr;
    ID3D11Buffer *buffer = create_buffer(device.device, desc, data, hr);
    if (FAILED(hr)) {
        error_context::push("indices:", d.index_count);
        error_context::push("bytes:", bytes);
        error_context::push("VirtualQuery:", data_page_text(data));
        creation_failed(device, 160, "tarrowen::D3DGeometryCreator::create_index_buffer",
                        "create_index_buffer", hr);
    }
    record.resource->set(buffer);
}

void D3DGeometryCreator::update_index_buffer(D3DIndexBuffer &record, const IndexBufferDescription &d,
                                             const void *data) {
    const u32 format = d.index_width ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    if (record.cpu_side) {
        record.cpu_data = data;
        record.count = d.index_count;
        record.format = format;
        return;
    }
    const u32 size = d.index_count * index_bytes(format);
    if (size == 0) return;
    // Uses the old format, so a change of width counts too: 100 16-bit indices hold 200 bytes, and
    // an update to 60 32-bit ones needs 240 and gets a new buffer despite the lower count.
    const u32 current = record.count * index_bytes(record.format);
    record.count = d.index_count;
    record.format = format;
    refill(record.resource, current, size, D3D11_BIND_INDEX_BUFFER, data, "current_size:", "size:");
}

// Creation is an update from capacity 0: the reset makes update_raw_buffer take its creation path
// even when the record already holds a buffer. With a size of 0 the update returns at once, and no
// buffer or view is made.
void D3DGeometryCreator::create_raw_buffer(D3DRawBuffer &record, const RawBufferDescription &d,
                                           const void *data) {
    if (!record.resource) record.resource = make_new<D3DResource>(*this);
    record.capacity = 0;
    record.valid = 1;
    update_raw_buffer(record, d, data);
}

void D3DGeometryCreator::update_raw_buffer(D3DRawBuffer &record, const RawBufferDescription &d,
                                           const void *data) {
    const u32 size = d.size;
    if (size == 0) return;
    const bool dynamic = d.update_mode == 1;
    if (!record.resource) record.resource = make_new<D3DResource>(*this);
    ID3D11DeviceContext *immediate = device.immediate;
    // Reuse keeps the view as well, since it covers the whole capacity of the same buffer. The
    // description must keep the update mode the buffer was made with: a discard map needs DYNAMIC
    // usage, UpdateSubresource needs DEFAULT.
    if (record.capacity >= size && record.resource->resource) {
        if (!data) return;
        if (dynamic) {
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            d3d11::RecordCall record_call;
            // Discard hands out fresh memory, so the GPU can go on reading the old contents; bytes
            // past `size` are undefined afterwards.
            if (SUCCEEDED(
                    immediate->Map(record.resource->resource, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
                memcpy(mapped.pData, data, size);
                immediate->Unmap(record.resource->resource, 0);
            }
        } else {
            const D3D11_BOX box = {0, 0, 0, size, 1, 1};
            d3d11::RecordCall record_call;
            immediate->UpdateSubresource(record.resource->resource, 0, &box, data, size, 0);
        }
        return;
    }
    // Shaders read these buffers with structured loads (the Direct3D 12 device's views are
    // structured too): a typed view under a structured slot reads the wrong elements.
    const u32 element = raw_buffer_element_bytes(d.element_format);
    // Rounds up to whole elements, since a structured buffer's width must be a multiple of its
    // stride. With 16-byte elements, 100 bytes become (100 + 15) / 16 * 16 = 112, and later
    // updates of up to 112 bytes reuse the buffer.
    const u32 width = (size + element - 1) / element * element;
    record.capacity = width;
    const D3D11_BUFFER_DESC desc = {width,
                                    dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_SHADER_RESOURCE,
                                    dynamic ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                                    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                    element};
    HRESULT hr;
    // Initial data must fill the whole buffer: a size short of the stride is written after.
    const bool initial = !dynamic && width == size;
    ID3D11Buffer *buffer = create_buffer(device.device, desc, initial ? data : nullptr, hr);
    if (dynamic) {
        if (FAILED(hr)) {
            ErrorContextScope bytes_scope("bytes:", size);
            creation_failed(device, 240, "tarrowen::D3DGeometryCreator::update_raw_buffer",
                            "update_raw_buffer", hr);
        }
        record.resource->set(buffer);
        if (data) {
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            d3d11::RecordCall record_call;
            if (SUCCEEDED(immediate->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
                memcpy(mapped.pData, data, size);
                immediate->Unmap(buffer, 0);
            }
        }
    } else {
        aftermath::ensure(u32(hr));
        record.resource->set(buffer);
        if (data && !initial) {
            const D3D11_BOX box = {0, 0, 0, size, 1, 1};
            d3d11::RecordCall record_call;
            immediate->UpdateSubresource(buffer, 0, &box, data, size, 0);
        }
    }
    // A view of a structured buffer must have format UNKNOWN, as the stride comes from the buffer,
    // and it counts in elements: a width of 112 with 16-byte elements gives 7.
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_UNKNOWN;
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    view.Buffer.FirstElement = 0;
    view.Buffer.NumElements = width / element;
    ID3D11ShaderResourceView *srv = nullptr;
    d3d11::DriverCall driver_call;
    device.device->CreateShaderResourceView(buffer, &view, &srv);
    record.view.set(srv);
}

// Returns the block's start in elements, not bytes, so that a draw can use it as its first vertex
// or index.
u32 D3DDynamicBuffer::write(const void *data, u32 stride, u32 count, bool report_failure) {
    // An empty block writes nothing: a buffer of zero bytes cannot be made, and a draw of it reads
    // no element. It can come first in a deferred context's list, before the buffer exists.
    if (stride == 0 || count == 0) return 0;
    // Rounds up to a multiple of the new stride, as blocks of different strides share the buffer:
    // from position 100 with stride 32 the block starts at 128, which is element 4.
    position = (position + stride - 1) / stride * stride;
    const u32 bytes = count * stride;
    const u32 needed = position + bytes;
    // NO_OVERWRITE promises the driver that bytes the GPU may still read are left alone, which
    // holds because writes move forward from `position`.
    D3D11_MAP mode = position > 0 ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD;
    if (capacity < needed || !buffer.object) {
        const u32 old = capacity;
        // Doubling keeps regrowth rare: from a capacity of 1000, a need of 1500 gives 2000 and a
        // need of 3000 gives 3000. A capacity that suffices is kept when just the buffer is
        // absent.
        const u32 grown = capacity < needed ? (2 * capacity > needed ? 2 * capacity : needed) : capacity;
        buffer.reset();
        const D3D11_BUFFER_DESC desc = {grown, D3D11_USAGE_DYNAMIC, bind_flags, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ID3D11Buffer *created = nullptr;
        HRESULT hr;
        {
            d3d11::DriverCall driver_call;
            hr = owner.device.device->CreateBuffer(&desc, nullptr, &created);
        }
        if (FAILED(hr)) {
            if (!report_failure) {
                // Zeroed because the old buffer is gone already: the next write starts over with a
                // new creation.
                capacity = 0;
                position = 0;
                return 0;
            }
            error_context::push("Size:", grown);
            error_context::push("Old Size:", old);
            error_context::push("Required Size:", bytes);
            error_context::push("Position:", position);
            error_context::push("vertices:", count);
            aftermath::ensure(u32(hr));
            error_handler::error(
                CRASH_KIND_ASSERTION, GEOMETRY_SOURCE, __LINE__,
                "tarrowen::D3DDynamicVertexBuffer::write_vertices",
                "[D3DDynamicVertexBuffer] Failed creating dynamic vertex buffer. HRESULT: %u=%s", u32(hr),
                D3DRenderDevice::hresult_name(u32(hr), owner.device.device));
        }
        buffer.set(created);
        capacity = grown;
        // Nothing is copied from the old buffer, and indices returned earlier count in that one.
        // The first map of a dynamic buffer on a deferred context must discard, too.
        position = 0;
        mode = D3D11_MAP_WRITE_DISCARD;
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    d3d11::RecordCall record_call;
    if (SUCCEEDED(owner.context->Map(buffer.object, 0, mode, 0, &mapped))) {
        memcpy(static_cast<u8 *>(mapped.pData) + position, data, bytes);
        owner.context->Unmap(buffer.object, 0);
    }
    // Exact, because `position` was rounded to the stride above; it has to be read before the
    // block's bytes are added.
    const u32 first = position / stride;
    position += bytes;
    return first;
}

} // namespace tarrowen
