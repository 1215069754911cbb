/*
 * Checks the two cost tables that tell path finding whether a layer or a smart object may be
 * crossed and at what multiplier. Both treat an unknown id as allowed and leave the caller's cost
 * untouched, and both remember the multiplier of a forbidden id so that allowing it again restores
 * it. The smart-object tests also look inside the hash table, at its growth and at its collision
 * chains. Expected log messages are read from the log that the base fixture captures.
 */
#include "wendralgamekit/gamekitnavtaglayercosttable.h"
#include "wendralgamekit/gamekitsmartobjectcosttable.h"

#include "../support/basesystemtest.h"

#include <vector>

using namespace Ostra;

namespace {

class CostTables : public navtest::BaseSystemTest {};

constexpr u32 NoId = 0xFFFFFFFF;

} // namespace

TEST_F(CostTables, LayerTableForbidsAllowsAndRestoresMultipliers) {
    Ptr<NavTagLayerCostTable> t;
    t.Adopt(new NavTagLayerCostTable());
    float cost = 7.0f;
    // No multiplier is set yet, so each lookup succeeds without writing to cost, and the 7 put
    // there beforehand survives.
    for (u32 layer : {0u, 3u, 31u, 40u, NoId})
        EXPECT_TRUE(t->GetLayerCostMultiplier(layer, &cost));
    EXPECT_EQ(cost, 7.0f);

    t->SetLayerCostMultiplier(3, 2.5f);
    t->ForbidLayer(3);
    EXPECT_FALSE(t->GetLayerCostMultiplier(3, &cost));
    EXPECT_FALSE(t->GetLayerCostMultiplier(3, nullptr));
    t->AllowLayer(3);
    EXPECT_TRUE(t->GetLayerCostMultiplier(3, &cost));
    EXPECT_EQ(cost, 2.5f);

    // A multiplier of zero forbids the layer. It is stored as -1, so allowing the layer later
    // gives the neutral 1.
    t->SetLayerCostMultiplier(40, 0.0f);
    EXPECT_EQ(*t->FindEntry(40), -1.0f);
    EXPECT_FALSE(t->GetLayerCostMultiplier(40, &cost));
    t->AllowLayer(40);
    EXPECT_TRUE(t->GetLayerCostMultiplier(40, &cost));
    EXPECT_EQ(cost, 1.0f);

    // A negative multiplier forbids the layer but keeps its magnitude: -3 comes back as 3.
    t->SetLayerCostMultiplier(7, -3.0f);
    EXPECT_EQ(t->GetAllowedLayersMask() & (1u << 7), 0u);
    t->AllowLayer(7);
    EXPECT_TRUE(t->GetLayerCostMultiplier(7, &cost));
    EXPECT_EQ(cost, 3.0f);

    const uptr entries = t->GetEntryCount();
    // Allowing a layer that was never set must not create an entry.
    t->AllowLayer(50);
    EXPECT_EQ(t->GetEntryCount(), entries);

    NavTagLayerCostTable copy(*t);
    EXPECT_EQ(copy.GetEntryCount(), entries);
    copy.Reset();
    EXPECT_EQ(copy.GetEntryCount(), 0u);
    EXPECT_EQ(copy.GetAllowedLayersMask(), 0xFFFFFFFFu);
}

TEST_F(CostTables, LayerTableRefusesTheNoLayerId) {
    NavTagLayerCostTable t;
    // Setting the neutral 1 on the reserved id is accepted silently; another multiplier is logged
    // and dropped.
    t.SetLayerCostMultiplier(NoId, 1.0f);
    EXPECT_TRUE(log.seen.empty());
    t.SetLayerCostMultiplier(NoId, 2.0f);
    EXPECT_TRUE(log.Saw("Cannot add LayerID OvUInt32MAXVAL"));
    t.ForbidLayer(NoId);
    EXPECT_EQ(t.GetEntryCount(), 0u);
    float cost = 5.0f;
    EXPECT_TRUE(t.GetLayerCostMultiplier(NoId, &cost));
    EXPECT_EQ(cost, 5.0f);
}

