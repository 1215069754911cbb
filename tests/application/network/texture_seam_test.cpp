#include "application/application/texture_seam.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "support/test_allocator.h"
#include "url_loader_test_support.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Reads the bytes as the loader does; the error text, or "" on success.
std::string read(const std::string &bytes, Texture &texture) {
    // Serves the buffer, the archive and the reader, but not the texture, which brings its own.
    // The check for leftover blocks is therefore about the reading alone.
    TestAllocator a;
    RenderResourceContext context(nullptr);
    std::string result;
    {
        // The inner scope ends the archive and its buffer before the blocks are counted. The error
        // is copied into a string first, so the result doesn't depend on them.
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size()));
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, bytes.size(), a);
        const char *error = dds::read_image(archive, texture, context);
        result = error ? error : "";
    }
    EXPECT_TRUE(a.blocks.empty());
    return result;
}

// An image that must be accepted and what the texture should hold afterwards; data_size covers the
// layers and mips together.
struct Good {
    const char *what;
    DdsDescription dds;
    u32 format, layers, data_size;
};

TEST(DdsReader, FillsTheTextureWithEveryLayerAndMip) {
    // BC1 takes 8 bytes per block of 4x4 pixels. 8x4 is two blocks, 16 bytes, and 4x2, 2x1 and 1x1
    // still take a whole block each, 40 in total. RGBA needs 4 bytes per pixel: 3x2 gives 24 and
    // its 1x1 mip 4.
    const Good cases[] = {
        {"BC1 with mips down to 1x1", {8, 4, 4, "DXT1"}, TEXTURE_FORMAT_BC1, 1, 16 + 8 + 8 + 8},
        {"BC3", {4, 4, 1, "DXT5"}, TEXTURE_FORMAT_BC3, 1, 16},
        {"RGBA by masks", {3, 2, 2, nullptr}, TEXTURE_FORMAT_R8G8B8A8, 1, 24 + 4},
        {"cube", {4, 4, 1, "DXT1", 0x200}, TEXTURE_FORMAT_BC1, 6, 6 * 8},
        {"trailing bytes are left", {4, 4, 1, "DXT1", 0, 5}, TEXTURE_FORMAT_BC1, 1, 8},
    };
    for (const Good &c : cases) {
        TestAllocator a;
        Texture t(a, IdString32("x"));
        const std::string bytes = dds_image(c.dds);
        EXPECT_EQ(read(bytes, t), "") << c.what;
        EXPECT_EQ(t.width, c.dds.width) << c.what;
        EXPECT_EQ(t.height, c.dds.height) << c.what;
        EXPECT_EQ(t.mip_count, c.dds.mips) << c.what;
        EXPECT_EQ(t.format, c.format) << c.what;
        EXPECT_EQ(t.layers, c.layers) << c.what;
        ASSERT_EQ(t.data.size(), c.data_size) << c.what;
        // The pixels start after the 4 bytes of magic and the 124 of the header, and must arrive
        // unchanged.
        EXPECT_EQ(memcmp(t.data.data(), bytes.data() + 128, c.data_size), 0) << c.what;
        EXPECT_EQ(t.render_resource, u32(NO_RENDER_RESOURCE)) << c.what;
    }
}

TEST(DdsReader, ReadsTheExtendedHeader) {
    // BC7, an array of 2 cubes: 12 surfaces of one block each.
    const u32 extended[5] = {98, 3, 0x4, 2, 0};
    // The negative extra cuts off the 16 bytes of image data, so the extended header appended next
    // follows the ordinary one directly.
    std::string bytes = dds_image({4, 4, 1, "DX10", 0, -16});
    bytes.append(reinterpret_cast<const char *>(extended), sizeof extended);
    // Two cubes of six faces make 12 surfaces, with 16 bytes for the one BC7 block of each.
    bytes.append(12 * 16, 'x');
    TestAllocator a;
    Texture t(a, IdString32("x"));
    ASSERT_EQ(read(bytes, t), "");
    EXPECT_EQ(t.format, u32(TEXTURE_FORMAT_BC7));
    EXPECT_EQ(t.layers, 12u);
    EXPECT_EQ(t.data.size(), 12u * 16);
}

