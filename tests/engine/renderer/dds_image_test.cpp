/*
 * Builds DDS files in memory, loads and saves them through DDSImage, and checks the resulting
 * fields, bytes, error texts and allocations. DdsWriter produces the input, with small helpers
 * that fill in one kind of pixel format each; saved output is collected by an in-memory buffer and
 * either read word by word or loaded again. A loaded image's surfaces share one block from the
 * caller's allocator, which the test frees by hand, while a TestImage only points into its own
 * vector. The last test also watches the deadlock detector while a save is running.
 */
#include "engine/renderer/resources/dds_image.h"

#include "dds_writer.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/thread/thread_manager.h"
#include "support/archive_over.h"
#include "support/detector_allocator.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Loads the bytes into the image; the error text, or "" on success.
std::string load_dds(const std::vector<u8> &bytes, DDSImage &image, Allocator &a) {
    InputArchive archive = archive_over(a, bytes.data(), bytes.size());
    const char *error = DDSImage::load(image, archive, a);
    return error ? error : "";
}

// The image's surface sizes, from the distances between its surface pointers and the block's end.
std::vector<u64> surface_sizes(const DDSImage &image, u64 total) {
    // Needs at least one surface, and relies on the pointers rising through one block: a gap
    // between two surfaces would show up as a size too large for the first.
    std::vector<u64> sizes;
    const u8 *base = static_cast<const u8 *>(image.surfaces[0]);
    for (u32 i = 0; i < image.surfaces.size(); ++i) {
        const u8 *end =
            i + 1 < image.surfaces.size() ? static_cast<const u8 *>(image.surfaces[i + 1]) : base + total;
        sizes.push_back(u64(end - static_cast<const u8 *>(image.surfaces[i])));
    }
    return sizes;
}

void free_surfaces(DDSImage &image, Allocator &a) {
    // The first surface starts the block that holds them all, so this one deallocation frees every
    // surface; the others must not be freed on their own.
    if (!image.surfaces.empty()) a.deallocate(const_cast<void *>(image.surfaces[0]));
    image.surfaces.set_capacity(0);
}

struct HeaderCase {
    const char *what;
    DdsWriter dds;
    // depth is compared with the image's layers: slices of a volume, faces of a single cube, or
    // elements of an array.
    u32 format, kind, depth, mips;
};

DdsWriter four_cc(const char *text, u64 data) {
    DdsWriter w;
    w.four_cc = DdsWriter::code(text);
    w.data = data;
    return w;
}
DdsWriter number(u32 code, u64 data) {
    DdsWriter w;
    w.four_cc = code;
    w.data = data;
    return w;
}
DdsWriter masks(u32 bits, u32 r, u32 g, u32 b, u32 a, u64 data) {
    DdsWriter w;
    w.bit_count = bits;
    w.masks[0] = r, w.masks[1] = g, w.masks[2] = b, w.masks[3] = a;
    w.data = data;
    return w;
}
// Works on its own copy and returns it, so a whole variant can be written inside a table's
// initializer.
DdsWriter with(DdsWriter w, std::function<void(DdsWriter &)> change) {
    change(w);
    return w;
}

