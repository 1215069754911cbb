/*
 * Reads typed data from a bounded part of a buffer that other readers may also move. read() checks
 * the request against the window, lets sync_buffer() bring the buffer to base + position, then
 * copies piece by piece with refills between. Strings and arrays pass their count through
 * read_count() before they get memory. scratch is a table of object pointers that
 * register_object() extends and read_object_reference() indexes.
 */
#include "foundation/io/input_archive.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

InputArchive::InputArchive(SharedPtr<InputBuffer> buffer_, u64 base_, u64 size_)
    : InputArchive(static_cast<SharedPtr<InputBuffer> &&>(buffer_), base_, size_,
                   memory_globals::default_allocator()) {}

InputArchive::InputArchive(SharedPtr<InputBuffer> buffer_, u64 base_, u64 size_, Allocator &scratch_allocator)
    : buffer(static_cast<SharedPtr<InputBuffer> &&>(buffer_)), base(base_), size(size_), position(0),
      scratch(scratch_allocator) {}

InputArchive::InputArchive(InputArchive &&source)
    : buffer(source.buffer), base(source.base), size(source.size), position(source.position),
      scratch(source.scratch.allocator()) {
    // Both arrays use the same allocator, so swapping hands over the table and leaves the source
    // an empty one.
    scratch.swap(source.scratch);
}

void InputArchive::sync_buffer() {
    InputBuffer *b = buffer.object;
    const u64 at = base + position;
    // Seeking only on a mismatch keeps bytes already buffered and lets a buffer without
    // set_position() be read straight through.
    if (b->stream_position() != at) b->set_position(at);
}

void InputArchive::read(void *destination, u32 n) {
    TW_ASSERT(buffer.object, "Reading from an archive without a buffer");
    // Testing position first keeps the subtraction from wrapping. With size 100 and position 96, a
    // read of 8 fails because only 4 are left.
    TW_ASSERT(position <= size && n <= size - position,
              "Read of %u bytes at %llu runs past the end of the data (%llu bytes)", n,
              (unsigned long long)position, (unsigned long long)size);
    sync_buffer();
    InputBuffer *b = buffer.object;
    u8 *out = static_cast<u8 *>(destination);
    u32 copied = 0;
    while (copied < n) {
        u32 available = b->available();
        if (available == 0) {
            b->refill(1);
            available = b->available();
            // The data behind the buffer ended before the window did: nothing more will come.
            TW_ASSERT(available, "The data ended %u bytes short of a read of %u bytes at %llu", n - copied, n,
                      (unsigned long long)position);
        }
        // With 4 bytes available, a read of 10 takes 4, refills, then goes on with the remaining
        // 6.
        u32 take = available < n - copied ? available : n - copied;
        memcpy(out + copied, b->cursor, take);
        b->cursor += take;
        copied += take;
    }
    position += n;
}

u32 InputArchive::read_count(u32 element_size) {
    u32 n = 0;
    read(n);
    // One read holds less than 4 GiB, which also leaves room for a string's terminator.
    const u64 bytes = u64(n) * element_size;
    TW_ASSERT(bytes <= remaining() && bytes < 0xFFFFFFFF,
              "A count of %u items of %u bytes exceeds the %llu bytes left in the data", n, element_size,
              (unsigned long long)remaining());
    return n;
}

void InputArchive::read(DynamicString &s) {
    Array<char> &a = s._array;
    u32 n = read_count(1);
    // One byte more than the count holds a terminator outside the string, so that c_str() stays a
    // terminated text when the writer stored none.
    if (n + 1 > a.capacity()) a.grow(n + 1);
    a._size = n;
    read(a.data(), n);
    a.data()[n] = 0;
}

void InputArchive::read_string(DynamicString &s) {
    u32 n = read_count(1);
    s.set_length(n);
    read(s.data(), n);
    s.data()[n] = 0;
}

void InputArchive::skip(u32 n) {
    TW_ASSERT(position <= size && n <= size - position,
              "Skip of %u bytes at %llu runs past the end of the data (%llu bytes)", n,
              (unsigned long long)position, (unsigned long long)size);
    // The buffer itself is left alone; the next read moves it.
    position += n;
}

void InputArchive::ensure_null_object() {
    // The null entry must be in place before any object, so that the first one registered gets
    // index 1.
    if (!scratch.empty()) return;
    void *none = nullptr;
    scratch.insert(scratch.end(), reinterpret_cast<u8 *>(&none), reinterpret_cast<u8 *>(&none + 1));
}

u32 InputArchive::register_object(void *object) {
    ensure_null_object();
    u32 index = scratch.size() / sizeof(void *);
    scratch.insert(scratch.end(), reinterpret_cast<u8 *>(&object), reinterpret_cast<u8 *>(&object + 1));
    return index;
}

void *InputArchive::read_object_reference() {
    u32 index = 0;
    read(index);
    ensure_null_object();
    const u32 objects = scratch.size() / sizeof(void *);
    TW_ASSERT(index < objects, "Object reference %u names no object read before it (%u objects)", index,
              objects);
    void *object;
    // Copied bytewise, as an array of u8 promises no alignment for pointers.
    memcpy(&object, scratch.data() + u64(index) * sizeof(void *), sizeof(void *));
    return object;
}

namespace plugin_input_archive_api {
InputBuffer *flush(InputArchive *archive) {
    // The archive's position does not follow bytes the caller takes from the buffer directly.
    archive->sync_buffer();
    return archive->buffer.object;
}
} // namespace plugin_input_archive_api

} // namespace tarrowen
