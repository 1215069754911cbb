/*
 * Checks how flow nodes that listen to input are registered, polled and removed. Small
 * descriptions of nodes are turned into a compiled flow, which a spawned unit registers with the
 * world's registry; the registry looks up devices, keys and axes at that moment, so devices must
 * be in place before the spawn. Each test then sets device state by hand, polls through a scene
 * update and compares the (node, output) pairs that fired. The last tests cover finding devices by
 * kind and slot, and what releasing the registry frees.
 */
#include "world_test_support.h"

#include "application/unit/unit_resource_callbacks.h"

#include "engine/input/input_controller.h"
#include "engine/input/input_manager.h"
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/touch_panel.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

u32 id(const char *name) {
    return IdString32(name).id();
}

// An input node as the registry reads it: its parameters are instance slots (null text: not
// connected), `lists` of its output lists have an entry when their bit is set in `outputs`.
struct InputNode {
    u32 index, type;
    const char *device;
    u32 device_index;
    const char *name;
    // Bit k of outputs connects output list k; output is the byte offset in the instance data
    // where the node's value is written.
    u32 outputs, output;
    u32 list_count;
};
// Pressed and released (bits 0 and 1) are connected in every case, held (bit 2) only on request:
// passing 1u << 2 gives 7, passing nothing gives 3. A null key makes the node listen to every
// button of the device.
InputNode button(u32 node, const char *device, u32 index, const char *key, u32 outputs = 0) {
    return {node, 64, device, index, key, outputs | 3, 40, 3};
}
// The value written is a Vector3 of 12 bytes. At offset 44 it ends at 56, between the button
// output at 40 and the touch output at 56, so one flow can hold the three kinds.
InputNode axis(u32 node, const char *device, u32 index, const char *name, u32 output_offset) {
    return {node, 101, device, index, name, 1, output_offset, 1};
}
// Type 0 is only a mark for input_flow, which connects the three lists itself and puts another
// type into the flow.
InputNode touch(u32 node, u32 outputs) {
    return {node, 0, nullptr, 0, nullptr, outputs | 3, 56, 3};
}
InputNode level_update(u32 node) {
    return {node, 33, nullptr, 0, nullptr, 0, 0, 0};
}

// Texts and device numbers start at byte 256, clear of the output slots and the panel slot below
// it.
enum : u32 { TOUCH_PANEL_SLOT = 60, TEXT_SLOTS = 256 };