TEST(DDSImage, TheHeaderGivesFormatKindDepthAndMips) {
    // 4 x 4 images: one block of 8 or 16 bytes, or 16 pixels.
    const HeaderCase cases[] = {
        {"DXT1", four_cc("DXT1", 8), 4, 0, 1, 1},
        {"DXT3", four_cc("DXT3", 16), 5, 0, 1, 1},
        {"DXT5", four_cc("DXT5", 16), 6, 0, 1, 1},
        {"ATI1", four_cc("ATI1", 8), 7, 0, 1, 1},
        {"ATI2", four_cc("ATI2", 16), 8, 0, 1, 1},
        {"32-bit masks", masks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 64), 0, 0, 1, 1},
        {"32-bit masks, no alpha", masks(32, 0xFF0000, 0xFF00, 0xFF, 0, 64), 0, 0, 1, 1},
        {"111", number(111, 32), 15, 0, 1, 1},
        {"114", number(114, 64), 1, 0, 1, 1},
        {"112", number(112, 64), 20, 0, 1, 1},
        {"113", number(113, 128), 16, 0, 1, 1},
        {"116", number(116, 256), 12, 0, 1, 1},
        {"red mask alone", masks(16, 0xFFFF, 0, 0, 0, 32), 17, 0, 1, 1},
        {"red and green masks", masks(32, 0xFFFF, 0xFFFF, 0, 0, 64), 20, 0, 1, 1},
        {"cube", with(four_cc("DXT1", 48), [](DdsWriter &w) { w.caps2 = 0xFE00; }), 4, 2, 6, 1},
        {"volume", with(four_cc("DXT1", 8 * 3), [](DdsWriter &w) { w.caps2 = 0x200000, w.depth = 3; }), 4, 1,
         3, 1},
        {"mip count 0", with(four_cc("DXT1", 8), [](DdsWriter &w) { w.mips = 0; }), 4, 0, 1, 1},
        {"DX10 DXGI 98, 4 layers",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  w.dx10 = true, w.extended[0] = 98, w.extended[1] = 3, w.extended[3] = 4, w.data = 64;
              }),
         11, 4, 4, 1},
        {"DX10 two cubes",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  w.dx10 = true, w.extended[0] = 71, w.extended[1] = 3, w.extended[2] = 4, w.extended[3] = 2;
                  // Two cubes of six faces with one 8-byte block per face. The layer count stays
                  // 2, the number of cubes, whereas the single cube below reports its 6 faces.
                  w.data = 12 * 8;
              }),
         4, 5, 2, 1},
        {"DX10 one cube",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  w.dx10 = true, w.extended[0] = 10, w.extended[1] = 3, w.extended[2] = 4, w.extended[3] = 1;
                  w.data = 6 * 128;
              }),
         16, 2, 6, 1},
        {"DX10 unknown DXGI",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  // A DXGI number the loader does not know is no error: the image loads with
                  // format 29, and here one byte of data is enough.
                  w.dx10 = true, w.extended[0] = 200, w.extended[1] = 3, w.extended[3] = 1, w.data = 1;
              }),
         29, 0, 1, 1},
    };
    for (const HeaderCase &c : cases) {
        TestAllocator a;
        DDSImage image(a);
        ASSERT_EQ(load_dds(c.dds.bytes(), image, a), "") << c.what;
        EXPECT_EQ(image.format, c.format) << c.what;
        EXPECT_EQ(image.image_kind, c.kind) << c.what;
        EXPECT_EQ(image.layers, c.depth) << c.what;
        EXPECT_EQ(image.mip_levels, c.mips) << c.what;
        EXPECT_EQ(image.width, 4u) << c.what;
        free_surfaces(image, a);
    }
}

TEST(DDSImage, SurfacesFollowEachOtherInOneBlock) {
    TestAllocator a;
    {
        DdsWriter w = four_cc("DXT1", 43704);
        w.width = w.height = 256;
        w.mips = 9;
        const std::vector<u8> bytes = w.bytes();
        DDSImage image(a);
        ASSERT_EQ(load_dds(bytes, image, a), "");
        EXPECT_EQ(image.format, 4u);
        // DXT1 stores 4 x 4 blocks of 8 bytes: level 0 has 64 x 64 blocks, which is 32768 bytes,
        // and each level down to 4 x 4 has a quarter of the one before. The 2 x 2 and 1 x 1 levels
        // still take a whole block, hence the three 8s.
        EXPECT_EQ(surface_sizes(image, 43704), (std::vector<u64>{32768, 8192, 2048, 512, 128, 32, 8, 8, 8}));
        // The surface data begins after 128 bytes, the 4-byte magic and 31 header words.
        EXPECT_EQ(memcmp(image.surfaces[0], bytes.data() + 128, 43704), 0);
        free_surfaces(image, a);
    }
    {
        // A volume's surfaces run per level over its halving slices: 4 of 8 x 8, 2 of 4 x 4, 1 of 2 x 2.
        DdsWriter w = masks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4 * 256 + 2 * 64 + 16);
        w.width = w.height = 8;
        w.depth = 4;
        w.mips = 3;
        w.caps2 = 0x200000;
        DDSImage image(a);
        ASSERT_EQ(load_dds(w.bytes(), image, a), "");
        EXPECT_EQ(image.image_kind, 1u);
        EXPECT_EQ(surface_sizes(image, 4 * 256 + 2 * 64 + 16),
                  (std::vector<u64>{256, 256, 256, 256, 64, 64, 16}));
        free_surfaces(image, a);
    }
    EXPECT_TRUE(a.blocks.empty());
    EXPECT_EQ(dds::surface_size(256, 256, 1, 1, 9, 8, true), 43704u);
}

