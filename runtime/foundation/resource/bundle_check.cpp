/*
 * Walks a bundle file from front to back and turns overruns, bad segments and impossible sizes
 * into a false result with a message. `check_bundle` opens the file and `check_stream` follows the
 * layout by calling `take`, which hands out decoded bytes and asks `next_segment` for more when
 * they run out; that in turn pulls stored bytes through `file_read`. Two budgets are kept apart:
 * bytes left in the file, and bytes left of the length the file states for its stream.
 */
#include "foundation/resource/bundle_check.h"

#include "foundation/io/input_buffer.h"
#include "foundation/io/segment_compression.h"
#include "foundation/io/segment_inflater.h"
#include "foundation/memory/allocator.h"
#include "foundation/network/file_system.h"
#include "foundation/resource/bundle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace tarrowen {

namespace {

using namespace segment_compression;

// The bundle file and its segment-compressed stream, read forward with every overrun an answer.
struct CheckedBundleStream {
    CheckedBundleStream(InputBuffer &file, Allocator &a, char *problem, u32 size)
        : file(file), allocator(a), inflater(a), problem(problem), problem_size(size) {
        compressed = static_cast<u8 *>(a.allocate(MAX_STORED_SIZE, 4).pointer);
        decoded = static_cast<u8 *>(a.allocate(COMPRESS_BUFFER_SIZE, 4).pointer);
    }
    ~CheckedBundleStream() {
        allocator.deallocate(compressed);
        allocator.deallocate(decoded);
    }

    bool fail(const char *format, ...) {
        // Only the first failure writes its message, so a later one cannot hide the cause. The
        // false result lets callers fail and return in one statement.
        if (!failed && problem_size) {
            va_list args;
            va_start(args, format);
            vsnprintf(problem, problem_size, format, args);
            va_end(args);
        }
        failed = true;
        return false;
    }

    u64 file_left() const { return file.size - file.stream_position(); }

    bool file_read(void *out, u64 n) {
        // The whole length is checked before anything is copied, so the loop below can fail only
        // when a refill does.
        if (n > file_left())
            return fail("the file ends %llu bytes short", (unsigned long long)(n - file_left()));
        u8 *to = static_cast<u8 *>(out);
        while (n) {
            if (!file.available() && !file.refill(1)) return fail("the file could not be read to its end");
            // A read may straddle refills: 4 bytes wanted with 1 buffered copies that one,
            // refills, and goes on with the other 3.
            const u32 take = file.available() < n ? file.available() : u32(n);
            memcpy(to, file.cursor, take);
            file.cursor += take;
            to += take;
            n -= take;
        }
        return true;
    }

    // The next segment into `decoded`.
    bool next_segment() {
        u32 stored = 0;
        // Tested apart from `file_read` so that a file with too few segments is reported as such,
        // not as a short read.
        if (file_left() < 4) return fail("segment %u is missing before the stream's end", segments);
        if (!file_read(&stored, 4)) return false;
        // Must precede the read, since `compressed` holds no more than MAX_STORED_SIZE bytes.
        if (stored > MAX_STORED_SIZE) return fail("segment %u stores %u bytes", segments, stored);
        // A stored size equal to the full buffer size marks a segment kept uncompressed, which
        // goes straight into `decoded`.
        if (stored == COMPRESS_BUFFER_SIZE) {
            if (!file_read(decoded, stored)) return false;
        } else {
            if (!file_read(compressed, stored)) return false;
            const int result = inflater.inflate(compressed, stored, decoded);
            if (result != Z_STREAM_END) return fail("segment %u does not decode (%d)", segments, result);
        }
        ++segments;
        decoded_at = 0;
        decoded_end = COMPRESS_BUFFER_SIZE;
        return true;
    }

    // Cannot wrap below zero, because `take` refuses a larger request before it advances
    // `consumed`.
    u64 stream_left() const { return stream_size - consumed; }

