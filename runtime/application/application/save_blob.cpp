#include "application/application/save_blob.h"

#include "foundation/io/output_archive.h"
#include "foundation/io/segment_compressed_file_output_buffer.h"
#include "foundation/io/segment_compression.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/chunked_output_buffer.h"
#include "foundation/utility/log.h"

#include <string.h>
#include <zlib.h>

namespace tarrowen {

namespace {

const char *const SAVE_BLOB_CHANNEL = "Save";
constexpr u32 SEGMENT = segment_compression::COMPRESS_BUFFER_SIZE;
constexpr u32 MIN_ZLIB_STREAM = 8; // header, an empty final block and the checksum

u32 read_u32(const u8 *p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}
void write_u32(u8 *p, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

// Inflates one stored segment to exactly SEGMENT bytes; anything else is corrupt.
bool inflate_segment(const u8 *stored, u32 stored_size, u8 *segment, Allocator &a) {
    z_stream stream = {};
    segment_compression::use_allocator(stream, a);
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<u8 *>(stored);
    stream.avail_in = stored_size;
    stream.next_out = segment;
    stream.avail_out = SEGMENT;
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.total_out == SEGMENT;
    inflateEnd(&stream);
    return whole;
}

// The stream is checked and decoded here rather than through the segment reader, whose corrupt-data
// path ends the process: a damaged save must only fail its load.
bool decode_payload(const u8 *payload, u32 length, u32 expected, u8 *out) {
    if (length < 8) return false;
    u64 count = 0;
    for (u32 i = 0; i < 8; ++i)
        count |= u64(payload[i]) << (8 * i);
    if (count != expected) return false;
    TempAllocator temp;
    u8 *segment = static_cast<u8 *>(temp.allocate(SEGMENT, 16).pointer);
    u32 at = 8;
    for (u64 done = 0; done < count;) {
        if (length - at < 4) return false;
        const u32 stored = read_u32(payload + at);
        at += 4;
        if (stored > SEGMENT || stored > length - at) return false;
        if (stored == SEGMENT)
            memcpy(segment, payload + at, SEGMENT);
        else if (!inflate_segment(payload + at, stored, segment, temp))
            return false;
        at += stored;
        const u64 n = count - done < SEGMENT ? count - done : SEGMENT;
        memcpy(out + done, segment, n);
        done += n;
    }
    return true;
}

} // namespace

void encode_save_blob(const void *data, u32 size, Array<u8> &out, u32 prefix) {
    TempAllocator temp;
    SharedPtr<OutputBuffer> chunked = make_shared<ChunkedOutputBuffer>(temp, temp);
    ChunkedOutputBuffer &chunks = static_cast<ChunkedOutputBuffer &>(*chunked.operator->());
    OutputArchive target(static_cast<SharedPtr<OutputBuffer> &&>(chunked));
    {
        SegmentCompressedFileOutputBuffer stream(target, temp);
        const u8 *from = static_cast<const u8 *>(data);
        u32 left = size;
        while (left > 0) {
            if (stream.room() == 0) stream.flush();
            const u32 n = left < stream.room() ? left : stream.room();
            memcpy(stream.cursor, from, n);
            stream.cursor += n;
            from += n;
            left -= n;
        }
    } // closing the stream writes the last segment and the length in front
    const u32 length = u32(chunks.size());
    out.resize(prefix + 12 + length);
    u8 *blob = out.data() + prefix;
    write_u32(blob + 4, length);
    write_u32(blob + 8, size);
    chunks.copy_to(blob + 12);
    write_u32(blob, u32(crc32(0, blob + 4, 8 + length)));
}

bool decode_save_blob(const void *data, u32 size, Array<u8> &out, u32 prefix) {
    const u8 *blob = static_cast<const u8 *>(data) + prefix;
    if (u64(size) < u64(prefix) + 12) {
        logging::log(LOG_ERROR, SAVE_BLOB_CHANNEL, "Cropped file");
        return false;
    }
    const u32 length = read_u32(blob + 4);
    if (u64(size) < u64(prefix) + 12 + length) {
        logging::log(LOG_ERROR, SAVE_BLOB_CHANNEL, "Mismatching size");
        return false;
    }
    if (u32(crc32(0, blob + 4, 8 + length)) != read_u32(blob)) {
        logging::log(LOG_ERROR, SAVE_BLOB_CHANNEL, "CRC error on loaded file");
        return false;
    }
    const u32 expected = read_u32(blob + 8);
    Array<u8> decoded(out.allocator());
    // Each segment takes its length word and at least a minimal zlib stream, so the payload's
    // length bounds what it can hold: a tiny file cannot ask for a huge buffer.
    const u64 segments = length < 8 ? 0 : (u64(length) - 8) / (4 + MIN_ZLIB_STREAM);
    if (expected > MAX_SAVE_BLOB_SIZE || expected > segments * SEGMENT) {
        logging::log(LOG_ERROR, SAVE_BLOB_CHANNEL, "Invalid compressed stream");
        return false;
    }
    decoded.resize(expected);
    if (!decode_payload(blob + 12, length, expected, decoded.data())) {
        logging::log(LOG_ERROR, SAVE_BLOB_CHANNEL, "Invalid compressed stream");
        return false;
    }
    out.swap(decoded);
    return true;
}

} // namespace tarrowen
