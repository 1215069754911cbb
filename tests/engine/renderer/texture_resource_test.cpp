/*
 * Loads and unloads compiled textures built in memory, and checks the image description, the
 * records left in the render resource context and the calls made to a streamer. A recording
 * streamer sits behind the holder's function pointers and logs each call as text, so tests can
 * compare whole call sequences. Mip skipping follows a per-category setting in the render globals,
 * which the fixture therefore initialises before each test and shuts down after it.
 */
#include "engine/renderer/resources/texture_resource.h"

#include "dds_writer.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/resource/resource_manager.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// What a streamer is asked, in order, with the resource records the context held at the time.
struct RecordingStreamer {
    void register_texture(const TextureStreamingHeader &h, IdString64 name, u32 category, const DDSImage &t) {
        // The text holds streamed levels, category, width and mip count in that order: "register 1
        // 3 64 7" is one streamed level, category 3, width 64 and seven mips.
        calls.push_back("register " + std::to_string(h.streamed_levels) + " " + std::to_string(category) +
                        " " + std::to_string(t.width) + " " + std::to_string(t.mip_levels));
        registered_name = name;
    }
    void unregister_texture(const DDSImage &) {
        // Counting the records at the moment of the call shows whether the release was recorded
        // before or after it. The context pointer must be set by then, as it is dereferenced here.
        calls.push_back("unregister, records " + std::to_string(records_of(*context).size()));
    }
    void start_streaming(const DDSImage &) { calls.push_back("start"); }
    static RecordingStreamer &of(void *s) { return *static_cast<RecordingStreamer *>(s); }
    // Lambdas without captures convert to plain function pointers, so they find this object again
    // through the void pointer in their first argument. The holder keeps a bare pointer, so this
    // object must stay alive while the holder is used.
    void fill(TextureStreamerHolder &h) {
        h.streamer = this;
        h.register_texture = [](void *s, const TextureStreamingHeader &header, IdString64 name, u32 category,
                                const DDSImage &t) { of(s).register_texture(header, name, category, t); };
        h.unregister_texture = [](void *s, const DDSImage &t) { of(s).unregister_texture(t); };
        h.start_streaming = [](void *s, const DDSImage &t) { of(s).start_streaming(t); };
    }

    RenderResourceContext *context = nullptr;
    std::vector<std::string> calls;
    IdString64 registered_name;
};

// A compiled texture: a DXT1 image of the size and levels, the skipped word, the streaming header
// and the category.
std::vector<u8> compiled(u32 size, u32 mips, const TextureStreamingHeader &header, u32 category) {
    DdsWriter w;
    w.four_cc = DdsWriter::code("DXT1");
    w.width = w.height = size;
    w.mips = mips;
    // DXT1 stores each 4 by 4 block in 8 bytes. A 16 by 16 image with five levels thus takes 16 +
    // 4 + 1 + 1 + 1 = 23 blocks, or 184 bytes.
    w.data = dds::surface_size(size, size, 1, 1, mips, 8, true);
    std::vector<u8> out = w.bytes();
    // This word lies between the image and the header. A loader that did not step over it would
    // read the header four bytes too early.
    const u32 skipped = 0xDEADBEEF;
    const u8 *p = reinterpret_cast<const u8 *>(&skipped);
    out.insert(out.end(), p, p + 4);
    p = reinterpret_cast<const u8 *>(&header);
    out.insert(out.end(), p, p + sizeof header);
    p = reinterpret_cast<const u8 *>(&category);
    out.insert(out.end(), p, p + 4);
    return out;
}

TextureStreamingHeader streaming(u32 levels, u32 size) {
    TextureStreamingHeader h = {};
    h.streamable = 1;
    h.streamed_levels = levels;
    h.streamed_width = h.streamed_height = size;
    // Each entry starts with its index plus one, so a shift of the table is visible: after one
    // step down, entry 0 reads 2.
    for (u32 i = 0; i < TextureStreamingHeader::LEVEL_ENTRIES; ++i)
        h.levels[i][0] = u8(i + 1);
    return h;
}

class TextureResourceTest : public testing::Test {
protected:
    void SetUp() override {
        render_globals::init(allocator);
        streamer.context = &context;
        streamer.fill(holder);
    }
    void TearDown() override {
        // The reset gives back the context's scratch memory while the render globals are still up.
        context.reset();
        render_globals::shutdown();
    }

    DDSImage *load(const std::vector<u8> &bytes, RenderResourceContext *c) {
        InputArchive archive = archive_over(allocator, bytes.data(), bytes.size());
        return static_cast<DDSImage *>(texture_resource::load(&holder, &name, archive, allocator, c));
    }

    // Members are built in this order and destroyed in reverse. The handles and the context both
    // use the allocator, and the context uses the handles, so the order must stay.
    TestAllocator allocator;
    RenderResourceHandleAllocator handles{allocator};
    RenderResourceContext context{{&allocator, &allocator}, handles, nullptr};
    RecordingStreamer streamer;
    TextureStreamerHolder holder;
    const IdString64 name{"textures/stone"};
};

