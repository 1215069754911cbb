/*
 * Keeps count of render resources and reads DDS images into `Texture` records in main memory. Each
 * `RenderResourceContext` counts its own allocations and releases, and `release_resource_context`
 * adds them to a process-wide total, so `live_render_resources` sees a context's work only after
 * that call. `dds::read_image` checks the header step by step, maps one of three pixel format
 * descriptions to an engine format, computes the bytes needed and only then fills the texture.
 */
#include "application/application/texture_seam.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cstring>

namespace tarrowen {

namespace {

// Shared by all contexts. Relaxed order is enough, because the counters guard no other data.
std::atomic<u32> live_resources{0};
std::atomic<u32> next_handle{0};

} // namespace

void RenderResourceContext::alloc(Texture &texture) {
    // The index part of a handle is 22 bits; the stand-in never runs out of generations.
    texture.render_resource = next_handle.fetch_add(1, std::memory_order_relaxed) & 0x3FFFFF;
    // Counted in the context only; the shared total changes when the context is released.
    ++allocated;
}

void RenderResourceContext::dealloc(Texture &texture) {
    texture.render_resource = NO_RENDER_RESOURCE;
    ++released;
}

void release_resource_context(RenderResourceContext &context) {
    // Added before subtracting, so a context that allocated and released the same 3 textures does
    // not take the total below its earlier value in between.
    live_resources.fetch_add(context.allocated, std::memory_order_relaxed);
    live_resources.fetch_sub(context.released, std::memory_order_relaxed);
    // Zeroed so that the context can be reused, and so that releasing it twice does not count its
    // work twice.
    context.allocated = 0;
    context.released = 0;
}

u32 live_render_resources() {
    return live_resources.load(std::memory_order_relaxed);
}

namespace dds {

namespace {

enum : u32 {
    HEADER_SIZE = 124,
    PIXEL_FORMAT_SIZE = 32,
    MAX_DIMENSION = 16384,
    MAX_ARRAY_SIZE = 2048,

