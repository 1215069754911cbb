/*
 * Checks the flow nodes that read input devices: button and axis event nodes and the touch panel
 * nodes. The fixture puts hand-driven devices into the world's input registry, where they are
 * looked up by kind and index. Tests set device state directly, fire or run a node, and read its
 * output slot. Many outputs are filled with 9s or a marker text beforehand, so that a value the
 * node wrote can be told from one it left alone.
 */
#include "application/flow/flow_nodes_input.h"
#include "application/flow/flow_scene_test_support.h"
#include "engine/input/simulated_touch_panel.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// A device driven by hand: its update leaves whatever the test set.
struct HandDevice : InputController {
    // The type string serves twice, and the keyboard gets the gamepad category too: lookups here
    // depend on the device's place in the registry, not on its category.
    HandDevice(Allocator &a, const char *type) : InputController(a, type, type, INPUT_CATEGORY_GAMEPAD) {}
    void update() override {}
    using InputController::set_axis;
};

u32 id(const char *name) {
    return IdString32(name).id();
}

// A keyboard with the key "a", four pads with the stick "left" (dead zone 0.2) and the simulated
// touch panel, as the world's registry holds the input manager's devices.
class FlowInputNodes : public FlowSceneTest {
protected:
    FlowInputNodes() : keyboard(allocator, "keyboard"), panel(allocator, nullptr) {
        make_world(false);
        keyboard.set_button_count(1);
        keyboard.set_button_name(0, "a");
        // The registry gets plain pointers; the fixture stays the owner of each device.
        FlowInputDevices &devices = world->flow_input_registry->devices;
        devices.keyboard = &keyboard;
        devices.simulated_touch_panel = &panel;
        for (auto &pad : pads) {
            pad = std::make_unique<HandDevice>(allocator, "pad");
            pad->set_axis_count(1);
            pad->set_axis_name(0, "left");
            pad->dead_zones[0] = {CIRCULAR, 0.2f, 0};
            devices.pads.push_back(pad.get());
        }
    }
    // Members are destroyed before the base class part, so the registry is given null here, while
    // the devices it points at still exist.
    ~FlowInputNodes() override { world->flow_input_registry->devices.take(nullptr); }

    // An event node of the type naming device, index and button or axis, fired on the port.
    void fire(Node &n, u32 port) {
        flow_nodes::trigger_out_event(&n.c, flow::node(n.f->data(), n.node), FlowWriter::entry(n.node, port));
    }
    std::unique_ptr<Node> event_node(u32 type, const char *device, u32 index, const char *name) {
        auto n = node(type, {TEXT_A, SLOT_A, TEXT_B, SLOT_B}, type == 64 ? 3 : 1);
        n->set_text(TEXT_A, device);
        n->set(SLOT_A, index);
        n->set_text(TEXT_B, name);
        // Without this filling, a test that expects zero could pass on a slot the node never
        // wrote.
        n->set(SLOT_B, Vector3{9, 9, 9});
        return n;
    }

    HandDevice keyboard;
    std::unique_ptr<HandDevice> pads[4];
    SimulatedTouchPanel panel;
};

TEST_F(FlowInputNodes, DevicesAreTheWorldsByKindAndIndex) {
    const flow::FlowContext c = {nullptr, nullptr, &world->flow_environment, nullptr};
    EXPECT_EQ(flow::input_device(id("keyboard"), 0, &c), &keyboard);
    EXPECT_EQ(flow::input_device(id("pad"), 3, &c), pads[3].get());
    // Four pads exist, so index 5 finds nothing and gives null, as does a context without an
    // environment further down.
    EXPECT_EQ(flow::input_device(id("pad"), 5, &c), nullptr);
    EXPECT_EQ(flow::input_device(id("simulated_touch_panel"), 0, &c), &panel);
    const flow::FlowContext no_world = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(flow::input_device(id("keyboard"), 0, &no_world), nullptr);
}

TEST_F(FlowInputNodes, ButtonEventsWriteTheButtonOrZeroAndFireThePort) {
    keyboard.press_button(0);
    struct Case {
        const char *device;
        u32 index;
        const char *button;
        float value;
    } cases[] = {{"keyboard", 0, "a", 1.0f}, {"keyboard", 0, "zz", 0.0f}, {"pad", 5, "a", 0.0f}};
    // A button the device lacks and a device that is absent both give 0, and port 1 still fires,
    // so the graph behind the event goes on.
    for (const Case &k : cases) {
        auto n = event_node(64, k.device, k.index, k.button);
        fired().clear();
        fire(*n, 1);
        EXPECT_EQ(n->get<float>(SLOT_B), k.value) << k.device << " " << k.button;
        EXPECT_EQ(fired(), std::vector<u32>{1}) << k.device << " " << k.button;
    }
}

