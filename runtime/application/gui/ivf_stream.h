#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// The compiled header of an "ivf" resource; its stream data is the frames, each a 12-byte header
// {u32 size, u64 timestamp} and the VP8 data.
struct IvfHeader {
    enum : u32 { MAX_SIDE = 16384 };
    u32 reserved;
    u32 width, height;
    u32 rate; // timestamp units per second
    u32 frame_count;

    // The player's buffers are sized from it: a side of 0 or over MAX_SIDE is refused.
    bool valid() const { return width && height && width <= MAX_SIDE && height <= MAX_SIDE; }
};

// The frame bytes of a video in order, from the start of the frame data.
class IvfSource {
public:
    virtual ~IvfSource() {}
    // False while the data is still being opened.
    virtual bool ready() = 0;
    // The bytes that can be read now without waiting.
    virtual u64 available() = 0;
    virtual void read(void *destination, u32 n) = 0;
    virtual void rewind() = 0;
};

// A source over bytes in memory, which the caller keeps.
class MemoryIvfSource : public IvfSource {
public:
    MemoryIvfSource(const u8 *data, u64 size) : data(data), size(size), position(0) {}
    bool ready() override { return true; }
    u64 available() override { return size - position; }
    void read(void *destination, u32 n) override;
    void rewind() override { position = 0; }

    const u8 *data;
    u64 size, position;
};

// Collects one frame at a time from a source: its header, then its data as it arrives.
struct IvfFrameReader {
    enum : u32 { FRAME_HEADER_SIZE = 12, MAX_FRAME_SIZE = 16u << 20 };
    enum Result : u32 { NEED_DATA, FRAME, TOO_LARGE };

    explicit IvfFrameReader(Allocator &a) : data(a), expected(0), timestamp(0), in_frame(0) {}

    // FRAME when `data` holds a whole frame; TOO_LARGE for a frame header over MAX_FRAME_SIZE,
    // after which nothing more is read.
    Result step(IvfSource &source);
    void reset() {
        in_frame = 0;
        data.clear();
    }

    Array<u8> data;
    u32 expected;
    u64 timestamp;
    u8 in_frame;
};

} // namespace tarrowen
