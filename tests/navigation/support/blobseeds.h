// Blobs built by the tests, checked through their byte-order swap and kept as fuzz seeds.
#pragma once

#include "wendralruntime/blob/blobhandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace navtest {

// Fields of a built blob by byte offset; 0 past its end.
inline Ostra::u32 WordAt(const std::vector<Ostra::u8> &b, size_t at) {
    Ostra::u32 v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}
inline float FloatAt(const std::vector<Ostra::u8> &b, size_t at) {
    float v = 0.0f;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}
// The text of a char array whose header is at that offset.
inline std::string TextAt(const std::vector<Ostra::u8> &b, size_t header) {
    const Ostra::u32 count = WordAt(b, header);
    const size_t first = header + 4 + Ostra::i32(WordAt(b, header + 4));
    if (count == 0 || first + count > b.size()) return std::string();
    return std::string(reinterpret_cast<const char *>(&b[first]), count - 1);
}
// Where the elements of the array whose header is at that offset begin.
inline size_t ArrayAt(const std::vector<Ostra::u8> &b, size_t header) {
    return header + 4 + Ostra::i32(WordAt(b, header + 4));
}

// The seed file of blob_swaps: the type id in four bytes, then the blob. Written only when
// NAV_BLOB_SEED_DIR names a folder.
inline void KeepBlobSeed(Ostra::BlobTypeId typeId, const std::vector<Ostra::u8> &bytes, const char *name) {
    const char *folder = std::getenv("NAV_BLOB_SEED_DIR");
    if (!folder) return;
    std::FILE *f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (!f) return;
    const Ostra::u32 id = typeId;
    std::fwrite(&id, 4, 1, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A seed of the bytes alone, for targets that take one blob type; written only when
// NAV_RAW_SEED_DIR names a folder.
inline void KeepRawSeed(const std::vector<Ostra::u8> &bytes, const char *name) {
    const char *folder = std::getenv("NAV_RAW_SEED_DIR");
    if (!folder) return;
    std::FILE *f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The handler's blob after a trip to the other byte order and back, which must change it and then
// restore it exactly.
inline std::vector<Ostra::u8> RoundTripped(Ostra::BlobHandler &handler, const char *seedName = nullptr) {
    const auto *p = static_cast<const Ostra::u8 *>(handler.GetBlob());
    if (!p) return {};
    const std::vector<Ostra::u8> bytes(p, p + handler.GetDeepSize());
    EXPECT_TRUE(handler.SwapBlob(Ostra::Endianness_NativeToForeign)) << handler.GetBlobTypeName();
    EXPECT_NE(std::vector<Ostra::u8>(p, p + handler.GetDeepSize()), bytes) << handler.GetBlobTypeName();
    EXPECT_TRUE(handler.SwapBlob(Ostra::Endianness_ForeignToNative)) << handler.GetBlobTypeName();
    EXPECT_EQ(std::vector<Ostra::u8>(p, p + handler.GetDeepSize()), bytes) << handler.GetBlobTypeName();
    if (seedName) KeepBlobSeed(handler.GetBlobTypeId(), bytes, seedName);
    return bytes;
}

// A builder's blob in its own handler, round-tripped.
template <typename Root, typename Builder>
std::vector<Ostra::u8> BuiltBlob(Builder &&builder, const char *seedName = nullptr) {
    Ostra::TypedBlobHandler<Root> handler;
    EXPECT_NE(builder.Build(handler), nullptr) << Ostra::BlobTypeTraits<Root>::name;
    return RoundTripped(handler, seedName);
}

} // namespace navtest
