// A texture from a PNG image: decoded by stb_image, stored by the engine's DDS writer as one level of
// the pixel format the device samples as 8-bit red, green, blue, alpha, followed by the word the
// loader skips, a streaming header that streams nothing and category 0.
//
// A streamed texture from a .texture source, the top levels streamed in from the resource's stream,
// the rest loaded with it: either an image's pixels,
//   image = "crate.png"       a PNG beside the source (or an absolute path), level 0; each level below
//                             averages the texels it halves, down to 1 x 1
// or levels of one flat colour each,
//   size = [1024, 1024]       level 0's width and height; each level below halves them
//   levels = [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]]   red, green, blue, alpha
//                             (0 to 255) of each level, level 0 first
// and in both
//   streamed = 2              the top levels that stream (at least one level stays resident)

#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/texture_resource.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/chunked_output_buffer.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stb_image.h>
#include <vector>

namespace game_data {

using namespace tarrowen;

namespace {

// An image file named by a source: a 4096 x 4096 PNG of noise is some 64 MB.
const std::uintmax_t MAX_IMAGE_FILE = std::uintmax_t(80) << 20;

// stb_image sizes its buffers by the lengths the chunks declare: every chunk must lie inside the
// file, from the signature to IEND, before it decodes anything.
bool png_chunks_fit(const std::string &bytes) {
    static const char SIGNATURE[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytes.size() < 8 || memcmp(bytes.data(), SIGNATURE, 8) != 0) return false;
    size_t at = 8;
    while (bytes.size() - at >= 12) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        if (length > bytes.size() - at - 12) return false;
        if (memcmp(p + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
}

// The DDS of the levels' pixels (each surface from its level's width and height), the skipped word,
// the streaming header and category 0: the "texture" resource's data.
std::string compiled_texture(const std::string &file, u32 width, u32 height,
                             const std::vector<const u8 *> &levels, const TextureStreamingHeader &header) {
    Allocator &a = memory_globals::default_allocator();
    std::string out;
    {
        SharedPtr<ChunkedOutputBuffer> made = make_shared<ChunkedOutputBuffer>(a, a);
        ChunkedOutputBuffer &chunks = *made;
        OutputArchive archive(static_cast<SharedPtr<ChunkedOutputBuffer> &&>(made));
        DDSImage image(a);
        image.format = PIXEL_FORMAT_R8G8B8A8;
        image.image_kind = IMAGE_KIND_2D;
        image.width = width;
        image.height = height;
        image.layers = 1;
        image.mip_levels = u32(levels.size());
        for (const u8 *level : levels)
            image.surfaces.push_back(level);
        if (const char *error = DDSImage::save(image, archive)) throw SourceError{file + ": " + error};
        archive.buffer->flush();
        out.resize(chunks.size());
        chunks.copy_to(out.data());
    }
    const u32 skipped = 0, category = 0;
    out.append(reinterpret_cast<const char *>(&skipped), 4);
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(&category), 4);
    return out;
}

u32 level_side(u32 full, u32 level) {
    return full >> level ? full >> level : 1;
}

// The levels of a flat-colour source: `size`, then one colour a level.
std::vector<std::vector<u8>> flat_levels(const SourceFile &f, u32 &width, u32 &height) {
    const ConfigValue &root = f.root();
    f.only(root, "the texture", {"size", "levels", "streamed"});
    const std::array<float, 2> size = f.numbers<2>(root, "size", "the texture");
    for (float side : size)
        if (side < 1 || side > MAX_TEXTURE_SIDE || side != float(u32(side)))
            f.fail(root.get("size"), "the texture's `size` is not two whole numbers from 1 to 4096");
    width = u32(size[0]), height = u32(size[1]);
    const ConfigValue &levels = f.list(root, "levels", "the texture", false);
    u32 most = 1;
    while ((width >> most) || (height >> most))
        ++most;
    if (levels.size() < 2 || levels.size() > most)
        f.fail(SourceFile::place(root, "levels"), "the texture has " + std::to_string(levels.size()) +
                                                      " `levels` (expected 2 to " + std::to_string(most) +
                                                      ", halving " + std::to_string(width) + " x " +
                                                      std::to_string(height) + " down to 1 x 1 at most)");
    std::vector<std::vector<u8>> pixels(levels.size());
    for (u32 k = 0; k < levels.size(); ++k) {
        const ConfigValue &c = levels.element(k);
        bool colour = c.type() == ConfigValue::ARRAY && c.size() == 4;
        u8 rgba[4] = {};
        for (u32 i = 0; colour && i < 4; ++i) {
            const ConfigValue &v = c.element(i);
            const i32 n = v.type() == ConfigValue::INTEGER ? v.to_integer() : -1;
            colour = n >= 0 && n <= 255;
            rgba[i] = u8(n);
        }
        if (!colour)
            f.fail(c, "level " + std::to_string(k) +
                          " of the texture is not a colour (expected [red, green, blue, alpha], 0 to 255)");
        const size_t texels = size_t(level_side(width, k)) * level_side(height, k);
        pixels[k].resize(texels * 4);
        for (size_t t = 0; t < texels; ++t)
            memcpy(&pixels[k][t * 4], rgba, 4);
    }
    return pixels;
}

// The levels of an image source: the image, then each level's texel the average of the 2 x 2 texels
// of the level above (a side of 1 counting its texel twice), down to 1 x 1.
std::vector<std::vector<u8>> image_levels(const SourceFile &f, const std::string &folder, u32 &width,
                                          u32 &height) {
    f.only(f.root(), "the texture", {"image", "streamed"});
    PngImage image = read_png_member(f, "the texture", folder, MAX_TEXTURE_SIDE);
    if (image.width < 2 && image.height < 2)
        f.fail(f.root().get("image"), "the texture's image is 1 x 1 pixels (expected 2 or more a side, "
                                      "for a level to stream and one to stay resident)");
    width = image.width, height = image.height;
    std::vector<std::vector<u8>> pixels;
    pixels.push_back(std::move(image.rgba));
    for (u32 k = 1; (width >> k) || (height >> k); ++k) {
        const std::vector<u8> &above = pixels.back();
        const u32 aw = level_side(width, k - 1), ah = level_side(height, k - 1);
        const u32 w = level_side(width, k), h = level_side(height, k);
        std::vector<u8> level(size_t(w) * h * 4);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 xs[2] = {std::min(2 * x, aw - 1), std::min(2 * x + 1, aw - 1)};
                const u32 ys[2] = {std::min(2 * y, ah - 1), std::min(2 * y + 1, ah - 1)};
                for (u32 c = 0; c < 4; ++c) {
                    u32 sum = 0;
                    for (u32 sy : ys)
                        for (u32 sx : xs)
                            sum += above[(size_t(sy) * aw + sx) * 4 + c];
                    level[(size_t(y) * w + x) * 4 + c] = u8((sum + 2) / 4);
                }
            }
        pixels.push_back(std::move(level));
    }
    return pixels;
}

} // namespace

StreamedTexture compile_streamed_texture(const SourceFile &f, const std::string &folder) {
    const ConfigValue &root = f.root();
    u32 width = 0, height = 0;
    std::vector<std::vector<u8>> pixels =
        root.get("image").is_nil() ? flat_levels(f, width, height) : image_levels(f, folder, width, height);
    const u32 count = u32(pixels.size());
    const u32 last =
        count - 1 < TextureStreamingHeader::LEVEL_ENTRIES ? count - 1 : TextureStreamingHeader::LEVEL_ENTRIES;
    const float streamed_number = f.number(root, "streamed", "the texture");
    const u32 streamed = streamed_number >= 1 && streamed_number <= float(last) ? u32(streamed_number) : 0;
    if (streamed == 0 || float(streamed) != streamed_number)
        f.fail(root.get("streamed"), "the texture's `streamed` is not a whole number from 1 to " +
                                         std::to_string(last) + " (at least one level stays resident)");

    StreamedTexture out;
    TextureStreamingHeader header = {};
    header.streamable = 1;
    header.streamed_levels = streamed;
    header.streamed_width = width;
    header.streamed_height = height;
    for (u32 k = 0; k < streamed; ++k) {
        const u32 entry[2] = {u32(out.stream.size()), u32(pixels[k].size())};
        memcpy(header.levels[k], entry, 8);
        out.stream.append(reinterpret_cast<const char *>(pixels[k].data()), pixels[k].size());
    }
    std::vector<const u8 *> resident;
    for (u32 k = streamed; k < count; ++k)
        resident.push_back(pixels[k].data());
    out.data = compiled_texture(f.name(), level_side(width, streamed), level_side(height, streamed), resident,
                                header);
    return out;
}

PngImage read_png(const std::string &what, const std::string &bytes, int max_side) {
    int width = 0, height = 0, channels = 0;
    if (bytes.size() > 0x7FFFFFFF || !png_chunks_fit(bytes) ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), int(bytes.size()), &width,
                               &height, &channels))
        throw SourceError{what + ": not an image stb_image reads (expected a PNG file)"};
    if (width > max_side || height > max_side)
        throw SourceError{what + ": " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, more than " + std::to_string(max_side) + " a side"};
    stbi_uc *rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), int(bytes.size()),
                                          &width, &height, &channels, 4);
    if (!rgba) throw SourceError{what + ": " + stbi_failure_reason() + " (expected a PNG file)"};
    PngImage image{u32(width), u32(height), std::vector<u8>(rgba, rgba + size_t(width) * size_t(height) * 4)};
    stbi_image_free(rgba);
    return image;
}

