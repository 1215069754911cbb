#pragma once

#include "foundation/types.h"

struct libdeflate_decompressor;

namespace tarrowen {

class Allocator;

// Decodes stored segments (see segment_compression.h). A segment is a whole zlib stream with a
// known decoded size, so a whole-buffer decoder does it in one call; zlib's streaming inflate is
// the fallback, and it also decides the result of any segment the fast decoder rejects, so that a
// corrupt segment is reported with zlib's own error code.
class SegmentInflater {
public:
    // zlib takes its working memory from `allocator`, which must outlive the inflater.
    explicit SegmentInflater(Allocator &allocator);
    ~SegmentInflater();
    SegmentInflater(const SegmentInflater &) = delete;
    SegmentInflater &operator=(const SegmentInflater &) = delete;

    // Decodes the zlib stream in[0, size) into out[0, COMPRESS_BUFFER_SIZE). Returns Z_STREAM_END
    // when the stream ends after exactly COMPRESS_BUFFER_SIZE bytes, Z_DATA_ERROR when it yields
    // another amount, or zlib's result that stopped it.
    int inflate(const u8 *in, u32 size, u8 *out);

private:
    int inflate_with_zlib(const u8 *in, u32 size, u8 *out);

    Allocator *allocator;
    libdeflate_decompressor *fast; // null when it could not be made: zlib alone
};

} // namespace tarrowen
