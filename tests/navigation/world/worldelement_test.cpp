/*
 * Checks what a WorldElement sends to the visual debug server as its level changes, and that its
 * two blobs survive a byte swap. The element must be registered in its world before sending,
 * because the registry gives it the id its blobs carry. The recording server keeps the blobs,
 * which the tests pick out by type number.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/world/worldelement.h"
#include "wendralruntime/world/worldelementblobs.h"

#include <cstring>
#include <tuple>
#include <vector>

using namespace Ostra;

namespace {

using WorldElementTest = navtest::BaseSystemTest;

// Records the kinds it is asked to send, and draws its detail marker as a bot does.
struct Element final : WorldElement {
    std::vector<u32> kinds;
    u32 GetType() const override { return 99; }
    const char *GetTypeName() const override { return "TestElement"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 kind) override {
        kinds.push_back(kind);
        // Called at every send, whatever the kind. It compares the current level with the last one
        // sent to choose between drawing, removing and doing nothing.
        SendLodMaxBlob(server, Vec3f{1, 2, 3});
    }
};

} // namespace

TEST_F(WorldElementTest, SendKindFollowsTheLevelHistory) {
    navtest::TestWorld world;
    Element e;
    e.SetWorld(&world.world);
    e.RegisterInWorld();
    ASSERT_EQ(e.GetRegistryIndex(), 0u);

    e.SendVisualDebug(&world.server); // first send
    e.SendVisualDebug(&world.server); // nothing changed
    e.SetVisualDebugLevel(2);
    e.SendVisualDebug(&world.server); // 1 -> 2
    e.SetVisualDebugLevel(0);
    e.SendVisualDebug(&world.server); // no send
    EXPECT_EQ(e.GetLastSentLevel(), 0);
    e.ForceSendAllVisualDebug();
    // Level 0 sends nothing, and the request must not be lost, so it stays pending until a send
    // really happens.
    e.SendVisualDebug(&world.server); // still level 0: the forced send waits
    EXPECT_TRUE(e.IsForceSendAllPending());
    e.SetVisualDebugLevel(1);
    e.SendVisualDebug(&world.server); // back from 0
    EXPECT_FALSE(e.IsForceSendAllPending());
    // Six calls but four kinds: the two made at level 0 never reach DoSendVisualDebug.
    EXPECT_EQ(e.kinds, (std::vector<u32>{2, 0, 1, 2}));
    e.UnregisterFromWorld();
}

TEST_F(WorldElementTest, LodMaxIsSentAtLevelTwoAndRemovedOnceOnLeavingIt) {
    navtest::TestWorld world;
    // The first element takes id 0, so the one under test gets 1 and a blob with an id left at
    // zero would show.
    Element first, e;
    first.SetWorld(&world.world);
    first.RegisterInWorld();
    e.SetWorld(&world.world);
    e.RegisterInWorld(); // the next id
    ASSERT_EQ(e.GetRegistryIndex(), 1u);
    e.SetVisualDebugLevel(2);
    e.SendVisualDebug(&world.server);
    e.SetVisualDebugLevel(1);
    e.SendVisualDebug(&world.server);
    e.SendVisualDebug(&world.server);

    const auto lodMax = world.server.OfType(270);
    ASSERT_EQ(lodMax.size(), 1u);
    // A 4-byte id and three 4-byte floats.
    EXPECT_EQ(lodMax[0]->bytes.size(), 16u);
    EXPECT_EQ(lodMax[0]->As<LodMaxBlob>().m_worldElementId, 1u);
    EXPECT_EQ(lodMax[0]->As<LodMaxBlob>().m_position.y, 2.0f);
    auto removals = world.server.OfType(771);
    // Two sends were made at level 1, but only the one that left level 2 removes the marker.
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->As<VisualDebugDataRemovalBlob>().m_blobTypeId, 270u);

    e.UnregisterFromWorld();
    removals = world.server.OfType(771);
    ASSERT_EQ(removals.size(), 2u);
    // The removal still carries id 1 although the element ends with NoRegistryIndex, so it has to
    // be sent before the id is cleared.
    EXPECT_EQ(removals[1]->As<VisualDebugDataRemovalBlob>().m_worldElementId, 1u);
    EXPECT_EQ(removals[1]->As<VisualDebugDataRemovalBlob>().m_blobTypeId, 0xFFFFFFFFu);
    EXPECT_EQ(e.GetRegistryIndex(), WorldElement::NoRegistryIndex);
    EXPECT_EQ(world.registry.GetCount(), 1u);
    first.UnregisterFromWorld();

    // Without a world, or a world without a registry, nothing happens.
    Element alone;
    alone.RegisterInWorld();
    alone.UnregisterFromWorld();
    EXPECT_EQ(alone.GetRegistryIndex(), WorldElement::NoRegistryIndex);
    EXPECT_EQ(alone.SendLodMaxBlob(nullptr, {}), 1);
}

TEST_F(WorldElementTest, ElementBlobsSwapToTheOtherOrderAndBack) {
    LodMaxBlob lod;
    // Four different bytes, so a reversed word cannot look like the original.
    lod.m_worldElementId = 0x01020304;
    lod.m_position = {1.5f, -2.0f, 3.25f};
    VisualDebugDataRemovalBlob removal;
    removal.m_worldElementId = 7;
    removal.m_blobTypeId = 270;
    for (auto [blob, size, id] : {std::tuple<void *, u32, BlobTypeId>{&lod, 16, 270},
                                  std::tuple<void *, u32, BlobTypeId>{&removal, 8, 771}}) {
        // The swap works in place, so a copy is taken first to compare with.
        std::vector<u8> original(static_cast<u8 *>(blob), static_cast<u8 *>(blob) + size);
        IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(id);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_TRUE(descriptor->DoSwapEndianness(Endianness_NativeToForeign, blob, size));
        const u8 *bytes = static_cast<u8 *>(blob);
        EXPECT_EQ(bytes[0], original[3]); // the first word reversed
        // The two directions must undo each other over the whole blob, not just its first word.
        ASSERT_TRUE(descriptor->DoSwapEndianness(Endianness_ForeignToNative, blob, size));
        EXPECT_EQ(std::memcmp(blob, original.data(), size), 0);
    }
}