// A compiled flow holding the nodes at their indices (others do nothing), its texts in the image.
// Touch lists go to log nodes that note {node, port}.
FlowWriter input_flow(const std::vector<InputNode> &nodes) {
    FlowWriter w;
    w.set_image<float>(TOUCH_PANEL_SLOT, 0.0f);
    u32 text = TEXT_SLOTS;
    // Appends a text to the image and returns its offset, which is what a node stores as its
    // parameter. The field is zero-filled and of fixed size, so a text must fit with its
    // terminator. The pointer for the copy is taken after the resize, which may move the image.
    auto put_text = [&](const char *t) -> u32 {
        if (!t) return flow::NOT_CONNECTED;
        const u32 at = text;
        w.image.resize(at + flow::STRING_FIELD_SIZE, 0);
        strcpy(reinterpret_cast<char *>(w.image.data() + at), t);
        text += flow::STRING_FIELD_SIZE;
        return at;
    };
    u32 top = 0;
    for (const InputNode &n : nodes)
        top = std::max(top, n.index + 1);
    // Fills each index up to the highest one asked for, so nodes can be placed at their own index
    // and the log nodes added later come behind them. With nodes 1 and 3, top is 4 and the first
    // log node gets index 4.
    w.nodes.resize(top, {278, 0, {}});
    for (const InputNode &n : nodes) {
        std::vector<u32> d;
        if (n.type == 0) {
            d = {TOUCH_PANEL_SLOT, n.output};
            for (u32 k = 0; k < n.list_count; ++k) {
                const u32 log = w.add_node(LOG_NODE_TYPE, {n.index, 1});
                FlowWriter::append_lists(d, {{FlowWriter::entry(log, k)}});
            }
            w.nodes[n.index] = {3, 0, d}; // any type: the registry reads touch nodes by their list
            w.input_lists[2].push_back(n.index);
            continue;
        }
        if (n.type == 33) {
            w.input_lists[3].push_back(n.index);
            continue;
        }
        // The device number is a connected parameter too, so it needs a slot of its own; the text
        // position moves on by its 4 bytes before the texts are placed.
        const u32 index_slot = text;
        w.set_image<u32>(index_slot, n.device_index);
        text += 4;
        d = {put_text(n.device), index_slot, put_text(n.name), n.output};
        // A connected list gets one entry and an unconnected one stays empty but present, so later
        // lists keep their position. With outputs 3, lists 0 and 1 have an entry and list 2 has
        // none.
        for (u32 k = 0; k < n.list_count; ++k)
            FlowWriter::append_lists(d,
                                     {(n.outputs >> k) & 1 ? std::vector<u32>{n.index} : std::vector<u32>{}});
        w.nodes[n.index] = {n.type, 0, d};
        // The registry finds nodes through these lists: 0 for buttons, 1 for axes, 2 for touches
        // and 3 for level updates. A node left out of them would never be registered.
        w.input_lists[n.type == 64 ? 0 : 1].push_back(n.index);
    }
    return w;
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
    // Hides the base version so that the devices are in the registry before a test spawns a unit.
    // The registry belongs to the world, so this can't be done in the constructor.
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
    Unit *spawn_with(const std::vector<InputNode> &nodes) {
        const FlowWriter w = input_flow(nodes);
        return spawn(unit_resource("flow_unit", 1, &w));
    }
    // The (node, output) pairs fired since the last call: button and axis events, touch lists.
    static inline std::vector<std::pair<u32, u32>> events;
    // Stands in for the nodes' own handlers. The low 16 bits of the entry are the node index and
    // the high bits the output, so node 2 with output 2 arrives as 0x20002.
    static void note(flow::FlowContext *, const flow::FlowNode *node, u32 entry) {
        events.push_back({entry & 0xFFFF, entry >> 16});
    }
    // Joins two logs and empties both. Button and axis events always come before touch events in
    // the result, so it doesn't show the order between these groups.
    std::vector<std::pair<u32, u32>> fired() {
        std::vector<std::pair<u32, u32>> out = events;
        for (const auto &o : flow_log.physics)
            out.push_back({o.index & 0xFFFF, o.index >> 16});
        flow_log.physics.clear();
        events.clear();
        return out;
    }
    // Button and axis events go to their groups' handlers; touch nodes are given a type of their own.
    // The nodes' own handlers come back after the test.
    struct Handlers {
        // The initializers save the current handlers before the body replaces them. The table is
        // global, so without the restore in the destructor later tests would run with note.
        Handlers()
            : button(flow_nodes::node_handlers.out_event[64]),
              axis(flow_nodes::node_handlers.out_event[101]) {
            events.clear();
            flow_nodes::node_handlers.out_event[64] = flow_nodes::node_handlers.out_event[101] = note;
        }
        ~Handlers() {
            flow_nodes::node_handlers.out_event[64] = button;
            flow_nodes::node_handlers.out_event[101] = axis;
        }
        flow_nodes::OutEventHandler button, axis;
    } handlers;
    void poll() { world->update_scene(0.1f, 0.0f, {nullptr, nullptr}); }
    FlowInputNodeRegistry &registry() { return *world->flow_input_registry; }

    HandDevice keyboard, pad;
    GenericTouchPanel panel;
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
    // Node 1 hears both keys: b going down gives output 0 and a going up gives output 1. Node 2
    // hears only b, and its held output fires in the same poll as the press.
    EXPECT_EQ(fired(), (Pairs{{1, 0}, {1, 1}, {2, 0}, {2, 2}}));

    next_frame();
    keyboard.release_button(1);
    poll();
    EXPECT_EQ(fired(), (Pairs{{1, 1}, {2, 1}}));
}