TEST_F(CostTables, SmartObjectTableGrowsAtLoadAboveFourFifths) {
    SmartObjectCostTable t;
    EXPECT_EQ(t.GetTable().GetBucketCount(), 0u);
    // The expected counts fit a load check made before the insertion: the seventh id finds 6/8 =
    // 0.75 and stays, the eighth finds 7/8 = 0.875, above 0.8, and doubles the table.
    for (u32 id = 1; id <= 7; ++id) {
        t.SetCost(id, 1.0f);
        EXPECT_EQ(t.GetTable().GetBucketCount(), 8u) << id;
    }
    t.SetCost(8, 1.0f);
    EXPECT_EQ(t.GetTable().GetBucketCount(), 16u);
    for (u32 id = 1; id <= 8; ++id)
        EXPECT_TRUE(t.Contains(id));
}

TEST_F(CostTables, SmartObjectChainsKeepEveryIdAfterErasingTheHead) {
    SmartObjectCostTable t;
    t.SetCost(1000, 1.0f); // first slot, grows nothing below
    // Ids sharing one home index in a table of 8 slots.
    const u64 home = SmartObjectCostTable::IdHasher::Hash(1000) & 7;
    std::vector<u32> chain;
    for (u32 id = 0; chain.size() < 3; ++id)
        if (id != 1000 && (SmartObjectCostTable::IdHasher::Hash(id) & 7) == home) chain.push_back(id);
    for (u32 id : chain)
        t.SetCost(id, float(id + 1));
    // Four entries must not have grown the table, because home was computed with the mask for 8
    // slots.
    ASSERT_EQ(t.GetTable().GetBucketCount(), 8u);
    u32 atHome = NoId;
    t.GetTable().ForEachSlot([&](uptr slot, u32 id) {
        if (slot == home) atHome = id;
    });
    EXPECT_EQ(atHome, chain.back()); // the newest entry takes the home slot
    // Erasing the entry in the home slot and then the oldest one must leave the rest of the chain
    // reachable. Each cost is id + 1, so a mixed-up entry would show.
    t.Unset(chain.back());
    t.Unset(1000);
    for (u32 id : {chain[0], chain[1]}) {
        float cost = 0.0f;
        EXPECT_TRUE(t.GetCost(id, &cost));
        EXPECT_EQ(cost, float(id + 1));
    }
    EXPECT_FALSE(t.Contains(1000));
}

TEST_F(CostTables, SmartObjectTableAllowsUnknownIdsAndRestoresForbidden) {
    SmartObjectCostTable t;
    float cost = 4.0f;
    EXPECT_TRUE(t.GetCost(9, &cost)); // no table: silent
    EXPECT_TRUE(log.seen.empty());
    t.Forbid(9);
    EXPECT_FALSE(t.GetCost(9, &cost));
    t.Allow(9);
    EXPECT_TRUE(t.GetCost(9, &cost));
    EXPECT_EQ(cost, 1.0f);
    t.SetCost(5, -2.0f);
    EXPECT_FALSE(t.GetCost(5, nullptr));
    t.Allow(5);
    EXPECT_TRUE(t.GetCost(5, &cost));
    EXPECT_EQ(cost, 2.0f);

    cost = 4.0f;
    EXPECT_TRUE(t.GetCost(77, &cost));
    EXPECT_TRUE(t.GetCost(77, &cost));
    EXPECT_EQ(cost, 4.0f);
    int notFound = 0;
    // The message is expected once per lookup, so two lookups of 77 give two.
    for (const auto &s : log.seen)
        notFound +=
            s.second.find("SmartObject with ID(77) not found, it will be ignored") != std::string::npos;
    EXPECT_EQ(notFound, 2);
    EXPECT_TRUE(t.GetCost(NoId, &cost));
}
