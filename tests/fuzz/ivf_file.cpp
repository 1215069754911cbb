// Arbitrary bytes as an IVF file for the data writer: it either refuses the file with a message
// naming it, or makes a header whose frame count walks the frames it keeps exactly.
#include "game_data/game_sources.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    try {
        const game_data::IvfResource video = game_data::compile_ivf("videos/f.ivf", bytes);
        if (video.header.size() != 20) abort();
        uint32_t frames;
        memcpy(&frames, video.header.data() + 16, 4);
        uint64_t at = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            if (video.frames.size() - at < 12) abort();
            uint32_t n;
            memcpy(&n, video.frames.data() + at, 4);
            at += 12 + uint64_t(n);
            if (at > video.frames.size()) abort();
        }
        if (at != video.frames.size()) abort();
    } catch (const game_data::SourceError &e) {
        if (e.message.compare(0, 13, "videos/f.ivf:") != 0) abort();
    }
    return 0;
}
