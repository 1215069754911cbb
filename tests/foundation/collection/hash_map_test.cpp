#include "foundation/collection/hash_map.h"
#include "foundation/collection/hash_set.h"
#include "support/test_allocator.h"

#include <random>
#include <unordered_map>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

// Keys hash to themselves, so a test picks their buckets.
struct IdentityHash {
    static u32 hash(u32 k) { return k; }
    static bool equal(u32 a, u32 b) { return a == b; }
};
using Map = HashMap<u32, u32, IdentityHash>;

} // namespace

TEST(HashMap, NewMapFindsNothingAndFirstInsertMakes19Buckets) {
    TestAllocator a;
    Map m(a);
    EXPECT_EQ(m.find(7), HASH_MAP_END);
    EXPECT_EQ(a.allocations, 0u);
    EXPECT_TRUE(m.full());

    EXPECT_EQ(m[7], 0u);
    EXPECT_EQ(m.buckets, 19u);
    EXPECT_EQ(m.spare_left, 8u);
    EXPECT_EQ(m.entries.size(), 27u);
    EXPECT_EQ(m.count, 1u);
    EXPECT_EQ(m.find(7), 7u); // its own bucket head
}

TEST(HashMap, SpareAreaDecidesGrowth) {
    TestAllocator a;
    Map m(a);
    // Nine keys of bucket 0 take the head and all eight spare slots, in slot order.
    for (u32 i = 0; i < 9; ++i)
        m[19 * i] = i + 1;
    EXPECT_EQ(m.buckets, 19u);
    EXPECT_TRUE(m.full());
    for (u32 i = 1; i < 9; ++i)
        EXPECT_EQ(m.find(19 * i), 18 + i);

    // A present key on a full map does not grow it.
    m[19 * 3] = 40;
    EXPECT_EQ(m.buckets, 19u);

    // A key whose bucket head is still empty grows it all the same.
    m[5] = 99;
    EXPECT_EQ(m.buckets, 39u);
    EXPECT_EQ(m.entries.size(), 39u + 15u);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(m.entries[m.find(19 * i)].value, i == 3 ? 40u : i + 1);
    EXPECT_EQ(m.entries[m.find(5)].value, 99u);

    // Following growths: 79 and 30, 159 and 59.
    std::vector<std::pair<u32, u32>> seen;
    for (u32 k = 1000; k < 1300; ++k) {
        m[k] = k;
        if (seen.empty() || seen.back().first != m.buckets)
            seen.push_back({m.buckets, m.entries.size() - m.buckets});
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<u32, u32>{39, 15}));
    EXPECT_EQ(seen[1], (std::pair<u32, u32>{79, 30}));
    EXPECT_EQ(seen[2], (std::pair<u32, u32>{159, 59}));
}

TEST(HashMap, RemovingAChainedHeadMovesTheNextEntryIn) {
    TestAllocator a;
    Map m(a);
    m[0] = 10;
    m[19] = 11;
    m[38] = 12;
    ASSERT_EQ(m.find(19), 19u);

    m.remove(0);
    EXPECT_EQ(m.find(0), HASH_MAP_END);
    EXPECT_EQ(m.find(19), 0u); // moved from spare slot 19 into the head slot
    EXPECT_EQ(m.entries[0].value, 11u);
    EXPECT_EQ(m.entries[m.find(38)].value, 12u);
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.free_head, HASH_MAP_FREE_BIT | 19u);

    // The freed slot is taken first, with a default value.
    EXPECT_EQ(m[57], 0u);
    EXPECT_EQ(m.find(57), 19u);

    // Removing a chain entry, then a lone head; missing keys change nothing.
    m.remove(38);
    m.remove(76);
    m.remove(3);
    EXPECT_EQ(m.find(38), HASH_MAP_END);
    EXPECT_EQ(m.free_head, HASH_MAP_FREE_BIT | 20u);
    m[4] = 1;
    m.remove(4);
    EXPECT_EQ(m.entries[4].next, HASH_MAP_EMPTY);
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.find(19), 0u);
    EXPECT_EQ(m.find(57), 19u);
}

// An emptied bucket head keeps a key: a set of plain keys leaves the removed one, a map resets it to
// zero, and a head never taken holds zero too. Only the slot's state may say a key is absent.
TEST(HashMap, EmptiedHeadsAndFreedSlotsFindNothing) {
    TestAllocator a;
    HashSet<u64, Low32Hash> set(a);
    for (u64 k : {5, 24, 7}) // 24 chains behind 5
        set[k];
    set.remove(24); // a freed chain slot
    set.remove(7);  // a lone head
    ASSERT_EQ(set.entries[7].key, 7u);
    ASSERT_EQ(set.entries[19].key, 24u);
    Map map(a);
    map[3] = 1;
    map[22] = 2; // chains behind 3
    map.remove(3);
    map[40] = 3;
    map.remove(40);

    struct Case {
        const char *name;
        u32 found, expected;
    };
    const Case cases[] = {
        {"set: removed lone head", set.find(7), HASH_MAP_END},
        {"set: removed chain entry", set.find(24), HASH_MAP_END},
        {"set: head of the chain", set.find(5), 5},
        {"set: key equal to an untaken head's zero", set.find(0), HASH_MAP_END},
        {"map: removed lone head reset to zero", map.find(40), HASH_MAP_END},
        {"map: zero key on a reset head", map.find(0), HASH_MAP_END},
        {"map: chain moved into the head", map.find(22), 3},
        {"map: removed head key", map.find(3), HASH_MAP_END},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.found, c.expected) << c.name;
    EXPECT_EQ(map.entries[map.find(22)].value, 2u);
}