TEST_F(FlowInputTest, SubroutineNodesRegisterWithTheSubroutinesData) {
    make_world();
    resources.register_type("flow");
    const std::vector<u8> inner = input_flow({axis(9, "pad", 0, "left", 32)}).build();
    add("flow", "inner", const_cast<u8 *>(inner.data()));
    FlowWriter outer = input_flow({button(1, "keyboard", 0, "a")});
    outer.add_subroutine(IdString64("inner").id());
    UnitResource &r = unit_resource("nested", 1, &outer);
    // The inner flow must already be among the resources here, since the outer one names it only
    // by id.
    unit_resource::flush(r, &resources);
    Unit *unit = spawn(r);

    ASSERT_EQ(registry().lists[FLOW_AXES].size(), 1u);
    const FlowInputRecord &record = *registry().lists[FLOW_AXES][0];
    // The record points at the inner flow's own bytes, not at a copy, so they must outlive the
    // unit. The subroutine's instance data starts right behind the outer flow's image.
    EXPECT_EQ(static_cast<const void *>(record.context.data), inner.data());
    EXPECT_EQ(record.context.instance, unit->flow.instance + outer.image.size());
    EXPECT_EQ(record.context.unit, unit);
    pad.set_axis(0, 0, 1, 0);
    poll();
    EXPECT_EQ(fired(), (Pairs{{9, 0}}));
}

TEST_F(FlowInputTest, NodesWithoutTheirKeyAxisOrDeviceAreLoggedAndLeftOut) {
    make_world();
    CapturedLog log;
    // Each node fails at a different step: a key the keyboard lacks, an axis the pad lacks, a pad
    // slot beyond the single pad, an unknown kind of device, and no device at all.
    spawn_with({button(1, "keyboard", 0, "zz"), axis(2, "pad", 0, "right", 44), button(3, "pad", 3, "a"),
                axis(4, "joystick", 0, "left", 44), button(5, nullptr, 0, nullptr)});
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
    Unit *unit = spawn_with({axis(1, "pad", 0, "left", 44)});
    // With the dead zone of 0.2 these become 0.375, 0.875, 0, 0, 0 and 0.5. The first zero still
    // fires, so that the flow learns the stick is back at rest; the zeros after it are silent.
    const float values[] = {0.5f, 0.9f, 0.1f, 0.1f, 0.0f, 0.6f};
    const bool fires[] = {true, true, true, false, false, true};
    for (int i = 0; i < 6; ++i) {
        pad.set_axis(0, values[i], 0, 0);
        poll();
        EXPECT_EQ(fired().size(), fires[i] ? 1u : 0u) << i;
    }
    Vector3 output;
    memcpy(&output, unit->flow.instance + 44, sizeof output);
    EXPECT_NEAR(output.x, 0.5f, 1e-6f); // (0.6 - 0.2) / (1 - 0.2)
}

TEST_F(FlowInputTest, TouchNodesReadTheSimulatedPanel) {
    make_world();
    Unit *unit = spawn_with({touch(1, 1u << 2)});
    panel.has_contact[3] = 1;
    panel.touch_down[3] = 1;
    panel.has_contact[5] = 1;
    panel.location_delta[5][0] = 0.5f;
    poll();
    // Contact 3 is new and gives outputs 0 and 2; contact 5 was there already and gives only
    // output 2. Its movement adds nothing, as the node has no list for that.
    EXPECT_EQ(fired(), (Pairs{{1, 0}, {1, 2}, {1, 2}}));
    float contact;
    memcpy(&contact, unit->flow.instance + 56, 4);
    // Contacts share one output slot, which holds the index as a float. Contact 5 is handled last,
    // so its number remains.
    EXPECT_EQ(contact, 5.0f);

    // A contact lifted this frame fires output 1 with its index; an ended event of a slot without
    // a contact is not read.
    panel.clear_contacts();
    panel.has_contact[6] = 1;
    panel.touch_up[6] = 1;
    panel.touch_up[9] = 1;
    poll();
    // A contact being lifted still counts as held in that frame, hence output 2 beside output 1.
    EXPECT_EQ(fired(), (Pairs{{1, 1}, {1, 2}}));
}

