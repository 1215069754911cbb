/*
 * Checks the registry that turns blob type ids into descriptors, and the BlobTypeMap laid out
 * after it. An id packs three numbers: bits 0 to 7 are the slot, bits 8 to 15 the category and
 * bits 16 to 23 the name space, so 1280 is slot 0 of category 5. A category builder's Register
 * adds its category, which then owns the descriptors given to it in DoBuild. The test builders
 * here add or repeat categories to show what happens to duplicates. The map accepts values only
 * for categories that are registered.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypemap.h"
#include "wendralruntime/blob/blobtypes.h"

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using BlobRegistryTest = BaseSystemTest;

// Probes all 65536 ids of name space 0 and counts those with a descriptor.
u32 CountDescriptors() {
    u32 n = 0;
    for (u32 category = 0; category < 256; ++category)
        for (u32 e = 0; e < 256; ++e)
            if (BlobRegistry::GetBlobTypeDescriptor(category * 256 + e)) ++n;
    return n;
}

// Counts its destructions; answers a fixed id.
struct CountedDescriptor final : IBlobTypeDescriptor {
    BlobTypeId id;
    int *destroyed;
    // The counter belongs to the caller and is written in the destructor, so it has to outlive
    // each descriptor.
    CountedDescriptor(BlobTypeId id_, int *destroyed_) : id(id_), destroyed(destroyed_) {}
    ~CountedDescriptor() override { ++*destroyed; }
    BlobTypeId GetBlobTypeId() const override { return id; }
    const char *GetBlobTypeName() const override { return "Counted"; }
    u32 GetBlobTypeVersion() const override { return 7; }
    bool DoSwapEndianness(Endianness, void *, u32) const override { return false; }
    bool IsNativeBlobIntact(const void *, u32) const override { return true; }
    IBlobTypeDescriptor *CreateDescriptor() const override { return nullptr; }
    BlobHandler *CreateBlobHandler() const override { return nullptr; }
};

// Registers category 9 of name space 0 with room for two types, but gives both descriptors the id
// 9 * 256 = 2304, so they compete for slot 0.
struct TwoOfEnumZero final : BlobCategoryBuilder {
    int *destroyed;
    explicit TwoOfEnumZero(int *d) : BlobCategoryBuilder(0, 9, 2), destroyed(d) {}
    void DoBuild(BlobCategory &c) override {
        c.AddDescriptor(new CountedDescriptor(9 * 256, destroyed));
        c.AddDescriptor(new CountedDescriptor(9 * 256, destroyed));
    }
};

// Category 6 is already taken by the regular types; the flag shows whether DoBuild was called
// despite that.
struct RepeatCategorySix final : BlobCategoryBuilder {
    bool built = false;
    RepeatCategorySix() : BlobCategoryBuilder(0, 6, 1) {}
    void DoBuild(BlobCategory &) override { built = true; }
};
} // namespace

TEST_F(BlobRegistryTest, HoldsEveryTypeOfTheTable) {
    EXPECT_EQ(CountDescriptors(), 111u);
    struct Row {
        BlobTypeId id;
        const char *name;
        u32 version;
    };
    // A sample from the first, middle and last slots of several categories. For example, 276 is 1
    // * 256 + 20 and 1796 is 7 * 256 + 4.
    const Row rows[] = {
        {0, "NavCellBlob", 1},
        {5, "BlobFieldArray", 0},
        {10, "TagVolumeBlob", 106},
        {19, "AbstractDataIndex", 0},
        {260, "PathBlob", 1},
        {263, "BotConfigBlob", 4},
        {276, "DatabaseBindingBlob", 105},
        {290, "ShortcutTrajectoryConfigBlob", 1},
        {512, "DisplayListBlob", 1},
        {768, "EndOfFrameBlob", 2},
        {782, "GameCameraAttitudeBlob", 0},
        {1024, "BoundaryGraphBlob", 2},
        {1031, "InputTileBlob", 0},
        {1039, "GeneratorAbstractGraphParametersBlob", 0},
        {1280, "SdkVersionBlob", 0},
        {1283, "ColDataRawBlob", 0},
        {1537, "AStarQueryBlob", 3},
        {1552, "CollisionRayCastQueryBlob", 0},
        {1796, "ColDataSectorDescriptorBlob", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        IBlobTypeDescriptor *d = BlobRegistry::GetBlobTypeDescriptor(row.id);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetBlobTypeName(), row.name);
        EXPECT_EQ(d->GetBlobTypeId(), row.id);
        EXPECT_EQ(d->GetBlobTypeVersion(), row.version);
        Ptr<BlobHandler> handler;
        // Adopt takes over the reference the new handler starts with, which is why the count below
        // is 1 and not 2.
        handler.Adopt(d->CreateBlobHandler());
        EXPECT_STREQ(handler->GetBlobTypeName(), row.name);
        EXPECT_EQ(handler->GetBlobTypeId(), row.id);
        EXPECT_EQ(handler->GetBlobTypeVersion(), row.version);
        EXPECT_EQ(handler->GetBlob(), nullptr);
        EXPECT_EQ(handler->GetRefCount(), 1);
        Ptr<IBlobTypeDescriptor> copy;
        // A handler can produce a descriptor of its own type again; this one is a separate object
        // that the test must release, hence the Ptr.
        copy.Adopt(handler->CreateDescriptor());
        EXPECT_EQ(copy->GetBlobTypeId(), row.id);
    }
    // A registered id with bits 24-31 set is the same type.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(0x7F000000u | 1280),
              BlobRegistry::GetBlobTypeDescriptor(1280));
}

TEST_F(BlobRegistryTest, MissingTypesAreNullAndLoggedOnlyWhenAsked) {
    // 1029 is slot 5 of category 4, a category that exists.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1029, 1), nullptr); // empty slot: never logged
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1030, 3), nullptr);
    // 1300 is slot 20 of category 5.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1300, 1), nullptr); // beyond the type count
    // 65536 is the first id of name space 1, and 2048 the first of category 8; neither is
    // registered. With 0 for the name space and 2 for the category, both lookups stay silent.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(65536, 0), nullptr);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(2048, 2), nullptr);
    EXPECT_TRUE(log.seen.empty());

    // The same two ids with 1 and 3 as second argument: now each lookup still answers null but
    // also logs an error.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(65536, 1), nullptr);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(2048, 3), nullptr);
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].first, LogMessageId_Error);
    EXPECT_EQ(log.seen[0].second.rfind("Error: Cannot find BlobNameSpace 1 [blobregistry.cpp:", 0), 0u);
    EXPECT_EQ(log.seen[1].second.rfind("Error: Cannot find BlobCategory 8 in BlobNameSpace 0 [", 0), 0u);
}

TEST_F(BlobRegistryTest, RegisteringTwiceKeepsTheFirstCategory) {
    // 1536 is slot 0 of category 6. Getting the same pointer after the second registration proves
    // that the first category was left in place.
    IBlobTypeDescriptor *before = BlobRegistry::GetBlobTypeDescriptor(1536);
    RepeatCategorySix again;
    again.Register();
    EXPECT_FALSE(again.built);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(1536), before);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second.rfind("Error: BlobCategory 6 is already created in BlobNameSpace 0 [", 0),
              0u);
}

TEST_F(BlobRegistryTest, ASecondTypeOfTheSameEnumReplacesTheFirst) {
    int destroyed = 0;
    // The builder is a temporary and is gone after this statement; the descriptor that remains
    // belongs to the category. Adding the second one destroyed the first, so the counter stands at
    // 1.
    TwoOfEnumZero(&destroyed).Register();
    EXPECT_EQ(destroyed, 1);
    ASSERT_NE(BlobRegistry::GetBlobTypeDescriptor(9 * 256), nullptr);
    // The slot comes from the id and not from the order of adding, so slot 1 stays empty although
    // two types were announced.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(9 * 256 + 1), nullptr);
    // Destroys the remaining descriptor too, while the local counter it writes to is still in
    // scope.
    BlobRegistry::Destroy();
    EXPECT_EQ(destroyed, 2);
    BlobRegistry::Create();
    // Create alone gives a registry without types; even id 0 is unknown until categories are
    // registered again.
    EXPECT_EQ(CountDescriptors(), 0u);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(0), nullptr);
}

TEST_F(BlobRegistryTest, TypeMapFollowsTheRegistryLayout) {
    // The map stores the pointers it is given, so the ints only serve as distinct addresses.
    BlobTypeMap<int> map;
    int a = 1, b = 2, c = 3;
    EXPECT_FALSE(map.Insert(2048, &a)); // category 8 is not registered
    EXPECT_FALSE(map.Insert(65536, &a));
    EXPECT_EQ(map.Find(2048), nullptr);

    BlobTypeMap<int>::Iterator empty(map);
    EXPECT_EQ(empty.Next(), nullptr);
    // All bits set stands for no current type, both on an empty map and after the last value.
    EXPECT_EQ(empty.GetTypeId(), 0xFFFFFFFFu);

    ASSERT_TRUE(map.Insert(1280, &a));
    EXPECT_EQ(map.Find(1280), &a);
    // 1281 shares its category with the stored value and 0 does not; both must be null.
    EXPECT_EQ(map.Find(1281), nullptr);
    EXPECT_EQ(map.Find(0), nullptr);
    BlobTypeMap<int>::Iterator one(map);
    EXPECT_EQ(one.Next(), &a);
    EXPECT_EQ(one.GetTypeId(), 1280u);
    EXPECT_EQ(one.Next(), nullptr);
    EXPECT_EQ(one.GetTypeId(), 0xFFFFFFFFu);

    BlobTypeMap<int> other;
    // 3 is in category 0 and 1552 is slot 16 of category 6, so neither meets the 1280 already in
    // map.
    ASSERT_TRUE(other.Insert(3, &b));
    ASSERT_TRUE(other.Insert(1552, &c));
    EXPECT_TRUE(map.HasNoCommonType(other));
    map.InsertAll(other);
    EXPECT_FALSE(map.HasNoCommonType(other));
    std::vector<std::pair<BlobTypeId, int *>> seen;
    BlobTypeMap<int>::Iterator all(map);
    while (int *p = all.Next())
        seen.emplace_back(all.GetTypeId(), p);
    // Name-space entries in creation order, then categories and slots by number.
    const std::vector<std::pair<BlobTypeId, int *>> expected = {{3, &b}, {1280, &a}, {1552, &c}};
    // 1280 was inserted first but comes second: the order follows the ids, not the insertions.
    EXPECT_EQ(seen, expected);

    map.ClearValues();
    EXPECT_EQ(map.Find(1280), nullptr);
    // Only the types with a value count as common, so after clearing, the entries that remain do
    // not clash with other.
    EXPECT_TRUE(map.HasNoCommonType(other));
    EXPECT_TRUE(map.Insert(1280, &a)); // the entries stayed
}