// The bucket is computed without a division; it must agree with hash % buckets everywhere.
TEST(HashMap, BucketIsTheHashModuloTheBucketCount) {
    TestAllocator a;
    HashSet<u64, Low32Hash> set(a);
    std::mt19937 random(3);
    for (u32 n : {1u, 2u, 3u, 19u, 39u, 79u, 641u, 65535u, 65536u, 163839u}) {
        set.rehash(n);
        std::vector<u32> hashes = {0, 1, n - 1, n, n + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
        for (int i = 0; i < 1000; ++i)
            hashes.push_back(u32(random()));
        for (u32 h : hashes)
            ASSERT_EQ(set.bucket(h), h % n) << h << " % " << n;
    }
}

TEST(HashMap, RehashAndIterationSkipFreedSlots) {
    TestAllocator a;
    Map m(a);
    for (u32 i = 0; i < 6; ++i)
        m[19 * i] = i;
    m.remove(19);
    m.remove(38);
    std::vector<u32> keys;
    for (const Map::Entry &e : m)
        keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<u32>{0, 57, 76, 95})); // heads first, then chain slots in order

    m.rehash(41);
    EXPECT_EQ(m.buckets, 41u);
    EXPECT_EQ(m.entries.size(), 41u + 16u);
    EXPECT_EQ(m.free_head, HASH_MAP_FREE_END);
    EXPECT_EQ(m.count, 4u);
    for (u32 k : {0u, 57u, 76u, 95u})
        EXPECT_EQ(m.entries[m.find(k)].value, k / 19);
    EXPECT_EQ(m.find(19), HASH_MAP_END);
}

TEST(HashMap, AgreesWithAReferenceMap) {
    TestAllocator a;
    HashMap<u64, u64> m(a);
    std::unordered_map<u64, u64> reference;
    std::mt19937_64 random(5);
    for (int step = 0; step < 20000; ++step) {
        u64 key = random() % 3000;
        if (random() % 3 == 0) {
            m.remove(key);
            reference.erase(key);
        } else {
            m[key] = step;
            reference[key] = step;
        }
    }
    EXPECT_EQ(m.count, reference.size());
    u32 live = 0;
    for (const auto &e : m) {
        ++live;
        ASSERT_EQ(reference.at(e.key), e.value);
    }
    EXPECT_EQ(live, m.count);
    for (u64 key = 0; key < 3000; ++key) {
        u32 i = m.find(key);
        ASSERT_EQ(i != HASH_MAP_END, reference.count(key) == 1) << key;
    }
}

TEST(HashMap, OwningValuesAndKeysAreMovedAndReleased) {
    TestAllocator a;
    {
        HashMap<DynamicString, DynamicString> m(a);
        for (u32 i = 0; i < 200; ++i) {
            DynamicString key(a), value(a);
            key.assign(std::to_string(i).c_str());
            value.assign(("value " + std::to_string(i)).c_str());
            m[key] = value;
        }
        EXPECT_GT(m.buckets, 19u);
        for (u32 i = 0; i < 200; i += 2) {
            DynamicString key(a, std::to_string(i).c_str());
            m.remove(key);
        }
        EXPECT_EQ(m.count, 100u);
        DynamicString key(a, "51");
        EXPECT_EQ(m.entries[m.find(key)].value, "value 51");
        key.assign("50");
        EXPECT_EQ(m.find(key), HASH_MAP_END);
        EXPECT_TRUE(m[key].empty()); // a freed slot comes back holding an empty string
        m.rehash(101);
        for (u32 i = 1; i < 200; i += 2) {
            key.assign(std::to_string(i).c_str());
            ASSERT_EQ(m.entries[m.find(key)].value, ("value " + std::to_string(i)).c_str());
        }
    }
    EXPECT_TRUE(a.blocks.empty()); // nothing leaked through removal or rehash
}

TEST(HashMap, BucketHashOfEachKeyKind) {
    auto mix32 = [](u32 k) {
        k *= 0x5BD1E995u;
        return (k ^ (k >> 24)) * 0x5BD1E995u;
    };
    EXPECT_EQ(HashOf<u32>::hash(77), mix32(77));
    EXPECT_EQ(HashOf<u64>::hash(0x1234567800000009ull), mix32(9));
    EXPECT_EQ(HashOf<IdString32>::hash(IdString32("common")), 0xF7B361BDu);
    EXPECT_EQ(HashOf<IdString64>::hash(IdString64("common")), 0xF7B361BDu);
    EXPECT_EQ(Low32Hash::hash(0x1234567800000009ull), 9u);
    EXPECT_EQ(Bytes64Hash::hash(0x0123456789abcdefull), 0x731e689fu);

    u64 h = 0x1000ull * 0xC6A4A7935BD1E995ull;
    h ^= h >> 47;
    EXPECT_EQ(HashOf<int *>::hash(reinterpret_cast<int *>(0x1000)), u32(h) * 0x5BD1E995u);
    EXPECT_EQ(Fold64Hash::hash(0x1000), u32(h) * 0x5BD1E995u);

    TestAllocator a;
    DynamicString text(a, "common");
    EXPECT_EQ(HashOf<DynamicString>::hash(text), murmur_hash_32("common", 6, 0));
    EXPECT_EQ(HashOf<const char *>::hash("common"), murmur_hash_32("common", 6, 0));

    // Text keys compare by their bytes, not their addresses.
    HashMap<const char *, u32> by_text(a);
    char name[] = "common";
    by_text[name] = 5;
    EXPECT_EQ(by_text.entries[by_text.find("common")].value, 5u);
}
