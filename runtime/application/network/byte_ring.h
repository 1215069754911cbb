#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;

// A fixed ring of bytes addressed by stream position: byte i lives at storage[i mod capacity].
// A write that does not fit sets the error flag and writes nothing; reads are the caller's to bound
// (they never look past what `write - read` says is there). A write into an empty ring moves both
// positions on to the next multiple of the capacity, so that it lands at the front of the storage.
struct ByteRing {
    ByteRing(Allocator &allocator, u32 capacity);
    ~ByteRing();
    ByteRing(const ByteRing &) = delete;
    ByteRing &operator=(const ByteRing &) = delete;

    u32 used() const { return u32(write_position - read_position); }
    u32 free_bytes() const { return capacity - used(); }
    bool empty() const { return write_position == read_position; }

    bool write(const void *bytes, u32 n);
    // Copies n bytes starting at stream position `at` without consuming them.
    void peek(u64 at, void *out, u32 n) const;
    void poke(u64 at, const void *bytes, u32 n);
    u32 peek_u32(u64 at) const;
    void read(void *out, u32 n) {
        peek(read_position, out, n);
        read_position += n;
    }

    u64 read_position;
    u64 write_position;
    Allocator *allocator;
    u8 *storage;
    u32 capacity;
    u8 error;
};

} // namespace tarrowen