TEST_F(FlowInputTest, ADestroyedUnitLeavesNoRecordAndLevelUpdatesRegisterOncePerOwner) {
    make_world();
    const std::vector<InputNode> nodes = {button(1, "keyboard", 0, nullptr, 1u << 2),
                                          axis(2, "pad", 0, "left", 44), touch(3, 1u << 2), level_update(4),
                                          level_update(5)};
    Unit *a = spawn_with(nodes), *b = spawn_with(nodes);
    // Two units give two records in each list the nodes connect. Level updates also count 2,
    // although each unit has two such nodes, because an owner is registered there once. The moved
    // and still lists stay empty, as touch nodes here have only three output lists.
    for (u32 list = 0; list < FLOW_INPUT_LIST_COUNT; ++list)
        EXPECT_EQ(registry().lists[list].size(),
                  list == FLOW_TOUCHES_MOVED || list == FLOW_TOUCHES_STILL ? 0u : 2u)
            << list;

    // A level's Flow (no unit) registers its level-update node once however often it is seen.
    TestAllocator environment_allocator;
    FlowEnvironment environment(environment_allocator, nullptr, world.get(), nullptr);
    // The context made from these bytes only points at them, so they must stay alive until the
    // flow is unregistered.
    const std::vector<u8> level_flow = input_flow({level_update(7)}).build();
    const flow::FlowContext level = {reinterpret_cast<const flow::FlowData *>(level_flow.data()), nullptr,
                                     &environment, nullptr};
    registry().register_flow(level);
    registry().register_flow(level);
    EXPECT_EQ(registry().lists[FLOW_LEVEL_UPDATES].size(), 3u);

    world->destroy_unit(a);
    for (u32 list = 0; list < FLOW_INPUT_LIST_COUNT; ++list)
        for (const FlowInputRecord *r : registry().lists[list])
            EXPECT_NE(r->context.unit, a) << list;
    EXPECT_EQ(registry().lists[FLOW_BUTTONS].size(), 1u);
    world->destroy_unit(b);
    // No unit owns this flow, so destroying units doesn't remove its record; it has to be
    // unregistered explicitly.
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
    // Devices that exist once ignore the index, so keyboard 7 is still the keyboard. Pads have
    // slots 0 to 3 and the touch panel only slot 0; one past the end gives null, as does an
    // unknown kind.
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
        // Null is left out, so that a list without storage adds nothing to the record.
        if (p) freed.push_back(p);
        return TestAllocator::deallocate(p);
    }
    std::vector<void *> freed;
};

TEST(FlowInputNodeRegistry, ReleaseFreesTheListsLastFirstAndLeavesTheRecords) {
    RecordingAllocator a;
    // With raw storage the explicit destructor call below is the only one; nothing destroys the
    // registry again at the end of the scope.
    alignas(FlowInputNodeRegistry) unsigned char storage[sizeof(FlowInputNodeRegistry)];
    auto *registry = new (storage) FlowInputNodeRegistry(a);
    FlowInputRecord *record = make_new<FlowInputRecord>(a);
    std::vector<void *> lists;
    for (u32 list : {0u, 3u, 7u})
        registry->lists[list].push_back(record);
    // The expected order is taken from the highest list down, and only after the pushes, since a
    // list gets its storage when it first grows.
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
    // The same record sat in three lists, so freeing it along with them would have freed it three
    // times. It is still allocated here and the test deletes it itself.
    EXPECT_EQ(a.blocks.count(record), 1u); // the records stay their owners'
    make_delete(a, record);
}

} // namespace
} // namespace tarrowen::test
