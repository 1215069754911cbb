#include "world_test_support.h"

#include "engine/input/input_controller.h"
#include "engine/input/input_manager.h"
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/touch_panel.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

u32 id(const char *name) {
    return IdString32(name).id();
}

FlowInputNode button(u32 node, const char *device, u32 index, const char *key, u32 outputs = 0) {
    return {FLOW_BUTTON_NODE,     node,    id(device), index, key ? id(key) : FLOW_PARAMETER_UNSET,
            FLOW_PARAMETER_UNSET, outputs, 0};
}
FlowInputNode axis(u32 node, const char *device, u32 index, const char *name, u32 output_offset) {
    return {FLOW_AXIS_NODE, node, id(device), index, id(name), FLOW_PARAMETER_UNSET, 0, output_offset};
}
FlowInputNode touch(u32 node, u32 outputs) {
    return {FLOW_TOUCH_NODE, node, FLOW_PARAMETER_UNSET, FLOW_PARAMETER_UNSET, FLOW_PARAMETER_UNSET, 0,
            outputs,         48};
}
FlowInputNode level_update(u32 node) {
    return {FLOW_LEVEL_UPDATE_NODE,
            node,
            FLOW_PARAMETER_UNSET,
            FLOW_PARAMETER_UNSET,
            FLOW_PARAMETER_UNSET,
            FLOW_PARAMETER_UNSET,
            0,
            0};
}

// A device driven by hand: its update leaves whatever the test set.
struct HandDevice : InputController {
    HandDevice(Allocator &a, const char *type) : InputController(a, type, type, INPUT_CATEGORY_GAMEPAD) {}
    void update() override {}
    using InputController::set_axis;
};

// A keyboard with the keys "a" and "b", one pad with the stick "left" (dead zone 0.2) and the
// simulated touch panel, put into the world's registry as the input manager's devices.
class FlowInputTest : public WorldTest {
protected:
    FlowInputTest() : keyboard(allocator, "keyboard"), pad(allocator, "pad"), panel(allocator) {
        keyboard.set_button_count(2);
        keyboard.set_button_name(0, "a");
        keyboard.set_button_name(1, "b");
        pad.set_axis_count(1);
        pad.set_axis_name(0, "left");
        pad.dead_zones[0] = {CIRCULAR, 0.2f, 0};
    }
    void make_world() {
        WorldTest::make_world();
        FlowInputDevices &devices = registry().devices;
        devices.keyboard = &keyboard;
        devices.simulated_touch_panel = &panel;
        devices.pads.push_back(&pad);
    }
    // The edges of the last frame go, as at the start of each input update.
    void next_frame() {
        keyboard.advance(0.0f);
        pad.advance(0.0f);
    }
    Unit *spawn_with(const std::vector<FlowInputNode> &nodes) {
        node_lists.push_back(nodes);
        flows.push_back({u32(node_lists.back().size()), node_lists.back().data(), 0, nullptr, nullptr});
        return spawn(unit_resource("flow_unit", 1, &flows.back()));
    }
    // The (node, output) pairs fired since the last call.
    std::vector<std::pair<u32, u32>> fired() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto &o : flow_log.outputs)
            out.push_back({o.index >> 16, o.index & 0xFFFF});
        flow_log.outputs.clear();
        return out;
    }
    void poll() { world->update_scene(0.1f, 0.0f, {nullptr, nullptr}); }
    FlowInputNodeRegistry &registry() { return *world->flow_input_registry; }

    HandDevice keyboard, pad;
    GenericTouchPanel panel;
    std::deque<std::vector<FlowInputNode>> node_lists;
    std::deque<FlowData> flows;
};

using Pairs = std::vector<std::pair<u32, u32>>;

TEST_F(FlowInputTest, ButtonNodesFireOnPressReleaseAndHold) {
    make_world();
    spawn_with({button(1, "keyboard", 0, nullptr), button(2, "keyboard", 0, "b", 1u << 2)});
    EXPECT_EQ(registry().lists[FLOW_BUTTONS].size(), 2u);
    EXPECT_EQ(registry().lists[FLOW_BUTTONS_HELD].size(), 1u); // only the node whose "held" is connected

    keyboard.press_button(0);
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 0}}));

    next_frame();
    keyboard.release_button(0);
    keyboard.press_button(1);
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 0}, {1, 1}, {2, 0}, {2, 2}}));

    next_frame();
    keyboard.release_button(1);
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 1}, {2, 1}}));
}

