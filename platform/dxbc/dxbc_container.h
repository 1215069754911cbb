#pragma once

#include "foundation/types.h"

namespace tarrowen::dxbc {

constexpr u32 fourcc(char a, char b, char c, char d) {
    return u32(u8(a)) | u32(u8(b)) << 8 | u32(u8(c)) << 16 | u32(u8(d)) << 24;
}

// Layout: "DXBC", 16-byte checksum, version 1, total size, chunk count, one u32 offset per chunk;
// each chunk is a four-character code, a u32 size and its bytes. Everything little-endian.
enum : u32 { HEADER_SIZE = 32, CHUNK_HEADER_SIZE = 8, MAX_CHUNKS = 64 };

struct Chunk {
    u32 fourcc;
    const u8 *data;
    u32 size;
};

// What a container check found wrong; `error_text` names the check.
enum class ContainerError : u32 {
    NONE,
    TRUNCATED_HEADER,
    BAD_MAGIC,
    BAD_VERSION,
    TRUNCATED_CONTAINER,
    TOO_MANY_CHUNKS,
    TRUNCATED_CHUNK_TABLE,
    TRUNCATED_CHUNK,
    BAD_CHECKSUM,
};
const char *error_text(ContainerError error);

// Reads a container of outside origin: every offset and size is checked against the bytes given
// before it is used, and the checksum must match. Bytes past the container's declared size are
// ignored (blob sizes are often rounded up). The reader keeps pointers into `data`.
class ContainerReader {
public:
    ContainerError open(const void *data, size_t size);

    u32 chunk_count() const { return _chunk_count; }
    Chunk chunk(u32 index) const;
    // The first chunk with that code, or a chunk with null data.
    Chunk find(u32 code) const;

private:
    const u8 *_data = nullptr;
    u32 _chunk_count = 0;
};

// Bytes a container of these chunks takes.
size_t container_size(const Chunk *chunks, u32 count);
// Writes the container into `out` (container_size bytes) and stamps its checksum.
void write_container(const Chunk *chunks, u32 count, u8 *out);
// Recomputes and stores the checksum of a finished container.
void stamp_checksum(u8 *container, size_t size);

} // namespace tarrowen::dxbc