struct BadCase {
    const char *what;
    std::vector<u8> bytes;
    const char *error;
};

TEST(DDSImage, BrokenDataFailsWithItsReasonBeforeAnythingIsAllocated) {
    // Starts from a valid 4 x 4 DXT1 file, so the edited header words are what makes it fail. The
    // indices count words after the magic: h[2] is the height, h[3] the width, h[6] the mip count.
    auto edited = [](std::function<void(u32 *)> edit) {
        DdsWriter w = four_cc("DXT1", 8);
        w.edit = std::move(edit);
        return w.bytes();
    };
    std::vector<u8> short_header = four_cc("DXT1", 8).bytes();
    short_header.resize(100);
    std::vector<u8> short_dx10 = with(DdsWriter{}, [](DdsWriter &w) { w.dx10 = true; }).bytes();
    // Lies between 128 and 148 bytes: the plain header is whole and the extended one is cut.
    short_dx10.resize(140);
    // Several cases sit next to a limit. A width of 16385 is refused by size, while 16384 passes
    // that check and fails only for its missing data; a 4 x 4 texture has levels 4, 2 and 1, so a
    // count of 4 is one too many.
    const BadCase cases[] = {
        {"empty", {}, "Truncated DDS header"},
        {"cut header", short_header, "Truncated DDS header"},
        {"header size", edited([](u32 *h) { h[0] = 123; }), "Invalid DDS header size 123"},
        {"pixel format size", edited([](u32 *h) { h[18] = 0; }), "Invalid DDS pixel format size 0"},
        {"unknown type", four_cc("ABCD", 8).bytes(), "Unsupported DDS type: four cc `ABCD` (1145258561)"},
        // 24-bit RGB, as ImageMagick writes it: named by its bits and masks.
        {"24-bit RGB", edited([](u32 *h) {
             h[20] = 0, h[21] = 24, h[22] = 0xFF0000, h[23] = 0xFF00, h[24] = 0xFF, h[25] = 0;
         }),
         "Unsupported DDS type: 24 bits a pixel, masks red 00ff0000 green 0000ff00 blue 000000ff alpha "
         "00000000"},
        {"cut extended header", short_dx10, "Truncated DDS extended header"},
        {"3D array",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  w.dx10 = true, w.extended[0] = 28, w.extended[1] = 4, w.extended[3] = 2, w.depth = 1,
                  w.data = 64;
              })
             .bytes(),
         "3D-Arrays are not a supported image format"},
        {"no width", edited([](u32 *h) { h[3] = 0; }), "Invalid texture size 0x4"},
        {"too wide", edited([](u32 *h) { h[3] = 16385; }), "Invalid texture size 16385x4"},
        {"volume without depth", edited([](u32 *h) { h[27] = 0x200000; }), "Invalid texture depth 0"},
        {"array of 0",
         with(DdsWriter{},
              [](DdsWriter &w) { w.dx10 = true, w.extended[0] = 28, w.extended[1] = 3, w.data = 64; })
             .bytes(),
         "Invalid texture depth 0"},
        {"too many mips", edited([](u32 *h) { h[6] = 4; }), "Invalid mip count 4 for a 4x4 texture"},
        {"one byte short", four_cc("DXT1", 7).bytes(), "Image data is truncated: 8 bytes needed, 7 present"},
        {"a big image, little data", edited([](u32 *h) { h[2] = h[3] = 16384, h[6] = 15; }),
         "Image data is truncated"},
        {"many unknown surfaces, little data",
         with(DdsWriter{},
              [](DdsWriter &w) {
                  // 2048 layers of 3 mips ask for 6144 surfaces, and still nothing may be
                  // allocated on behalf of 100 bytes of data.
                  w.dx10 = true, w.extended[0] = 200, w.extended[1] = 3, w.extended[3] = 2048, w.mips = 3,
                  w.data = 100;
              })
             .bytes(),
         "Image data is truncated"},
    };
    for (const BadCase &c : cases) {
        TestAllocator a;
        DDSImage image(a);
        EXPECT_THAT(load_dds(c.bytes, image, a), HasSubstr(c.error)) << c.what;
        // On failure the caller has nothing to free: no surface pointers are left and no block is
        // outstanding.
        EXPECT_TRUE(image.surfaces.empty()) << c.what;
        EXPECT_TRUE(a.blocks.empty()) << c.what;
    }
}

