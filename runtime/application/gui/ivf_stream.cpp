/*
 * Cuts a byte source that may deliver slowly into length-prefixed frames; the reader keeps its
 * partly filled frame between calls, so step() can be repeated until it returns FRAME.
 */
#include "application/gui/ivf_stream.h"

#include <string.h>

namespace tarrowen {

void MemoryIvfSource::read(void *destination, u32 n) {
    const u64 take = n < available() ? n : available();
    memcpy(destination, data + position, take);
    position += take;
}

IvfFrameReader::Result IvfFrameReader::step(IvfSource &source) {
    if (!in_frame) {
        // The header is taken whole or left alone: with 11 bytes available nothing is consumed,
        // and the next call starts at the same place.
        if (source.available() < FRAME_HEADER_SIZE) return NEED_DATA;
        u8 head[FRAME_HEADER_SIZE];
        source.read(head, FRAME_HEADER_SIZE);
        memcpy(&expected, head, 4);
        memcpy(&timestamp, head + 4, 8);
        if (expected > MAX_FRAME_SIZE) return TOO_LARGE;
        data.clear();
        in_frame = 1;
    }
    const u32 missing = expected - data.size();
    const u64 available = source.available();
    const u32 take = available < missing ? u32(available) : missing;
    if (take) {
        const u32 at = data.size();
        data.resize(at + take);
        source.read(data.data() + at, take);
    }
    if (data.size() < expected) return NEED_DATA;
    in_frame = 0;
    return FRAME;
}

} // namespace tarrowen