TEST_F(FlowInputTest, SubroutineNodesRegisterWithTheSubroutinesData) {
    make_world();
    static const FlowInputNode inner[] = {axis(9, "pad", 0, "left", 4)};
    static const FlowData subroutine = {1, inner, 0, nullptr, nullptr};
    static const FlowData *const subroutines[] = {&subroutine};
    static const u32 offsets[] = {32};
    static const FlowInputNode outer[] = {button(1, "keyboard", 0, "a")};
    static const FlowData flow = {1, outer, 1, subroutines, offsets};
    Unit *unit = spawn(unit_resource("nested", 1, &flow));

    ASSERT_EQ(registry().lists[FLOW_AXES].size(), 1u);
    const FlowInputRecord &r = *registry().lists[FLOW_AXES][0];
    EXPECT_EQ(r.context.flow, &subroutine);
    EXPECT_EQ(r.context.instance, static_cast<u8 *>(unit->flow.instance) + 32);
    EXPECT_EQ(r.context.unit, unit);
    pad.set_axis(0, 0, 1, 0);
    poll();
    EXPECT_EQ(fired(), (Pairs{{9, 0}}));
}

TEST_F(FlowInputTest, NodesWithoutTheirKeyAxisOrDeviceAreLoggedAndLeftOut) {
    make_world();
    CapturedLog log;
    spawn_with({button(1, "keyboard", 0, "zz"), axis(2, "pad", 0, "right", 0), button(3, "pad", 3, "a"),
                axis(4, "joystick", 0, "left", 0), button(5, "keyboard", FLOW_PARAMETER_UNSET, nullptr)});
    for (const auto &list : registry().lists)
        EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(log.contains(std::string("[Flow] Flow button node key value is invalid `") +
                             IdString32("zz").to_string() + "`"))
        << log.text;
    EXPECT_TRUE(log.contains(std::string("[Flow] Flow axis node axis value is invalid ") +
                             IdString32("right").to_string()))
        << log.text;
    EXPECT_TRUE(log.contains(std::string("Flow input node device `") + IdString32("pad").to_string() + "` 3"))
        << log.text;
    EXPECT_TRUE(log.contains(std::string("Flow input node device `") + IdString32("joystick").to_string()))
        << log.text;
    keyboard.press_button(0);
    poll(); // nothing left to poll
    EXPECT_TRUE(fired().empty());
}

TEST_F(FlowInputTest, AnAxisNodeFiresOnceMoreAfterItsStickReturns) {
    make_world();
    Unit *unit = spawn_with({axis(1, "pad", 0, "left", 16)});
    const float values[] = {0.5f, 0.9f, 0.1f, 0.1f, 0.0f, 0.6f};
    const bool fires[] = {true, true, true, false, false, true};
    for (int i = 0; i < 6; ++i) {
        pad.set_axis(0, values[i], 0, 0);
        poll();
        EXPECT_EQ(fired().size(), fires[i] ? 1u : 0u) << i;
    }
    Vector3 output;
    memcpy(&output, static_cast<u8 *>(unit->flow.instance) + 16, sizeof output);
    EXPECT_NEAR(output.x, 0.5f, 1e-6f); // (0.6 - 0.2) / (1 - 0.2)
}

TEST_F(FlowInputTest, TouchNodesReadTheSimulatedPanel) {
    make_world();
    spawn_with({touch(1, (1u << 2) | (1u << 3) | (1u << 4))});
    panel.has_contact[3] = 1;
    panel.touch_down[3] = 1;
    panel.has_contact[5] = 1;
    panel.location_delta[5][0] = 0.5f;
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 0}, {1, 2}, {1, 2}, {1, 3}, {1, 4}}));

    // A contact lifted this frame fires output 1 with its index; an ended event of a slot without
    // a contact is not read.
    panel.clear_contacts();
    panel.has_contact[6] = 1;
    panel.touch_up[6] = 1;
    panel.touch_up[9] = 1;
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 1}, {1, 2}, {1, 4}}));
}

