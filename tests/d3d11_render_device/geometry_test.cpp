/*
 * Checks how the device's resource manager and the render context's dynamic buffers turn
 * descriptions and caller data into Direct3D 11 buffers. The first tests take a record through
 * alloc, update and dealloc and compare its fields, the identity of its buffer and the bytes read
 * back. The later ones write blocks straight into the dynamic vertex and index buffers and check
 * the returned element numbers, the write position, the capacity and the map modes. The tests that
 * go through the manager use distinct handles, and two of the dynamic ones reset the buffer first,
 * so that earlier contents do not decide the result.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"

#include <cstring>

namespace tarrowen::test {
namespace {

using D3D11Geometry = D3D11DeviceFixture;

// The tests hand the manager the resource member alone, yet the count, stride and mode set here
// reach the record. The resource therefore has to be passed as the member of its live description;
// a detached copy would lose those values. Index 2 gives handle 102.
VertexBufferDescription vertex_description(u32 index, u32 mode, u32 count, u32 stride) {
    VertexBufferDescription d = {};
    d.resource = {RenderResource::VERTEX_BUFFER,
                  D3D11DeviceFixture::handle(RenderResource::VERTEX_BUFFER, 100 + index)};
    d.update_mode = mode;
    d.vertex_count = count;
    d.stride = stride;
    return d;
}

// Works like vertex_description, with handles from 110, so index 2 gives 112. A width of 1 means
// 32-bit indices and 0 means 16-bit ones, which the record later shows as a DXGI format.
IndexBufferDescription index_description(u32 index, u32 mode, u32 count, bool wide) {
    IndexBufferDescription d = {};
    d.resource = {RenderResource::INDEX_BUFFER,
                  D3D11DeviceFixture::handle(RenderResource::INDEX_BUFFER, 110 + index)};
    d.update_mode = mode;
    d.index_count = count;
    d.index_width = wide ? 1 : 0;
    return d;
}

// Copies the bytes rather than casting the pointer, so alignment and aliasing are no concern.
// Trailing bytes that do not fill a whole T are dropped: 7 bytes read as u16 give 3 values.
template <typename T> std::vector<T> as(const std::vector<u8> &bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// An empty buffer still gets a valid record with a resource holder, but the Direct3D pointer
// inside the holder is null. Code that binds a buffer has to look at that inner pointer, not just
// at valid.
TEST_F(D3D11Geometry, empty_buffers_are_valid_records_without_a_buffer) {
    D3DResourceManager &m = *device->resources;
    VertexBufferDescription v = vertex_description(1, BUFFER_UPDATE_STATIC, 0, 12);
    IndexBufferDescription i = index_description(1, BUFFER_UPDATE_STATIC, 0, false);
    m.alloc(v.resource, nullptr);
    m.alloc(i.resource, nullptr); // Direct3D refuses 0 bytes; this must not end the process
    ASSERT_NE(m.vertex_buffer(v.resource.handle), nullptr);
    ASSERT_NE(m.index_buffer(i.resource.handle), nullptr);
    EXPECT_EQ(m.vertex_buffer(v.resource.handle)->valid, 1u);
    EXPECT_EQ(m.vertex_buffer(v.resource.handle)->resource->resource, nullptr);
    EXPECT_EQ(m.index_buffer(i.resource.handle)->valid, 1u);
    EXPECT_EQ(m.index_buffer(i.resource.handle)->resource->resource, nullptr);
    // The index format is known before any buffer exists, since it comes from the description's
    // width.
    EXPECT_EQ(m.index_buffer(i.resource.handle)->format, u32(DXGI_FORMAT_R16_UINT));

    // The first update that brings data makes the buffer.
    const u16 indices[3] = {7, 8, 9};
    // The same description is reused with a new count, so the update sees 3 indices of 2 bytes
    // where the alloc saw none. It has to make a buffer of at least 6 bytes, even though the mode
    // is static.
    i.index_count = 3;
    m.update(*device->render_context, i.resource, indices);
    D3DIndexBuffer &record = *m.index_buffer(i.resource.handle);
    ASSERT_NE(record.resource->resource, nullptr);
    EXPECT_EQ(as<u16>(read_bytes(record.resource->resource)), (std::vector<u16>{7, 8, 9}));
    m.dealloc(v.resource);
    m.dealloc(i.resource);
}

TEST_F(D3D11Geometry, updates_rewrite_in_place_or_grow_and_keep_the_new_count_and_layout) {
    D3DResourceManager &m = *device->resources;
    // 100 16-bit indices are 200 bytes; 150 32-bit ones need a new buffer.
    std::vector<u16> narrow(100, 3);
    IndexBufferDescription i = index_description(2, BUFFER_UPDATE_DYNAMIC, 100, false);
    m.alloc(i.resource, narrow.data());
    // A reference to the record, not a copy: the checks below read the fields as each update
    // leaves them.
    D3DIndexBuffer &index = *m.index_buffer(i.resource.handle);
    ID3D11Resource *first = index.resource->resource;
    std::vector<u32> wide(150);
    for (u32 k = 0; k < 150; ++k)
        wide[k] = 1000 + k;
    i.index_count = 150;
    i.index_width = 1;
    // The update needs 150 * 4 = 600 bytes and the buffer has 200, so a new one must replace it.
    // Count and format have to change along with it, or the wide indices would be read as 16-bit
    // ones.
    m.update(*device->render_context, i.resource, wide.data());
    EXPECT_NE(index.resource->resource, first);
    EXPECT_EQ(index.count, 150u);
    EXPECT_EQ(index.format, u32(DXGI_FORMAT_R32_UINT));
    EXPECT_EQ(as<u32>(read_bytes(index.resource->resource)), wide);

    // 20 16-bit indices fit: the buffer stays, the record takes the new count and format.
    ID3D11Resource *grown = index.resource->resource;
    std::vector<u16> few(20, 0xABCD);
    i.index_count = 20;
    i.index_width = 0;
    // Needs 20 * 2 = 40 bytes of the 600 held, so the pointer must stay the same while count and
    // format shrink back.
    m.update(*device->render_context, i.resource, few.data());
    EXPECT_EQ(index.resource->resource, grown);
    EXPECT_EQ(index.count, 20u);
    EXPECT_EQ(index.format, u32(DXGI_FORMAT_R16_UINT));
    const std::vector<u16> bytes = as<u16>(read_bytes(grown));
    EXPECT_EQ(bytes[19], 0xABCD);
    // Element 20 starts at byte 40, the first one past the update. That was the low half of 32-bit
    // index 10, whose value is 1010, so the update wrote 40 bytes and left the tail alone.
    EXPECT_EQ(bytes[20], u16(1000 + 10)); // past the update: the old data

    // Vertices: a smaller update keeps the buffer and stores the new stride and count.
    std::vector<float> v12(3 * 10, 1.0f);
    VertexBufferDescription v = vertex_description(2, BUFFER_UPDATE_DYNAMIC, 10, 12);
    m.alloc(v.resource, v12.data());
    D3DVertexBuffer &vertex = *m.vertex_buffer(v.resource.handle);
    ID3D11Resource *buffer = vertex.resource->resource;
    const float eight[4] = {5, 6, 7, 8};
    v.vertex_count = 2;
    v.stride = 8;
    // Two vertices of 8 bytes take 16 of the 120 bytes held. The stride must follow the update,
    // because the old 12 would place the second vertex at the wrong offset.
    m.update(*device->render_context, v.resource, eight);
    EXPECT_EQ(vertex.resource->resource, buffer);
    EXPECT_EQ(vertex.stride, 8u);
    EXPECT_EQ(vertex.count, 2u);
    EXPECT_EQ(as<float>(read_bytes(buffer))[3], 8.0f);
    m.dealloc(v.resource);
    m.dealloc(i.resource);
}

// In per-frame mode the record stores the caller's pointer and makes no Direct3D resource, so the
// memory has to outlive the record's use of it. An update just swaps pointer and count. The checks
// compare addresses, as both arrays hold zeros and their contents could not tell them apart.
TEST_F(D3D11Geometry, cpu_side_buffers_point_at_the_callers_memory) {
    D3DResourceManager &m = *device->resources;
    const float data[6] = {};
    VertexBufferDescription v = vertex_description(3, BUFFER_UPDATE_PER_FRAME, 2, 12);
    m.alloc(v.resource, data);
    D3DVertexBuffer &record = *m.vertex_buffer(v.resource.handle);
    EXPECT_EQ(record.cpu_side, 1u);
    EXPECT_EQ(record.cpu_data, data);
    EXPECT_EQ(record.resource, nullptr);
    const float other[3] = {};
    v.vertex_count = 1;
    m.update(*device->render_context, v.resource, other);
    EXPECT_EQ(record.cpu_data, other);
    EXPECT_EQ(record.count, 1u);
    m.dealloc(v.resource);
    // The record's storage outlives dealloc and can still be read through the reference; valid
    // dropping to 0 is what marks it as gone.
    EXPECT_EQ(record.valid, 0u);
}

// Raw buffers are structured buffers of their element size (shaders read them with structured
// loads), rounded up to whole elements.
TEST_F(D3D11Geometry, raw_buffers_get_a_structured_view_and_are_recreated_only_to_grow) {
    D3DResourceManager &m = *device->resources;
    struct Case {
        u32 element_format, mode;
    };
    // Format 4 has elements of 12 bytes, which do not divide 100, and format 2 has elements of 4
    // bytes, which do. The pair covers sizes with and without rounding.
    for (const Case c : {Case{4, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.element_format);
        std::vector<u8> bytes(100);
        for (u32 k = 0; k < 100; ++k)
            bytes[k] = u8(k);
        RawBufferDescription r = {};
        // The format is part of the handle, so the cases use 124 and 122 and do not share a
        // record.
        r.resource = {RenderResource::RAW_BUFFER, handle(RenderResource::RAW_BUFFER, 120 + c.element_format)};
        r.size = 100;
        r.element_format = c.element_format;
        r.update_mode = c.mode;
        m.alloc(r.resource, bytes.data());
        D3DRawBuffer &record = *m.raw_buffer(r.resource.handle);
        ASSERT_NE(record.view.object, nullptr);
        D3D11_SHADER_RESOURCE_VIEW_DESC view;
        record.view.object->GetDesc(&view);
        // Direct3D 11 requires the unknown format for a view of a structured buffer; the element
        // size comes from the buffer's stride instead.
        EXPECT_EQ(view.Format, DXGI_FORMAT_UNKNOWN);
        D3D11_BUFFER_DESC held_desc;
        static_cast<ID3D11Buffer *>(record.resource->resource)->GetDesc(&held_desc);
        EXPECT_EQ(held_desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED));
        EXPECT_EQ(held_desc.StructureByteStride, c.element_format == 4 ? 12u : 4u);
        EXPECT_EQ(view.Buffer.NumElements, c.element_format == 4 ? 9u : 25u); // 108 / 12, 100 / 4
        const u32 width = c.element_format == 4 ? 108u : 100u;
        EXPECT_EQ(record.capacity, width);
        if (!c.mode) {
            std::vector<u8> held = read_bytes(record.resource->resource);
            ASSERT_EQ(held.size(), width);
            // Bytes 100 to 107 are padding from the rounding and have no source data, so they are
            // cut off before the comparison.
            held.resize(100);
            EXPECT_EQ(held, bytes);
        }

        // A smaller update keeps buffer and view.
        ID3D11Resource *buffer = record.resource->resource;
        ID3D11ShaderResourceView *srv = record.view.object;
        r.size = 40;
        std::vector<u8> less(40, 0xEE);
        m.update(*device->render_context, r.resource, less.data());
        EXPECT_EQ(record.resource->resource, buffer);
        EXPECT_EQ(record.view.object, srv);
        if (!c.mode) {
            const std::vector<u8> now = read_bytes(buffer);
            EXPECT_EQ(now[39], 0xEE);
            // Byte 40 still holds its first value, 40. The update copied exactly the 40 bytes
            // given and did not round up to 48, which would have read past the caller's data.
            EXPECT_EQ(now[40], 40);
        }
        // A larger one makes both again.
        r.size = 200;
        std::vector<u8> more(200, 1);
        m.update(*device->render_context, r.resource, more.data());
        // 200 bytes round up to 17 elements of 12, which is 204, or to exactly 50 elements of 4.
        // The view has to be remade with the buffer, as the old one covers 9 or 25 elements of the
        // old buffer.
        EXPECT_EQ(record.capacity, c.element_format == 4 ? 204u : 200u);
        record.view.object->GetDesc(&view);
        EXPECT_EQ(view.Buffer.NumElements, c.element_format == 4 ? 17u : 50u);
        m.dealloc(r.resource);
        EXPECT_EQ(record.valid, 0u);
        EXPECT_EQ(record.resource, nullptr);
    }
}

TEST_F(D3D11Geometry, dynamic_buffers_append_aligned_and_discard_only_at_the_start_of_a_frame) {
    D3DRenderContext &rc = *device->render_context;
    D3DDynamicVertexBuffer &vertices = rc.dynamic_vertices;
    // A frame that filled 48 bytes, then the next frame.
    const u8 block[48] = {};
    // A block is its data, the stride and the count. This write sizes the buffer to 48 bytes, and
    // setting the position back to 0 then stands for the start of the next frame.
    vertices.write_vertices({block, 48, 1});
    ASSERT_EQ(vertices.capacity, 48u);
    vertices.position = 0;
    d3d11::log_calls(device->immediate, true);
    const u8 ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(vertices.write_vertices({ten, 10, 1}), 0u);
    float three[9];
    for (u32 k = 0; k < 9; ++k)
        three[k] = float(k);
    // Position 10 is aligned up to 12 for a stride of 12: the first vertex is number 1.
    EXPECT_EQ(vertices.write_vertices({three, 12, 3}), 1u);
    EXPECT_EQ(vertices.position, 48u);

    const d3d11::CallRecord *calls = nullptr;
    const u32 n = d3d11::call_log(device->immediate, &calls);
    std::vector<u64> map_modes;
    // The third recorded argument of a Map call is its map type.
    for (u32 k = 0; k < n; ++k)
        if (calls[k].call == d3d11::ContextCall::Map) map_modes.push_back(calls[k].arguments[2]);
    ASSERT_EQ(map_modes.size(), 2u);
    EXPECT_EQ(map_modes[0], u64(D3D11_MAP_WRITE_DISCARD));
    // A second discard would throw away the ten bytes written before it. No-overwrite keeps them,
    // on the promise that bytes already handed out in this frame are left untouched.
    EXPECT_EQ(map_modes[1], u64(D3D11_MAP_WRITE_NO_OVERWRITE));

    // Bytes 12 to 47 hold the three vertices. A dynamic buffer is read through a copy.
    D3D11_BUFFER_DESC desc;
    vertices.buffer.object->GetDesc(&desc);
    // CopyResource needs both buffers to have the same size, so the width is taken from the
    // dynamic buffer's own description.
    const D3D11_BUFFER_DESC copy_desc = {
        desc.ByteWidth, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer *copy = nullptr;
    ASSERT_EQ(device->device->CreateBuffer(&copy_desc, nullptr, &copy), S_OK);
    device->immediate->CopyResource(copy, vertices.buffer.object);
    const std::vector<u8> bytes = read_bytes(copy);
    copy->Release();
    float read[9];
    memcpy(read, bytes.data() + 12, sizeof read);
    for (u32 k = 0; k < 9; ++k)
        EXPECT_EQ(read[k], float(k));
    // The last byte of the first block survived the second write.
    EXPECT_EQ(bytes[9], 10u);

    // After a present that was shown the next write starts at 0 with a discard.
    const u32 chain = device->create_swap_chain(0, 8, 8, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    d3d11::log_calls(device->immediate, true);
    device->present(chain);
    EXPECT_EQ(vertices.position, 0u);
    EXPECT_EQ(rc.dynamic_indices.position, 0u);
    EXPECT_EQ(vertices.write_vertices({three, 12, 3}), 0u);
    const u32 m = d3d11::call_log(device->immediate, &calls);
    // Starts at a value that is no map type, so the check fails if the write made no Map call.
    u64 last_mode = ~0ull;
    for (u32 k = 0; k < m; ++k)
        if (calls[k].call == d3d11::ContextCall::Map) last_mode = calls[k].arguments[2];
    EXPECT_EQ(last_mode, u64(D3D11_MAP_WRITE_DISCARD));
    device->release_swap_chain(chain);
}

TEST_F(D3D11Geometry, dynamic_buffers_grow_to_twice_or_to_what_is_needed) {
    D3DDynamicIndexBuffer &indices = device->render_context->dynamic_indices;
    // Earlier contents are dropped so that the first write has to size the buffer from nothing: 30
    // * 2 = 60 bytes.
    indices.buffer.reset();
    indices.capacity = 0;
    indices.position = 0;
    std::vector<u16> a(30, 1);
    EXPECT_EQ(indices.write_indices({a.data(), DXGI_FORMAT_R16_UINT, 30}), 0u);
    EXPECT_EQ(indices.capacity, 60u); // the needed size
    std::vector<u32> b(10, 2);
    // 60 bytes are aligned to 60 (a multiple of 4); 100 needed, twice 60 is more.
    EXPECT_EQ(indices.write_indices({b.data(), DXGI_FORMAT_R32_UINT, 10}), 0u);
    EXPECT_EQ(indices.capacity, 120u);
    EXPECT_EQ(indices.position, 40u); // growing starts the buffer over
    D3D11_BUFFER_DESC desc;
    indices.buffer.object->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, u32(D3D11_BIND_INDEX_BUFFER));
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
}

TEST_F(D3D11Geometry, an_empty_block_writes_nothing_and_makes_no_buffer) {
    // Both kinds go through the write of their shared base. With no capacity at all, a count of 0
    // must return before a buffer is made, because Direct3D refuses one of 0 bytes.
    for (D3DDynamicBuffer *dynamic : {static_cast<D3DDynamicBuffer *>(&device->render_context->dynamic_vertices),
                                      static_cast<D3DDynamicBuffer *>(&device->render_context->dynamic_indices)}) {
        dynamic->buffer.reset();
        dynamic->capacity = 0;
        dynamic->position = 0;
        const u8 none[1] = {};
        EXPECT_EQ(dynamic->write(none, 12, 0, true), 0u);
        EXPECT_EQ(dynamic->buffer.object, nullptr);
        EXPECT_EQ(dynamic->position, 0u);
    }
}

} // namespace
} // namespace tarrowen::test
