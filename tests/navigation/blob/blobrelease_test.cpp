/*
 * Checks who releases what in the blob layer, and in which order. The first test registers a
 * category whose descriptors write their ids into a shared vector as they are destroyed, so
 * clearing the registry exposes the release order. The second follows the reference count of a
 * handler held both by a local handle and by an aggregate.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

#include <vector>

using namespace Ostra;

namespace {
using BlobReleaseTest = navtest::BaseSystemTest;

// Records the order in which descriptors die.
struct OrderedDescriptor final : IBlobTypeDescriptor {
    BlobTypeId id;
    std::vector<BlobTypeId> *deaths;
    OrderedDescriptor(BlobTypeId id_, std::vector<BlobTypeId> *d) : id(id_), deaths(d) {}
    // The vector is borrowed: the registry has to release its descriptors before the test's local
    // vector goes out of scope.
    ~OrderedDescriptor() override { deaths->push_back(id); }
    BlobTypeId GetBlobTypeId() const override { return id; }
    const char *GetBlobTypeName() const override { return "Ordered"; }
    u32 GetBlobTypeVersion() const override { return 0; }
    bool DoSwapEndianness(Endianness, void *, u32) const override { return false; }
    bool IsNativeBlobIntact(const void *, u32) const override { return true; }
    IBlobTypeDescriptor *CreateDescriptor() const override { return nullptr; }
    BlobHandler *CreateBlobHandler() const override { return nullptr; }
};

struct Category final : BlobCategoryBuilder {
    std::vector<BlobTypeId> *deaths;
    // Id of slot 0. Name space 5 and category 7 give (5 << 16) | (7 << 8) = 0x050700, which leaves
    // the low byte for the slot.
    u32 base;
    Category(u32 nameSpace, u32 category, std::vector<BlobTypeId> *d)
        : BlobCategoryBuilder(nameSpace, category, 3), deaths(d), base((nameSpace << 16) | (category << 8)) {}
    void DoBuild(BlobCategory &c) override {
        c.AddDescriptor(new OrderedDescriptor(base + 0, deaths));
        c.AddDescriptor(new OrderedDescriptor(base + 2, deaths)); // slot 1 stays empty
    }
};
} // namespace

TEST_F(BlobReleaseTest, NameSpaceReleasesItsOnlyCategoryLastToFirstAndClearEmptiesTheRegistry) {
    std::vector<BlobTypeId> deaths;
    BlobRegistry *registry = BlobRegistry::GetInstance();
    const uptr before = registry->GetNameSpaceCount();
    Category seven(5, 7, &deaths);
    seven.Register();
    ASSERT_EQ(registry->GetNameSpaceCount(), before + 1);
    EXPECT_NE(BlobRegistry::GetBlobTypeDescriptor(0x050702), nullptr);

    Category tooHigh(5, 100, &deaths); // no slot for it
    tooHigh.Register();
    EXPECT_TRUE(log.Saw("BlobCategory 100 cannot be created"));
    // Category 100 is 0x64, so its slot 0 would have had this id.
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(0x056400), nullptr);
    EXPECT_TRUE(deaths.empty()); // refused before anything was built

    registry->Clear();
    // Slot 2 goes before slot 0, and the empty slot between them is passed over.
    EXPECT_EQ(deaths, (std::vector<BlobTypeId>{0x050702, 0x050700}));
    EXPECT_EQ(registry->GetNameSpaceCount(), 0u);
    EXPECT_EQ(BlobRegistry::GetBlobTypeDescriptor(0x000100), nullptr);
    registry->Clear(); // an empty registry clears again without harm
}

TEST_F(BlobReleaseTest, HandlerHeldElsewhereSurvivesItsAggregateOneCountLower) {
    Ptr<BlobHandler> kept;
    kept.Adopt(new TypedBlobHandler<OvGuid>());
    {
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        aggregate->AddBlobHandler(kept.Get());
        // Destroyed before the aggregate, as it is declared later, so the aggregate drops the last
        // count on this handler.
        Ptr<BlobHandler> other;
        other.Adopt(new TypedBlobHandler<OvGuid>());
        aggregate->AddBlobHandler(other.Get());
        // One count for the local handle and one for the aggregate; Adopt took over the initial
        // count without adding to it.
        EXPECT_EQ(kept->GetRefCount(), 2);
    }
    EXPECT_EQ(kept->GetRefCount(), 1);
}
