#pragma once

// Writes segment-compressed streams with zlib directly, independent of the engine's writer, so that
// tests read known bytes back through the engine's reader and can also build malformed streams.
// The layout is segment_compression.h's: the uncompressed length, then per segment (the last
// zero-filled) its stored size and bytes, a zlib stream or the raw segment.

#include "foundation/io/segment_compression.h"
#include "game_data/engine_names.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace game_data {

constexpr size_t SEGMENT_SIZE = segment_compression::COMPRESS_BUFFER_SIZE;

inline std::string u32_bytes(uint32_t v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}
inline std::string u64_bytes(uint64_t v) {
    return std::string(reinterpret_cast<const char *>(&v), 8);
}

// One complete zlib stream (header, deflate data, Adler-32) of the bytes at the given level.
inline std::string zlib_compress(const std::string &bytes, int level = 6) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.data()),
                  uLong(bytes.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// A segment record: the stored size and the stored bytes as given.
inline std::string segment_record(const std::string &stored) {
    const segment_compression::StoredSize size = segment_compression::StoredSize(stored.size());
    return std::string(reinterpret_cast<const char *>(&size), sizeof size) + stored;
}

// The segment of up to SEGMENT_SIZE bytes as the engine stores it: deflated when that is shorter,
// otherwise raw.
inline std::string segment_of(std::string block) {
    block.resize(SEGMENT_SIZE, '\0');
    std::string deflated = zlib_compress(block);
    return segment_record(deflated.size() < SEGMENT_SIZE ? deflated : block);
}

// The whole stream of the bytes.
inline std::string compressed_stream(const std::string &bytes) {
    const segment_compression::StreamLength length = bytes.size();
    std::string out(reinterpret_cast<const char *>(&length), sizeof length);
    for (size_t at = 0; at < bytes.size(); at += SEGMENT_SIZE)
        out += segment_of(bytes.substr(at, SEGMENT_SIZE));
    return out;
}

// Random-looking bytes that do not compress, from a fixed seed.
inline std::string noise(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = char(seed >> 24);
    }
    return s;
}

} // namespace game_data