PngImage read_png_member(const SourceFile &f, const std::string &owner, const std::string &folder,
                         int max_side) {
    const ConfigValue &root = f.root();
    const std::string image = f.text(root, "image", owner, "\"<PNG file beside the source>\"");
    // No <filesystem> here: its std::quoted would be found beside ours by the files batched with this one.
    const std::string path = !image.empty() && image[0] == '/' ? image : folder + "/" + image;
    std::string bytes;
    std::FILE *in = std::fopen(path.c_str(), "rb");
    long size = -1;
    if (in && std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    if (size >= 0 && std::uintmax_t(size) <= MAX_IMAGE_FILE && std::fseek(in, 0, SEEK_SET) == 0) {
        bytes.resize(size_t(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    }
    if (in) std::fclose(in);
    if (size < 0 || std::uintmax_t(size) > MAX_IMAGE_FILE)
        f.fail(root.get("image"), owner + "'s image " + quoted(image) +
                                      (size < 0 ? " is no file" : " is larger than 80 MB") +
                                      " (expected a PNG file)");
    return read_png(f.name() + ": line " + std::to_string(f.line(root.get("image"))) + ": " + owner +
                        "'s image " + quoted(image),
                    bytes, max_side);
}

std::string compile_png_texture(const std::string &file, const std::string &bytes) {
    const PngImage image = read_png(file, bytes, MAX_TEXTURE_SIDE);
    return compiled_texture(file, image.width, image.height, {image.rgba.data()}, TextureStreamingHeader{});
}

} // namespace game_data
