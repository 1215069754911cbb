#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/guidcompoundmap.h"
#include "wendralruntime/blob/blobhandler.h"

#include <random>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using GuidCompoundTest = BaseSystemTest;

OvGuid G(u8 first, u8 last = 0) {
    OvGuid g;
    g.m_bytes[0] = first;
    g.m_bytes[15] = last;
    return g;
}

GuidCompound Compound(std::initializer_list<OvGuid> guids, u32 stamp = 0) {
    GuidCompound c;
    for (const OvGuid &g : guids)
        c.AppendGuid(g);
    c.m_timeStamp = stamp;
    return c;
}

struct Element {
    GuidCompound compound;
    const GuidCompound &GetGuidCompound() const { return compound; }
};
} // namespace

TEST_F(GuidCompoundTest, CompoundsCompareByCountThenGuidsThenStamp) {
    GuidCompound ab = Compound({G(1), G(2)});
    GuidCompound ba = Compound({G(2), G(1)});
    EXPECT_FALSE(ab.IsEqual(ba));
    ba.Sort();
    EXPECT_TRUE(ab.IsEqual(ba));
    EXPECT_EQ(ab.GetHash(), ba.GetHash());

    // Unsigned bytes: 0x80 sorts after 0x7F.
    EXPECT_TRUE(Compound({G(0x7F)}).IsLess(Compound({G(0x80)})));
    // One GUID is less than two, whatever the GUIDs.
    EXPECT_TRUE(Compound({G(0xFF, 0xFF)}).IsLess(Compound({G(0), G(0)})));
    EXPECT_FALSE(Compound({G(0), G(0)}).IsLess(Compound({G(0xFF)})));
    // Equal GUIDs: the stamp decides, but IsEqual ignores it.
    EXPECT_TRUE(Compound({G(1)}, 5).IsLess(Compound({G(1)}, 7)));
    EXPECT_TRUE(Compound({G(1)}, 5).IsEqual(Compound({G(1)}, 7)));

    GuidCompound c;
    c.AddGuid(G(3));
    c.AddGuid(G(3));
    c.AppendGuid(G(3));
    EXPECT_EQ(c.m_guids.GetSize(), 2u);
    EXPECT_TRUE(c.Contains(G(3)));
    EXPECT_FALSE(c.Contains(G(4)));

    // The hash runs over the bytes from the last: 5381 * 65599 + 0 ... for one zero GUID but its
    // first byte.
    u64 h = 5381;
    for (int i = 15; i >= 0; --i)
        h = h * 65599 + (i == 0 ? 9 : 0);
    EXPECT_EQ(Compound({G(9)}, 123).GetHash(), h);
}

TEST_F(GuidCompoundTest, TheBlobFormKeepsGuidsAndStamp) {
    const GuidCompound c = Compound({G(4, 1), G(5, 2), G(6, 3)}, 77);
    GuidCompoundBlobBuilder builder(c);
    Ptr<BlobHandler> handler; // the record is no blob type of its own: any handler holds its bytes
    handler.Adopt(new TypedBlobHandler<ActiveGuidsBlob>());
    GuidCompoundBlob *blob = builder.Build(*handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(handler->GetDeepSize(), 12u + 3 * 16);
    GuidCompound back;
    back.InitFromBlob(*blob);
    EXPECT_TRUE(back.IsEqual(c));
    EXPECT_EQ(back.m_timeStamp, 77u);
}

TEST_F(GuidCompoundTest, TheMapKeysOnGuidsAndStampAndSortsItsValues) {
    GuidCompoundMap<Element> *map = GuidCompoundMap<Element>::Create();
    EXPECT_EQ(map->GetSortedValues().GetSize(), 0u);
    EXPECT_TRUE(map->NeedsSorting());

    Element five{Compound({G(1)}, 5)}, seven{Compound({G(1)}, 7)}, again{Compound({G(1)}, 5)};
    map->Add(&seven);
    map->Add(&five);
    map->Add(&again); // present: nothing changes
    EXPECT_EQ(map->GetCount(), 2u);
    EXPECT_EQ(map->Find(Compound({G(1)}, 5)), &five);
    EXPECT_EQ(map->Find(Compound({G(1)}, 7)), &seven);
    EXPECT_EQ(map->Find(Compound({G(1)}, 6)), nullptr);

    // Many values, inserted shuffled, come back in IsLess order; growth keeps every key.
    std::vector<Element> many(200);
    std::mt19937 random(7);
    for (u32 i = 0; i < many.size(); ++i) {
        many[i].compound = i % 3 ? Compound({G(u8(random())), G(u8(i))}, i) : Compound({G(u8(i))}, i);
        map->Add(&many[i]);
    }
    for (Element &e : many)
        EXPECT_EQ(map->Find(e.compound), &e);
    const Array<Element *> &sorted = map->GetSortedValues();
    ASSERT_EQ(sorted.GetSize(), many.size() + 2);
    EXPECT_FALSE(map->NeedsSorting());
    for (uptr i = 1; i < sorted.GetSize(); ++i)
        EXPECT_FALSE(sorted[i]->compound.IsLess(sorted[i - 1]->compound)) << i;

    map->Clear();
    EXPECT_EQ(map->GetCount(), 0u);
    EXPECT_EQ(map->Find(five.compound), nullptr);
    GuidCompoundMap<Element>::Destroy(map);
}