TEST_F(FlowInputTest, ADestroyedUnitLeavesNoRecordAndLevelUpdatesRegisterOncePerOwner) {
    make_world();
    const std::vector<FlowInputNode> nodes = {button(1, "keyboard", 0, nullptr, 1u << 2),
                                              axis(2, "pad", 0, "left", 16), touch(3, 0x1C), level_update(4),
                                              level_update(5)};
    Unit *a = spawn_with(nodes), *b = spawn_with(nodes);
    for (u32 list = 0; list < FLOW_INPUT_LIST_COUNT; ++list)
        EXPECT_EQ(registry().lists[list].size(), 2u) << list;

    // A level's Flow (no unit) registers its level-update node once however often it is seen.
    FlowOwner owner = {nullptr, world.get(), &world->allocator, nullptr};
    const FlowInputNode level_nodes[] = {level_update(7)};
    const FlowData level_flow = {1, level_nodes, 0, nullptr, nullptr};
    const FlowContext level = {&level_flow, nullptr, &owner, nullptr};
    registry().register_flow(level);
    registry().register_flow(level);
    EXPECT_EQ(registry().lists[FLOW_LEVEL_UPDATES].size(), 3u);

    world->destroy_unit(a);
    for (u32 list = 0; list < FLOW_INPUT_LIST_COUNT; ++list)
        for (const FlowInputRecord *r : registry().lists[list])
            EXPECT_NE(r->context.unit, a) << list;
    EXPECT_EQ(registry().lists[FLOW_BUTTONS].size(), 1u);
    world->destroy_unit(b);
    registry().unregister_flow(level);
    for (u32 list = 0; list < FLOW_INPUT_LIST_COUNT; ++list)
        EXPECT_EQ(registry().lists[list].size(), 0u) << list;
}

class FlowInputDevicesTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
};

// Nodes name the manager's devices by kind and slot; the indexed kinds end with their lists.
TEST_F(FlowInputDevicesTest, TakesTheInputManagersDevicesByKindAndSlot) {
    InputManager manager(allocator, ConstConfigItem{nullptr, ConstConfigItem::NIL, 0});
    FlowInputDevices devices(allocator);
    devices.take(&manager);
    struct Case {
        const char *type;
        u32 index;
        InputController *expected;
    };
    const Case cases[] = {{"keyboard", 7, manager.keyboard},
                          {"mouse", 0, manager.mouse},
                          {"tablet", 0, manager.tablet},
                          {"simulated_touch_panel", 3, manager.simulated_touch_panel},
                          {"pad", 0, manager.xbox_controllers[0]},
                          {"pad", 3, manager.xbox_controllers[3]},
                          {"pad", 4, nullptr},
                          {"win_pad", 2, manager.ps4_controllers[2]},
                          {"win_pad", 4, nullptr},
                          {"touch_panel", 0, manager.touch_panels[0]},
                          {"touch_panel", 1, nullptr},
                          {"joystick", 0, nullptr}};
    for (const Case &c : cases)
        EXPECT_EQ(find_input_device(devices, id(c.type), c.index), c.expected) << c.type << " " << c.index;

    devices.take(nullptr); // a world without an input manager has no devices
    EXPECT_EQ(find_input_device(devices, id("keyboard"), 0), nullptr);
    EXPECT_EQ(find_input_device(devices, id("pad"), 0), nullptr);
}

// Remembers the order of frees.
struct RecordingAllocator : TestAllocator {
    u64 deallocate(void *p) override {
        if (p) freed.push_back(p);
        return TestAllocator::deallocate(p);
    }
    std::vector<void *> freed;
};

TEST(FlowInputNodeRegistry, ReleaseFreesTheListsLastFirstAndLeavesTheRecords) {
    RecordingAllocator a;
    alignas(FlowInputNodeRegistry) unsigned char storage[sizeof(FlowInputNodeRegistry)];
    auto *registry = new (storage) FlowInputNodeRegistry(a);
    FlowInputRecord *record = make_new<FlowInputRecord>(a);
    std::vector<void *> lists;
    for (u32 list : {0u, 3u, 7u})
        registry->lists[list].push_back(record);
    for (u32 list : {7u, 3u, 0u})
        lists.push_back(registry->lists[list].data());
    a.freed.clear();

    registry->~FlowInputNodeRegistry();
    EXPECT_EQ(a.freed, lists); // lists that never grew free nothing
    for (const auto &list : registry->lists) {
        EXPECT_EQ(list.size(), 0u);
        EXPECT_EQ(list.capacity(), 0u);
        EXPECT_EQ(list.data(), nullptr);
        EXPECT_EQ(&list.allocator(), &a);
    }
    EXPECT_EQ(a.blocks.count(record), 1u); // the records stay their owners'
    make_delete(a, record);
}

} // namespace
} // namespace tarrowen::test
