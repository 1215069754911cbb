/*
 * Records resource work in contexts and has the device replay it, then checks the manager's
 * records, its free lists and the contents of buffers and textures. Recording already gives a
 * description its handle, while the device resource appears when the context runs, so tests look
 * things up after run. Contexts made by make_context draw on one handle allocator, so a resource
 * allocated in one can be released or replaced in a later one. Releases are recorded in a separate
 * context, which lets a test check the live state first.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d11_shader_programs.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "support/crash_capture.h"

#include <cstring>

namespace tarrowen::test {
namespace {

// Contexts recorded as the engine records them; their handles start past those the other tests
// of the suite name by hand.
class D3D11ResourceContexts : public D3D11DeviceFixture {
public:
    // These handles are neither used nor given back; they move the allocator past the numbers
    // written by hand, which go up to 999 in the last test here.
    D3D11ResourceContexts() : handles(memory_globals::default_allocator()) {
        for (u32 i = 0; i < 1000; ++i)
            handles.allocate(RenderResource::TEXTURE);
    }
    // The fixture owns the context. The vector holds pointers, so a reference returned earlier
    // stays valid when the vector grows.
    RenderResourceContext *make_context() {
        Allocator &a = memory_globals::default_allocator();
        contexts.emplace_back(new RenderResourceContext({&a, &a}, handles, nullptr));
        return contexts.back().get();
    }
    void run(RenderResourceContext &rc) {
        // The temporary vector lives until the end of the full expression, so its data is valid
        // for the whole call. The count of 1 must match its length.
        device->update_resources(1, std::vector<RenderResourceContext *>{&rc}.data());
    }
    // The contexts go before the handle allocator they were built with.
    ~D3D11ResourceContexts() override { contexts.clear(); }

    // With a stride of 4 each vertex is one u32, so count is also the number of words read. The
    // description holds the pointer and not a copy of the data.
    static VertexBufferDescription vertices(const void *data, u32 count) {
        VertexBufferDescription d = {};
        d.resource.type = RenderResource::VERTEX_BUFFER;
        d.vertex_count = count;
        d.stride = 4;
        d.data_source_kind = BUFFER_SOURCE_POINTER;
        d.data_source = data;
        return d;
    }
    // Makes a square texture. There may be fewer levels of data than mips, or none. The surfaces
    // point into the caller's vectors, so those must be kept in a variable and not passed as a
    // temporary.
    static TextureDescription texture(u32 width, u32 mips, const std::vector<std::vector<u32>> &levels) {
        TextureDescription t(memory_globals::default_allocator());
        t.format = 0;
        t.image_kind = IMAGE_2D;
        t.width = t.height = width;
        t.layers = 1;
        t.mip_levels = mips;
        t.name = 0x7E47;
        for (const std::vector<u32> &l : levels)
            t.surfaces.push_back(l.data());
        return t;
    }
    // Each level of `width` filled with one value.
    static std::vector<std::vector<u32>> levels(u32 width, std::initializer_list<u32> values) {
        std::vector<std::vector<u32>> out;
        for (u32 v : values) {
            out.emplace_back(size_t(width) * width, v);
            // The side halves per level but stops at 1: levels(4, {a, b, c}) gives 16, 4 and 1
            // texels.
            width = width > 1 ? width / 2 : 1;
        }
        return out;
    }
    // Every texel of every level holds the value given for it (0: not checked).
    void expect_levels(u32 handle, const std::vector<u32> &values) {
        D3DTexture *t = device->resources->texture(handle);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(t, nullptr);
        for (u32 i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            const std::vector<u32> texels = read_texels(t->resource->resource, i);
            // An empty read would pass the count below, as 0 equals 0, and so hide that nothing
            // came back.
            ASSERT_FALSE(texels.empty());
            EXPECT_EQ(std::count(texels.begin(), texels.end(), values[i]), i64(texels.size()))
                << "level " << i << " holds " << std::hex << texels[0];
        }
    }

    RenderResourceHandleAllocator handles;
    std::vector<std::unique_ptr<RenderResourceContext>> contexts;
};

// Carries the manager and handle into the callback and brings back what it saw. The callback
// captures nothing and gets this struct as its argument.
struct CallbackProbe {
    D3DResourceManager *manager;
    u32 handle;
    u32 calls;
    u8 buffer_existed;
};

TEST_F(D3D11ResourceContexts, records_replay_in_order_skipping_unknown_kinds) {
    D3DResourceManager &m = *device->resources;
    RenderResourceContext &empty = *make_context();
    // Set by hand, so that the 0 below proves a reset even though the context has no records.
    device->render_context->render_targets.dirty = 1;
    run(empty);
    EXPECT_EQ(empty.stream.read_position, 0u);
    // Resource updates start from a reset main render context.
    EXPECT_EQ(device->render_context->render_targets.dirty, 0u);
    EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::ClearState), 1u);

    RenderResourceContext &rc = *make_context();
    const u32 words[4] = {1, 2, 3, 4};
    // No handler takes kind 21. The replay must step over its 16 bytes by the size in the record,
    // or the allocations after it would be read from the wrong place.
    memcpy(rc.stream.write(21, 16, 4), words, 16);
    VertexBufferDescription a = vertices(words, 4);
    rc.alloc(&a.resource);
    VertexBufferDescription b = vertices(words, 2);
    CallbackProbe probe = {&m, 0, 0, 0};
    rc.alloc_with_callback(&b.resource, {[](void *argument) {
                                             auto &p = *static_cast<CallbackProbe *>(argument);
                                             D3DVertexBuffer *record = p.manager->vertex_buffer(p.handle);
                                             // The callback has to run after the buffer of its own
                                             // record is made, so each pointer on the way to the
                                             // buffer is tested.
                                             p.buffer_existed =
                                                 record && record->resource && record->resource->resource;
                                             ++p.calls;
                                         },
                                         &probe});
    // Recording assigned the handle just above, and the callback reads it when the context runs,
    // so filling it in here is early enough.
    probe.handle = b.resource.handle;
    run(rc);
    // The whole stream was consumed, the skipped record included.
    EXPECT_EQ(rc.stream.read_position, rc.stream.size);
    ASSERT_NE(m.vertex_buffer(a.resource.handle), nullptr);
    EXPECT_EQ(read_bytes(m.vertex_buffer(a.resource.handle)->resource->resource),
              std::vector<u8>(reinterpret_cast<const u8 *>(words), reinterpret_cast<const u8 *>(words) + 16));
    EXPECT_EQ(probe.calls, 1u);
    EXPECT_EQ(probe.buffer_existed, 1u);

    RenderResourceContext &release = *make_context();
    release.dealloc(&a.resource);
    release.dealloc(&b.resource);
    run(release);
}

TEST_F(D3D11ResourceContexts, render_targets_go_through_the_device_registry) {
    D3DResourceManager &m = *device->resources;
    RenderTargetDescription registered = target_description(0, 0, 4, 4);
    RenderResourceContext &rc = *make_context();
    rc.alloc(&registered.resource);
    // Taken after alloc, so it carries the handle the record will use. Registering it makes that
    // handle known before the replay gets there.
    RenderTargetDescription copy = registered;
    ASSERT_NE(device->register_render_target(copy), nullptr); // already known when the record runs
    RenderTargetDescription fresh = target_description(0, 0, 8, 8);
    rc.alloc(&fresh.resource);
    run(rc);
    // The replay found the handle in the registry and made no second target, so the manager has no
    // record under it.
    EXPECT_EQ(m.slot(registered.resource.handle), u32(D3DResourceManager::NO_RECORD));
    ASSERT_NE(m.render_target(fresh.resource.handle), nullptr);
    EXPECT_EQ(m.render_target(fresh.resource.handle)->valid, 1u);

    RenderTargetDescription never = target_description(0, 0, 2, 2);
    // Has a handle but was neither allocated nor registered, so its release must do nothing.
    never.resource.handle = handles.allocate(RenderResource::RENDER_TARGET);
    RenderResourceContext &release = *make_context();
    // The handle is needed after the release, so it is copied before dealloc gets the description.
    const RenderTargetDescription fresh_copy = fresh;
    release.dealloc(&never.resource);
    release.dealloc(&fresh.resource);
    // Two releases are recorded but just one target exists, so the free list must grow by 1 and
    // not by 2.
    const u32 free_before = m.render_targets.free.size();
    run(release);
    EXPECT_EQ(m.slot(fresh_copy.resource.handle), u32(D3DResourceManager::NO_RECORD));
    EXPECT_EQ(m.render_targets.free.size(), free_before + 1); // the unregistered one released nothing
    // This target was registered by hand, so it is also removed by hand.
    EXPECT_TRUE(device->unregister_render_target(copy));
}

TEST_F(D3D11ResourceContexts, released_records_leave_their_tables_as_expected) {
    D3DResourceManager &m = *device->resources;
    TestPasses passes;
    ShaderPassProgram &p = passes.add_pass();
    TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(PASS_THROUGH_VS));
    TestShaderObject shader(0, passes);
    const u32 data[4] = {};
    VertexBufferDescription vb = vertices(data, 4);
    VertexDescription declaration = {};
    declaration.resource.type = RenderResource::VERTEX_DESCRIPTION;
    declaration.elements[0] = {0, 3, 0, 0, 0, {}};
    declaration.element_count = 1;
    TextureDescription empty = texture(4, 1, {}); // no level data

    RenderResourceContext &rc = *make_context();
    rc.alloc(&vb.resource);
    rc.alloc(&declaration.resource);
    rc.alloc(&shader.object.resource);
    rc.alloc(&empty.resource);
    run(rc);
    // The handles are saved now because the descriptions go through dealloc before the last
    // lookups.
    const u32 handles_of[4] = {vb.resource.handle, declaration.resource.handle, shader.object.resource.handle,
                               empty.resource.handle};
    const u32 positions[4] = {m.slot(handles_of[0]), m.slot(handles_of[1]), m.slot(handles_of[2]),
                              m.slot(handles_of[3])};
    for (u32 position : positions)
        ASSERT_NE(position, u32(D3DResourceManager::NO_RECORD));
    // A texture without level data still gets its device resource.
    EXPECT_NE(m.texture(handles_of[3])->resource->resource, nullptr);
    D3DShaderStage *stage = m.shader(handles_of[2])->passes[0]->stages[D3DShaderPass::VERTEX];
    ASSERT_NE(stage, nullptr);
    D3DVertexDeclaration *v = m.vertex_declaration(handles_of[1]);
    ID3D11InputLayout *layout = m.get_input_layout({stage, v->elements.data(), v->elements.size()});
    ASSERT_NE(layout, nullptr);
    // The declaration now holds a layout made for the shader's stage, which gives the releases
    // below a link between two resources to undo.
    v->add_layout(stage, layout);

    const u32 free_before[4] = {m.vertex_buffers.free.size(), m.vertex_declarations.free.size(),
                                m.shaders.free.size(), m.textures.free.size()};
    RenderResourceContext &release = *make_context();
    // The declaration is released before the shader, while its layout is still listed.
    release.dealloc(&vb.resource);
    release.dealloc(&declaration.resource);
    release.dealloc(&shader.object.resource);
    release.dealloc(&empty.resource);
    run(release);
    for (u32 h : handles_of)
        EXPECT_EQ(m.slot(h), u32(D3DResourceManager::NO_RECORD)) << std::hex << h;
    // A released position goes to the back of its table's free list, so the last entry must be the
    // position noted before the release.
    EXPECT_EQ(m.vertex_buffers.free.back(), positions[0]);
    EXPECT_EQ(m.vertex_declarations.free.back(), positions[1]);
    EXPECT_EQ(m.shaders.free.back(), positions[2]);
    EXPECT_EQ(m.textures.free.back(), positions[3]);
    EXPECT_EQ(m.vertex_buffers.free.size(), free_before[0] + 1);
    EXPECT_EQ(m.vertex_declarations.free.size(), free_before[1] + 1);
    EXPECT_EQ(m.shaders.free.size(), free_before[2] + 1);
    EXPECT_EQ(m.textures.free.size(), free_before[3] + 1);
    // The tables treat a free position in different ways. Vertex buffers and textures keep the
    // record and mark it not valid, declarations keep their object but empty it, and shaders leave
    // a null pointer. Code that walks a table has to allow for this.
    EXPECT_EQ(m.vertex_buffers.records[positions[0]].valid, 0u);
    EXPECT_EQ(m.vertex_buffers.records[positions[0]].resource, nullptr);
    EXPECT_EQ(m.vertex_declarations.records[positions[1]]->built, 0u);
    EXPECT_EQ(m.vertex_declarations.records[positions[1]]->layouts.size(), 0u);
    EXPECT_EQ(m.shaders.records[positions[2]], nullptr);
    EXPECT_EQ(m.textures.records[positions[3]].valid, 0u);
    EXPECT_EQ(m.input_layouts.size(), 0u);
    EXPECT_EQ(m.shader_caches[D3DShaderPass::VERTEX]->size(), 0u);
}

TEST_F(D3D11ResourceContexts, a_replaced_texture_uploads_the_new_levels_and_copies_the_rest) {
    struct Case {
        u32 width, mips;
        std::vector<u32> expected; // new level by level; 0 where nothing was written
    };
    // A multiple of L repeats one byte four times: 10 * L is 0x0A0A0A0A. The ten old levels thus
    // differ from each other, from 0 and from the 0xAAAAAAAA of new data.
    const u32 L = 0x01010101;
    // Levels are matched by size, counted from the smallest one: the old level is the new level
    // minus the difference in level count. From 10 to 12 levels, new level 2 of a 2048 texture is
    // 2048 >> 2 = 512 wide and takes old level 0. From 10 to 9, new level 0 is 256 wide and takes
    // old level 1.
    const Case cases[] = {
        // 10 to 11 levels with one new: new 1-10 are old 0-9.
        {1024, 11, {0xAAAAAAAA, 1 * L, 2 * L, 3 * L, 4 * L, 5 * L, 6 * L, 7 * L, 8 * L, 9 * L, 10 * L}},
        // 10 to 12 with one new: new 2-11 are old 0-9, new 1 has no source.
        {2048, 12, {0xAAAAAAAA, 0, 1 * L, 2 * L, 3 * L, 4 * L, 5 * L, 6 * L, 7 * L, 8 * L, 9 * L, 10 * L}},
        // 10 to 9 with none: new 0-8 are old 1-9.
        {256, 9, {2 * L, 3 * L, 4 * L, 5 * L, 6 * L, 7 * L, 8 * L, 9 * L, 10 * L}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mips);
        const auto old_levels =
            levels(512, {1 * L, 2 * L, 3 * L, 4 * L, 5 * L, 6 * L, 7 * L, 8 * L, 9 * L, 10 * L});
        TextureDescription old = texture(512, 10, old_levels);
        RenderResourceContext &rc = *make_context();
        rc.alloc(&old.resource);
        run(rc);
        expect_levels(old.resource.handle, {1 * L, 2 * L, 3 * L});

        const bool upload = c.expected[0] == 0xAAAAAAAA;
        // Holds level 0 alone, or nothing for the shrinking case, so the other levels must come
        // from the old texture. It is a variable because the description points into it until the
        // context has run.
        const auto top = upload ? levels(c.width, {0xAAAAAAAA}) : std::vector<std::vector<u32>>();
        TextureDescription replacement = texture(c.width, c.mips, top);
        // The replacement keeps the old handle, so the lookups below still go through old.
        replacement.resource = old.resource;
        TextureReallocRequest request;
        // Copies the leading bytes of the old description, so the request type must have the same
        // layout as the start of TextureDescription.
        memcpy(&request, &old, sizeof request);
        RenderResourceContext &re = *make_context();
        re.realloc(request, &replacement.resource);
        // Logging starts after the first texture was made, so its own uploads are not counted.
        d3d11::log_calls(device->immediate, true);
        run(re);
        const d3d11::CallRecord *calls = nullptr;
        const u32 n = d3d11::call_log(device->immediate, &calls);
        u32 uploads = 0, copies = 0;
        for (u32 k = 0; k < n; ++k) {
            uploads += calls[k].call == d3d11::ContextCall::UpdateSubresource;
            copies += calls[k].call == d3d11::ContextCall::CopySubresourceRegion;
        }
        d3d11::log_calls(device->immediate, false);
        EXPECT_EQ(uploads, upload ? 1u : 0u);
        // All ten old levels are copied when the new texture has room for them. With 9 levels the
        // old 512 level has no counterpart, which leaves 9 copies.
        EXPECT_EQ(copies, 10u - (c.mips < 10 ? 1u : 0u));
        D3D11_TEXTURE2D_DESC desc;
        static_cast<ID3D11Texture2D *>(device->resources->texture(old.resource.handle)->resource->resource)
            ->GetDesc(&desc);
        EXPECT_EQ(desc.MipLevels, c.mips);
        expect_levels(old.resource.handle, c.expected);

        RenderResourceContext &release = *make_context();
        // The old description still carries the handle, which now names the replacement, so this
        // releases the new texture before the next case.
        release.dealloc(&old.resource);
        run(release);
    }
}

TEST_F(D3D11ResourceContexts, only_textures_can_be_replaced) {
    // The head is filled in as a texture but typed as a render target, so the type is what the
    // manager must reject.
    TextureDescription head = texture(4, 1, {});
    head.resource = {RenderResource::RENDER_TARGET, handle(RenderResource::RENDER_TARGET, 999)};
    CrashCapture crash;
    // Calls the manager directly, without a replay. The error ends the call, so it runs inside the
    // capture, which collects the report checked below.
    crash.exit_code_of([&] { device->resources->realloc(device->immediate, head, head, nullptr); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Unimplemented!");
    EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3DResourceManager::realloc`"), std::string::npos);
}

} // namespace
} // namespace tarrowen::test