TEST_F(TextureResourceTest, ALoadReadsTheImageIntoScratchMemoryAndRecordsTheTexture) {
    DDSImage *t = load(compiled(16, 5, {}, 7), &context);
    EXPECT_EQ(t->name, name.id());
    EXPECT_EQ(t->format, 4u);
    EXPECT_EQ(t->category, 7u);
    EXPECT_EQ(t->streaming, 0);
    ASSERT_EQ(t->surfaces.size(), 5u);
    // All five surfaces share one scratch block, and the top level lies at its start.
    EXPECT_TRUE(context.scratch().blocks.size() == 1 && context.scratch().blocks[0] == t->surfaces[0]);
    const std::vector<ResourceRecord> records = records_of(context);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, u32(RESOURCE_ALLOC_TEXTURE));
    EXPECT_EQ(records[0].at<u32>(48), 5u) << "surfaces";
    EXPECT_TRUE(streamer.calls.empty());

    texture_resource::unload(&holder, t, allocator, &context);
    EXPECT_EQ(records_of(context).back().kind, u32(RESOURCE_DEALLOC_TEXTURE));
    EXPECT_TRUE(streamer.calls.empty()) << "not streamed";
    context.reset();
    EXPECT_TRUE(context.scratch().blocks.empty());
}

TEST_F(TextureResourceTest, WithoutAContextOrRenderingTheDescriptionIsEmptyWithHandleZero) {
    const std::vector<u8> bytes = compiled(16, 1, {}, 0);
    using Load = void *(*)(void *, const IdString64 *, InputArchive &, Allocator &, void *);
    using Unload = void (*)(void *, void *, Allocator &, void *);
    // The normal and the placeholder functions have the same signatures, so one loop holds both to
    // the same result: no surfaces, an unknown format and handle 0, but still the texture's name.
    const std::pair<Load, Unload> kinds[] = {
        {texture_resource::load, texture_resource::unload},
        {texture_resource::load_placeholder, texture_resource::unload_placeholder}};
    for (const auto &[load_function, unload_function] : kinds) {
        InputArchive archive = archive_over(allocator, bytes.data(), bytes.size());
        DDSImage *t = static_cast<DDSImage *>(load_function(&holder, &name, archive, allocator, nullptr));
        EXPECT_EQ(t->resource.handle, 0u);
        EXPECT_EQ(t->format, u32(PIXEL_FORMAT_UNKNOWN));
        EXPECT_EQ(t->name, name.id());
        EXPECT_TRUE(t->surfaces.empty());
        unload_function(&holder, t, allocator, nullptr);
    }
    // The fixture's context was not passed to either load, so it must have no records.
    EXPECT_TRUE(records_of(context).empty());
}

// The first three fields are the input and the rest the expected result. Fewer surfaces may be
// dropped than the skip asks for.
struct SkipCase {
    u32 size, mips, skip;
    u32 width, levels, dropped_surfaces;
};

TEST_F(TextureResourceTest, TheCategorysMipSkipDropsTopLevelsWhileTheHalvesStayMultiplesOfFourFromEight) {
    // 1024 halves to 512 and 256, so both requested levels go. 16 halves to 8, but the next half
    // would be 4, which is below 8, so only one goes. 8 loses none for the same reason, and 12
    // would halve to 6, which is not a multiple of four.
    const SkipCase cases[] = {
        {1024, 11, 2, 256, 9, 2},   {16, 5, 2, 8, 4, 1},  {8, 4, 2, 8, 4, 0},
        {12, 2, 2, 12, 2, 0},       {64, 2, 2, 64, 2, 0}, // fewer than 3 levels
        {1024, 11, 0, 1024, 11, 0},
    };
    for (const SkipCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " skip " + std::to_string(c.skip));
        // The skip is stored per category; 3 is also the category compiled into the texture below.
        render_globals::set_mip_skip(3, c.skip);
        DDSImage *t = load(compiled(c.size, c.mips, {}, 3), &context);
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.width);
        EXPECT_EQ(t->mip_levels, c.levels);
        ASSERT_EQ(t->surfaces.size(), c.mips - c.dropped_surfaces);
        const u8 *block = static_cast<const u8 *>(context.scratch().blocks.back());
        // The dropped levels stay in the scratch block and the first kept surface points past
        // them. For size 16 with one level dropped, that is 16 blocks of 8 bytes, an offset of
        // 128.
        EXPECT_EQ(t->surfaces[0],
                  block + dds::surface_size(c.size, c.size, 1, 1, c.dropped_surfaces, 8, true));
        EXPECT_EQ(records_of(context).back().at<u32>(48), c.mips - c.dropped_surfaces);
        texture_resource::unload(&holder, t, allocator, &context);
        context.reset();
    }
}