    DDSD_DEPTH = 0x800000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_VOLUME = 0x200000,
    RESOURCE_MISC_TEXTURECUBE = 0x4,
    RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// The header's words after the magic, by index.
enum : u32 {
    H_SIZE = 0,
    H_FLAGS = 1,
    H_HEIGHT = 2,
    H_WIDTH = 3,
    H_MIP_COUNT = 6,
    PF_SIZE = 18,
    PF_FLAGS = 19,
    PF_FOURCC = 20,
    PF_BIT_COUNT = 21,
    PF_R_MASK = 22,
    PF_G_MASK = 23,
    PF_B_MASK = 24,
    PF_A_MASK = 25,
    H_CAPS2 = 27,
    HEADER_WORDS = 31,
};

// The first character lands in the lowest byte, matching the code as read from a little-endian
// file: `DXT1` becomes 0x31545844. The array has 5 elements because of the literal's closing 0.
constexpr u32 four_cc(const char (&s)[5]) {
    return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

struct FormatInfo {
    u32 block;       // texels along each side of a block: 1, or 4 for the compressed formats
    u32 block_bytes; // bytes per block (per texel when block is 1)
};

FormatInfo format_info(u32 format) {
    switch (format) {
    case TEXTURE_FORMAT_R8:
        return {1, 1};
    case TEXTURE_FORMAT_R8G8B8A8:
    case TEXTURE_FORMAT_B8G8R8A8:
        return {1, 4};
    case TEXTURE_FORMAT_R16G16B16A16F:
        return {1, 8};
    case TEXTURE_FORMAT_R32G32B32A32F:
        return {1, 16};
    case TEXTURE_FORMAT_BC1:
    case TEXTURE_FORMAT_BC4:
        return {4, 8};
    case TEXTURE_FORMAT_BC2:
    case TEXTURE_FORMAT_BC3:
    case TEXTURE_FORMAT_BC5:
    case TEXTURE_FORMAT_BC6H:
    case TEXTURE_FORMAT_BC7:
        return {4, 16};
    default:
        // A block side of 0 marks a format that cannot be read. `read_image` must test for it
        // before `layer_size`, which divides by it.
        return {0, 0};
    }
}

// Neighbouring codes that share a layout fold into one engine format, so the difference between
// them is not kept: 28 and 29 both give R8G8B8A8.
u32 format_of_dxgi(u32 dxgi) {
    switch (dxgi) {
    case 2:
        return TEXTURE_FORMAT_R32G32B32A32F;
    case 10:
        return TEXTURE_FORMAT_R16G16B16A16F;
    case 28:
    case 29:
        return TEXTURE_FORMAT_R8G8B8A8;
    case 61:
        return TEXTURE_FORMAT_R8;
    case 71:
    case 72:
        return TEXTURE_FORMAT_BC1;
    case 74:
    case 75:
        return TEXTURE_FORMAT_BC2;
    case 77:
    case 78:
        return TEXTURE_FORMAT_BC3;
    case 80:
    case 81:
        return TEXTURE_FORMAT_BC4;
    case 83:
    case 84:
        return TEXTURE_FORMAT_BC5;
    case 87:
    case 91:
        return TEXTURE_FORMAT_B8G8R8A8;
    case 95:
    case 96:
        return TEXTURE_FORMAT_BC6H;
    case 98:
    case 99:
        return TEXTURE_FORMAT_BC7;
    default:
        return TEXTURE_FORMAT_UNKNOWN;
    }
}

u32 format_of_four_cc(u32 code) {
    switch (code) {
    case four_cc("DXT1"):
        return TEXTURE_FORMAT_BC1;
    case four_cc("DXT2"):
    case four_cc("DXT3"):
        return TEXTURE_FORMAT_BC2;
    case four_cc("DXT4"):
    case four_cc("DXT5"):
        return TEXTURE_FORMAT_BC3;
    case four_cc("ATI1"):
    case four_cc("BC4U"):
        return TEXTURE_FORMAT_BC4;
    case four_cc("ATI2"):
    case four_cc("BC5U"):
        return TEXTURE_FORMAT_BC5;
    // The field can also hold a plain number instead of four characters.
    case 113:
        return TEXTURE_FORMAT_R16G16B16A16F;
    case 116:
        return TEXTURE_FORMAT_R32G32B32A32F;
    default:
        return TEXTURE_FORMAT_UNKNOWN;
    }
}

// For headers without a four-character code. The channel masks tell the two 32-bit byte orders
// apart: a red mask of 0xFF means RGBA, 0xFF0000 means BGRA. The alpha mask is not looked at, and
// any other layout is unknown.
u32 format_of_masks(const u32 *h) {
    const u32 flags = h[PF_FLAGS];
    if ((flags & DDPF_RGB) && h[PF_BIT_COUNT] == 32) {
        if (h[PF_R_MASK] == 0xFF && h[PF_G_MASK] == 0xFF00 && h[PF_B_MASK] == 0xFF0000)
            return TEXTURE_FORMAT_R8G8B8A8;
        if (h[PF_R_MASK] == 0xFF0000 && h[PF_G_MASK] == 0xFF00 && h[PF_B_MASK] == 0xFF)
            return TEXTURE_FORMAT_B8G8R8A8;
    }
    if ((flags & (DDPF_LUMINANCE | DDPF_ALPHA)) && !(flags & DDPF_ALPHAPIXELS) && h[PF_BIT_COUNT] == 8)
        return TEXTURE_FORMAT_R8;
    return TEXTURE_FORMAT_UNKNOWN;
}

// Halves the longer side down to 1, counting the full size as the first level: 300x200 goes 300,
// 150, 75, 37, 18, 9, 4, 2, 1 and gives 9.
u32 max_mip_count(u32 width, u32 height) {
    u32 n = 1;
    for (u32 side = width > height ? width : height; side > 1; side >>= 1)
        ++n;
    return n;
}

// Bytes of one layer with all its mips.
u64 layer_size(u32 width, u32 height, u32 mip_count, FormatInfo info) {
    u64 total = 0;
    for (u32 mip = 0; mip < mip_count; ++mip) {
        // The shorter side reaches 0 before the longer one does, and a mip is at least one texel
        // each way.
        const u64 w = (width >> mip) ? (width >> mip) : 1;
        const u64 h = (height >> mip) ? (height >> mip) : 1;
        // Sides round up to whole blocks, so a 2x2 or 1x1 mip still takes a full one. An 8x8 BC1
        // layer with 4 mips takes 32 + 8 + 8 + 8 = 56 bytes.
        total += ((w + info.block - 1) / info.block) * ((h + info.block - 1) / info.block) * info.block_bytes;
    }
    return total;
}

} // namespace

// Returns null on success and otherwise a message. The texture is left untouched on every failure,
// but the archive has by then moved past whatever was read.
const char *read_image(InputArchive &archive, Texture &texture, RenderResourceContext &) {
    if (archive.remaining() < 4) return "Image data is too short";
    char magic[4];
    archive.read(magic, 4);
    if (memcmp(magic, "GNF ", 4) == 0) return "GNF images cannot be read on this platform";
    if (memcmp(magic, "DDS ", 4) != 0) return "Not a DDS image";

    if (archive.remaining() < HEADER_SIZE) return "Truncated DDS header";
    u32 h[HEADER_WORDS];
    archive.read(h, HEADER_SIZE);
    if (h[H_SIZE] != HEADER_SIZE) return temp_printf("Invalid DDS header size %u", h[H_SIZE]);
    if (h[PF_SIZE] != PIXEL_FORMAT_SIZE) return temp_printf("Invalid DDS pixel format size %u", h[PF_SIZE]);

    const u32 width = h[H_WIDTH], height = h[H_HEIGHT];
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION)
        return temp_printf("Invalid texture size %ux%u", width, height);
    // A count of 0 is taken as the full-size image alone.
    const u32 mip_count = h[H_MIP_COUNT] ? h[H_MIP_COUNT] : 1;
    // The limit also bounds the shifts in `layer_size`: at 16384 texels it is 15 levels, so no
    // shift exceeds 14.
    if (mip_count > max_mip_count(width, height))
        return temp_printf("Invalid mip count %u for a %ux%u texture", mip_count, width, height);
    if ((h[H_CAPS2] & DDSCAPS2_VOLUME) || (h[H_FLAGS] & DDSD_DEPTH))
        return "Volume textures are not supported";

