/*
 * Turns a source archive of size-prefixed segments into one continuous window of uncompressed
 * bytes. The constructor reads the length and fills both slots; refill copies from the current
 * slot into the staging block, and a slot that is used up takes the source's next segment while
 * reading moves to the other. The slots must strictly alternate, because the source is read in
 * order and nothing records which segment a slot holds.
 */
#include "foundation/io/segment_compressed_file_input_buffer.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/crash_report_file.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <zlib.h>

namespace tarrowen {

using namespace segment_compression;

namespace {

[[noreturn]] void report_corrupt_data(u32 slot, StoredSize stored_size, int error) {
    const char *text = temp_printf(
        "Corrupt game data in block: %d, size: %d.\nError: %d.\n%s", int(slot), int(stored_size), error,
        "Make sure that your game files are not corrupt by <VERIFY INTEGRITY OF GAME FILES...> in steam.");
    write_crash_report_file(text);
    fatal_error("%s", text);
}

} // namespace

SegmentCompressedFileInputBuffer::SegmentCompressedFileInputBuffer(InputArchive &source_,
                                                                   Allocator &allocator_)
    : source(&source_), allocator(&allocator_), current_slot(0), offset(0), inflater(allocator_) {
    StreamLength length = 0;
    source->read(length);
    size = length;
    staging = static_cast<u8 *>(allocator->allocate(STAGING_SIZE, 4).pointer);
    decoder.compressed = static_cast<u8 *>(allocator->allocate(SLOT_COUNT * MAX_STORED_SIZE, 4).pointer);
    decoder.decoded = static_cast<u8 *>(allocator->allocate(SLOT_COUNT * COMPRESS_BUFFER_SIZE, 4).pointer);
    decoder.state[0] = decoder.state[1] = SLOT_FREE;
    // The count is still 0 here, so the window starts empty and the first read has to go through
    // refill.
    begin = cursor = staging;
    fetch(0);
    fetch(1);
}

SegmentCompressedFileInputBuffer::~SegmentCompressedFileInputBuffer() {
    allocator->deallocate(staging);
    allocator->deallocate(decoder.compressed);
    allocator->deallocate(decoder.decoded);
}

// A slot that finds the source ended stays SLOT_FREE. That matters only if refill later needs
// bytes from it, so a stream of one segment is fine.
void SegmentCompressedFileInputBuffer::fetch(u32 slot) {
    if (source->remaining() == 0) return;
    StoredSize stored_size = 0;
    source->read(stored_size);
    if (stored_size > COMPRESS_BUFFER_SIZE) {
        // It would not fit the slot's compressed area.
        if (stored_size > MAX_STORED_SIZE) report_corrupt_data(slot, stored_size, Z_DATA_ERROR);
        logging::log(
            LOG_ERROR, "SegmentCompressedFileInputBuffer",
            temp_printf("Invalid decompression size %u, but works with our workaround.", stored_size));
    }
    u8 *decoded = decoder.decoded + slot * COMPRESS_BUFFER_SIZE;
    if (stored_size == COMPRESS_BUFFER_SIZE) {
        // Stored raw: no decoding, straight into place.
        source->read(decoded, stored_size);
        decoder.state[slot] = SLOT_DECODED;
        return;
    }
    u8 *compressed = decoder.compressed + slot * MAX_STORED_SIZE;
    source->read(compressed, stored_size);

    const int result = inflater.inflate(compressed, stored_size, decoded);
    if (result != Z_STREAM_END) report_corrupt_data(slot, stored_size, result);
    decoder.state[slot] = SLOT_DECODED;
}

u32 SegmentCompressedFileInputBuffer::refill(u32 minimum) {
    const u32 unread = available();
    // Taken before the cursor is reset, since stream_position depends on the old cursor. The move
    // below may overlap: unread bytes can start anywhere in the same block.
    position = stream_position();
    memmove(staging, cursor, unread);
    begin = cursor = staging;
    count = unread;
    while (count < STAGING_SIZE && position + count < size) {
        // The source ended before the stream's stated length.
        if (decoder.state[current_slot] != SLOT_DECODED) report_corrupt_data(current_slot, 0, Z_DATA_ERROR);
        const u64 left = size - (position + count);
        u32 take = COMPRESS_BUFFER_SIZE - offset;
        if (take > STAGING_SIZE - count) take = STAGING_SIZE - count;
        // Keeps the zero fill of the last segment from reaching the reader.
        if (take > left) take = u32(left);
        memcpy(staging + count, decoder.decoded + current_slot * COMPRESS_BUFFER_SIZE + offset, take);
        count += take;
        offset += take;
        if (offset == COMPRESS_BUFFER_SIZE) {
            // Freed before the fetch, so that an ended source cannot leave old bytes marked as
            // decoded. The other slot already holds the following segment, so this one receives
            // the segment after that.
            decoder.state[current_slot] = SLOT_FREE;
            fetch(current_slot);
            current_slot ^= 1;
            offset = 0;
        }
    }
    return count;
}

// Skips by consuming whole windows. From 0 to 100000 in a long enough stream, it passes three
// windows of 32768 bytes (98304) and then moves 1696 into the fourth.
void SegmentCompressedFileInputBuffer::set_position(u64 target) {
    while (stream_position() < target) {
        // Past the end there is nothing to skip over; the next read then fails in its archive.
        if (available() == 0 && refill(1) == 0) return;
        const u64 gap = target - stream_position();
        cursor += available() < gap ? available() : u32(gap);
    }
}

} // namespace tarrowen
