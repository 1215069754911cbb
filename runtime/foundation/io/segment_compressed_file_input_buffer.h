#pragma once

#include "foundation/io/input_buffer.h"
#include "foundation/io/segment_compression.h"
#include "foundation/io/segment_inflater.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// Reads a segment-compressed stream (see segment_compression.h) out of a source archive, decoding
// one segment ahead of the one being read. The buffer's `size` is the stream's uncompressed length;
// it seeks forward only. The source archive stays with the caller and must outlive the buffer, and
// the stream must reach to the end of the source archive.
//
// The segments are outside input: a segment that does not decode to exactly COMPRESS_BUFFER_SIZE
// bytes, or that is missing before the stated length is reached, ends the process with the
// corrupt-data report.
class SegmentCompressedFileInputBuffer : public InputBuffer {
public:
    static constexpr u32 SLOT_COUNT = 2;
    enum SlotState : u32 { SLOT_FREE = 0, SLOT_DECODED = 2 };

    // Reads the length and decodes the first two segments.
    SegmentCompressedFileInputBuffer(InputArchive &source, Allocator &allocator);
    ~SegmentCompressedFileInputBuffer() override;

    // Skips forward to `offset`; an offset at or before the current position is ignored.
    void set_position(u64 offset) override;
    u32 refill(u32 minimum) override;
    // Segments decode on the reading thread, so nothing is ever outstanding.
    bool is_ready() override { return false; }

    // Two slots: the segment being read and the one after it.
    struct SegmentDecoder {
        u8 *compressed; // SLOT_COUNT x MAX_STORED_SIZE
        u8 *decoded;    // SLOT_COUNT x COMPRESS_BUFFER_SIZE
        u32 state[SLOT_COUNT];
    };

    InputArchive *source;
    Allocator *allocator;
    u8 *staging; // STAGING_SIZE bytes; the window
    u32 current_slot;
    u32 offset; // read offset inside the current slot's decoded segment
    SegmentDecoder decoder;
    SegmentInflater inflater;

private:
    // Decodes the source's next segment into the slot; nothing when the source has ended.
    void fetch(u32 slot);
};

} // namespace tarrowen