TEST_F(TextureResourceTest, StreamedLevelsAreDroppedFirstAndAStreamedCountOfZeroEndsStreaming) {
    render_globals::set_mip_skip(3, 2);
    {
        // The skip of 2 is taken wholly from the three streamed levels. One is left to register,
        // and the seven resident levels are not touched.
        DDSImage *t = load(compiled(64, 7, streaming(3, 1024), 3), &context);
        EXPECT_EQ(t->width, 64u) << "the resident levels stay";
        EXPECT_EQ(t->mip_levels, 7u);
        EXPECT_EQ(t->streaming, 1);
        EXPECT_THAT(streamer.calls, ElementsAre("register 1 3 64 7"));
        EXPECT_EQ(streamer.registered_name, name);
        EXPECT_NE(t->resource.handle & render_resource_handle::STREAMING_BIT, 0u);

        streamer.calls.clear();
        texture_resource::unload(&holder, t, allocator, &context);
        EXPECT_THAT(streamer.calls, ElementsAre("unregister, records 1")) << "before the release is recorded";
        EXPECT_EQ(records_of(context).back().kind, u32(RESOURCE_DEALLOC_TEXTURE));
        context.reset();
    }
    {
        streamer.calls.clear();
        // Two streamed levels less a skip of 2 leave none, so the texture loads as an ordinary one
        // and the streamer hears nothing.
        DDSImage *t = load(compiled(64, 7, streaming(2, 1024), 3), &context);
        EXPECT_EQ(t->streaming, 0);
        EXPECT_TRUE(streamer.calls.empty());
        texture_resource::unload(&holder, t, allocator, &context);
        context.reset();
    }
    // 16 halves once (8 does not), so the second level comes off the resident ones.
    TextureStreamingHeader h = streaming(4, 16);
    DDSImage image(allocator);
    image.width = image.height = 1024;
    image.mip_levels = 11;
    // The surface pointers are just the numbers 1 to 11. They are compared and never read through,
    // and show which level is now first.
    for (u32 i = 0; i < 11; ++i)
        image.surfaces.push_back(reinterpret_cast<const void *>(u64(i + 1)));
    // The first skip takes a streamed level: 4 become 3 and the width goes from 16 to 8. The
    // second takes a resident one: 1024 becomes 512 and surface 2 moves to the front.
    texture_resource::skip_mips(image, h, 2);
    EXPECT_EQ(h.streamed_width, 8u);
    EXPECT_EQ(h.streamed_levels, 3u);
    EXPECT_EQ(h.levels[0][0], 2) << "the entries moved down by one";
    // This is the last entry. Its old value of 13 moved down to entry 11 and nothing follows it,
    // so it has to be cleared.
    EXPECT_EQ(h.levels[12][0], 0);
    EXPECT_EQ(image.width, 512u) << "one resident level for the second";
    EXPECT_EQ(image.surfaces[0], reinterpret_cast<const void *>(u64(2)));
}

TEST_F(TextureResourceTest, AnImmediateStreamerStartsAtOnceAndNoStreamerRegistersNothing) {
    holder.immediate = 1;
    DDSImage *t = load(compiled(16, 1, streaming(1, 32), 0), &context);
    EXPECT_THAT(streamer.calls, ElementsAre("register 1 0 16 1", "start"));
    texture_resource::unload(&holder, t, allocator, &context);
    context.reset();

    holder.streamer = nullptr;
    // Clears the calls of the first load and unload, so the empty list at the end speaks for the
    // second pass alone.
    streamer.calls.clear();
    t = load(compiled(16, 1, streaming(1, 32), 0), &context);
    EXPECT_EQ(t->streaming, 1) << "its resident levels load";
    texture_resource::unload(&holder, t, allocator, &context);
    EXPECT_TRUE(streamer.calls.empty());
}

TEST_F(TextureResourceTest, DamagedDataIsFatalNamingTheTexture) {
    std::vector<u8> bad_header = compiled(16, 1, {}, 0);
    // Bytes 4 to 7 of a DDS file hold the header size, 124. Changing the low byte makes it 1.
    bad_header[4] = 1;
    std::vector<u8> no_category = compiled(16, 1, {}, 0);
    // One byte less cuts into the category, the last field of the compiled data.
    no_category.resize(no_category.size() - 1);
    const std::pair<std::vector<u8>, const char *> cases[] = {
        {bad_header, "Invalid DDS header size 1"},
        {no_category, "ends before its streaming header and category"},
        {compiled(16, 1, streaming(14, 32), 0), "streams more levels than its header lists"},
    };
    for (const auto &c : cases) {
        const std::vector<u8> &bytes = c.first;
        const char *fault = c.second;
        SCOPED_TRACE(fault);
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { load(bytes, &context); }), EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr(std::string("Corrupt resource: the compiled `texture` data of `") +
                              name.to_string() + "` " + fault));
        // Frees whatever scratch memory the load had taken before it crashed, so that the next
        // case starts empty.
        context.reset();
    }
    EXPECT_TRUE(context.scratch().blocks.empty());
}

TEST(RenderGlobals, FindTextureGivesTheLoadedTextureResource) {
    TestAllocator a;
    ResourceManager resources(nullptr, nullptr, a);
    resources.register_type("texture");
    DDSImage texture(a);
    {
        // The entry is put into the type's table by hand. The lock is held for that write and
        // released before the lookup.
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("texture").id())->resources[IdString64("stone")] = {&texture, 1};
    }
    EXPECT_EQ(render_globals::find_texture(resources, IdString64("stone")), &texture);
}

} // namespace
