#include "application/rendering/texture_streaming.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/texture_streamer.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"
#include "support/test_allocator.h"
#include "support/test_render_interface.h"

#include <algorithm>
#include <array>
#include <gmock/gmock.h>
#include <initializer_list>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// The "texture" type's hooks and the script requests reach the streamer on the render thread, and
// the end of a frame runs its pass.
struct TextureStreamingTest : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Texture `name` (handle 0x40000005) of two resident levels and the streamed levels `mips`
    // ({offset, size}, the largest first) of a `width`-square texture, registered through the
    // "texture" type's hook; by default texture 77 and one streamed 64 x 64 level.
    static void register_texture(RenderInterface &ri, DDSImage &t, u64 name = 77, u32 width = 64,
                                 std::initializer_list<std::array<u32, 2>> mips = {{0, 2048}}) {
        const TextureStreamerHolder &hooks = ri.texture_streamer_hooks;
        ASSERT_TRUE(hooks.streamer && ri.texture_streamer);
        t.resource.handle = 0x40000005;
        t.name = name;
        t.mip_levels = 2;
        TextureStreamingHeader h = {};
        h.streamable = 1;
        h.streamed_levels = u32(mips.size());
        h.streamed_width = h.streamed_height = width;
        u32 k = 0;
        for (const std::array<u32, 2> &mip : mips)
            memcpy(h.levels[k++], mip.data(), 8);
        hooks.register_texture(hooks.streamer, h, IdString64(name), 0, t);
        RenderInterface::sync_render_thread(&ri);
        ASSERT_NE(ri.texture_streamer->slot_of(t.resource.handle), TextureStreamer::NONE);
    }
};

TEST_F(TextureStreamingTest, HooksAndRequestsArePostedAndTheEndOfAFrameRunsThePass) {
    TestAllocator allocator;
    TestRenderInterface test(allocator);
    RenderInterface &ri = *test.render_interface;
    const TextureStreamerHolder &hooks = ri.texture_streamer_hooks;
    DDSImage t(allocator);
    register_texture(ri, t);

    const u32 handle = t.resource.handle;
    ri.end_frame(0.1f, 0);
    RenderInterface::sync_render_thread(&ri);
    EXPECT_FALSE(texture_streaming::all_levels_loaded(ri, &handle, 1)) << "2 of 3 levels";

    texture_streaming::request_mip_level(ri, 77, 0);
    RenderInterface::sync_render_thread(&ri);
    const TextureStreamer::Slot &slot = ri.texture_streamer->slots[ri.texture_streamer->slot_of(handle)];
    EXPECT_EQ(slot.requested, 1u) << "never below the streamable count";
    EXPECT_EQ(slot.state, u32(TextureStreamer::QUEUED));
    // The pass never goes below the base level: it applies that, which the device executes.
    ri.end_frame(0.1f, 1);
    RenderInterface::sync_render_thread(&ri);
    EXPECT_EQ(slot.state, u32(TextureStreamer::RESIDENT));
    const std::string realloc = "resource_record " + std::to_string(u32(RESOURCE_REALLOC_TEXTURE));
    EXPECT_EQ(std::count(test.device->calls.begin(), test.device->calls.end(), realloc), 1);

    texture_streaming::call_streamer(ri, texture_streaming::FLUSH_TEXTURES);
    hooks.unregister_texture(hooks.streamer, t);
    ri.end_frame(0.1f, 2);
    RenderInterface::sync_render_thread(&ri);
    EXPECT_EQ(ri.texture_streamer->slot_of(handle), TextureStreamer::NONE);
    EXPECT_TRUE(texture_streaming::all_levels_loaded(ri, &handle, 1)) << "not streamed any more";
}

// A pass of an immediate flush frees its staging and the textures it replaced at once and may
// reuse them in the same frame: it waits for the GPU's copies first. A frame of its own does not.
TEST_F(TextureStreamingTest, AnImmediateFlushWaitsForTheGpuAfterEachPass) {
    const std::string realloc = "resource_record " + std::to_string(u32(RESOURCE_REALLOC_TEXTURE));
    for (const u8 flush : {0, 1}) {
        TestAllocator allocator;
        TestRenderInterface test(allocator);
        RenderInterface &ri = *test.render_interface;
        DDSImage t(allocator);
        register_texture(ri, t);
        texture_streaming::request_mip_level(ri, 77, 0);
        RenderInterface::sync_render_thread(&ri);
        ri.flush_streaming = flush;
        const std::vector<std::string> &calls = test.device->calls;
        const size_t before = calls.size();
        ri.end_frame(0.1f, 0);
        RenderInterface::sync_render_thread(&ri);
        const auto pass = std::find(calls.begin() + long(before), calls.end(), realloc);
        ASSERT_NE(pass, calls.end()) << int(flush);
        EXPECT_EQ(std::count(pass, calls.end(), "wait_for_gpu_idle"), flush) << int(flush);
        texture_streaming::call_streamer(ri, texture_streaming::FLUSH_TEXTURES);
        ri.texture_streamer_hooks.unregister_texture(ri.texture_streamer_hooks.streamer, t);
        RenderInterface::sync_render_thread(&ri);
    }
}

