/*
 * Pins down how the array grows, shrinks and releases its elements, and checks a chained hash
 * table against a plain record of which keys are present. Capacity follows one rule, the size plus
 * a quarter rounded up to a multiple of four, and several expected numbers below rest on it.
 */
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/containers/hashtable.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostra;

TEST(Array, GrowsByAQuarterInStepsOfFour) {
    Array<u32> a;
    a.PushBack(1);
    EXPECT_EQ(a.GetCapacity(), 4u);
    for (u32 i = 2; i <= 5; ++i)
        a.PushBack(i);
    EXPECT_EQ(a.GetCapacity(), 8u);
    a.Resize(100);
    // 100 + 25 = 125, rounded up to 128.
    EXPECT_EQ(a.GetCapacity(), 128u);
    EXPECT_EQ(a[4], 5u);
    EXPECT_TRUE(a.Reserve(50)); // below the capacity: nothing
    EXPECT_EQ(a.GetCapacity(), 128u);
    a.Resize(10);
    EXPECT_EQ(a.GetCapacity(), 128u); // never shrinks
    a.Clear();
    EXPECT_EQ(a.GetCapacity(), 128u);

    Array<u32, StatId_MemGeneral, true> s;
    s.Resize(100);
    s.Resize(10);
    // With the last template argument true, Resize also gives storage back: 10 + 2 = 12, already a
    // multiple of four.
    EXPECT_EQ(s.GetCapacity(), 12u);
    s.Resize(0);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(Array, CopiesOwnTheirStorageAndPushBackMayReadItself) {
    Array<u32> a;
    for (u32 i = 0; i < 8; ++i)
        a.PushBack(i);
    Array<u32> b(a);
    EXPECT_EQ(b.GetCapacity(), 12u); // 8 + 2, raised to a multiple of 4
    EXPECT_NE(b.GetData(), a.GetData());
    a.Resize(12);
    a.PushBack(a[3]); // the source moves with the storage
    EXPECT_EQ(a.Back(), 3u);
}

TEST(Array, AppendMayReadItsOwnStorage) {
    Array<u32> a;
    for (u32 i = 0; i < 8; ++i)
        a.PushBack(i);
    ASSERT_EQ(a.GetCapacity(), 8u);
    // Going from 8 to 14 elements exceeds the capacity, so the source range must stay readable
    // until it has been copied.
    ASSERT_TRUE(a.Append(a.GetData() + 2, 6)); // the storage moves while the source is read
    const std::vector<u32> expected = {0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(std::vector<u32>(a.begin(), a.end()), expected);
}

// Sizes whose growth sums wrap are refused and leave the array as it was.
TEST(Array, GrowthThatWouldWrapIsRefused) {
    Array<u32> a;
    a.PushBack(7);
    // With a 64-bit uptr, the third value plus its quarter wraps to exactly 0. The last is 2^62:
    // its growth sum fits, but four bytes per element overflow the size in bytes.
    const uptr huge[] = {~uptr(0), ~uptr(0) - 2, uptr(0xCCCCCCCCCCCCCCCDull), ~uptr(0) / 4 + 1};
    for (uptr n : huge) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(a.Resize(n));
        EXPECT_FALSE(a.Reserve(n));
        EXPECT_FALSE(a.Append(a.GetData(), n));
        EXPECT_EQ(a.GetSize(), 1u);
        EXPECT_EQ(a.GetCapacity(), 4u);
        EXPECT_EQ(a[0], 7u);
    }
    Array<u8> bytes;
    EXPECT_FALSE(bytes.Reserve(~uptr(0)));
    EXPECT_EQ(bytes.GetCapacity(), 0u);
}

namespace {
std::vector<int> s_released;
struct Tracked : RefCountImpl {
    explicit Tracked(int id_) : id(id_) {}
    ~Tracked() override { s_released.push_back(id); }
    int id;
};
} // namespace

TEST(Array, RemovedCountedPointersAreReleasedLastFirst) {
    s_released.clear();
    {
        Array<Ptr<Tracked>> a;
        for (int i = 0; i < 5; ++i) {
            Ptr<Tracked> p;
            p.Adopt(new Tracked(i));
            // The local pointer ends with each pass, leaving the array as sole owner; Resize below
            // therefore destroys the objects at once.
            a.PushBack(p);
        }
        a.Resize(2);
        EXPECT_EQ(s_released, (std::vector<int>{4, 3, 2}));
    }
    EXPECT_EQ(s_released, (std::vector<int>{4, 3, 2, 1, 0}));
}

namespace {
struct BadHash {
    static u32 Hash(u32 key) { return key % 3; } // many collisions, chains across homes
};
} // namespace

template <bool HomeSlots> void KeepChainsThroughCollisionsRemovalsAndGrowth() {
    HashTable<u32, u32, BadHash, HomeSlots> t;
    t.Clear(); // no block: nothing
    std::vector<bool> present(200, false);
    for (u32 round = 0; round < 3; ++round) {
        // Keys of one round share the same remainder by 3, so they all collide on a single hash
        // value.
        for (u32 k = round; k < 200; k += 3) {
            ASSERT_TRUE(t.Insert(k, k * 10));
            present[k] = true;
        }
        // Removal meets both present and absent keys: in round 0, 21 is there but 7 is not, and
        // Remove must report which.
        for (u32 k = 0; k < 200; k += 7) {
            EXPECT_EQ(t.Remove(k), present[k]);
            present[k] = false;
        }
        for (u32 k = 0; k < 200; ++k) {
            const u32 *v = t.Find(k);
            // The cast turns the proxy object of vector<bool> into a real bool for the comparison.
            ASSERT_EQ(v != nullptr, bool(present[k])) << k;
            if (v) {
                ASSERT_EQ(*v, k * 10);
            }
        }
    }
    u32 count = 0;
    t.ForEach([&](u32, u32) { ++count; });
    EXPECT_EQ(count, t.GetCount());
    // True for a power of two: 64 & 63 is 0, while 48 & 47 is 32.
    EXPECT_EQ(t.GetBucketCount() & (t.GetBucketCount() - 1), 0u);
    t.Clear();
    EXPECT_EQ(t.Find(1), nullptr);
}

TEST(HashTable, KeepsChainsThroughCollisionsRemovalsAndGrowth) {
    KeepChainsThroughCollisionsRemovalsAndGrowth<false>();
    KeepChainsThroughCollisionsRemovalsAndGrowth<true>();
}
