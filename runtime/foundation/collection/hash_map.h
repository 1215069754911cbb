#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_string.h"

#include <cstring>
#include <type_traits>

namespace tarrowen {

// Bucket hashes. Ids hash as themselves (a 64-bit id through its upper half), so most lookups
// cost one modulo.
namespace hash {
constexpr u32 M = 0x5BD1E995;
inline u32 mix32(u32 k) {
    k *= M;
    return (k ^ (k >> 24)) * M;
}
inline u32 fold64(u64 k) {
    u64 h = k * 0xC6A4A7935BD1E995ull;
    h ^= h >> 47;
    return u32(h) * M;
}
} // namespace hash

// The hash object of a key kind: static `hash` and `equal`. The default per key type follows;
// the other kinds name one of the policies below in the map's type.
template <typename K, typename = void> struct HashOf;

template <typename K> struct HashOf<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    static u32 hash(K k) { return hash::mix32(u32(k)); } // 64-bit integers: their low half
    static bool equal(K a, K b) { return a == b; }
};
template <> struct HashOf<IdString32> {
    static u32 hash(IdString32 k) { return k.id(); }
    static bool equal(IdString32 a, IdString32 b) { return a == b; }
};
template <> struct HashOf<IdString64> {
    static u32 hash(IdString64 k) { return u32(k.id() >> 32); }
    static bool equal(IdString64 a, IdString64 b) { return a == b; }
};
template <typename T> struct HashOf<T *> {
    static u32 hash(T *k) { return hash::fold64(u64(reinterpret_cast<uintptr_t>(k))); }
    static bool equal(T *a, T *b) { return a == b; }
};
template <> struct HashOf<const char *> {
    static u32 hash(const char *k) { return murmur_hash_32(k, u32(strlen(k)), 0); }
    static bool equal(const char *a, const char *b) { return strcmp(a, b) == 0; }
};
template <> struct HashOf<DynamicString> {
    static u32 hash(const DynamicString &k) { return murmur_hash_32(k.c_str(), k.length(), 0); }
    static bool equal(const DynamicString &a, const DynamicString &b) {
        return strcmp(a.c_str(), b.c_str()) == 0;
    }
};

// Plain 64-bit values in sets: the low half.
struct Low32Hash {
    static u32 hash(u64 k) { return u32(k); }
    static bool equal(u64 a, u64 b) { return a == b; }
};
// 64-bit object handles stored as integers.
struct Fold64Hash {
    static u32 hash(u64 k) { return hash::fold64(k); }
    static bool equal(u64 a, u64 b) { return a == b; }
};
// 64-bit keys hashed by their bytes (network peer ids).
struct Bytes64Hash {
    static u32 hash(u64 k) { return murmur_hash_32(&k, 8, 0); }
    static bool equal(u64 a, u64 b) { return a == b; }
};

enum : u32 {
    HASH_MAP_END = 0x7FFFFFFF,      // last of its chain; also what find returns for a missing key
    HASH_MAP_EMPTY = 0xFFFFFFFE,    // a bucket head without chain, or a spare slot never taken
    HASH_MAP_FREE_END = 0xFFFFFFFF, // end of the free list
    HASH_MAP_FREE_BIT = 0x80000000, // set on free-list links; clear on every live entry
};

namespace hash_map_detail {

template <typename T> T make_default(Allocator &a) {
    if constexpr (std::is_constructible_v<T, Allocator &>)
        return T(a);
    else
        return T{};
}

template <typename T> void reset_to_default(T &v, Allocator &a) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        v = T{};
    } else {
        v.~T(); // releases what an owning value held
        new (&v) T(make_default<T>(a));
    }
}

// Engine containers relocate by byte copy, so owning values move between slots by exchanging bytes.
template <typename T> void exchange(T &a, T &b) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        T t = a;
        a = b;
        b = t;
    } else {
        alignas(T) unsigned char t[sizeof(T)];
        memcpy(t, (void *)&a, sizeof(T));
        memcpy((void *)&a, (void *)&b, sizeof(T));
        memcpy((void *)&b, t, sizeof(T));
    }
}

