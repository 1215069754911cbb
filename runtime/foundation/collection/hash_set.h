#pragma once

#include "foundation/collection/hash_map.h"

namespace tarrowen {

template <typename K> struct HashSetEntry {
    static constexpr bool HAS_VALUE = false;
    explicit HashSetEntry(Allocator &a) : key(hash_map_detail::make_default<K>(a)), next(HASH_MAP_EMPTY) {}
    K key;
    u32 next;
};

// A HashMap without values.
template <typename K, typename H = HashOf<K>> struct HashSet : hash_map_detail::Table<K, HashSetEntry<K>, H> {
    using Entry = HashSetEntry<K>;
    explicit HashSet(Allocator &a) : hash_map_detail::Table<K, Entry, H>(a) {}

    // Inserts the key when absent; returns its entry's index.
    u32 operator[](const K &k) { return this->insert(k); }
};

} // namespace tarrowen
