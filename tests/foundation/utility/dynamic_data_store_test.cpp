#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/id_string.h"
#include "support/test_allocator.h"

#include <cstring>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

u32 word(DynamicDataStore &s, u32 offset) {
    u32 v;
    memcpy(&v, s.data().data() + offset, 4);
    return v;
}

// The offsets of the entries in a node's chain, in order.
std::vector<u32> chain(DynamicDataStore &s, u32 node) {
    std::vector<u32> out;
    for (u32 e = word(s, node); e != DynamicDataStore::NONE; e = word(s, e + 4))
        out.push_back(e);
    return out;
}

void set_u32(DynamicDataStore &s, u32 node, u32 key, u32 type, u32 value) {
    s.set_value(node, key, type, 4, &value);
}

} // namespace

TEST(DynamicDataStore, NewStoreAndFirstValue) {
    TestAllocator a;
    DynamicDataStore s(a);
    EXPECT_EQ(s.data().size(), 8u);
    EXPECT_EQ(word(s, 0), DynamicDataStore::NONE);

    float f = 2.5f;
    s.set_value(0, IdString32("speed").id(), 2, 4, &f);
    ASSERT_EQ(word(s, 0), 8u);
    EXPECT_EQ(word(s, 8), IdString32("speed").id());
    EXPECT_EQ(word(s, 12), DynamicDataStore::NONE);
    EXPECT_EQ(word(s, 16), 2u);
    EXPECT_EQ(word(s, 20), 4u);
    float stored;
    memcpy(&stored, s.data().data() + 24, 4);
    EXPECT_EQ(stored, 2.5f);

    // Same padded size, any type: overwritten in place.
    set_u32(s, 0, IdString32("other").id(), 1, 1);
    set_u32(s, 0, IdString32("speed").id(), 1, 7);
    EXPECT_EQ(chain(s, 0), (std::vector<u32>{8, 28}));
    EXPECT_EQ(word(s, 16), 1u);
    EXPECT_EQ(word(s, 24), 7u);
    // An integer key equal to a name's id is the same entry.
    set_u32(s, 0, IdString32("speed").id(), 1, 9);
    EXPECT_EQ(chain(s, 0).size(), 2u);
}

TEST(DynamicDataStore, ChangedSizesMoveToTheEndAndReuseFreedBlocks) {
    TestAllocator a;
    DynamicDataStore s(a);
    u32 name = IdString32("name").id(), other = IdString32("other").id();
    s.set_value(0, name, 3, 6, "hello");
    ASSERT_EQ(word(s, 0), 8u);
    EXPECT_EQ(word(s, 20), 8u);                                   // padded size
    EXPECT_EQ(memcmp(s.data().data() + 24, "hello\0\0\0", 8), 0); // padding cleared
    set_u32(s, 0, other, 2, 0);

    // A 6-byte string again: stored size 8 differs from 6, so the entry is freed and appended
    // again at the end of the chain, taking back its own 24-byte block.
    s.set_value(0, name, 3, 6, "world");
    EXPECT_EQ(chain(s, 0), (std::vector<u32>{32, 8}));
    EXPECT_EQ(s.free_head, DynamicDataStore::NONE);
    EXPECT_EQ(memcmp(s.data().data() + 24, "world\0\0\0", 8), 0);
    EXPECT_EQ(s.data().size(), 52u);

    // A 12-byte value frees the 24-byte block; the next 8-byte value of any key reuses it.
    float v3[3] = {1, 2, 3};
    s.set_value(0, name, 101, 12, v3);
    EXPECT_EQ(s.free_head, 8u);
    EXPECT_EQ(word(s, 8), 24u); // a free block keeps its whole size
    u32 size_before = s.data().size();
    float v2[2] = {4, 5};
    s.set_value(0, IdString32("v2").id(), 100, 8, v2);
    EXPECT_EQ(s.data().size(), size_before);
    EXPECT_EQ(chain(s, 0), (std::vector<u32>{32, 52, 8}));
    EXPECT_EQ(s.free_head, DynamicDataStore::NONE);
}

TEST(DynamicDataStore, AllocateTakesTheFirstExactFreeBlock) {
    TestAllocator a;
    Array<u8> bytes(a);
    bytes.resize(64);
    u32 free_head = DynamicDataStore::NONE;
    // Free list: 40 (size 24) -> 8 (size 16) -> 24 (size 16).
    auto block = [&](u32 at, u32 size, u32 next) {
        memcpy(bytes.data() + at, &size, 4);
        memcpy(bytes.data() + at + 4, &next, 4);
    };
    block(24, 16, DynamicDataStore::NONE);
    block(8, 16, 24);
    block(40, 24, 8);
    free_head = 40;
    EXPECT_EQ(DynamicData::allocate(bytes, free_head, 16), 8u);
    EXPECT_EQ(free_head, 40u);
    u32 next;
    memcpy(&next, bytes.data() + 44, 4);
    EXPECT_EQ(next, 24u);                                        // unlinked from the middle
    EXPECT_EQ(DynamicData::allocate(bytes, free_head, 20), 64u); // no match: appended
    EXPECT_EQ(bytes.size(), 84u);
    EXPECT_EQ(bytes.capacity(), 138u); // twice the capacity plus 10
    for (u32 i = 64; i < 84; ++i)
        ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(DynamicData::allocate(bytes, free_head, 24), 40u);
    EXPECT_EQ(free_head, 24u);
}

TEST(DynamicDataStore, CollectDescendsIntoTablesInChainOrder) {
    TestAllocator a;
    DynamicDataStore s(a);
    u32 none = DynamicDataStore::NONE;
    char ref1[16] = {1}, ref2[16] = {2}, ref3[16] = {3};
    s.set_value(0, 1, 106, 16, ref1);
    s.set_value(0, 2, DynamicDataStore::TABLE, 4, &none);
    u32 table = chain(s, 0)[1] + 16;
    s.set_value(table, 10, 106, 16, ref2);
    s.set_value(table, 11, 2, 4, &none);
    s.set_value(0, 3, 106, 16, ref3);

    Array<void *> out(a);
    s.collect_by_type(0, 106, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(*static_cast<char *>(out[0]), 1);
    EXPECT_EQ(*static_cast<char *>(out[1]), 2);
    EXPECT_EQ(*static_cast<char *>(out[2]), 3);

    out.clear();
    s.collect_by_type(0, DynamicDataStore::TABLE, out);
    EXPECT_EQ(out.size(), 0u);
}

TEST(DynamicDataStore, StoreOverAnExternalArray) {
    TestAllocator a;
    Array<u8> bytes(a);
    bytes.resize(8);
    u32 none = DynamicDataStore::NONE;
    memcpy(bytes.data(), &none, 4);
    DynamicDataStore s(bytes);
    set_u32(s, 0, 5, 1, 1);
    EXPECT_EQ(bytes.size(), 28u);
    EXPECT_TRUE(s.bytes.empty());
}