// An in-memory file; records the deadlock detector's pause count at each flush.
class MemoryOutput : public OutputBuffer {
public:
    MemoryOutput() : block(64) {
        begin = cursor = block.data();
        capacity = 64;
    }
    // Moves what lies between begin and cursor to the end of bytes, rewinds the cursor and returns
    // the running total. An empty buffer adds no bytes but still records a pause count when a
    // detector is set.
    u64 flush() override {
        bytes.insert(bytes.end(), begin, cursor);
        position += u64(cursor - begin);
        cursor = begin;
        if (detector) pause_counts.push_back(detector->pause_count.load());
        return position;
    }
    std::vector<u8> block, bytes;
    DeadlockDetector *detector = nullptr;
    std::vector<u32> pause_counts;
};

struct Saved {
    const char *error;
    std::vector<u8> bytes;
};
Saved save(const DDSImage &image, bool header_only = false) {
    TestAllocator a;
    SharedPtr<OutputBuffer> buffer = tarrowen::make_shared<MemoryOutput>(a);
    // Taken before the pointer is handed over, since `buffer` may be empty afterwards; the archive
    // keeps the object alive until this function returns.
    MemoryOutput &out = static_cast<MemoryOutput &>(*buffer.object);
    OutputArchive archive(static_cast<SharedPtr<OutputBuffer> &&>(buffer));
    const char *error = header_only ? DDSImage::write_header(image, archive) : DDSImage::save(image, archive);
    // Collects the bytes still sitting in the 64-byte block; without it the end of the output
    // could be missing.
    out.flush();
    return {error, out.bytes};
}

