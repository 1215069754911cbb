/*
 * Runs a GuiWorld on its own to check what it builds and what it owns. One test gives it a render
 * proxy and two material sets and reads back the material map of the GUI it creates. The other
 * passes null for the constructor arguments and follows video players through update, ownership
 * and destruction. The players count their ends in an int outside the GuiWorld, so the count can
 * still be read once the GuiWorld is gone.
 */
#include "application/world/gui_world.h"

#include "application/gui/ivf_player.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/material_resource.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using GuiWorldTest = WithGlobalAllocators;

// Counts its updates and notes its end.
struct CountingPlayer : NullIvfPlayer {
    // The counter is written in the destructor, so it must outlive the player; the test declares
    // it outside the GuiWorld's scope.
    explicit CountingPlayer(int *ended) : ended(ended) {}
    ~CountingPlayer() override { ++*ended; }
    void update(float, RenderInterface *) override { ++updates; }
    int updates = 0;
    int *ended;
};

TEST_F(GuiWorldTest, MaterialSetsGiveOneRegisteredMaterialPerSlotSortedByName) {
    TestAllocator a;
    RenderWorldProxy proxy(a, nullptr, false);
    MaterialManager first(a), second(a);
    // The names go in as 30 and 10 in one set and 20 in the other, so the order 10, 20, 30 can
    // come neither from insertion nor from sorting each set alone.
    for (auto [set, name] : {std::pair{&first, 30u}, {&first, 10u}, {&second, 20u}}) {
        MaterialSlot *slot = make_new<MaterialSlot>(*set, *set);
        slot->name = name;
        set->slots.push_back(slot);
    }
    MaterialSetResource r1(&first), r2(&second);
    const void *sets[] = {&r1, &r2};
    GuiWorld guis(&proxy, nullptr, nullptr, nullptr);
    GuiSettings settings = {};

    Gui *plain = guis.create_gui(settings, nullptr, 0);
    ASSERT_NE(plain->settings.loaded_materials, nullptr);
    EXPECT_TRUE(plain->settings.loaded_materials->empty());
    EXPECT_EQ(plain->settings.set_materials, nullptr);

    Gui *legacy = guis.create_gui(settings, sets, 2);
    const GuiMaterialMap &map = *legacy->settings.set_materials;
    ASSERT_EQ(map.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        // The key and the name of the material behind it are checked together, because a sort that
        // moved keys without their materials would still give ascending keys.
        EXPECT_EQ(map[i].key, 10u * (i + 1));
        EXPECT_EQ(map[i].material->name, 10u * (i + 1));
        EXPECT_NE(map[i].material->reference.id, RenderObjectReference::NOT_REGISTERED);
    }
    EXPECT_NE(legacy->reference.id, RenderObjectReference::NOT_REGISTERED);
    EXPECT_EQ(guis.guis.size(), 2u);
    guis.destroy_gui(plain);
    EXPECT_EQ(guis.guis.size(), 1u);
}

TEST_F(GuiWorldTest, OnlyListedPlayersUpdateAndLeftoversGoWithTheGuiWorld) {
    int ended = 0;
    CapturedLog log;
    {
        GuiWorld guis(nullptr, nullptr, nullptr, nullptr);
        auto *listed = make_new<CountingPlayer>(guis.allocator, &ended);
        auto *idle = make_new<CountingPlayer>(guis.allocator, &ended);
        // Both players are entered by hand so that ownership and updating can be told apart:
        // players decides what the GuiWorld owns, video_players what it updates, and idle is only
        // in the first.
        guis.players.push_back({listed, IdString64("videos/intro").id()});
        guis.players.push_back({idle, IdString64("videos/idle").id()});
        guis.video_players.push_back(listed);
        guis.update(0.1f);
        guis.update(0.1f);
        EXPECT_EQ(listed->updates, 2);
        EXPECT_EQ(idle->updates, 0);
        EXPECT_TRUE(guis.owns(idle));

        IvfPlayer *made = guis.create_video_player(IdString64("videos/other").id(), true);
        EXPECT_TRUE(guis.owns(made));
        guis.destroy_video_player(made);
        EXPECT_FALSE(guis.owns(made));
        guis.destroy_video_player(made); // not ours any more: left alone
        EXPECT_EQ(guis.players.size(), 2u);
    }
    // The end of the scope destroyed the GuiWorld and both players with it. The log, opened before
    // that scope, names only the player that was not in video_players.
    EXPECT_EQ(ended, 2);
    const std::string idle_name = IdString64("videos/idle").to_string();
    const std::string intro_name = IdString64("videos/intro").to_string();
    EXPECT_THAT(log.text, testing::HasSubstr(idle_name));
    EXPECT_THAT(log.text, testing::Not(testing::HasSubstr(intro_name)));
}

} // namespace
} // namespace tarrowen::test