// An immediate flush repeats its pass while textures are pending, and ends the frame once a pass
// moves nothing on: with no read slot free (or no staging space) nothing would ever change.
TEST_F(TextureStreamingTest, AnImmediateFlushEndsTheFrameWhenAPassMakesNoProgress) {
    TestAllocator allocator;
    TestRenderInterface test(allocator);
    RenderInterface &ri = *test.render_interface;
    DDSImage t(allocator);
    register_texture(ri, t);
    ri.texture_streamer->max_textures = 0;
    ri.flush_streaming = 1;
    texture_streaming::request_mip_level(ri, 77, 3); // its full level: a read
    const std::vector<std::string> &calls = test.device->calls;
    const size_t before = calls.size();
    ri.end_frame(0.1f, 0);
    RenderInterface::sync_render_thread(&ri);
    EXPECT_EQ(std::count(calls.begin() + long(before), calls.end(), "wait_for_gpu_idle"), 1) << "one pass";
    const TextureStreamer::Slot &slot =
        ri.texture_streamer->slots[ri.texture_streamer->slot_of(t.resource.handle)];
    EXPECT_EQ(slot.state, u32(TextureStreamer::QUEUED)) << "still asked for";

    texture_streaming::call_streamer(ri, texture_streaming::FLUSH_TEXTURES);
    ri.texture_streamer_hooks.unregister_texture(ri.texture_streamer_hooks.streamer, t);
    RenderInterface::sync_render_thread(&ri);
}

// An immediate flush repeats its pass within one frame while a read is on its way: the frame's
// time passes once, not once a pass. Else a slow read ages a texture that already holds a piece
// out of its request, the read is dropped and the flush ends with its levels out.
TEST_F(TextureStreamingTest, AnImmediateFlushOutlastsASlowReadWithinItsFrame) {
    struct SlowRead {
        u32 polls, left;
        static u32 open(void *user, u64, u32, u32) {
            SlowRead &r = *static_cast<SlowRead *>(user);
            r.left = r.polls;
            return 1;
        }
        static bool is_done(void *user, u32) {
            u32 &left = static_cast<SlowRead *>(user)->left;
            return left == 0 || --left == 0;
        }
        static u32 read(void *, u32, u32, void *destination, u32 size) {
            memset(destination, 0, size);
            return size;
        }
        static void release(void *, u32) {}
    };
    for (const u32 polls : {1u, 100u, 5000u}) {
        TestAllocator allocator;
        TestRenderInterface test(allocator);
        RenderInterface &ri = *test.render_interface;
        // Two streamed levels of 12 and 8 MiB over two resident ones: more than the 16 MiB
        // staging buffer at once, so they come in two pieces, each its own read.
        DDSImage t(allocator);
        register_texture(ri, t, 78, 2048, {{0, 12u << 20}, {12u << 20, 8u << 20}});
        SlowRead slow = {polls, 0};
        ri.texture_streamer->source = {&slow, SlowRead::open, SlowRead::is_done, SlowRead::read,
                                       SlowRead::release};
        ri.flush_streaming = 1;
        const u32 handle = t.resource.handle;
        texture_streaming::request_levels(ri, &handle, 1);
        ri.end_frame(0.1f, 0);
        RenderInterface::sync_render_thread(&ri);
        const TextureStreamer::Slot &slot = ri.texture_streamer->slots[ri.texture_streamer->slot_of(handle)];
        EXPECT_EQ(slot.level, 4u) << polls << " polls";
        EXPECT_EQ(slot.state, u32(TextureStreamer::RESIDENT)) << polls << " polls";
        EXPECT_TRUE(texture_streaming::all_levels_loaded(ri, &handle, 1)) << polls << " polls";
        EXPECT_FLOAT_EQ(slot.keep_alive, TextureStreamer::KEEP_ALIVE - 0.1f) << polls << " polls";

        texture_streaming::call_streamer(ri, texture_streaming::FLUSH_TEXTURES);
        ri.texture_streamer_hooks.unregister_texture(ri.texture_streamer_hooks.streamer, t);
        RenderInterface::sync_render_thread(&ri);
    }
}

// A unit's requests go to the textures of its meshes' materials that are streamed: the streaming
// bit and no other type bit.
TEST_F(TextureStreamingTest, AUnitsStreamedTexturesAreThoseOfItsMaterialsWithTheStreamingBit) {
    TestAllocator allocator;
    MeshGeometry geometry(allocator);
    geometry.materials.push_back(IdString32("a").id());
    geometry.materials.push_back(IdString32("b").id());
    MeshObjectPrototype prototype{};
    Array<MeshObject *> meshes(allocator);
    meshes.push_back(make_new<MeshObject>(allocator, allocator, prototype, &geometry));
    meshes.push_back(make_new<MeshObject>(allocator, allocator, prototype, &geometry));
    // Texture resources begin with their render resource: a type word, then the handle.
    const u32 textures[][2] = {{0, 0x40000005}, {0, 0x00000006}, {0, 0x44000007}, {0, 0x40000008}};
    const u32 bound[][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 2}, {1, 1, 3}}; // mesh, slot, texture
    for (MeshObject *m : meshes)
        for (u32 slot = 0; slot < 2; ++slot) {
            Material::destroy(allocator, m->materials[slot]);
            m->materials[slot] = make_new<Material>(allocator, allocator, nullptr);
        }
    meshes[0]->materials[1]->textures.push_back({IdString32("none").id(), nullptr});
    for (const auto &b : bound)
        meshes[b[0]]->materials[b[1]]->textures.push_back({IdString32("t").id(), textures[b[2]]});
    Array<u32> handles(allocator);
    texture_streaming::streamed_textures(meshes, handles);
    EXPECT_EQ(std::vector<u32>(handles.begin(), handles.end()), (std::vector<u32>{0x40000005, 0x40000008}));

    TestRenderInterface test(allocator);
    EXPECT_TRUE(texture_streaming::is_all_mips_loaded_for_unit(*test.render_interface, nullptr));
    texture_streaming::request_all_mips_for_unit(*test.render_interface, nullptr); // posts nothing
    for (MeshObject *m : meshes)
        make_delete(allocator, m);
}

} // namespace
