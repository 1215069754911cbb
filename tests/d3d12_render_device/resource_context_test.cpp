/*
 * Exercises the D3D12 resource context at two levels. Some tests call its alloc and dealloc
 * directly and read back the slot entries and records; the others record into a
 * RenderResourceContext and let execute() pass the stream to the device, which is the path engine
 * code takes. On that path upload_signals(), read before and after, tells whether the stream
 * submitted upload work. Contents that reached the GPU are checked by copying them back to memory
 * the CPU can read and comparing bytes.
 */
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device_fixture.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/utility/murmur_hash.h"
#include "support/crash_capture.h"

#include <cstdio>
#include <vector>

namespace tarrowen {
namespace {

class ResourceContextTest : public test::D3D12DeviceFixture {
protected:
    d3d12_resource_context &resources() { return *device->resources; }
    // A handle of the type at a fresh index.
    u32 handle(u32 type) { return (type << 26) | next_index++; }
    // Runs what `record` writes into a resource context through the device.
    template <typename F> void execute(F &&record) {
        RenderResourceContext *c = device->allocate_resource_context(false);
        record(*c);
        c->event.reset();
        RenderResourceContext *list[] = {c};
        device->update_resources(1, list);
        c->event.set();
        device->release_resource_context(c, false);
    }
    u64 upload_signals() { return thread_upload_ring()->last_signalled_value; }
    // Low part of the handles built by handle(), which puts the type in the top 6 bits: type 4 at
    // index 1000 gives 0x100003E8. The increment keeps handles distinct within a test even when
    // their types are equal.
    u32 next_index = 1000;
};

TEST_F(ResourceContextTest, handles_get_slots_by_type_and_freed_slots_come_back_first) {
    d3d12_resource_context &r = resources();
    // No record: type 8 and unknown types.
    for (const u32 type : {8u, 12u, 40u}) {
        // The mask keeps the type within the 6 bits left above the index; 8, 12 and 40 all fit, so
        // the handle carries the same type as the resource.
        const RenderResource d = {type, handle(type & 63)};
        r.alloc(d);
        EXPECT_EQ(r.entry(d.handle), d3d12_resource_context::NO_SLOT) << type;
        r.dealloc(d);
        EXPECT_EQ(r.entry(d.handle), d3d12_resource_context::NO_SLOT) << type;
    }
    // Dynamic buffers: virtual slots counted from the first free number.
    VertexBufferDescription dynamic = {
        {RenderResource::VERTEX_BUFFER, handle(5)}, 2, 0, 10, 16, 0, 0, nullptr, 0, 0};
    VertexBufferDescription dynamic2 = dynamic;
    dynamic2.resource.handle = handle(5);
    RawBufferDescription raw = {{RenderResource::RAW_BUFFER, handle(7)}, 64, 0, nullptr, 1, 0};
    // Read before the first alloc, so the expected entries are relative to the slots already
    // numbered: with 3 here, the two buffers get 0x80000003 and 0x80000004. The set top bit is
    // what marks an entry as virtual.
    const u32 first = r.virtual_slots;
    r.alloc(dynamic.resource);
    r.alloc(dynamic2.resource);
    EXPECT_EQ(r.entry(dynamic.resource.handle), 0x80000000u | first);
    EXPECT_EQ(r.entry(dynamic2.resource.handle), 0x80000000u | (first + 1));
    // The lower number is freed while the higher one is still held. The raw buffer then takes it,
    // which shows that vertex and raw buffers draw from one numbering.
    r.dealloc(dynamic.resource);
    r.alloc(raw.resource);
    EXPECT_EQ(r.entry(raw.resource.handle), 0x80000000u | first);
    r.dealloc(raw.resource);
    r.dealloc(dynamic2.resource);

    // A back buffer has entry 0; a constant buffer's freed slot is the next one handed out.
    RenderTargetDescription back_buffer = {};
    back_buffer.resource = {RenderResource::BACK_BUFFER, handle(3)};
    back_buffer.swap_chain = 0xFFFFFFFF; // of no swap chain: no records
    const RenderResource &back = back_buffer.resource;
    r.alloc(back);
    EXPECT_EQ(r.entry(back.handle), 0u);
    ConstantBufferDescription a = {{RenderResource::CONSTANT_BUFFER, handle(4)}, nullptr, 10, 0};
    ConstantBufferDescription b = {{RenderResource::CONSTANT_BUFFER, handle(4)}, nullptr, 20, 0};
    r.alloc(a.resource);
    r.alloc(b.resource);
    const u32 slot_a = r.entry(a.resource.handle);
    // Only the leading RenderResource is passed to alloc, yet the record holds 20. The size is
    // read from the description around it, so the reference must be to a resource embedded in a
    // full description, not to a loose copy.
    EXPECT_EQ(r.constant_buffers.records[r.entry(b.resource.handle)].size, 20u);
    r.dealloc(a.resource);
    ConstantBufferDescription c = {{RenderResource::CONSTANT_BUFFER, handle(4)}, nullptr, 30, 0};
    r.alloc(c.resource);
    EXPECT_EQ(r.entry(c.resource.handle), slot_a);
    // The reused slot must be filled anew: 30 is the size in c, where the freed buffer had left
    // 10.
    EXPECT_EQ(r.constant_buffers.records[slot_a].size, 30u);

    // Constant data lands 256-aligned and takes 256 bytes of the ring.
    d3d12_constant_buffer &record = r.constant_buffers.records[slot_a];
    // Matches the source array, nine letters and the terminating zero, so the upload reads exactly
    // its 10 bytes.
    record.size = 10;
    const char bytes[10] = "constants";
    D3D12UploadRingBuffer *ring = thread_constant_ring();
    const u32 head = ring->head;
    const u64 address = r.upload_constant_data(record, bytes);
    EXPECT_EQ(address % 256, 0u);
    EXPECT_EQ(address, record.gpu_address);
    // The 10 bytes are rounded up to 256, and reaching a 256-aligned start can skip at most 255
    // more: a head one past a boundary skips 255.
    EXPECT_LE(ring->head - head, 256u + 255u);
    // The returned address is a GPU one; subtracting the buffer's base turns it into the ring
    // offset that cpu_address takes.
    EXPECT_EQ(memcmp(ring->cpu_address(u32(address - ring->buffer_address)), bytes, 10), 0);
    r.dealloc(b.resource);
    r.dealloc(c.resource);
    r.dealloc(back);
}

TEST_F(ResourceContextTest, fences_start_at_zero_and_bytecode_is_shared_until_its_last_release) {
    d3d12_resource_context &r = resources();
    const RenderResource f1 = {RenderResource::DEVICE_FENCE, handle(11)},
                         f2 = {RenderResource::DEVICE_FENCE, handle(11)};
    r.alloc(f1);
    r.alloc(f2);
    const d3d12_render_fence &a = r.fences.records[r.entry(f1.handle)],
                             &b = r.fences.records[r.entry(f2.handle)];
    ASSERT_NE(a.fence, nullptr);
    EXPECT_EQ(a.fence->GetCompletedValue(), 0u);
    EXPECT_EQ(a.last_value, 0u);
    // Both fences are alive here, so sharing one event would let a signal meant for one wake a
    // waiter on the other.
    EXPECT_NE(a.event, b.event);
    r.dealloc(f1);
    r.dealloc(f2);

    const std::vector<u8> code(300, 0x5A);
    // Equal bytes at another address: the second intern can only find the first by content, not by
    // pointer.
    std::vector<u8> same = code;
    const void *first = r.intern_bytecode(code.data(), code.size());
    // The stored bytecode is the context's own copy, so a caller's buffer need not outlive the
    // call.
    EXPECT_NE(first, code.data());
    EXPECT_EQ(r.intern_bytecode(same.data(), same.size()), first);
    // One changed byte at an unchanged length must give a separate entry.
    same[10] = 1;
    const void *other = r.intern_bytecode(same.data(), same.size());
    EXPECT_NE(other, first);
    // Holds on the first bytecode: two interns make 2, this release leaves 1, the next intern
    // makes 2 again, and the two releases after it reach 0. Releases find their entry by content
    // too, so the caller passes the bytes, not the interned pointer.
    r.release_bytecode(code.data(), code.size());
    EXPECT_EQ(r.intern_bytecode(code.data(), code.size()), first); // still held once
    r.release_bytecode(code.data(), code.size());
    r.release_bytecode(code.data(), code.size());
    r.release_bytecode(same.data(), same.size());
    EXPECT_EQ(r.bytecode.count, 0u);
}

TEST_F(ResourceContextTest, streams_without_data_submit_nothing_and_textures_are_named) {
    const u64 before = upload_signals();
    // The handles start at 0 and are filled in when the context records the alloc. The lambdas
    // therefore capture by reference, and the lookups after execute() read the handles from these
    // same descriptions.
    VertexBufferDescription vb = {{RenderResource::VERTEX_BUFFER, 0}, 2, 0, 10, 16, 0, 0, nullptr, 0, 0};
    IndexBufferDescription ib = {{RenderResource::INDEX_BUFFER, 0}, 2, 0, 10, 0, 0, 0, nullptr};
    RawBufferDescription raw = {{RenderResource::RAW_BUFFER, 0}, 64, 0, nullptr, 1, 0};
    TextureDescription tex(memory_globals::default_allocator());
    tex.width = tex.height = 8;
    tex.mip_levels = 1;
    tex.name = 0xABCDEF12345ull;
    execute([&](RenderResourceContext &c) {
        c.alloc(&vb.resource);
        c.alloc(&ib.resource);
        c.alloc(&raw.resource);
        c.alloc(&tex.resource);
    });
    EXPECT_EQ(upload_signals(), before);
    EXPECT_NE(resources().entry(vb.resource.handle) & d3d12_resource_context::VIRTUAL, 0u);
    EXPECT_NE(resources().entry(raw.resource.handle) & d3d12_resource_context::VIRTUAL, 0u);
    // Unlike the two dynamic buffers, a texture without surfaces still gets a real GPU record; it
    // just has nothing to upload.
    d3d12_gpu_record *t = resources().gpu_record(tex.resource.handle);
    ASSERT_NE(t, nullptr);
    char text[32];
    // The numeric name is hashed as text, here the 13 characters 0xabcdef12345, in lower case with
    // the prefix. Another format would give another hash.
    snprintf(text, sizeof text, "%#llx", 0xABCDEF12345ull);
    EXPECT_EQ(t->resource->name_hash, murmur_hash_64(text, i32(strlen(text)), 0));

    // Releases only: nothing to submit either.
    execute([&](RenderResourceContext &c) {
        c.dealloc(&vb.resource);
        c.dealloc(&ib.resource);
        c.dealloc(&raw.resource);
        c.dealloc(&tex.resource);
    });
    EXPECT_EQ(upload_signals(), before);
}

TEST_F(ResourceContextTest, damaged_records_and_reallocations_of_other_types_end_the_process) {
    struct Case {
        const char *what, *message;
        // Appends one hand-made record to the stream. The lambdas capture nothing, which is what
        // lets them convert to a plain function pointer.
        void (*write)(CommandStream &s);
    } cases[] = {
        {"a kind past the last", "Damaged resource record of kind 21 at byte 40",
         [](CommandStream &s) { s.write(21, 8, 4); }},
        {"a texture naming more surfaces than it carries", "Damaged resource record of kind 12 at byte 40",
         [](CommandStream &s) {
             u8 *p = static_cast<u8 *>(s.write(12, 64, 8));
             memset(p, 0, 64);
             // Five surfaces starting at byte 56 of the record, but a 64-byte record has only 8
             // bytes left from there.
             const u32 pair[2] = {5, 56};
             memcpy(p + 48, pair, 8);
         }},
        {"a record one byte longer than the stream holds", "Damaged resource record of kind 18 at byte 40",
         [](CommandStream &s) {
             memset(s.write(RESOURCE_DEALLOC_CONSTANT_BUFFER, 8, 4), 0, 8);
             // The bytes from the start of this record to the end of the stream, plus one: if the
             // stream were 56 bytes long, 16 would remain and 17 is written. It replaces the size
             // in the second word of the record's header.
             const u32 past = s.size - 40 + 1;
             memcpy(s.data + 40 + 4, &past, 4);
         }},
        {"a reallocated vertex buffer", "Unimplemented!",
         [](CommandStream &s) {
             u8 *p = static_cast<u8 *>(s.write(14, 104, 8));
             memset(p, 0, 104);
             const u32 head[2] = {RenderResource::VERTEX_BUFFER, 77};
             memcpy(p, head, 8);
             // No trailing entries, with their offset at the end of the 104-byte record. The
             // record is thus well formed and gets past the damage check, so the failure comes
             // from carrying it out.
             const u32 pair[2] = {0, 104};
             memcpy(p + 96, pair, 8);
         }},
    };
    for (const Case &c : cases) {
        // A constant buffer (a 40-byte record) before the damaged one: nothing may be created.
        ConstantBufferDescription cb = {{RenderResource::CONSTANT_BUFFER, 0}, nullptr, 16, 0};
        test::CrashCapture crash;
        crash.exit_code_of([&] {
            execute([&](RenderResourceContext &ctx) {
                // Recorded first so that the hand-made record begins at byte 40, the offset the
                // expected messages name.
                ctx.alloc(&cb.resource);
                c.write(ctx.stream);
            });
        });
        ASSERT_EQ(crash.reports.size(), 1u) << c.what;
        EXPECT_EQ(crash.reports[0].message, c.message) << c.what;
        // Damage must be found before the first record is carried out, so the valid constant
        // buffer has no slot either. The well-formed reallocation fails only during execution, so
        // nothing is asked about the constant buffer there.
        if (std::string(c.message) != "Unimplemented!") {
            EXPECT_EQ(resources().entry(cb.resource.handle), d3d12_resource_context::NO_SLOT) << c.what;
        }
    }
}

TEST_F(ResourceContextTest, a_texture_and_a_vertex_buffer_reach_the_gpu_through_a_resource_context) {
    // A row is 400 bytes, which is no multiple of the 256 that D3D12 requires of a row pitch. Rows
    // are therefore padded to 512, and an upload that ignored the pitch would shift every row
    // after the first.
    const u32 w = 100, h = 100;
    std::vector<u32> pixels(w * h), vertices(256);
    // The odd multiplier gives each pixel its own value modulo 2^32, so a misplaced row or texel
    // cannot match by chance.
    for (u32 i = 0; i < w * h; ++i)
        pixels[i] = i * 2654435761u;
    for (u32 i = 0; i < 256; ++i)
        vertices[i] = ~i;
    TextureDescription tex(memory_globals::default_allocator());
    tex.width = w;
    tex.height = h;
    tex.mip_levels = 1;
    tex.surfaces.push_back(pixels.data());
    // 64 vertices of 16 bytes make 1024 bytes, exactly the 256 words of the source vector.
    VertexBufferDescription vb = {
        {RenderResource::VERTEX_BUFFER, 0}, 0, 0, 64, 16, BUFFER_SOURCE_POINTER, 0, vertices.data(), 0, 0};
    const u64 before = upload_signals();
    execute([&](RenderResourceContext &c) {
        c.alloc(&tex.resource);
        c.alloc(&vb.resource);
    });
    EXPECT_NE(upload_signals(), before); // one submission for both
    d3d12_gpu_record *t = resources().gpu_record(tex.resource.handle);
    d3d12_gpu_record *v = resources().gpu_record(vb.resource.handle);
    ASSERT_TRUE(t && v && t->resource && v->resource);

    ID3D12Resource *texture = t->resource->resource;
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT64 total = 0;
    device->device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    // One buffer takes both results: the texture in its first `total` bytes, the 1024 bytes of
    // vertices right after.
    ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, total + 1024, D3D12_RESOURCE_STATE_COPY_DEST);
    d3d12_command_list *record = device->command_list_factory->acquire_graphics();
    // Zeroing also sets the type and flags, since a transition barrier and no flags are both 0 in
    // D3D12.
    D3D12_RESOURCE_BARRIER barriers[2] = {};
    barriers[0].Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              D3D12_RESOURCE_STATES(t->resource->state), D3D12_RESOURCE_STATE_COPY_SOURCE};
    barriers[1].Transition = {v->resource->resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              D3D12_RESOURCE_STATES(v->resource->state), D3D12_RESOURCE_STATE_COPY_SOURCE};
    record->list->ResourceBarrier(2, barriers);
    D3D12_TEXTURE_COPY_LOCATION to = {readback, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from = {texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    record->list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The vertex buffer is a range inside a pool's larger resource, so the copy starts at the
    // range's byte offset, not at 0.
    record->list->CopyBufferRegion(readback, total, v->resource->resource,
                                   memory_services()->vertex_pool->byte_offset(v->range), 1024);
    // These barriers bypass the state kept in the records. Swapping before and after returns both
    // resources to the recorded state, on which later transitions depend.
    for (D3D12_RESOURCE_BARRIER &b : barriers)
        std::swap(b.Transition.StateBefore, b.Transition.StateAfter);
    record->list->ResourceBarrier(2, barriers);
    run(record);

    void *mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    // Rows in the readback lie RowPitch apart while the source is tightly packed, so each row is
    // compared alone, and only its 400 bytes of pixels, not the padding.
    const u8 *bytes = static_cast<const u8 *>(mapped);
    for (u32 y = 0; y < h; ++y)
        ASSERT_EQ(memcmp(bytes + y * footprint.Footprint.RowPitch, &pixels[y * w], w * 4), 0) << "row " << y;
    EXPECT_EQ(memcmp(bytes + total, vertices.data(), 1024), 0);
    readback->Unmap(0, nullptr);
    readback->Release();
    execute([&](RenderResourceContext &c) {
        c.dealloc(&tex.resource);
        c.dealloc(&vb.resource);
    });
}

TEST_F(ResourceContextTest, a_full_upload_ring_is_flushed_and_the_stream_goes_on) {
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    // Earlier streams' uploads complete first: one retiring while the stream starts would free room,
    // and the stream would find no full ring.
    ring->wait(ring->last_signalled_value);
    ring->retire();
    // Falling sizes fill the ring in few calls until even one unit is refused: 5000 free units
    // would go as one of 4096, three of 256 and 136 single ones.
    for (const u32 n : {1u << 16, 1u << 12, 1u << 8, 1u})
        while (ring->allocate(n) != D3D12RingBuffer::FAILED) {
        }
    std::vector<u32> vertices(256);
    for (u32 i = 0; i < 256; ++i)
        vertices[i] = i * 77;
    VertexBufferDescription vb = {
        {RenderResource::VERTEX_BUFFER, 0}, 0, 0, 64, 16, BUFFER_SOURCE_POINTER, 0, vertices.data(), 0, 0};
    const u64 before = upload_signals();
    execute([&](RenderResourceContext &c) { c.alloc(&vb.resource); });
    // A signalled value holds its generation in the upper 32 bits and the ring position in the
    // lower, hence the shift. The unsigned difference stays right if the generation wraps.
    EXPECT_GE(ring->generation - u32(before >> 32), 2u); // the flush and the end of the stream
    d3d12_gpu_record *v = resources().gpu_record(vb.resource.handle);
    ASSERT_TRUE(v && v->resource);
    const u64 at = memory_services()->vertex_pool->byte_offset(v->range);
    // The read starts at the beginning of the pool's resource, so it must run to the end of the
    // range; the comparison then skips the first `at` bytes.
    const std::vector<u8> got = read_buffer(v->resource->resource, v->resource->state, at + 1024);
    EXPECT_EQ(memcmp(got.data() + at, vertices.data(), 1024), 0);
    execute([&](RenderResourceContext &c) { c.dealloc(&vb.resource); });
}

} // namespace
} // namespace tarrowen
