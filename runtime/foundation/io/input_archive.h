#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/io/input_buffer.h"
#include "foundation/io/shared_ptr.h"

#include <type_traits>

namespace tarrowen {

// Reads serialized data (raw little-endian bytes, u32 counts before their items) from a window
// [base, base + size) of a shared input buffer. Several archives may share one buffer; each moves
// the buffer to its own position before it reads.
//
// Compiled data is outside input: every read is checked against the window first, and a count is
// checked against the bytes left before anything is allocated for it. A violation is a fatal error,
// reported with the thread's error context (what was being loaded).
struct InputArchive {
    // The scratch array lives on the engine's default allocator.
    InputArchive(SharedPtr<InputBuffer> buffer, u64 base, u64 size);
    InputArchive(SharedPtr<InputBuffer> buffer, u64 base, u64 size, Allocator &scratch_allocator);
    // Shares the source's buffer (one more reference) and takes over its scratch array.
    InputArchive(InputArchive &&source);
    InputArchive(const InputArchive &) = delete;
    InputArchive &operator=(const InputArchive &) = delete;

    void read(void *destination, u32 n);
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void read(T &value) { read(&value, sizeof(T)); }
    // u32 count, then the elements as raw bytes.
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void read(Array<T> &array) {
        u32 n = read_count(sizeof(T));
        // Plain elements: no constructor to run, and the read fills them.
        if (n > array.capacity()) array.grow(n);
        array._size = n;
        read(array.data(), n * u32(sizeof(T)));
    }
    // u32 byte count, then the bytes as written (the terminator only when the writer stored one).
    void read(DynamicString &s);
    // u32 length without terminator, then the characters; the string gets its terminator.
    void read_string(DynamicString &s);
    void skip(u32 n);

    // The object table, kept in `scratch` for the archive's life: compiled object graphs store their
    // pointers as indices into it. Index 0 is always null.
    u32 register_object(void *object);
    // Reads a u32 index and returns the object registered under it.
    void *read_object_reference();

    u64 remaining() const { return size - position; }
    // Brings the buffer to this archive's position when another reader moved it.
    void sync_buffer();

    SharedPtr<InputBuffer> buffer;
    u64 base;
    u64 size;
    u64 position; // relative to base
    Array<u8> scratch;

private:
    // Reads a u32 count and checks count x element_size against the bytes left.
    u32 read_count(u32 element_size);
    void ensure_null_object();
};

// Behind the plug-in archive table: lets a plug-in read the buffer's window directly.
namespace plugin_input_archive_api {
InputBuffer *flush(InputArchive *archive);
}

} // namespace tarrowen
