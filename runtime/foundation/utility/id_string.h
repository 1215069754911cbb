#pragma once

#include "foundation/utility/murmur_hash.h"

namespace tarrowen {

namespace id_string_detail {
// The builtin folds for literals at compile time and keeps the optimiser's bounds analysis exact.
constexpr i32 text_length(const char *s) { return i32(__builtin_strlen(s)); }
} // namespace id_string_detail

// The 64-bit id of a name: MurmurHash64A of its bytes with seed 0. The empty name is 0.
struct IdString64 {
    constexpr IdString64() : _id(0) {}
    constexpr explicit IdString64(u64 id) : _id(id) {}
    constexpr explicit IdString64(const char *name)
        : _id(murmur_hash_64(name, id_string_detail::text_length(name), 0)) {}
    constexpr IdString64(const char *name, u32 length) : _id(murmur_hash_64(name, i32(length), 0)) {}

    constexpr u64 id() const { return _id; }
    constexpr bool empty() const { return _id == 0; }
    // "#ID[%016llx]" in this thread's id text area, valid until the area wraps (eight texts).
    const char *to_string() const;

    u64 _id;
};

// The 32-bit id of a name: the upper half of its IdString64.
struct IdString32 {
    constexpr IdString32() : _id(0) {}
    constexpr explicit IdString32(u32 id) : _id(id) {}
    constexpr explicit IdString32(IdString64 id) : _id(u32(id.id() >> 32)) {}
    constexpr explicit IdString32(const char *name) : IdString32(IdString64(name)) {}
    constexpr IdString32(const char *name, u32 length) : IdString32(IdString64(name, length)) {}

    constexpr u32 id() const { return _id; }
    constexpr bool empty() const { return _id == 0; }
    // "#ID[%08x]" in this thread's id text area, valid until the area wraps (thirteen texts).
    const char *to_string() const;

    u32 _id;
};

constexpr bool operator==(IdString64 a, IdString64 b) {
    return a._id == b._id;
}
constexpr bool operator!=(IdString64 a, IdString64 b) {
    return a._id != b._id;
}
constexpr bool operator<(IdString64 a, IdString64 b) {
    return a._id < b._id;
}
constexpr bool operator==(IdString32 a, IdString32 b) {
    return a._id == b._id;
}
constexpr bool operator!=(IdString32 a, IdString32 b) {
    return a._id != b._id;
}
constexpr bool operator<(IdString32 a, IdString32 b) {
    return a._id < b._id;
}

} // namespace tarrowen
