#include "wendralgamekit/gamekitcrowddispersion.h"
#include "wendralgamekit/gametraverselogic.h"
#include "wendralruntime/world/tagvolume.h"

#include "../support/basesystemtest.h"

#include <vector>

using namespace Ostra;

namespace {

class GameTraverseLogicTest : public navtest::BaseSystemTest {
protected:
    // A stored NavTag over the given words, laid out as a blob: the words follow the tag.
    const NavTag &Tag(std::vector<u32> words) {
        image = TagImage();
        image.tag.m_words.m_count = u32(words.size());
        image.tag.m_words.m_offset = i32(reinterpret_cast<char *>(image.words) -
                                         reinterpret_cast<char *>(&image.tag.m_words.m_offset));
        for (size_t i = 0; i < words.size(); ++i)
            image.words[i] = words[i];
        return image.tag;
    }
    struct TagImage {
        NavTag tag;
        u32 words[4] = {};
    } image;
};

} // namespace

TEST_F(GameTraverseLogicTest, CombinesLayerSmartObjectAndCrowdCosts) {
    float cost = 9.0f;
    EXPECT_TRUE(GameTraverseLogic::CanTraverseNavTag(nullptr, &Tag({3, 4}), &cost));
    Ptr<GameTraverseLogicUserData> data;
    data.Adopt(new GameTraverseLogicUserData());
    EXPECT_TRUE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({}), &cost));
    EXPECT_EQ(cost, 9.0f);

    Ptr<NavTagLayerCostTable> layers;
    layers.Adopt(new NavTagLayerCostTable());
    Ptr<SmartObjectCostTable> objects;
    objects.Adopt(new SmartObjectCostTable());
    data->SetLayerCostTable(layers.Get());
    data->SetSmartObjectCostTable(objects.Get());
    layers->SetLayerCostMultiplier(3, 2.0f);
    objects->SetCost(4, 5.0f);
    objects->SetCost(6, -1.0f);

    // A one-word tag goes to the smart-object table as "no smart object" and passes it.
    EXPECT_TRUE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({3}), &cost));
    EXPECT_EQ(cost, 2.0f);
    EXPECT_TRUE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({3, 4}), &cost));
    EXPECT_EQ(cost, 5.0f); // the smart object's multiplier replaces the layer's
    EXPECT_FALSE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({3, 6}), &cost));
    layers->ForbidLayer(3);
    EXPECT_FALSE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({3, 4}), &cost));
    layers->AllowLayer(3);

    // The crowd adds the cost of the bots announced in this bot's arrival bucket.
    Ptr<CrowdDispersionRegistry> registry;
    registry.Adopt(new CrowdDispersionRegistry());
    TagVolume *volume = new TagVolume();
    volume->m_navTag.m_words.PushBack(3);
    volume->m_navTag.m_words.PushBack(4);
    volume->m_contour.PushBack(Vec2f{4.0f, 0.0f});
    volume->m_contour.PushBack(Vec2f{4.0f, 0.0f});
    volume->m_box.m_min.z = volume->m_box.m_max.z = 0.0f;
    EXPECT_EQ(registry->RegisterTagVolume(volume, 2.0f, 1, 0.5f), 0u);
    volume->Release();
    data->SetCrowdDispersion(registry.Get(), 20.0f, 1.0f);
    BotArrivalInfo announced;
    announced.m_speed = 4.0f;
    registry->Find(SmartObjectKey{3, 4})->AddArrival(announced);
    data->GetCrowdDispersion()->m_current = announced;
    EXPECT_TRUE(GameTraverseLogic::CanTraverseNavTag(data.Get(), &Tag({3, 4}), &cost));
    EXPECT_EQ(cost, 6.0f); // 5 + 1 announced x 0.5 s x 4 m/s / 2 m

    EXPECT_EQ(GameTraverseLogic::GetHeuristicCost(data.Get(), 12.5f), 12.5f);
}
