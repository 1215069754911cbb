#pragma once

#include "wendralruntime/memory/memoryheap.h"

#include <new>
#include <type_traits>

namespace Ostra {

// Open hash table whose chains live inside one block: element count and bucket mask, then the
// entries. An entry's first word is -2 when empty, else the index of the next entry of its chain
// (-1 at the end). A chain starts at its home bucket; an entry sitting in another chain's home is
// moved away when that chain needs it. Keys and values are relocated bytewise.
//
// With HomeSlots each entry also keeps its masked hash (the word after `next`), free entries are
// found by probing forward from the home bucket, and a new key always takes its home bucket: an
// entry of the same chain sitting there moves to the free entry and follows the new one.
template <typename Key, typename Value, typename Hasher, bool HomeSlots = false> class HashTable {
public:
    static constexpr i64 Empty = -2;
    static constexpr i64 End = -1;

    HashTable() = default;
    HashTable(const HashTable &) = delete;
    HashTable &operator=(const HashTable &) = delete;
    ~HashTable() { Clear(); }

    uptr GetCount() const { return m_block ? m_block->count : 0; }
    uptr GetBucketCount() const { return m_block ? m_block->mask + 1 : 0; }

    Value *Find(const Key &key) const {
        if (!m_block) return nullptr;
        for (i64 i = HomeChain(key); i != End; i = At(i).next)
            if (At(i).key == key) return &At(i).value;
        return nullptr;
    }

    // Replaces the value of a present key. False when the table could not grow.
    bool Insert(const Key &key, const Value &value) {
        if (Value *v = Find(key)) {
            *v = value;
            return true;
        }
        const uptr buckets = GetBucketCount();
        if ((!m_block || GetCount() * 5 > buckets * 4) && !Rehash(buckets ? buckets * 2 : 8)) return false;
        const i64 b = i64(Hasher::Hash(key) & m_block->mask);
        Entry &home = At(b);
        if (home.next == Empty) {
            Construct(b, key, value, End);
        } else {
            const i64 f = TakeFreeEntry(b);
            const i64 homeOfOccupant = i64(HomeOf(b));
            if (homeOfOccupant == b && HomeSlots) {
                new (&At(f)) Entry(static_cast<Entry &&>(home));
                home.~Entry();
                Construct(b, key, value, f);
            } else if (homeOfOccupant == b) {
                Construct(f, key, value, home.next);
                home.next = f;
            } else {
                i64 pred = homeOfOccupant;
                while (At(pred).next != b)
                    pred = At(pred).next;
                new (&At(f)) Entry(static_cast<Entry &&>(home));
                home.~Entry();
                At(pred).next = f;
                Construct(b, key, value, End);
            }
        }
        ++m_block->count;
        return true;
    }

    bool Remove(const Key &key) {
        if (!m_block) return false;
        i64 prev = End;
        i64 i = HomeChain(key);
        while (i != End && !(At(i).key == key)) {
            prev = i;
            i = At(i).next;
        }
        if (i == End) return false;
        const i64 next = At(i).next;
        At(i).~Entry();
        if (prev != End) {
            At(prev).next = next;
            At(i).next = Empty;
        } else if (next != End) {
            new (&At(i)) Entry(static_cast<Entry &&>(At(next))); // the chain keeps its home
            At(next).~Entry();
            At(next).next = Empty;
        } else {
            At(i).next = Empty;
        }
        --m_block->count;
        return true;
    }

    // Zero buckets frees the table; otherwise the smallest power of two at least the wanted
    // count and at least 8.
    bool Rehash(uptr wanted) {
        Block *old = m_block;
        if (wanted == 0) {
            Clear();
            return true;
        }
        uptr buckets = 8;
        while (buckets < wanted)
            buckets *= 2;
        MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
        auto *block = static_cast<Block *>(heap->Alloc(sizeof(Block) + buckets * sizeof(Entry)));
        if (!block) return false;
        block->count = 0;
        block->mask = buckets - 1;
        for (uptr i = 0; i < buckets; ++i)
            block->entries()[i].next = Empty;
        m_block = block;
        m_freeCursor = i64(buckets);
        if (old) {
            for (uptr i = 0; i <= old->mask; ++i) {
                Entry &e = old->entries()[i];
                if (e.next == Empty) continue;
                Insert(e.key, e.value);
                e.~Entry();
            }
            heap->Free(old);
        }
        return true;
    }

    void Clear() {
        if (!m_block) return;
        for (uptr i = 0; i <= m_block->mask; ++i) {
            Entry &e = m_block->entries()[i];
            if (e.next != Empty) e.~Entry();
            e.next = Empty;
        }
        MemoryHeap::GetGlobalHeap()->Free(m_block);
        m_block = nullptr;
    }

    // Entry indices of the live entries, for callers that check the placement.
    template <typename F> void ForEachSlot(F &&visit) const {
        if (!m_block) return;
        for (uptr i = 0; i <= m_block->mask; ++i)
            if (m_block->entries()[i].next != Empty) visit(i, m_block->entries()[i].key);
    }

    template <typename F> void ForEach(F &&visit) const {
        if (!m_block) return;
        for (uptr i = 0; i <= m_block->mask; ++i)
            if (m_block->entries()[i].next != Empty)
                visit(m_block->entries()[i].key, m_block->entries()[i].value);
    }

private:
    struct PlainEntry {
        i64 next;
        Key key;
        Value value;
    };
    struct HomeEntry {
        i64 next;
        u64 home;
        Key key;
        Value value;
    };
    using Entry = std::conditional_t<HomeSlots, HomeEntry, PlainEntry>;
    struct Block {
        uptr count;
        uptr mask;
        Entry *entries() { return reinterpret_cast<Entry *>(this + 1); }
    };

    Entry &At(i64 i) const { return m_block->entries()[i]; }

    u64 HomeOf(i64 i) const {
        if constexpr (HomeSlots)
            return At(i).home;
        else
            return Hasher::Hash(At(i).key) & m_block->mask;
    }

    // First entry of the key's chain, or End when its home holds another chain.
    i64 HomeChain(const Key &key) const {
        const i64 b = i64(Hasher::Hash(key) & m_block->mask);
        const Entry &home = At(b);
        if (home.next == Empty || i64(HomeOf(b)) != b) return End;
        return b;
    }

    void Construct(i64 i, const Key &key, const Value &value, i64 next) {
        if constexpr (HomeSlots)
            new (&At(i)) Entry{next, Hasher::Hash(key) & m_block->mask, key, value};
        else
            new (&At(i)) Entry{next, key, value};
    }

    i64 TakeFreeEntry(i64 home) {
        if constexpr (HomeSlots) {
            for (i64 i = (home + 1) & i64(m_block->mask);; i = (i + 1) & i64(m_block->mask))
                if (At(i).next == Empty) return i;
        }
        for (;;) {
            if (--m_freeCursor < 0) m_freeCursor = i64(m_block->mask);
            if (At(m_freeCursor).next == Empty) return m_freeCursor;
        }
    }

    Block *m_block = nullptr;
    i64 m_freeCursor = 0;
};

} // namespace Ostra
