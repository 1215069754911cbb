// The "ivf" resource from an IVF file (the container the VP8 tools write): a 32-byte header
// ("DKIF", version, header size, "VP80", width and height as u16, rate and scale, frame count),
// then the frames, each a 12-byte header {u32 size, u64 timestamp} and its VP8 data. The
// resource's data is the engine's header {0, width, height, timestamp units per second, frames};
// its stream is the frames as they stand.
#include "game_data/game_sources.h"

#include <cstring>

namespace game_data {

namespace {

const uint64_t HEADER_SIZE = 32, FRAME_HEADER_SIZE = 12, MAX_SIDE = 16384, MAX_FRAME_SIZE = 16u << 20;

uint32_t word(const std::string &b, uint64_t at, uint32_t bytes) {
    uint32_t v = 0;
    memcpy(&v, b.data() + at, bytes);
    return v;
}

std::string u32_text(uint32_t v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

} // namespace

IvfResource compile_ivf(const std::string &file, const std::string &bytes) {
    const auto fail = [&](const std::string &why) { throw SourceError{file + ": " + why}; };
    if (bytes.size() < HEADER_SIZE || bytes.compare(0, 4, "DKIF") != 0)
        fail("not an IVF file (expected the 32-byte header that starts with \"DKIF\")");
    const uint32_t header_size = word(bytes, 6, 2);
    if (header_size < HEADER_SIZE || header_size > bytes.size())
        fail("the IVF header gives its size as " + std::to_string(header_size) + " bytes");
    if (bytes.compare(8, 4, "VP80") != 0) fail("the video is not VP8 (the header's codec is not \"VP80\")");
    const uint32_t width = word(bytes, 12, 2), height = word(bytes, 14, 2);
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE)
        fail(std::to_string(width) + " x " + std::to_string(height) +
             " pixels: each side must be 1 to 16384");
    const uint32_t rate = word(bytes, 16, 4), scale = word(bytes, 20, 4);
    uint32_t frames = 0;
    uint64_t at = header_size;
    while (at < bytes.size()) {
        if (bytes.size() - at < FRAME_HEADER_SIZE)
            fail("frame " + std::to_string(frames) + " is cut inside its 12-byte header");
        const uint32_t size = word(bytes, at, 4);
        if (size > MAX_FRAME_SIZE)
            fail("frame " + std::to_string(frames) + " is " + std::to_string(size) +
                 " bytes (at most 16 MB)");
        if (bytes.size() - at - FRAME_HEADER_SIZE < size)
            fail("frame " + std::to_string(frames) + " is cut: " + std::to_string(size) + " bytes announced");
        at += FRAME_HEADER_SIZE + size;
        ++frames;
    }
    if (frames == 0) fail("the video holds no frame");
    // Timestamps count units of scale / rate seconds.
    const uint32_t per_second = scale > 1 ? rate / scale : rate;
    IvfResource out;
    out.header = u32_text(0) + u32_text(width) + u32_text(height) + u32_text(per_second ? per_second : 1) +
                 u32_text(frames);
    out.frames = bytes.substr(header_size);
    return out;
}

} // namespace game_data
