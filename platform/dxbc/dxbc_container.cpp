/*
 * Checks, reads and writes DXBC containers held in memory. `open` validates the header, the chunk
 * table and the checksum, and stores the pointer and count once all of them pass; `chunk` and
 * `find` rely on that and check no offsets again. In the other direction `write_container` lays
 * out header, offset table and chunks in one pass and stamps the checksum last, since it covers
 * nearly all the bytes before it.
 */
#include "dxbc/dxbc_container.h"

#include "dxbc/dxbc_checksum.h"

#include <cstring>

namespace tarrowen::dxbc {

namespace {

u32 read_u32(const u8 *p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

void write_u32(u8 *p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}

constexpr u32 MAGIC = fourcc('D', 'X', 'B', 'C');

} // namespace

const char *error_text(ContainerError error) {
    switch (error) {
    case ContainerError::NONE:
        return "no error";
    case ContainerError::TRUNCATED_HEADER:
        return "container header truncated";
    case ContainerError::BAD_MAGIC:
        return "container magic is not DXBC";
    case ContainerError::BAD_VERSION:
        return "container version is not 1";
    case ContainerError::TRUNCATED_CONTAINER:
        return "container truncated: shorter than its declared size";
    case ContainerError::TOO_MANY_CHUNKS:
        return "container chunk count too large";
    case ContainerError::TRUNCATED_CHUNK_TABLE:
        return "container chunk table truncated";
    case ContainerError::TRUNCATED_CHUNK:
        return "container chunk truncated";
    case ContainerError::BAD_CHECKSUM:
        return "container checksum mismatch";
    }
    return "unknown container error";
}

ContainerError ContainerReader::open(const void *data, size_t size) {
    // Cleared first, so a reader whose `open` fails has no chunks, even if an earlier `open`
    // succeeded.
    _data = nullptr;
    _chunk_count = 0;
    const u8 *bytes = static_cast<const u8 *>(data);
    if (!bytes || size < HEADER_SIZE) return ContainerError::TRUNCATED_HEADER;
    if (read_u32(bytes) != MAGIC) return ContainerError::BAD_MAGIC;
    if (read_u32(bytes + 20) != 1) return ContainerError::BAD_VERSION;
    const u32 declared = read_u32(bytes + 24);
    if (declared < HEADER_SIZE) return ContainerError::TRUNCATED_HEADER;
    if (declared > size) return ContainerError::TRUNCATED_CONTAINER;
    // From here on the declared size is the limit, so trailing bytes take no part in the chunk
    // checks or the checksum. It is at least 32, which keeps the subtraction below from wrapping.
    size = declared;
    const u32 count = read_u32(bytes + 28);
    if (count > MAX_CHUNKS) return ContainerError::TOO_MANY_CHUNKS;
    if (size - HEADER_SIZE < size_t(count) * 4) return ContainerError::TRUNCATED_CHUNK_TABLE;
    for (u32 i = 0; i < count; ++i) {
        const u32 offset = read_u32(bytes + HEADER_SIZE + i * 4);
        // `offset > size` is tested before the subtraction, which would otherwise wrap. With size
        // 60 and offset 40, 20 bytes remain: 8 for the chunk header and at most 12 for its data.
        if (offset < HEADER_SIZE || offset > size || size - offset < CHUNK_HEADER_SIZE)
            return ContainerError::TRUNCATED_CHUNK;
        if (read_u32(bytes + offset + 4) > size - offset - CHUNK_HEADER_SIZE)
            return ContainerError::TRUNCATED_CHUNK;
    }
    u32 sum[4];
    checksum(bytes, size, sum);
    for (u32 i = 0; i < 4; ++i)
        if (read_u32(bytes + 4 + i * 4) != sum[i]) return ContainerError::BAD_CHECKSUM;
    _data = bytes;
    _chunk_count = count;
    return ContainerError::NONE;
}

Chunk ContainerReader::chunk(u32 index) const {
    if (index >= _chunk_count) return {0, nullptr, 0};
    // The offset is read from the caller's buffer again, so that buffer must stay alive and
    // unchanged while the reader or its chunks are in use.
    const u8 *p = _data + read_u32(_data + HEADER_SIZE + index * 4);
    return {read_u32(p), p + CHUNK_HEADER_SIZE, read_u32(p + 4)};
}

Chunk ContainerReader::find(u32 code) const {
    for (u32 i = 0; i < _chunk_count; ++i) {
        const Chunk c = chunk(i);
        if (c.fourcc == code) return c;
    }
    return {0, nullptr, 0};
}

size_t container_size(const Chunk *chunks, u32 count) {
    size_t size = HEADER_SIZE + size_t(count) * 4;
    for (u32 i = 0; i < count; ++i)
        size += CHUNK_HEADER_SIZE + chunks[i].size;
    return size;
}

void write_container(const Chunk *chunks, u32 count, u8 *out) {
    const size_t size = container_size(chunks, count);
    write_u32(out, MAGIC);
    memset(out + 4, 0, 16);
    write_u32(out + 20, 1);
    write_u32(out + 24, u32(size));
    write_u32(out + 28, count);
    // The first chunk follows the offset table directly: three chunks put it at 32 + 12 = 44.
    // Chunks are packed without padding, so a caller that wants them aligned must pass sizes that
    // are multiples of 4.
    size_t offset = HEADER_SIZE + size_t(count) * 4;
    for (u32 i = 0; i < count; ++i) {
        write_u32(out + HEADER_SIZE + i * 4, u32(offset));
        write_u32(out + offset, chunks[i].fourcc);
        write_u32(out + offset + 4, chunks[i].size);
        if (chunks[i].size) memcpy(out + offset + CHUNK_HEADER_SIZE, chunks[i].data, chunks[i].size);
        offset += CHUNK_HEADER_SIZE + chunks[i].size;
    }
    stamp_checksum(out, size);
}

void stamp_checksum(u8 *container, size_t size) {
    u32 sum[4];
    checksum(container, size, sum);
    for (u32 i = 0; i < 4; ++i)
        write_u32(container + 4 + i * 4, sum[i]);
}

} // namespace tarrowen::dxbc