    // n bytes of the stream into `out` (or skipped when null).
    bool take(void *out, u64 n) {
        if (n > stream_left())
            return fail("a read of %llu bytes at %llu runs past the stream's %llu bytes",
                        (unsigned long long)n, (unsigned long long)consumed, (unsigned long long)stream_size);
        u8 *to = static_cast<u8 *>(out);
        while (n) {
            // Segments are decoded only when a byte is needed. Skipping with a null `out` still
            // comes through here, so skipped data is decoded and checked too.
            if (decoded_at == decoded_end && !next_segment()) return false;
            const u32 here = decoded_end - decoded_at;
            const u32 step = here < n ? here : u32(n);
            if (to) {
                memcpy(to, decoded + decoded_at, step);
                to += step;
            }
            decoded_at += step;
            consumed += step;
            n -= step;
        }
        return true;
    }
    template <typename T> bool take(T &value) { return take(&value, sizeof value); }

    InputBuffer &file;
    Allocator &allocator;
    SegmentInflater inflater;
    char *problem;
    u32 problem_size;
    bool failed = false;
    u8 *compressed;
    u8 *decoded;
    u32 decoded_at = 0, decoded_end = 0;
    u32 segments = 0;
    u64 stream_size = 0;
    u64 consumed = 0;
};

bool check_stream(CheckedBundleStream &s) {
    u32 version = 0;
    // The version and stream length lie uncompressed ahead of the segments. Until the length is
    // set, `stream_size` is 0 and `take` would refuse any bytes.
    if (!s.file_read(&version, 4) || !s.file_read(&s.stream_size, 8)) return false;
    u32 count = 0;
    if (!s.take(count) || !s.take(nullptr, Bundle::PROPERTY_SLOTS * 8)) return false;
    const u64 entry = 16 + (version >= Bundle::VERSION_WITH_MODE ? 4 : 0) +
                      (version >= Bundle::VERSION_WITH_RESERVED ? 4 : 0);
    // The product is formed in 64 bits: 0x10000000 entries of 16 bytes would wrap to 0 in 32 bits
    // and pass.
    if (u64(count) * entry > s.stream_left())
        return s.fail("a table of %u entries runs past the stream's end", count);
    if (!s.take(nullptr, u64(count) * entry)) return false;
    // The records, as the reader walks them to find a resource.
    while (s.stream_left() >= 16) {
        u32 variants = 0, stream_offset = 0;
        // Steps over type and name. With 16 to 23 bytes left the loop is entered but one of these
        // reads fails; a tail under 16 bytes is not taken for a record.
        if (!s.take(nullptr, 16) || !s.take(variants) || !s.take(stream_offset)) return false;
        // Each variant header is 12 bytes, so an absurd count is refused before the loop runs.
        if (u64(variants) * 12 > s.stream_left())
            return s.fail("a record of %u variants runs past the stream's end", variants);
        u64 data = 0;
        for (u32 v = 0; v < variants; ++v) {
            u32 mask = 0, size = 0, stream_size = 0;
            if (!s.take(mask) || !s.take(size) || !s.take(stream_size)) return false;
            // A u32 count of u32 sizes cannot overflow this 64-bit sum.
            data += size;
        }
        if (data > s.stream_left())
            return s.fail("a record's %llu bytes of data run past the stream's end",
                          (unsigned long long)data);
        if (!s.take(nullptr, data)) return false;
    }
    // The reader's window reaches to the stated length, and it decodes every segment the file holds.
    if (!s.take(nullptr, s.stream_left())) return false;
    // Calls `next_segment` directly because the stated length is already used up and `take` would
    // refuse more.
    while (s.file_left())
        if (!s.next_segment()) return false;
    return true;
}

} // namespace

bool check_bundle(FileSystem &file_system, const char *path, Allocator &allocator, char *problem, u32 size) {
    // Leaves an empty message on success; with a size of 0, `problem` is never touched.
    if (size) problem[0] = 0;
    InputBufferResult opened = file_system.open_input(path, allocator, false);
    if (opened.error) {
        if (size) snprintf(problem, size, "it cannot be opened (%s)", opened.error);
        return false;
    }
    // Holds a reference to the opened buffer, which is declared earlier and so outlives it.
    CheckedBundleStream stream(*opened.buffer.object, allocator, problem, size);
    return check_stream(stream);
}

} // namespace tarrowen
