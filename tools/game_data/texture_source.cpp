// A texture from a PNG image: decoded by stb_image, stored by the engine's DDS writer as one level of
// the pixel format the device samples as 8-bit red, green, blue, alpha, followed by the word the
// loader skips, a streaming header that streams nothing and category 0.

#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/texture_resource.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/chunked_output_buffer.h"
#include "game_data/game_sources.h"

#include <cstring>
#include <stb_image.h>
#include <vector>

namespace game_data {

using namespace tarrowen;

namespace {

// Larger images belong in a streamed texture, which this form does not make.
const int MAX_SIDE = 4096;
// The render configuration's "R8G8B8A8".
const u32 PIXEL_FORMAT_R8G8B8A8 = 0;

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

} // namespace

std::string compile_png_texture(const std::string &file, const std::string &bytes) {
    int width = 0, height = 0, channels = 0;
    if (bytes.size() > 0x7FFFFFFF || !png_chunks_fit(bytes) ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), int(bytes.size()), &width,
                               &height, &channels))
        throw SourceError{file + ": not an image stb_image reads (expected a PNG file)"};
    if (width > MAX_SIDE || height > MAX_SIDE)
        throw SourceError{file + ": " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, more than 4096 a side"};
    stbi_uc *rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), int(bytes.size()),
                                          &width, &height, &channels, 4);
    if (!rgba) throw SourceError{file + ": " + stbi_failure_reason() + " (expected a PNG file)"};
    std::vector<u8> pixels(rgba, rgba + size_t(width) * size_t(height) * 4);
    stbi_image_free(rgba);

    Allocator &a = memory_globals::default_allocator();
    std::string out;
    {
        SharedPtr<ChunkedOutputBuffer> made = make_shared<ChunkedOutputBuffer>(a, a);
        ChunkedOutputBuffer &chunks = *made;
        OutputArchive archive(static_cast<SharedPtr<ChunkedOutputBuffer> &&>(made));
        DDSImage image(a);
        image.format = PIXEL_FORMAT_R8G8B8A8;
        image.image_kind = IMAGE_KIND_2D;
        image.width = u32(width);
        image.height = u32(height);
        image.layers = 1;
        image.mip_levels = 1;
        image.surfaces.push_back(pixels.data());
        if (const char *error = DDSImage::save(image, archive)) throw SourceError{file + ": " + error};
        archive.buffer->flush();
        out.resize(chunks.size());
        chunks.copy_to(out.data());
    }
    const TextureStreamingHeader header = {};
    const u32 skipped = 0, category = 0;
    out.append(reinterpret_cast<const char *>(&skipped), 4);
    out.append(reinterpret_cast<const char *>(&header), sizeof header);
    out.append(reinterpret_cast<const char *>(&category), 4);
    return out;
}

} // namespace game_data
