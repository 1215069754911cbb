/*
 * Checks the table of statistic descriptors and the bag that stores values by statistic id.
 * Descriptors form a tree through firstChild and nextSibling, and the bag uses that tree to sum
 * memory values upwards and to iterate over a subtree. Values live in a limited buffer, in pages
 * of 16 ids that are created on first use. An id without a value therefore reads as null, which
 * differs from a value of zero.
 */
#include "wendralruntime/base/stats.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostra;

namespace {
// The id must be a memory statistic that already has a value in the bag: GetValue gives null
// otherwise, and neither that nor the type is checked here.
const MemoryStat &Mem(const StatBag &bag, u32 id) {
    return *static_cast<const MemoryStat *>(bag.GetValue(id));
}
} // namespace

TEST(StatRegistry, TreeIsLinkedInRegistrationOrder) {
    const StatDescriptor *memory = GetStatDescriptor(1);
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->name, "Memory");
    std::vector<u32> children;
    for (const StatDescriptor *c = memory->firstChild; c; c = c->nextSibling)
        children.push_back(c->id);
    EXPECT_EQ(children, (std::vector<u32>{2, 3, 4, 5, 6, 64, 128, 192, 256, 320, 384, 448, 512}));
    EXPECT_STREQ(GetStatDescriptor(StatId_Blob)->name, "Blob");
    EXPECT_EQ(GetStatDescriptor(138), nullptr);
    EXPECT_EQ(GetStatDescriptor(5000), nullptr);
    EXPECT_EQ(GetStatType(16), nullptr); // a group has no value
    EXPECT_EQ(GetStatType(17)->GetType(), StatType_Counter);
}

TEST(StatBag, AddsAllocationsAndMerges) {
    StatBag bag;
    EXPECT_TRUE(bag.AddAllocation(193, 100, 80));
    EXPECT_TRUE(bag.AddAllocation(193, 50, 40));
    EXPECT_EQ(Mem(bag, 193).allocated, 150u);
    EXPECT_EQ(Mem(bag, 193).used, 120u);
    EXPECT_EQ(Mem(bag, 193).allocCount, 2u);

    const MemoryStat m{7, 9, 1};
    EXPECT_TRUE(bag.MergeMax(194, &m)); // no value yet: stored as it is
    EXPECT_EQ(Mem(bag, 194).allocated, 7u);
    // Merging works field by field, so the result can mix both inputs: for 194 the maximum of {7,
    // 9} and {3, 20} is {7, 20}, and for 195 the minimum is {3, 9}.
    const MemoryStat low{3, 20, 0};
    bag.MergeMax(194, &low);
    bag.MergeMin(195, &low);
    bag.MergeMin(195, &m);
    EXPECT_EQ(Mem(bag, 194).allocated, 7u);
    EXPECT_EQ(Mem(bag, 194).used, 20u);
    EXPECT_EQ(Mem(bag, 195).allocated, 3u);
    EXPECT_EQ(Mem(bag, 195).used, 9u);

    // ResetValues zeroes the values but keeps them present, while Clear removes them so that
    // GetValue gives null.
    bag.ResetValues();
    EXPECT_EQ(Mem(bag, 193).allocated, 0u);
    bag.Clear();
    EXPECT_EQ(bag.GetValue(193), nullptr);

    const u64 one = 1;
    EXPECT_FALSE(bag.Add(16, &one));   // group: no type
    EXPECT_FALSE(bag.Add(4096, &one)); // out of range
    EXPECT_FALSE(bag.Add(138, &one));  // not registered
    EXPECT_EQ(bag.GetUsed(), 0u);
}

TEST(StatBag, PacksPagesAndValuesAndRefusesWhenFull) {
    StatBag bag;
    for (u32 id = 0; id < 16; ++id)
        ASSERT_TRUE(bag.AddMemory(id, 1, 1, 1));
    EXPECT_EQ(bag.GetUsed(), 32u + 16 * 24);
    // Id 16 starts a second page, which costs 32 bytes on top of the 24 for the value. AddMemory
    // stores it although this id is a group without a type, which Add refuses.
    bag.AddMemory(16, 1, 1, 1);
    EXPECT_EQ(bag.GetUsed(), 32u + 16 * 24 + 32 + 24);

    // After the first value 56 of the 64 bytes are taken. The 8 left are too few for another value
    // of 24 or for a page with its value, 56.
    StatBag tiny(nullptr, 64);
    EXPECT_TRUE(tiny.AddMemory(2, 1, 1, 1)); // page 32 + value 24
    EXPECT_FALSE(tiny.AddMemory(3, 1, 1, 1));
    EXPECT_FALSE(tiny.AddMemory(40, 1, 1, 1)); // page and value would not fit: nothing stored
    EXPECT_EQ(tiny.GetUsed(), 56u);
    EXPECT_EQ(tiny.GetValue(40), nullptr);
}

TEST(StatBag, AccumulatesMemoryTreeAndIterates) {
    StatBag bag;
    bag.AddMemory(129, 10, 8, 1);
    // Creates the missing values of the parents: 129 is summed into 128, and that into 1.
    bag.AccumulateTree();
    EXPECT_EQ(Mem(bag, 128).allocated, 10u);
    EXPECT_EQ(Mem(bag, 128).allocCount, 1u);
    EXPECT_EQ(Mem(bag, 1).allocated, 10u);
    EXPECT_EQ(Mem(bag, 1).used, 8u);
    EXPECT_EQ(bag.GetValue(192), nullptr); // "Data" does not sum its children

    const u64 v = 5;
    // Added in descending order to show that iteration goes by id, not by insertion.
    bag.Add(21, &v);
    bag.Add(17, &v);
    std::vector<u32> summary;
    for (StatBagIterator it(bag, 16); it.IsValid(); it.Next())
        summary.push_back(it.GetId());
    EXPECT_EQ(summary, (std::vector<u32>{17, 21}));
    std::vector<u32> all;
    for (StatBagIterator it(bag); it.IsValid(); it.Next())
        all.push_back(it.GetId());
    EXPECT_EQ(all, (std::vector<u32>{1, 17, 21, 128, 129}));

    StatBag copy(bag);
    EXPECT_EQ(Mem(copy, 129).used, 8u);
    StatValue sv{};
    // Index 1 picks the second field of the memory statistic, its used size.
    GetStatType(129)->GetStat(copy.GetValue(129), sv, 1);
    EXPECT_STREQ(sv.name, "Used");
    EXPECT_EQ(sv.value, 8u);
}
