// Arbitrary bytes as a video's frame data, arriving in pieces: every frame the reader hands out
// must be exactly its header's size, and the reader must stop at a frame over its cap.
#include "application/gui/ivf_stream.h"
#include "foundation/memory/memory_globals.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks how much of the data is visible per step, so frames straddle refills.
    const u64 piece = 1 + data[0] % 64;
    ++data;
    --size;
    IvfFrameReader reader(memory_globals::default_allocator());
    MemoryIvfSource window(data, 0);
    for (u32 guard = 0; guard < 1u << 16; ++guard) {
        window.size = window.size + piece < size ? window.size + piece : size;
        const IvfFrameReader::Result r = reader.step(window);
        if (r == IvfFrameReader::TOO_LARGE) {
            if (reader.expected <= IvfFrameReader::MAX_FRAME_SIZE) abort();
            break;
        }
        if (r == IvfFrameReader::FRAME && reader.data.size() != reader.expected) abort();
        if (r == IvfFrameReader::NEED_DATA && window.size == size && window.available() == 0) break;
    }
    return 0;
}
