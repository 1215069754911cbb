/*
 * Turns DDS files into DDSImage records and back. Loading reads the header words, has convert
 * reduce them to a format, kind and depth, checks the sizes against what the archive still holds,
 * and only then allocates one block and points every surface into it. Writing builds the header
 * words from the image in memory and emits them once the format and kind are both accepted, after
 * which save appends the surfaces. Both directions take their byte counts from the surface_bytes
 * overloads, so the size rules for blocks and small mip levels live in one place.
 */
#include "engine/renderer/resources/dds_image.h"

#include "foundation/io/input_archive.h"
#include "foundation/io/output_archive.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace dds {

namespace {

enum : u32 {
    HEADER_SIZE = 124,
    PIXEL_FORMAT_SIZE = 32,
    EXTENDED_HEADER_SIZE = 20,
    // Past these the device could not make the texture anyway, and the sizes stay far from overflow.
    MAX_DIMENSION = 16384,
    MAX_DEPTH = 2048,

    CAPS2_CUBE = 0x200,
    CAPS2_VOLUME = 0x200000,
    MISC_CUBE = 4,
    DIMENSION_2D = 3,
    DIMENSION_3D = 4,
};

// The header's words after the magic, by index.
enum : u32 {
    H_SIZE = 0,
    H_FLAGS = 1,
    H_HEIGHT = 2,
    H_WIDTH = 3,
    H_PITCH = 4,
    H_DEPTH = 5,
    H_MIP_COUNT = 6,
    // The pixel format is nested in the header as words 18 to 25, eight words that make up
    // PIXEL_FORMAT_SIZE's 32 bytes.
    PF_SIZE = 18,
    PF_FLAGS = 19,
    PF_FOURCC = 20,
    PF_BIT_COUNT = 21,
    PF_R_MASK = 22,
    PF_G_MASK = 23,
    PF_B_MASK = 24,
    PF_A_MASK = 25,
    H_CAPS = 26,
    H_CAPS2 = 27,
    // 31 words of 4 bytes are exactly HEADER_SIZE, so the header is read and written as one array;
    // EXTENDED_WORDS matches EXTENDED_HEADER_SIZE the same way (5 x 4 = 20).
    HEADER_WORDS = 31,
};

// The extended header's words.
enum : u32 { X_DXGI = 0, X_DIMENSION = 1, X_MISC = 2, X_ARRAY_SIZE = 3, EXTENDED_WORDS = 5 };

// Packs the first character into the lowest byte, as the file stores it: "DXT1" gives 0x31545844.
// The u8 casts keep a negative char from spreading its sign into the higher bytes.
constexpr u32 four_cc(const char (&s)[5]) {
    return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

// The DXGI format written for a pixel format, linear and sRGB; 0 where there is none.
const u32 WRITTEN_DXGI[PIXEL_FORMAT_COUNT + 1][2] = {
    {28, 29}, {41, 41}, {59, 59}, {46, 46}, {71, 72}, {74, 75}, {77, 78}, {80, 80}, {83, 83}, {95, 95},
    {96, 96}, {98, 99}, {2, 2},   {41, 41}, {41, 41}, {54, 54}, {10, 10}, {56, 56}, {49, 49}, {35, 35},
    {34, 34}, {61, 61}, {17, 17}, {57, 57}, {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
};

// Both ends are inclusive.
struct DxgiRange {
    u32 first, last;
    PixelFormat format;
};
// Several DXGI codes fold into one engine format, so the sRGB variant is not told apart here: 28
// and 29 both give R8G8B8A8. The ranges do not overlap, so their order does not affect the result.
const DxgiRange READ_DXGI[] = {
    {1, 4, PIXEL_FORMAT_R32G32B32A32F},
    {10, 10, PIXEL_FORMAT_R16G16B16A16F},
    {12, 12, PIXEL_FORMAT_R16G16B16A16UINT},
    {15, 16, PIXEL_FORMAT_R32G32F},
    {17, 17, PIXEL_FORMAT_R32G32UINT},
    {18, 18, PIXEL_FORMAT_R32G32F},
    {23, 25, PIXEL_FORMAT_R10G10B10A2_UNORM},
    {26, 26, PIXEL_FORMAT_R11G11B10F},
    {27, 32, PIXEL_FORMAT_R8G8B8A8},
    {34, 34, PIXEL_FORMAT_R16G16F},
    {35, 35, PIXEL_FORMAT_R16G16_UNORM},
    {39, 39, PIXEL_FORMAT_BUFFER_32F},
    {40, 40, PIXEL_FORMAT_SHADOW_MAP},
    {41, 43, PIXEL_FORMAT_BUFFER_32F},
    {45, 45, PIXEL_FORMAT_DEPTH_STENCIL},
    {48, 52, PIXEL_FORMAT_R8G8},
    {54, 54, PIXEL_FORMAT_R16F},
    {56, 56, PIXEL_FORMAT_R16_UNORM},
    {57, 57, PIXEL_FORMAT_R16UINT},
    {59, 59, PIXEL_FORMAT_R16_SINT},
    {60, 64, PIXEL_FORMAT_R8},
    {70, 72, PIXEL_FORMAT_BC1},
    {73, 75, PIXEL_FORMAT_BC2},
    {76, 78, PIXEL_FORMAT_BC3},
    {79, 81, PIXEL_FORMAT_BC4},
    {82, 84, PIXEL_FORMAT_BC5},
    {95, 95, PIXEL_FORMAT_BC6H_UF16},
    {96, 96, PIXEL_FORMAT_BC6H_SF16},
    {97, 99, PIXEL_FORMAT_BC7},
};

u32 max_u32(u32 a, u32 b) {
    return a > b ? a : b;
}

// The levels of a full chain down to 1 x 1 x 1.
u32 full_chain(u32 side) {
    // The count includes the top level: a side of 5 goes 5, 2, 1 and gives 3; a side of 0 or 1
    // gives 1.
    u32 n = 1;
    for (; side > 1; side >>= 1)
        ++n;
    return n;
}

// What the header says about the image. When error is set the other fields must not be used. The
// meaning of depth follows the kind: slices of a volume, layers of an array, 6 for a cube, whole
// cubes for a cube array.
struct Conversion {
    u32 format, kind, depth;
    const char *error;
};

// What a person can look the format up by: the four cc, or the bit count and channel masks.
const char *unsupported_format(const u32 *h) {
    const u32 code = h[PF_FOURCC];
    if (code) {
        char text[5];
        for (u32 i = 0; i < 4; ++i) {
            const char ch = char(code >> (8 * i));
            text[i] = ch >= 0x20 && ch < 0x7F ? ch : '?';
        }
        text[4] = 0;
        return temp_printf("Unsupported DDS type: four cc `%s` (%u)", text, code);
    }
    return temp_printf(
        "Unsupported DDS type: %u bits a pixel, masks red %08x green %08x blue %08x alpha %08x",
        h[PF_BIT_COUNT], h[PF_R_MASK], h[PF_G_MASK], h[PF_B_MASK], h[PF_A_MASK]);
}

// The header (and the extended header when the four cc says so) to format, kind and depth.
Conversion convert(const u32 *h, const u32 *x) {
    const u32 code = h[PF_FOURCC];
    const u32 r = h[PF_R_MASK], g = h[PF_G_MASK], b = h[PF_B_MASK], a = h[PF_A_MASK];
    Conversion c = {PIXEL_FORMAT_UNKNOWN, IMAGE_KIND_2D, 1, nullptr};
    if (code == four_cc("DXT1"))
        c.format = PIXEL_FORMAT_BC1;
    else if (code == four_cc("DXT3"))
        c.format = PIXEL_FORMAT_BC2;
    else if (code == four_cc("DXT5"))
        c.format = PIXEL_FORMAT_BC3;
    else if (code == four_cc("ATI1"))
        c.format = PIXEL_FORMAT_BC4;
    else if (code == four_cc("ATI2"))
        c.format = PIXEL_FORMAT_BC5;
    else if (h[PF_BIT_COUNT] == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF &&
             (a == 0xFF000000 || a == 0))
        c.format = PIXEL_FORMAT_R8G8B8A8;
    else if (code == 111)
        c.format = PIXEL_FORMAT_R16F;
    else if (code == 114)
        c.format = PIXEL_FORMAT_R32F;
    else if (code == 112)
        c.format = PIXEL_FORMAT_R16G16F;
    else if (code == 113)
        c.format = PIXEL_FORMAT_R16G16B16A16F;
    else if (code == 116)
        c.format = PIXEL_FORMAT_R32G32B32A32F;
    else if (r == 0xFFFF && g == 0 && b == 0 && a == 0)
        c.format = PIXEL_FORMAT_R16_UNORM;
    else if (r == 0xFFFF && g == 0xFFFF && b == 0 && a == 0)
        c.format = PIXEL_FORMAT_R16G16F;
    else if (code == four_cc("DX10")) {
        // A DXGI code with no engine format is not an error here: the format stays
        // PIXEL_FORMAT_UNKNOWN and load goes on with surfaces of zero bytes.
        c.format = pixel_format_from_dxgi(x[X_DXGI]);
        const u32 array_size = x[X_ARRAY_SIZE];
        // load refuses a depth of 0, so a dimension that is neither 2D nor 3D, or a 2D texture
        // with an array size of 0, ends there as an invalid depth.
        c.depth = 0; // another dimension leaves kind and depth unset
        // Cubes also carry the 2D dimension, so this test has to come before the plain 2D one. The
        // array size counts cubes, not faces.
        if (x[X_DIMENSION] == DIMENSION_2D && (x[X_MISC] & MISC_CUBE)) {
            c.kind = array_size > 1 ? IMAGE_KIND_CUBE_ARRAY : IMAGE_KIND_CUBE;
            c.depth = array_size > 1 ? array_size : 6;
        } else if (x[X_DIMENSION] == DIMENSION_2D) {
            c.kind = array_size > 1 ? IMAGE_KIND_2D_ARRAY : IMAGE_KIND_2D;
            c.depth = array_size;
        } else if (x[X_DIMENSION] == DIMENSION_3D) {
            if (array_size > 1) c.error = "3D-Arrays are not a supported image format";
            c.kind = IMAGE_KIND_3D;
            c.depth = h[H_DEPTH];
        }
        // The extended header has already settled kind and depth, so the caps words below are
        // consulted only for files without one.
        return c;
    } else {
        c.error = unsupported_format(h);
        return c;
    }
    if (h[H_CAPS2] & CAPS2_CUBE) {
        c.kind = IMAGE_KIND_CUBE;
        c.depth = 6;
    } else if (h[H_CAPS2] & CAPS2_VOLUME) {
        c.kind = IMAGE_KIND_3D;
        c.depth = h[H_DEPTH];
    }
    return c;
}

// Only a cube array counts in cubes: 3 cubes give 18 faces, while a single cube already has a
// depth of 6.
u32 faces_of(u32 kind, u32 depth) {
    return kind == IMAGE_KIND_CUBE_ARRAY ? depth * 6 : depth;
}

} // namespace

u32 pixel_format_from_dxgi(u32 dxgi) {
    for (const DxgiRange &r : READ_DXGI)
        if (dxgi >= r.first && dxgi <= r.last) return r.format;
    return PIXEL_FORMAT_UNKNOWN;
}

// Works in 64 bits because 16384 x 16384 at 16 bytes is 2^32, one more than a u32 holds. Sides
// shifted down to 0 count as 1. Blocks round up to whole 4 x 4 units: 5 x 5 at 8 bytes a block is
// 2 x 2 blocks, 32 bytes, and a 1 x 1 level still takes a full block.
u64 surface_bytes(u32 width, u32 height, u32 bytes, bool block) {
    const u64 w = max_u32(width, 1), h = max_u32(height, 1);
    if (block) return ((w + 3) / 4) * ((h + 3) / 4) * bytes;
    const u64 n = w * h * bytes;
    return n > bytes ? n : bytes;
}

// Depth shrinks with the mip level but faces do not, so arrays and cubes pass depth 1 and their
// count as faces. A 4 x 4 x 4 volume at 4 bytes a pixel with 3 levels takes 256 + 32 + 4 = 292
// bytes.
u64 surface_size(u32 width, u32 height, u32 depth, u32 faces, u32 mip_levels, u32 bytes, bool block) {
    u64 total = 0;
    for (u32 m = 0; m < mip_levels; ++m)
        total += surface_bytes(width >> m, height >> m, bytes, block) * max_u32(depth >> m, 1);
    return total * faces;
}

u64 surface_bytes(const DDSImage &image) {
    const PixelFormatInfo f = pixel_format_info(image.format);
    return surface_bytes(image.width, image.height, f.bytes, f.block);
}

} // namespace dds

using namespace dds;

// Every check comes before the first write to `image`, so a failed load leaves it as it was,
// though the archive has already moved past what was read.
const char *DDSImage::load(DDSImage &image, InputArchive &archive, Allocator &a) {
    if (archive.remaining() < 4 + HEADER_SIZE) return "Truncated DDS header";
    archive.skip(4);
    u32 h[HEADER_WORDS];
    archive.read(h, HEADER_SIZE);
    if (h[H_SIZE] != HEADER_SIZE) return temp_printf("Invalid DDS header size %u", h[H_SIZE]);
    if (h[PF_SIZE] != PIXEL_FORMAT_SIZE) return temp_printf("Invalid DDS pixel format size %u", h[PF_SIZE]);
    // Stays zero unless the four cc announces the extended header; convert reads it only in that
    // case.
    u32 x[EXTENDED_WORDS] = {};
    if (h[PF_FOURCC] == four_cc("DX10")) {
        if (archive.remaining() < EXTENDED_HEADER_SIZE) return "Truncated DDS extended header";
        archive.read(x, EXTENDED_HEADER_SIZE);
    }
    const Conversion c = convert(h, x);
    if (c.error) return c.error;

    const u32 width = h[H_WIDTH], height = h[H_HEIGHT];
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return temp_printf("Invalid texture size %ux%u", width, height);
    if (c.depth == 0 || c.depth > MAX_DEPTH) return temp_printf("Invalid texture depth %u", c.depth);
    const bool volume = c.kind == IMAGE_KIND_3D;
    const u32 mips = h[H_MIP_COUNT] ? h[H_MIP_COUNT] : 1;
    // Only a volume's depth takes part in the chain, as layers and faces do not shrink: 4 x 4 x 16
    // may have 5 levels as a volume but 3 as an array. With the size limits this keeps the level
    // count at 15 or below, so the shifts by level stay within 32 bits.
    if (mips > full_chain(max_u32(max_u32(width, height), volume ? c.depth : 1)))
        return temp_printf("Invalid mip count %u for a %ux%u texture", mips, width, height);

    const PixelFormatInfo f = pixel_format_info(c.format);
    const u32 faces = volume ? 1 : faces_of(c.kind, c.depth);
    // In a volume each slice of each level is a surface: 8 slices with 4 levels give 8 + 4 + 2 + 1
    // = 15. Otherwise each face has one surface per level.
    u64 surface_count = 0;
    for (u32 m = 0; m < mips; ++m)
        surface_count += volume ? max_u32(c.depth >> m, 1) : faces;
    const u64 total = volume ? surface_size(width, height, c.depth, 1, mips, f.bytes, f.block)
                             : surface_size(width, height, 1, faces, mips, f.bytes, f.block);
    // Every surface of a sized format holds a byte at least; an unknown format's hold none.
    if (total > archive.remaining() || surface_count > archive.remaining())
        return temp_printf("Image data is truncated: %llu bytes needed, %llu present",
                           (unsigned long long)total, (unsigned long long)archive.remaining());

    image.format = c.format;
    image.image_kind = c.kind;
    image.width = width;
    image.height = height;
    image.layers = c.depth;
    image.mip_levels = mips;
    // The block's address is kept only as the first surface pointer, so that is the one to hand
    // back to the allocator. An unknown format has a total of 0 and still gets a small block,
    // which all its surfaces then point to.
    u8 *block = static_cast<u8 *>(a.allocate(total ? total : 4, 4).pointer);
    archive.read(block, u32(total));
    image.surfaces.resize(u32(surface_count));
    u32 at = 0;
    u64 offset = 0;
    // The file's order differs by kind: a volume stores all slices of a level before the next
    // level, the others store the whole mip chain of a face before the next face. With 3 levels,
    // face 1 therefore starts at surface 3.
    if (volume) {
        for (u32 m = 0; m < mips; ++m)
            for (u32 slice = 0; slice < max_u32(c.depth >> m, 1); ++slice) {
                image.surfaces[at++] = block + offset;
                offset += surface_bytes(width >> m, height >> m, f.bytes, f.block);
            }
    } else {
        for (u32 face = 0; face < faces; ++face)
            for (u32 m = 0; m < mips; ++m) {
                image.surfaces[at++] = block + offset;
                offset += surface_bytes(width >> m, height >> m, f.bytes, f.block);
            }
    }
    return nullptr;
}

// Both switches can refuse the image, and nothing goes to the stream until they have passed, so an
// error leaves no partial header behind.
const char *DDSImage::write_header(const DDSImage &image, OutputArchive &stream) {
    const u32 format = image.format;
    const PixelFormatInfo f = pixel_format_info(format);
    u32 h[HEADER_WORDS] = {};
    u32 x[EXTENDED_WORDS] = {};
    h[H_SIZE] = HEADER_SIZE;
    h[H_FLAGS] = image.mip_levels > 1 ? 0x21007 : 0x1007;
    h[H_HEIGHT] = image.height;
    h[H_WIDTH] = image.width;
    // Bytes in one row of blocks, or in one row of pixels rounded up to a byte: a width of 10
    // gives 3 blocks x 8 = 24 for BC1 and 40 for R8G8B8A8.
    h[H_PITCH] = f.block ? max_u32(1, (image.width + 3) / 4) * f.bytes : (image.width * f.bits + 7) / 8;
    h[H_MIP_COUNT] = max_u32(image.mip_levels, 1);
    h[PF_SIZE] = PIXEL_FORMAT_SIZE;
    h[H_CAPS] = 0x1000;

    const u32 kind = image.image_kind;
    const bool cube = kind == IMAGE_KIND_CUBE || kind == IMAGE_KIND_CUBE_ARRAY;
    auto masks = [&](u32 r, u32 g, u32 b, u32 a) {
        h[PF_R_MASK] = r, h[PF_G_MASK] = g, h[PF_B_MASK] = b, h[PF_A_MASK] = a;
    };
    switch (format) {
    case PIXEL_FORMAT_R8G8B8A8:
        h[PF_FLAGS] = 0x41, h[PF_BIT_COUNT] = 32;
        masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        break;
    case PIXEL_FORMAT_R32F:
        h[PF_FLAGS] = 4, h[PF_FOURCC] = 114;
        break;
    case PIXEL_FORMAT_BC6H_UF16:
    case PIXEL_FORMAT_BC6H_SF16:
    case PIXEL_FORMAT_BC7:
        // These formats have no older code in this writer, so they use the extended header for
        // every kind. The kind switch below overwrites some of these words for arrays.
        h[PF_FOURCC] = four_cc("DX10"), h[PF_FLAGS] = 4, h[H_FLAGS] |= 0x80000;
        x[X_DXGI] = format == PIXEL_FORMAT_BC6H_UF16 ? 95 : format == PIXEL_FORMAT_BC6H_SF16 ? 96 : image.srgb ? 99 : 98;
        x[X_DIMENSION] = kind == IMAGE_KIND_3D ? DIMENSION_3D : DIMENSION_2D;
        x[X_MISC] = cube ? u32(MISC_CUBE) : 0u;
        x[X_ARRAY_SIZE] = kind == IMAGE_KIND_3D ? 1 : cube ? image.layers / 6 : image.layers;
        break;
    case PIXEL_FORMAT_R32G32B32A32F:
        h[PF_FLAGS] = 0x41, h[PF_BIT_COUNT] = 32, h[PF_FOURCC] = 116;
        masks(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        break;
    case PIXEL_FORMAT_R16G16B16A16F:
        h[PF_FLAGS] = 0x41, h[PF_BIT_COUNT] = 18, h[PF_FOURCC] = 113;
        masks(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        break;
    case PIXEL_FORMAT_R16_UNORM:
        h[PF_FLAGS] = 0x20000, h[PF_BIT_COUNT] = 16;
        masks(0xFFFF, 0, 0, 0);
        break;
    case PIXEL_FORMAT_R16G16F:
        h[PF_FLAGS] = 0x44, h[PF_BIT_COUNT] = 17, h[PF_FOURCC] = 112;
        masks(0xFFFF, 0xFFFF, 0, 0);
        break;
    default:
        return "DDSImage::save() Only saving of PF_R16UNORM, PF_R16G16F, PF_R16G16B16A16F, PF_R32G32B32A32F "
               "and "
               "R8G8B8A8 is currently implemented";
    }

    // The switch above has returned for every format it does not list, which keeps this index
    // inside the table. Only the two array kinds use the value.
    const u32 dxgi = WRITTEN_DXGI[format][image.srgb ? 1 : 0];
    switch (kind) {
    case IMAGE_KIND_2D:
        break;
    case IMAGE_KIND_CUBE:
        h[H_CAPS] = 0x1008, h[H_CAPS2] = 0xFE00, x[X_MISC] = MISC_CUBE;
        break;
    case IMAGE_KIND_CUBE_ARRAY:
        // Replaces any numeric code set for the format, since the array size fits only in the
        // extended header; the flags are added to, not replaced.
        h[PF_FOURCC] = four_cc("DX10"), h[PF_FLAGS] |= 4, h[H_FLAGS] |= 0x80000;
        h[H_CAPS] = 0x1008, h[H_CAPS2] = 0xFE00;
        x[X_DXGI] = dxgi, x[X_DIMENSION] = DIMENSION_2D, x[X_MISC] = MISC_CUBE,
        x[X_ARRAY_SIZE] = image.layers;
        break;
    case IMAGE_KIND_2D_ARRAY:
        h[PF_FOURCC] = four_cc("DX10"), h[PF_FLAGS] |= 4, h[H_FLAGS] |= 0x80000;
        h[H_DEPTH] = image.layers;
        x[X_DXGI] = dxgi, x[X_DIMENSION] = DIMENSION_2D, x[X_MISC] = 0, x[X_ARRAY_SIZE] = image.layers;
        break;
    case IMAGE_KIND_3D:
        h[H_FLAGS] |= 0x800000, h[H_CAPS] = 0x1008, h[H_CAPS2] = CAPS2_VOLUME, h[H_DEPTH] = image.layers;
        break;
    default:
        return "Imageformat is unknown";
    }

    stream.write("DDS ", 4);
    stream.write(h, HEADER_SIZE);
    // Has to match exactly the cases that set the DX10 four cc above (formats 9 to 11 are the two
    // BC6H and BC7), because load expects the extra 20 bytes whenever it sees that code.
    if ((format >= 9 && format <= 11) || kind == IMAGE_KIND_2D_ARRAY || kind == IMAGE_KIND_CUBE_ARRAY)
        stream.write(x, EXTENDED_HEADER_SIZE);
    return nullptr;
}

const char *DDSImage::save(const DDSImage &image, OutputArchive &stream) {
    // Paired with the resume at the end; a return added between the two would leave the detector
    // paused.
    deadlock_detector::pause();
    const char *error = write_header(image, stream);
    if (!error) {
        const PixelFormatInfo f = pixel_format_info(image.format);
        const u32 faces = image.image_kind == IMAGE_KIND_CUBE_ARRAY ? image.layers * 6 : image.layers;
        u32 at = 0;
        // Writes each face's mip chain in turn, the order load reads for non-volume images, and
        // stops early when the image holds fewer surfaces than its counts imply.
        for (u32 face = 0; face < faces; ++face)
            for (u32 m = 0; m < image.mip_levels && at < image.surfaces.size(); ++m)
                stream.write(image.surfaces[at++],
                             u32(surface_bytes(image.width >> m, image.height >> m, f.bytes, f.block)));
    }
    deadlock_detector::resume();
    return error;
}

} // namespace tarrowen
