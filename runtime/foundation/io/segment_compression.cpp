/*
 * Routes zlib's memory callbacks to an Allocator carried in the opaque pointer; use_allocator must
 * run before zlib's init call, which already allocates.
 */
#include "foundation/io/segment_compression.h"

#include "foundation/memory/allocator.h"

#include <zlib.h>

namespace tarrowen::segment_compression {

namespace {

voidpf z_allocate(voidpf opaque, uInt items, uInt size) {
    // Widened first so the product cannot wrap at 32 bits.
    return static_cast<Allocator *>(opaque)->allocate(u64(items) * size, 16).pointer;
}

void z_free(voidpf opaque, voidpf p) {
    static_cast<Allocator *>(opaque)->deallocate(p);
}

} // namespace

void use_allocator(z_stream_s &stream, Allocator &a) {
    stream.zalloc = z_allocate;
    stream.zfree = z_free;
    stream.opaque = &a;
}

} // namespace tarrowen::segment_compression