    u32 format = TEXTURE_FORMAT_UNKNOWN;
    u32 layers = (h[H_CAPS2] & DDSCAPS2_CUBEMAP) ? 6 : 1;
    // Tested before the general four-character case, which does not know `DX10` and would report
    // the format as unsupported.
    if ((h[PF_FLAGS] & DDPF_FOURCC) && h[PF_FOURCC] == four_cc("DX10")) {
        if (archive.remaining() < 20) return "Truncated DDS extended header";
        u32 x[5]; // format, dimension, flags, array size, more flags
        archive.read(x, 20);
        if (x[1] == RESOURCE_DIMENSION_TEXTURE3D) return "Volume textures are not supported";
        if (x[3] == 0 || x[3] > MAX_ARRAY_SIZE) return temp_printf("Invalid texture array size %u", x[3]);
        format = format_of_dxgi(x[0]);
        // Replaces the layer count taken from the older header: an array of 2 cubes gives 12
        // layers, 6 faces for each.
        layers = x[3] * ((x[2] & RESOURCE_MISC_TEXTURECUBE) ? 6 : 1);
    } else if (h[PF_FLAGS] & DDPF_FOURCC) {
        format = format_of_four_cc(h[PF_FOURCC]);
    } else {
        format = format_of_masks(h);
    }
    const FormatInfo info = format_info(format);
    if (!info.block) return "Unsupported DDS pixel format";

    const u64 size = layer_size(width, height, mip_count, info) * layers;
    // Compared before resizing, so a header that claims more than the archive holds causes no
    // allocation. Bytes beyond `size` are accepted and stay unread.
    if (size > archive.remaining())
        return temp_printf("Image data is truncated: %llu bytes needed, %llu present",
                           (unsigned long long)size, (unsigned long long)archive.remaining());

    texture.width = width;
    texture.height = height;
    texture.mip_count = mip_count;
    texture.layers = layers;
    texture.format = format;
    texture.data.resize(u32(size));
    archive.read(texture.data.data(), u32(size));
    return nullptr;
}

} // namespace dds
} // namespace tarrowen
