#include "foundation/io/segment_inflater.h"

#include "foundation/io/segment_compression.h"

#include <libdeflate.h>
#include <zlib.h>

namespace tarrowen {

using namespace segment_compression;

// libdeflate takes its decompressor (about 11 KiB, once per inflater) from its own allocator: the
// library's interface has no per-call allocator.
SegmentInflater::SegmentInflater(Allocator &allocator_)
    : allocator(&allocator_), fast(libdeflate_alloc_decompressor()) {}

SegmentInflater::~SegmentInflater() {
    if (fast) libdeflate_free_decompressor(fast);
}

int SegmentInflater::inflate(const u8 *in, u32 size, u8 *out) {
    if (fast) {
        size_t produced = 0;
        if (libdeflate_zlib_decompress(fast, in, size, out, COMPRESS_BUFFER_SIZE, &produced) ==
                LIBDEFLATE_SUCCESS &&
            produced == COMPRESS_BUFFER_SIZE)
            return Z_STREAM_END;
    }
    return inflate_with_zlib(in, size, out);
}

int SegmentInflater::inflate_with_zlib(const u8 *in, u32 size, u8 *out) {
    z_stream z = {};
    use_allocator(z, *allocator);
    int result = inflateInit(&z);
    uLong produced = 0;
    if (result == Z_OK) {
        z.next_in = const_cast<u8 *>(in);
        z.avail_in = size;
        z.next_out = out;
        z.avail_out = COMPRESS_BUFFER_SIZE;
        result = ::inflate(&z, Z_NO_FLUSH);
        produced = z.total_out;
        inflateEnd(&z);
    }
    // A stream that stops early (Z_OK) or ends short would hand on bytes that were never decoded.
    if (result == Z_STREAM_END && produced != COMPRESS_BUFFER_SIZE) return Z_DATA_ERROR;
    return result;
}

} // namespace tarrowen
