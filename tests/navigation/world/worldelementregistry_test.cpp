/*
 * Checks a registry of world elements and the default values of several config structs. The
 * registry test takes one set of elements through adding, growth, removal, re-adding and clearing,
 * so its later expectations depend on the counts left by earlier steps. The hash and config tests
 * share no state with it.
 */
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/worldelement.h"
#include "wendralruntime/world/worldelementregistry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostra;

namespace {
struct TypedElement final : WorldElement {
    explicit TypedElement(u32 type_) : type(type_) {}
    u32 GetType() const override { return type; }
    const char *GetTypeName() const override { return "Element"; }
    u32 type;
};
} // namespace

TEST(WorldElementRegistry, IdsAreNeverReusedAndTheTableGrowsAtFourFifths) {
    WorldElementRegistry registry;
    // The vector gets its full size here and never grows, so the pointers handed to the registry
    // stay valid. The ninth element is never added.
    std::vector<TypedElement> elements(9, TypedElement(3));
    for (int i = 0; i < 7; ++i)
        registry.Add(&elements[i]);
    // Seven of 8 slots is already above four fifths, so the expected sizes fit a check on the
    // count before an add: 6/8 = 0.75 stays, 7/8 = 0.875 grows.
    EXPECT_EQ(registry.GetCapacity(), 8u); // the seventh fits
    registry.Add(&elements[7]);
    EXPECT_EQ(registry.GetCapacity(), 16u); // doubled before the eighth
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(elements[i].GetRegistryIndex(), i);
        EXPECT_EQ(registry.Get(i), &elements[i]);
    }
    registry.Remove(&elements[2]);
    EXPECT_EQ(elements[2].GetRegistryIndex(), WorldElement::NoRegistryIndex);
    EXPECT_EQ(registry.Get(2), nullptr);
    registry.Add(&elements[2]);
    EXPECT_EQ(elements[2].GetRegistryIndex(), 8u);
    EXPECT_EQ(registry.GetOfType(8, 3), &elements[2]);
    EXPECT_EQ(registry.GetOfType(8, 4), nullptr);
    // Eight first adds took ids 0 to 7 and the re-add took 8, which leaves 9 next.
    EXPECT_EQ(registry.NextId(), 9u);

    for (TypedElement &e : elements)
        EXPECT_TRUE(e.IsForceSendAllPending()); // a new element sends everything
    registry.ForceSendAllVisualDebug();
    registry.Clear();
    EXPECT_EQ(registry.Get(0), nullptr);
}

TEST(WorldElementRegistry, HashTakesTheIdBytesFromTheMostSignificant) {
    // Unsigned arithmetic wraps modulo 2^32. The first step gives 5381 * 65599 + 0x12 = 352988237;
    // the next one already overflows.
    u32 expected = 5381;
    for (u32 byte : {0x12u, 0x34u, 0x56u, 0x78u})
        expected = expected * 65599u + byte;
    EXPECT_EQ(WorldElementRegistry::IdHasher::Hash(0x12345678u), expected);
}

TEST(InitConfigs, DefaultsAndClear) {
    CylinderObstacleInitConfig cylinder;
    EXPECT_EQ(cylinder.m_radius, 0.3f);
    EXPECT_EQ(cylinder.m_height, 1.8f);
    EXPECT_TRUE(cylinder.m_navTag.IsExclusive());
    EXPECT_EQ(cylinder.m_navTag.m_colorR, 0xFF);
    EXPECT_EQ(cylinder.m_navTag.m_colorG, 0x00);
    cylinder.m_radius = 5;
    cylinder.m_navTag.m_words.PushBack(7);
    cylinder.Clear();
    EXPECT_EQ(cylinder.m_radius, 0.3f);
    EXPECT_TRUE(cylinder.m_navTag.m_words.IsEmpty());

    TagVolumeInitConfig volume;
    EXPECT_FALSE(volume.m_navTag.IsExclusive());
    EXPECT_EQ(volume.m_navTag.m_colorG, 0x8C); // dark orange
    EXPECT_EQ(volume.m_altitudeExtension, 2u);

    BotInitConfig bot;
    EXPECT_EQ(bot.m_frontDirection.x, 1.0f);
    bot.m_position = {1, 2, 3};
    bot.Clear();
    EXPECT_EQ(bot.m_position.y, 2.0f); // only construction zeroes it
    BoxObstacleInitConfig box;
    EXPECT_EQ(box.m_rotationMode, 1u);
    EXPECT_EQ(box.m_bottomFace, 4u);
}
