#pragma once

#include "foundation/io/output_buffer.h"
#include "foundation/io/segment_compression.h"

namespace tarrowen {

class Allocator;
struct OutputArchive;

// Writes a segment-compressed stream (see segment_compression.h) into a target archive: written
// bytes are gathered into segments, each deflated on its own or stored raw when that does not
// shrink it. The destructor finishes the stream: it writes the last, zero-filled segment and puts
// the length in front, so the target's buffer must support set_position. The target archive stays
// with the caller and must outlive this buffer.
class SegmentCompressedFileOutputBuffer : public OutputBuffer {
public:
    enum SlotState : u32 { SLOT_EMPTY = 0, SLOT_ENCODED = 2 };

    // Writes a placeholder for the length at the target's position.
    SegmentCompressedFileOutputBuffer(OutputArchive &target, Allocator &allocator);
    ~SegmentCompressedFileOutputBuffer() override;

    // The stream is written in order only.
    void set_position(u64 offset) override {}
    u64 flush() override;

    // One raw segment being filled and the last one encoded, which is written out before the raw
    // segment takes more bytes.
    struct SegmentEncoder {
        u8 *raw;        // COMPRESS_BUFFER_SIZE
        u8 *compressed; // COMPRESS_BUFFER_SIZE
        u32 state;
        segment_compression::StoredSize stored_size;
    };

    OutputArchive *target;
    Allocator *allocator;
    u64 length_position; // where the u64 length goes in the target
    u8 *staging;         // STAGING_SIZE bytes; the block archives write into
    u32 raw_filled;
    segment_compression::StreamLength total; // uncompressed bytes written
    SegmentEncoder encoder;

private:
    // Encodes the full raw segment into the encoder's slot.
    void encode();
    void write_encoded();
};

} // namespace tarrowen
