#include "application/services/gzip_compress.h"

#include <zlib.h>

namespace tarrowen {

namespace {

voidpf zlib_allocate(voidpf allocator, uInt items, uInt size) {
    return static_cast<Allocator *>(allocator)->allocate(u64(items) * size, 16).pointer;
}

void zlib_free(voidpf allocator, voidpf p) {
    static_cast<Allocator *>(allocator)->deallocate(p);
}

} // namespace

bool gzip_compress(Allocator &scratch, const char *data, u32 size, Array<char> &out) {
    z_stream z = {};
    z.zalloc = zlib_allocate;
    z.zfree = zlib_free;
    z.opaque = &scratch;
    out.resize(0);
    // Window bits 15 + 16 ask for the gzip wrapping.
    if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;

    out.resize(size);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = size;
    // Empty input has no output space yet; zlib refuses a null one, so the loop makes the first.
    int result = Z_BUF_ERROR;
    if (size) {
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = size;
        result = deflate(&z, Z_FINISH);
    }
    // A full output without an error means deflate has more to write.
    while ((result == Z_OK || result == Z_BUF_ERROR) && z.avail_out == 0) {
        const u32 produced = out.size();
        out.resize(produced + 1024);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        z.avail_out = 1024;
        result = deflate(&z, Z_FINISH);
    }
    out.resize(u32(z.total_out));
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

} // namespace tarrowen
