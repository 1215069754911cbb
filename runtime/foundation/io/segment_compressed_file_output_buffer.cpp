/*
 * Gathers written bytes into segments of 65536, compresses each and writes it behind its stored
 * size. Archives fill the staging block, flush moves that into the raw segment, and a full segment
 * is encoded at once but written out only when more bytes arrive or the destructor runs. The total
 * is known only at the end, so the destructor goes back to fill in the length.
 */
#include "foundation/io/segment_compressed_file_output_buffer.h"

#include "foundation/io/output_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <zlib.h>

namespace tarrowen {

using namespace segment_compression;

SegmentCompressedFileOutputBuffer::SegmentCompressedFileOutputBuffer(OutputArchive &target_,
                                                                     Allocator &allocator_)
    : target(&target_), allocator(&allocator_), length_position(target_.position()), raw_filled(0), total(0) {
    const StreamLength placeholder = 0;
    // length_position was taken before this write, so it points at these eight bytes.
    target->write(placeholder);
    staging = static_cast<u8 *>(allocator->allocate(STAGING_SIZE, 4).pointer);
    encoder.raw = static_cast<u8 *>(allocator->allocate(COMPRESS_BUFFER_SIZE, 4).pointer);
    encoder.compressed = static_cast<u8 *>(allocator->allocate(COMPRESS_BUFFER_SIZE, 4).pointer);
    encoder.state = SLOT_EMPTY;
    encoder.stored_size = 0;
    begin = cursor = staging;
    capacity = STAGING_SIZE;
}

SegmentCompressedFileOutputBuffer::~SegmentCompressedFileOutputBuffer() {
    flush();
    // The flush may have just encoded a segment; it must go out before the partial one takes over
    // the single compressed area.
    write_encoded();
    if (raw_filled) {
        // After 70000 bytes, 4464 are left here and 61072 zeros follow. The total stays 70000,
        // which tells the reader where to stop.
        memset(encoder.raw + raw_filled, 0, COMPRESS_BUFFER_SIZE - raw_filled);
        encode();
        write_encoded();
    }
    const u64 end = target->position();
    target->buffer->set_position(length_position);
    target->write(total);
    // Later writes to the target continue behind the stream instead of over its first segment.
    target->buffer->set_position(end);

    allocator->deallocate(staging);
    allocator->deallocate(encoder.raw);
    allocator->deallocate(encoder.compressed);
}

void SegmentCompressedFileOutputBuffer::encode() {
    z_stream z = {};
    use_allocator(z, *allocator);
    int result = deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    uLong produced = COMPRESS_BUFFER_SIZE;
    if (result == Z_OK) {
        z.next_in = encoder.raw;
        z.avail_in = COMPRESS_BUFFER_SIZE;
        z.next_out = encoder.compressed;
        z.avail_out = COMPRESS_BUFFER_SIZE;
        result = deflate(&z, Z_FINISH);
        produced = z.total_out;
        deflateEnd(&z);
    }
    // The output area is only one segment long, so data that grows never reaches Z_STREAM_END. A
    // result of exactly 65536 bytes also goes raw, because that size marks a raw segment.
    if (result == Z_STREAM_END && produced < COMPRESS_BUFFER_SIZE) {
        encoder.stored_size = StoredSize(produced);
    } else {
        // Did not shrink, or zlib failed: the raw bytes keep the segment whole.
        memcpy(encoder.compressed, encoder.raw, COMPRESS_BUFFER_SIZE);
        encoder.stored_size = COMPRESS_BUFFER_SIZE;
    }
    encoder.state = SLOT_ENCODED;
}

void SegmentCompressedFileOutputBuffer::write_encoded() {
    if (encoder.state != SLOT_ENCODED) return;
    if (encoder.stored_size > COMPRESS_BUFFER_SIZE)
        logging::log(LOG_ERROR, "SegmentCompressedFileOutputBuffer",
                     temp_printf("Compressed size > COMPRESS_BUFFER_SIZE!!  size: %u", encoder.stored_size));
    target->write(encoder.stored_size);
    target->write(encoder.compressed, encoder.stored_size);
    encoder.state = SLOT_EMPTY;
}

u64 SegmentCompressedFileOutputBuffer::flush() {
    const u32 staged = u32(cursor - begin);
    for (u32 taken = 0; taken < staged;) {
        // Empties the compressed area before this pass can encode again. With raw_filled at 50000
        // and 32768 staged, the first pass takes 15536 and encodes; the second writes that segment
        // and keeps 17232.
        write_encoded();
        u32 take = COMPRESS_BUFFER_SIZE - raw_filled;
        if (take > staged - taken) take = staged - taken;
        memcpy(encoder.raw + raw_filled, begin + taken, take);
        raw_filled += take;
        total += take;
        taken += take;
        if (raw_filled == COMPRESS_BUFFER_SIZE) {
            encode();
            raw_filled = 0;
        }
    }
    cursor = begin;
    position += staged;
    return position;
}

} // namespace tarrowen
