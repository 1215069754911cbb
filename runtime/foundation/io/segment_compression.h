#pragma once

#include "foundation/types.h"

struct z_stream_s;

namespace tarrowen {

class Allocator;

// What the segment-compressed stream reader and writer share: a u64 uncompressed length, then one
// segment per COMPRESS_BUFFER_SIZE uncompressed bytes, each a u32 stored size and that many bytes (a
// zlib stream, or the raw bytes when the stored size is exactly COMPRESS_BUFFER_SIZE).
namespace segment_compression {

constexpr u32 COMPRESS_BUFFER_SIZE = 0x10000;
// The stream's leading uncompressed length, and each segment's stored size before its bytes.
using StreamLength = u64;
using StoredSize = u32;
// The most a reader holds for one stored segment; anything larger is corrupt data.
constexpr u32 MAX_STORED_SIZE = 2 * COMPRESS_BUFFER_SIZE;
// The window the archives read from, between the segments and the caller.
constexpr u32 STAGING_SIZE = 32768;

// zlib takes its working memory from `a` (zalloc/zfree); the stream must not outlive it.
void use_allocator(z_stream_s &stream, Allocator &a);

} // namespace segment_compression
} // namespace tarrowen