// offset counts bytes from the start of the file, magic included, so header word n lies at 4 + 4 *
// n: the flags at 8, the depth at 24. The caller keeps offset + 4 within the bytes.
u32 word(const std::vector<u8> &bytes, u32 offset) {
    u32 v;
    memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// An image of the format and size whose surfaces hold distinct bytes.
struct TestImage {
    TestImage(Allocator &a, u32 format, u32 size, u32 mips) : image(a) {
        image.format = format;
        image.width = image.height = size;
        image.layers = 1;
        image.mip_levels = mips;
        const PixelFormatInfo f = pixel_format_info(format);
        // Sized before any surface pointer is taken, because resizing later could move the bytes
        // under them. The image borrows this memory, so free_surfaces must not be used on it.
        data.resize(dds::surface_size(size, size, 1, 1, mips, f.bytes, f.block));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = u8(i * 13 + format);
        u64 offset = 0;
        for (u32 m = 0; m < mips; ++m) {
            image.surfaces.push_back(data.data() + offset);
            offset += dds::surface_bytes(size >> m, size >> m, f.bytes, f.block);
        }
    }
    DDSImage image;
    std::vector<u8> data;
};

TEST(DDSImage, SavedFormatsReadBackThroughLoad) {
    for (const u32 format : {0u, 1u, 9u, 10u, 11u, 12u, 16u, 17u, 20u}) {
        SCOPED_TRACE(format);
        TestAllocator a;
        TestImage source(a, format, 8, 2);
        const Saved saved = save(source.image);
        ASSERT_EQ(saved.error, nullptr);
        // Two mip levels add 0x20000 to the 0x1007 of a one-level image, which the end of this
        // test checks; formats 9 to 11 add 0x80000 as well.
        EXPECT_EQ(word(saved.bytes, 8), 0x21007u | (format >= 9 && format <= 11 ? 0x80000u : 0u)) << "flags";
        DDSImage back(a);
        ASSERT_EQ(load_dds(saved.bytes, back, a), "");
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(back.width, 8u);
        EXPECT_EQ(back.mip_levels, 2u);
        ASSERT_EQ(back.surfaces.size(), 2u);
        EXPECT_EQ(memcmp(back.surfaces[0], source.data.data(), source.data.size()), 0);
        free_surfaces(back, a);
    }
    TestAllocator a;
    TestImage one_level(a, 0, 4, 1);
    EXPECT_EQ(word(save(one_level.image).bytes, 8), 0x1007u);
}

TEST(DDSImage, KindsWriteTheirHeaders) {
    TestAllocator a;
    TestImage t(a, 0, 4, 1);
    DDSImage &image = t.image;
    struct Expected {
        u32 kind, layers;
        u32 flags, depth, four_cc, caps, caps2;
        std::vector<u32> extended; // empty: none written
    };
    const Expected cases[] = {
        {2, 6, 0x1007, 0, 0, 0x1008, 0xFE00, {}},
        {5, 2, 0x81007, 0, DdsWriter::code("DX10"), 0x1008, 0xFE00, {28, 3, 4, 2, 0}},
        {4, 3, 0x81007, 3, DdsWriter::code("DX10"), 0x1000, 0, {28, 3, 0, 3, 0}},
        {1, 5, 0x801007, 5, 0, 0x1008, 0x200000, {}},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.kind);
        image.image_kind = c.kind;
        image.layers = c.layers;
        // Writes the header alone: the image has one surface whatever kind and layers claim, so
        // there is no data behind a full save.
        const Saved saved = save(image, true);
        ASSERT_EQ(saved.error, nullptr);
        ASSERT_EQ(saved.bytes.size(), c.extended.empty() ? 128u : 148u);
        EXPECT_EQ(word(saved.bytes, 8), c.flags);
        EXPECT_EQ(word(saved.bytes, 24), c.depth);
        EXPECT_EQ(word(saved.bytes, 84), c.four_cc);
        EXPECT_EQ(word(saved.bytes, 80) & 4, c.four_cc ? 4u : 0u);
        EXPECT_EQ(word(saved.bytes, 108), c.caps);
        EXPECT_EQ(word(saved.bytes, 112), c.caps2);
        for (u32 i = 0; i < c.extended.size(); ++i)
            EXPECT_EQ(word(saved.bytes, 128 + 4 * i), c.extended[i]) << i;
    }
    image.srgb = 1;
    image.image_kind = 4;
    // Kind 4 goes through the extended header, so the word at byte 128 holds the DXGI number: 28
    // before, 29 with srgb set.
    EXPECT_EQ(word(save(image, true).bytes, 128), 29u) << "the sRGB DXGI format";
    image.image_kind = 3;
    EXPECT_STREQ(save(image).error, "Imageformat is unknown");
    // Back to a kind that can be saved, so that the refusal below comes from the format.
    image.image_kind = 0;
    image.format = 13;
    const Saved refused = save(image);
    EXPECT_THAT(refused.error, HasSubstr("DDSImage::save() Only saving of PF_R16UNORM"));
    // The refusal comes before the first byte is written.
    EXPECT_TRUE(refused.bytes.empty());
}

TEST(DDSImage, SavingPausesTheDeadlockDetector) {
    memory_globals::init();
    {
        // Lives in an inner scope so that it is destroyed before memory_globals shuts down the
        // allocator it was given.
        ThreadManager threads(memory_globals::default_allocator(), "main");
        DetectorAllocator detector_allocator;
        deadlock_detector::create_deadlock_detector(detector_allocator, threads, 1000);
        DeadlockDetector *detector = detector_allocator.detector();
        TestAllocator a;
        TestImage t(a, 0, 16, 1); // 1 KiB of pixels: many flushes during the save
        SharedPtr<OutputBuffer> buffer = tarrowen::make_shared<MemoryOutput>(a);
        MemoryOutput &out = static_cast<MemoryOutput &>(*buffer.object);
        out.detector = detector;
        OutputArchive archive(static_cast<SharedPtr<OutputBuffer> &&>(buffer));
        EXPECT_EQ(DDSImage::save(t.image, archive), nullptr);
        EXPECT_EQ(detector->pause_count.load(), 0u) << "resumed after";
        // 1024 bytes of pixels fill the 64-byte buffer 16 times; without this check the loop below
        // could pass on an empty list.
        EXPECT_GT(out.pause_counts.size(), 10u);
        for (u32 count : out.pause_counts)
            EXPECT_EQ(count, 1u);
        deadlock_detector::destroy_deadlock_detector();
    }
    memory_globals::shutdown();
}

} // namespace