TEST_F(FlowInputNodes, AxisEventsWriteTheDeadZonedAxisOrZeroWhenTheDeviceWent) {
    pads[1]->set_axis(0, 0.6f, 0.0f, 0.0f);
    auto n = event_node(101, "pad", 1, "left");
    fire(*n, 0);
    EXPECT_TRUE(near(n->get<Vector3>(SLOT_B), {0.5f, 0, 0})); // (0.6 - 0.2) / (1 - 0.2)
    // The registry alone forgets the pad; the object lives on in the fixture. The next node must
    // write zero over its 9s and fire all the same.
    world->flow_input_registry->devices.pads.pop_back();      // pad 3 is unplugged
    auto gone = event_node(101, "pad", 3, "left");
    fire(*gone, 0);
    EXPECT_TRUE(near(gone->get<Vector3>(SLOT_B), {0, 0, 0}));
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));
}

// Whatever panel index they name, touch nodes read the simulated panel.
TEST_F(FlowInputNodes, TouchNodesReadTheSimulatedPanel) {
    panel.has_contact[2] = panel.has_contact[7] = 1;
    panel.location[7][0] = 3;
    panel.location[7][1] = 4;
    panel.location_delta[7][1] = -1;
    panel.pressure[7] = 0.25f;
    panel.primary_contact = 7;
    panel.edge[7] = TOUCH_EDGE_RIGHT;
    panel.edge[2] = TOUCH_EDGE_TOP | TOUCH_EDGE_LEFT;

    auto count = node(220, {SLOT_A, SLOT_B});
    count->set(SLOT_A, 3.0f);
    count->run();
    EXPECT_EQ(count->get<float>(SLOT_B), 2.0f);

    // Returns the node after one run so that the caller can read its output. Type 227 writes text
    // and the others write SLOT_C, so the third input depends on the type.
    auto read = [&](u32 type, float contact) {
        auto n = node(type, {SLOT_A, SLOT_B, type == 227 ? TEXT_A : SLOT_C});
        n->set(SLOT_A, 3.0f);
        n->set(SLOT_B, contact);
        n->set(SLOT_C, Vector3{9, 9, 9});
        n->set_text(TEXT_A, "untouched");
        n->run();
        return n;
    };
    // 7.5 reads contact 7, so the fraction is cut off; rounding would give contact 8, which was
    // not set.
    EXPECT_TRUE(near(read(223, 7.5f)->get<Vector3>(SLOT_C), {3, 4, 0}));
    EXPECT_TRUE(near(read(222, 7)->get<Vector3>(SLOT_C), {0, -1, 0}));
    EXPECT_EQ(read(224, 7)->get<u32>(SLOT_C), 1u);
    EXPECT_EQ(read(224, 2)->get<u32>(SLOT_C), 0u);
    EXPECT_EQ(read(226, 7)->get<float>(SLOT_C), 0.25f);
    EXPECT_EQ(read(227, 7)->text(TEXT_A), "RIGHT");
    EXPECT_EQ(read(227, 2)->text(TEXT_A), "none"); // two edges at once
    // For a contact past the panel the edge node still writes "none", while the location node
    // below leaves its output alone.
    EXPECT_EQ(read(227, 64)->text(TEXT_A), "none");
    EXPECT_TRUE(near(read(223, 64)->get<Vector3>(SLOT_C), {9, 9, 9}))
        << "a contact past the panel reads nothing";

    world->flow_input_registry->devices.simulated_touch_panel = nullptr;
    EXPECT_EQ(read(227, 7)->text(TEXT_A), "untouched") << "without a panel nothing is written";
}

TEST_F(FlowInputNodes, DisablingTheSimulatedPanelClearsItsContacts) {
    panel.enabled = 1;
    panel.has_contact[4] = 1;
    // Both flags are set by hand for contact 4, to show that disabling clears the two arrays
    // alike.
    panel.own_has_contact[4] = 1;
    auto n = node(248, {SLOT_A}, 1);
    n->set(SLOT_A, 0u);
    n->run();
    EXPECT_EQ(panel.enabled, 0);
    EXPECT_EQ(panel.has_contact[4], 0);
    EXPECT_EQ(panel.own_has_contact[4], 0);
    n->set(SLOT_A, 1u);
    n->run();
    EXPECT_EQ(panel.enabled, 1);
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));
}

} // namespace
} // namespace tarrowen::test