// The structure shared by HashMap and HashSet: bucket heads at [0, buckets), then the spare area
// whose untaken slots are its last `spare_left`; freed chain slots form a list through `next`.
template <typename K, typename Entry, typename H> struct Table {
    static constexpr bool HAS_VALUE = Entry::HAS_VALUE;

    explicit Table(Allocator &a)
        : entries(a), count(0), buckets(0), spare_left(0), free_head(HASH_MAP_FREE_END), bucket_magic(0) {}

    bool full() const { return spare_left == 0 && free_head == HASH_MAP_FREE_END; }
    static bool is_live(const Entry &e) { return (e.next & HASH_MAP_FREE_BIT) == 0; }
    // hash % buckets without a division: the high half of (magic * hash mod 2^64) * buckets, exact
    // for every 32-bit hash and bucket count.
    u32 bucket(const K &k) const {
        const u64 low = bucket_magic * H::hash(k);
#if defined(__SIZEOF_INT128__)
        return u32((unsigned __int128)low * buckets >> 64);
#else
        return u32(((low >> 32) * buckets + ((low & 0xFFFFFFFFu) * buckets >> 32)) >> 32);
#endif
    }

    u32 find(const K &k) const {
        if (count == 0) return HASH_MAP_END;
        u32 i = bucket(k);
        const Entry *e = entries.data();
        // The state first: an emptied head may keep its old key (or a reset one equal to k), and an
        // empty head's key may lie on another cache line than its link.
        if (e[i].next == HASH_MAP_EMPTY) return HASH_MAP_END;
        for (;;) {
            if (H::equal(e[i].key, k)) return i;
            if (e[i].next == HASH_MAP_END) return HASH_MAP_END;
            i = e[i].next;
        }
    }

    // The map must not be full (see `full` and `grow`).
    u32 find_or_insert(const K &k) {
        u32 i = bucket(k);
        if (entries[i].next == HASH_MAP_EMPTY) {
            entries[i].key = k;
            entries[i].next = HASH_MAP_END;
            ++count;
            return i;
        }
        for (;;) {
            if (H::equal(entries[i].key, k)) return i;
            if (entries[i].next == HASH_MAP_END) break;
            i = entries[i].next;
        }
        u32 s;
        if (free_head != HASH_MAP_FREE_END) {
            s = free_head & ~HASH_MAP_FREE_BIT;
            free_head = entries[s].next;
        } else {
            TW_ASSERT(spare_left != 0, "find_or_insert on a full hash map");
            s = entries.size() - spare_left;
            --spare_left;
        }
        ++count;
        entries[i].next = s;
        entries[s].key = k;
        entries[s].next = HASH_MAP_END;
        return s;
    }

    // The index of the key's entry, inserting it and growing when needed.
    u32 insert(const K &k) {
        if (full()) {
            if (count) {
                u32 i = find(k);
                if (i != HASH_MAP_END) return i;
            }
            grow();
        }
        return find_or_insert(k);
    }

    void grow() {
        do {
            u32 n = 2 * buckets + 1;
            rehash(n > 19 ? n : 19);
        } while (full());
    }

    void rehash(u32 n) {
        Table fresh(entries.allocator());
        u32 spare = u32(float(n) * 0.37f + 1.0f);
        fresh.buckets = n;
        fresh.bucket_magic = ~0ull / n + 1;
        fresh.spare_left = spare;
        fresh.entries.resize(n + spare); // every slot starts empty

        for (u32 f = free_head; f != HASH_MAP_FREE_END;) {
            u32 i = f & ~HASH_MAP_FREE_BIT;
            f = entries[i].next;
            entries[i].next = HASH_MAP_EMPTY;
        }
        for (u32 i = 0; i < entries.size(); ++i) {
            Entry &e = entries[i];
            if (e.next == HASH_MAP_EMPTY) continue;
            u32 j = fresh.insert(e.key);
            if constexpr (HAS_VALUE) exchange(e.value, fresh.entries[j].value);
        }

        entries.swap(fresh.entries);
        exchange(count, fresh.count);
        exchange(buckets, fresh.buckets);
        exchange(spare_left, fresh.spare_left);
        exchange(free_head, fresh.free_head);
        exchange(bucket_magic, fresh.bucket_magic);
    }

    void remove(const K &k) {
        if (buckets == 0) return;
        u32 i = bucket(k);
        Entry &head = entries[i];
        if (head.next == HASH_MAP_EMPTY) return;
        if (H::equal(head.key, k)) {
            if (head.next == HASH_MAP_END) {
                head.next = HASH_MAP_EMPTY;
                reset(head);
                --count;
            } else {
                // The second entry of the chain moves into the head slot.
                u32 s = head.next;
                exchange(head, entries[s]);
                reset(entries[s]);
                --count;
                release(s);
            }
            return;
        }
        for (u32 p = i, c = head.next; c != HASH_MAP_END; p = c, c = entries[c].next) {
            if (!H::equal(entries[c].key, k)) continue;
            entries[p].next = entries[c].next;
            reset(entries[c]);
            --count;
            release(c);
            return;
        }
    }

    // Walks `entries` from index 0 and visits the live ones.
    template <typename E> struct Iterator {
        E *at, *end;
        void skip() {
            while (at != end && !is_live(*at))
                ++at;
        }
        E &operator*() const { return *at; }
        E *operator->() const { return at; }
        Iterator &operator++() {
            ++at;
            skip();
            return *this;
        }
        bool operator!=(const Iterator &o) const { return at != o.at; }
    };
    Iterator<Entry> begin() {
        Iterator<Entry> it{entries.begin(), entries.end()};
        it.skip();
        return it;
    }
    Iterator<Entry> end() {
        return {entries.end(), entries.end()};
    }
    Iterator<const Entry> begin() const {
        Iterator<const Entry> it{entries.begin(), entries.end()};
        it.skip();
        return it;
    }
    Iterator<const Entry> end() const {
        return {entries.end(), entries.end()};
    }

    Array<Entry> entries;
    u32 count;
    u32 buckets;
    u32 spare_left;
    u32 free_head;
    u64 bucket_magic; // 2^64 / buckets rounded up, 0 before the first insertion

private:
    void reset(Entry &e) {
        // A set of plain keys leaves the key: the slot is overwritten when taken again.
        if constexpr (HAS_VALUE || !std::is_trivially_copyable_v<K>)
            reset_to_default(e.key, entries.allocator());
        if constexpr (HAS_VALUE) reset_to_default(e.value, entries.allocator());
    }
    void release(u32 s) {
        entries[s].next = free_head;
        free_head = HASH_MAP_FREE_BIT | s;
    }
};

} // namespace hash_map_detail

template <typename K, typename V> struct HashMapEntry {
    static constexpr bool HAS_VALUE = true;
    explicit HashMapEntry(Allocator &a)
        : key(hash_map_detail::make_default<K>(a)), value(hash_map_detail::make_default<V>(a)),
          next(HASH_MAP_EMPTY) {}
    K key;
    V value;
    u32 next;
};

// The engine's unordered map: all entries in one array, no per-entry allocation. Indices from
// find and find_or_insert stay valid until an insertion grows the map or a removal.
template <typename K, typename V, typename H = HashOf<K>>
struct HashMap : hash_map_detail::Table<K, HashMapEntry<K, V>, H> {
    using Entry = HashMapEntry<K, V>;
    explicit HashMap(Allocator &a) : hash_map_detail::Table<K, Entry, H>(a) {}

    // The key's value, inserted as the type's default when absent.
    V &operator[](const K &k) { return this->entries[this->insert(k)].value; }
};

} // namespace tarrowen