// An image that must be refused, with a part of the error text that has to appear.
struct Bad {
    const char *what;
    std::string bytes;
    const char *error;
};

TEST(DdsReader, RefusesBrokenDataWithAReason) {
    // Starts from the default description and lets the case change single header words. They are
    // counted from after the magic, so word 0 is the header size, 2 the height, 3 the width and 6
    // the mip count.
    auto edited = [](std::function<void(u32 *)> edit, long extra = 0) {
        DdsDescription d;
        d.header = std::move(edit);
        d.extra = extra;
        return dds_image(d);
    };
    const Bad cases[] = {
        {"empty", "", "too short"},
        {"GNF", "GNF " + std::string(200, 'x'), "GNF images cannot be read"},
        {"other magic", "PNG " + std::string(200, 'x'), "Not a DDS image"},
        {"cut header", dds_image({}).substr(0, 100), "Truncated DDS header"},
        {"header size", edited([](u32 *h) { h[0] = 123; }), "Invalid DDS header size 123"},
        {"pixel format size", edited([](u32 *h) { h[18] = 0; }), "Invalid DDS pixel format size 0"},
        {"no width", edited([](u32 *h) { h[3] = 0; }), "Invalid texture size 0x4"},
        {"too wide", edited([](u32 *h) { h[3] = 16385; }), "Invalid texture size 16385x4"},
        {"too many mips", edited([](u32 *h) { h[6] = 5; }), "Invalid mip count 5"},
        {"volume", edited([](u32 *h) { h[27] = 0x200000; }), "Volume textures"},
        {"unknown four cc", edited([](u32 *h) { memcpy(&h[20], "ABCD", 4); }),
         "Unsupported DDS pixel format"},
        {"cut extended header", dds_image({4, 4, 1, "DX10", 0, -6}), "Truncated DDS extended"},
        {"one byte short", dds_image({8, 4, 1, "DXT1", 0, -1}),
         "Image data is truncated: 16 bytes needed, 15"},
        {"huge mip chain, little data", edited([](u32 *h) {
             // 16384 is the largest size accepted and halves down to 1 in 15 levels, so the header
             // is valid in itself. Only the comparison of the needed bytes with those present can
             // refuse it.
             h[2] = h[3] = 16384;
             h[6] = 15;
         }),
         "Image data is truncated"},
    };
    for (const Bad &c : cases) {
        TestAllocator a;
        Texture t(a, IdString32("x"));
        EXPECT_THAT(read(c.bytes, t), HasSubstr(c.error)) << c.what;
        // A refusal must leave the texture without data, not with a part of it.
        EXPECT_EQ(t.data.size(), 0u) << c.what;
    }
}

// Alloc and dealloc only record work in a context; release_resource_context carries it out. The
// counter is global, so the test compares with its value at the start instead of with zero.
TEST(RenderResourceStandIn, CountsWhatContextsMakeAndRelease) {
    TestAllocator a;
    Texture t(a, IdString32("x"));
    const u32 before = live_render_resources();
    RenderResourceContext make(nullptr);
    make.alloc(t);
    // The handle is already assigned while the resource isn't yet counted as live.
    EXPECT_NE(t.render_resource, u32(NO_RENDER_RESOURCE));
    EXPECT_EQ(live_render_resources(), before) << "nothing happens before the context is handed back";
    release_resource_context(make);
    EXPECT_EQ(live_render_resources(), before + 1);
    RenderResourceContext release(nullptr);
    release.dealloc(t);
    release_resource_context(release);
    EXPECT_EQ(t.render_resource, u32(NO_RENDER_RESOURCE));
    EXPECT_EQ(live_render_resources(), before);
}

} // namespace
