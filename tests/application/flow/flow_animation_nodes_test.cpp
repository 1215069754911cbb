/*
 * Runs the flow graph's animation nodes one at a time against a spawned unit and checks the
 * playback state they change and the lists they fire. The fixture loads bones, clips and a state
 * machine and spawns `unit`, which uses them, and `plain`, which is made without them. A test lays
 * out a node's inputs, fills the slots, runs the node by port number, then looks at the blender
 * layer, the simple animation player or the state machine. `fired()` gathers list numbers over the
 * whole test, so later checks include earlier entries unless a test clears it.
 */
#include "application/flow/flow_scene_test_support.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "support/captured_log.h"
#include "game_data/state_machine_writer.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The group's 32-bit id sits in the upper half of the 64-bit slot, so 7 is stored as 0x700000000.
const u64 GROUP = u64(7) << 32; // the simple animation group's name in an id slot

u32 id(const char *name) {
    return IdString32(name).id();
}

// A unit with a blender over loaded bones and clips, a state machine with the event "jump", the
// variable "speed" and the target "aim", and a two-second simple animation clip with group 7.
class FlowAnimationNodes : public FlowSceneTest {
protected:
    FlowAnimationNodes() : skeleton(write_bones({{"root", "b1"}, {2}})) {
        for (const char *type : {"bones", "animation", "state_machine"})
            resources.register_type(type);
        add("bones", "skeleton", skeleton.data);
        for (const char *name : {"walk", "run"}) {
            ClipSource c;
            c.bone_count = 2;
            clips.emplace_back(write_animation_clip(c));
            add("animation", name, clips.back().data);
        }
        StateMachineSource m;
        // Names and values are matched by position: "speed" and its default 0 are variable 0,
        // "aim" and its position are target 0. The tests read both by that index.
        m.events = {id("jump")};
        m.variable_names = {id("speed")};
        m.variable_defaults = {0.0f};
        m.target_names = {id("aim")};
        m.target_positions = {{0, 0, 0}};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 name("machine");
        machine = static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, allocator, nullptr));
        add("state_machine", "machine", machine);
        make_world(false);
        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64("skeleton").id();
        w.state_machine = "machine";
        ClipSource c;
        c.bone_count = 2;
        c.length = 2.0f;
        w.simple_animation = write_animation_clip(c);
        w.simple_animation_groups = {{7, {0, 1}}};
        unit = spawn(unit_resource("walker", 2, nullptr, w));
        plain = spawn(unit_resource("plain", 1));
    }
    ~FlowAnimationNodes() override {
        // The world goes first, so that no unit still uses the state machine when its block is
        // destroyed.
        world.reset();
        animation_state_machine_resource::destroy(nullptr, machine, allocator, nullptr);
    }

    Array<PlayingAnimation> &layer0() { return unit->animation_blender->layers[0].records; }
    SimpleAnimationPlayer &simple() { return *world->simple_animation_player; }
    // Finds the unit's record by its scene graph; null means that nothing plays on it. The pointer
    // leads into the player's own records, so the tests fetch it again after a run or an update
    // that may remove the record.
    const SimpleAnimation *group_record() {
        for (const SimpleAnimation &r : simple().records)
            if (r.graph == &unit->scene_graph) return &r;
        return nullptr;
    }
    // A simple animation node (8 or 29) over frames `from` to `to` (NC: not connected) at speed 1.
    std::unique_ptr<Node> simple_node(u32 type, float from, float to, u64 group = GROUP) {
        // A `to` of -2 leaves the end input unconnected, while -1 stays connected and is passed to
        // the node as a value, so both forms of "no end given" can be tested.
        std::vector<u32> d = {SLOT_A, to < -1.5f ? NC : SLOT_B, NC, 0, SLOT_C, SLOT_D};
        if (type == 29) d.push_back(SLOT_E); // the controller's position
        auto n = node(type, d, 2);
        n->set(SLOT_A, from);
        n->set(SLOT_B, to);
        n->set(SLOT_C, unit->reference);
        n->set(SLOT_D, group);
        n->c.unit = unit;
        return n;
    }

    ClipBlock skeleton;
    // A deque, since adding at its end moves no earlier block and the registered resources keep
    // pointing at their data.
    std::deque<ClipBlock> clips;
    AnimationStateMachineResource *machine;
    Unit *unit, *plain;
};

TEST_F(FlowAnimationNodes, PlayAnimationActsOnTheLastClipItStarted) {
    auto n = node(225, {TEXT_A, SLOT_A, SLOT_B, NC, SLOT_C, SLOT_D}, 4);
    n->set_text(TEXT_A, "walk");
    n->set(SLOT_A, 2.0f);
    n->set(SLOT_B, 0.5f);
    n->set(SLOT_C, unit->reference);
    n->run(0);
    // The node writes the id of the clip it started into this slot and the next start overwrites
    // it, so the first id is read before the second run.
    const u32 first = n->get<u32>(SLOT_D);
    n->run(0);
    const u32 second = n->get<u32>(SLOT_D);
    ASSERT_EQ(layer0().size(), 2u);
    EXPECT_NE(first, second);
    PlayingAnimation *a = unit->animation_blender->find_animation(first);
    PlayingAnimation *b = unit->animation_blender->find_animation(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->speed, 2.0f);
    // Port 2 sets the speed to 0 for the clip started last; the first clip keeps its 2.0.
    n->run(2);
    EXPECT_EQ(b->speed, 0.0f);
    EXPECT_EQ(a->speed, 2.0f);
    n->set(SLOT_A, 3.0f);
    // Port 3 reads the speed input again, so the clip goes on at the new 3.0 and not at the speed
    // it was started with.
    n->run(3);
    EXPECT_EQ(b->speed, 3.0f);
    // Port 1 empties the layer, so `a` and `b` must not be used from here on.
    n->run(1);
    EXPECT_TRUE(layer0().empty());
    // The list fired has the number of the port that was run, in the order of the runs above.
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0, 2, 3, 1}));

    // A clip that is not loaded stops every port, logged with the unit's resource.
    CapturedLog log;
    n->set_text(TEXT_A, "fly");
    for (u32 port = 0; port < 4; ++port)
        n->run(port);
    EXPECT_TRUE(log.contains(std::string("[Flow] Animation not loaded: fly for unit ") +
                             IdString64("walker").to_string()))
        << log.text;
    // Still the five entries from before: with the missing clip none of the four ports fired its
    // list.
    EXPECT_EQ(fired().size(), 5u);
    EXPECT_TRUE(layer0().empty());
}

TEST_F(FlowAnimationNodes, PlaySimpleAnimationTakesFramesAndTheClipsEnd) {
    // The node takes frames and the record holds seconds, at 30 frames a second: 15 gives 0.5 and
    // 45 gives 1.5. An end of -1 and an unconnected end (-2) both mean the clip's end, 2.0.
    struct Case {
        float from, to;
        float range_from, range_to;
    } cases[] = {{15, 45, 0.5f, 1.5f}, {15, -1, 0.5f, 2.0f}, {0, -2, 0.0f, 2.0f}};
    for (const Case &c : cases) {
        auto n = simple_node(8, c.from, c.to);
        n->run(0);
        const SimpleAnimation *r = group_record();
        ASSERT_NE(r, nullptr) << c.to;
        EXPECT_NEAR(r->from, c.range_from, 1e-6f) << c.to;
        EXPECT_NEAR(r->to, c.range_to, 1e-6f) << c.to;
        EXPECT_TRUE(moving(unit));
        n->run(1);
        EXPECT_EQ(group_record(), nullptr);
    }
    EXPECT_EQ(fired(), (std::vector<u32>{0, 1, 0, 1, 0, 1}));

    // A group the unit lacks does nothing.
    auto unknown = simple_node(8, 0, 30, u64(8) << 32);
    unknown->run(0);
    EXPECT_EQ(group_record(), nullptr);
    // The count stays at the six entries of the rows above, so a start on an unknown group does
    // not fire its list either.
    EXPECT_EQ(fired().size(), 6u);
}

// Forward, then back from halfway: the backward run starts where the forward one got to and its
// end fires list 1.
TEST_F(FlowAnimationNodes, TheControllerReversesFromWhereItGot) {
    auto n = simple_node(29, 0, 60);
    n->run(0);
    // On a start the position output already holds where the run will end, 60 frames or 2 seconds,
    // and not the time reached.
    EXPECT_NEAR(n->get<float>(SLOT_E), 2.0f, 1e-6f);
    simple().update(0.5f, nullptr);
    // A second start in the same direction must not begin again: the record stays at the 0.5 it
    // had reached.
    n->run(0); // already running forward
    EXPECT_NEAR(group_record()->current, 0.5f, 1e-6f);
    n->run(2);
    const SimpleAnimation *r = group_record();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->current, 0.5f, 1e-6f);
    EXPECT_EQ(r->speed, -1.0f);
    EXPECT_EQ(n->get<float>(SLOT_E), 0.0f);
    // Half a second at speed -1 covers the way from 0.5 back to 0; the update after it handles the
    // end.
    simple().update(0.5f, nullptr);
    simple().update(0.1f, nullptr); // at its end: removed, the callback fires
    EXPECT_EQ(group_record(), nullptr);
    EXPECT_EQ(fired(), std::vector<u32>{1});

    // Stopping keeps the position reached; port 3 jumps to the start without a callback, port 4 to
    // the end.
    n->run(0);
    simple().update(0.25f, nullptr);
    n->run(1);
    // Stopped a quarter of a second into the new forward run, the output changes from the
    // destination 2.0 to the 0.25 actually reached.
    EXPECT_NEAR(n->get<float>(SLOT_E), 0.25f, 1e-6f);
    n->run(3);
    EXPECT_EQ(group_record()->current, 0.0f);
    EXPECT_EQ(n->get<float>(SLOT_E), 0.0f);
    simple().update(0.1f, nullptr);
    simple().update(0.1f, nullptr);
    EXPECT_EQ(group_record(), nullptr);
    n->run(4);
    EXPECT_NEAR(group_record()->to, 2.0f, 1e-6f);
    EXPECT_NEAR(n->get<float>(SLOT_E), 2.0f, 1e-6f);
    EXPECT_EQ(fired(), std::vector<u32>{1}) << "no callback from the jumps";
}

TEST_F(FlowAnimationNodes, AnimationEventsWarnOnUnknownEventsAndFire) {
    for (const char *event : {"jump", "fall"}) {
        // A new log for each event, so that a warning about one name cannot be taken for a warning
        // about the other.
        CapturedLog log;
        auto n = node(9, {TEXT_A, SLOT_A}, 1);
        n->set_text(TEXT_A, event);
        n->set(SLOT_A, unit->reference);
        n->run();
        const bool warned =
            log.contains(std::string("warning: [Flow] Animation state machine does not have event `") +
                         IdString32(event).to_string() + "`");
        // Only "fall", which the machine lacks, is warned about. The message carries the text of
        // the event's id, not the name typed into the node.
        EXPECT_EQ(warned, std::string(event) == "fall") << log.text;
    }
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));
}

TEST_F(FlowAnimationNodes, VariablesAreSetAndReadByName) {
    struct Case {
        Unit *unit;
        const char *name;
        float stored;
        bool fires;
    } cases[] = {{unit, "speed", 4.0f, true}, {unit, "height", 0.0f, true}, {plain, "speed", 0.0f, false}};
    // A name the machine lacks changes nothing but still fires; a unit without a state machine
    // does not fire at all.
    for (const Case &c : cases) {
        fired().clear();
        // Always resets the variable of `unit`, also in the row for `plain`, so the check after
        // the run would catch a write that reached the wrong unit.
        unit->animation_state_machine->variables[0] = 0.0f;
        auto set = node(154, {SLOT_A, TEXT_A, SLOT_B}, 1);
        set->set(SLOT_A, c.unit->reference);
        set->set_text(TEXT_A, c.name);
        set->set(SLOT_B, 4.0f);
        set->run();
        EXPECT_EQ(unit->animation_state_machine->variables[0], c.stored) << c.name;
        EXPECT_EQ(fired().size(), c.fires ? 1u : 0u) << c.name;

        auto get = node(155, {SLOT_A, TEXT_A, SLOT_B});
        get->set(SLOT_A, c.unit->reference);
        get->set_text(TEXT_A, c.name);
        // -1 marks a slot the node did not write, which is what a missing variable or a missing
        // state machine must leave behind.
        get->set(SLOT_B, -1.0f);
        // Written directly and different from the 4 set above, so the reading node is tested on
        // its own.
        unit->animation_state_machine->variables[0] = 6.0f;
        get->run();
        EXPECT_EQ(get->get<float>(SLOT_B), c.unit == unit && c.stored != 0.0f ? 6.0f : -1.0f) << c.name;
    }
}

TEST_F(FlowAnimationNodes, AConstraintTargetWithBothInputsOnlyMoves) {
    const Quaternion quarter = {0, 0, 0.70710677f, 0.70710677f}; // 90 degrees about z
    auto n = node(237, {SLOT_A, TEXT_A, SLOT_B, SLOT_C}, 1);
    n->set(SLOT_A, unit->reference);
    n->set_text(TEXT_A, "aim");
    n->set(SLOT_B, Vector3{1, 2, 3});
    n->set(SLOT_C, quarter);
    n->run();
    const Matrix4x4 moved = unit->animation_state_machine->target(0);
    EXPECT_EQ(moved.m[3][0], 1.0f);
    EXPECT_EQ(moved.m[3][2], 3.0f);
    // A quarter turn would have made this 0, so 1 shows that the connected rotation was ignored in
    // favour of the position.
    EXPECT_EQ(moved.m[0][0], 1.0f) << "the rotation stays";

    auto turn = node(237, {SLOT_A, TEXT_A, NC, SLOT_C}, 1);
    turn->set(SLOT_A, unit->reference);
    turn->set_text(TEXT_A, "aim");
    turn->set(SLOT_C, quarter);
    turn->run();
    const Matrix4x4 turned = unit->animation_state_machine->target(0);
    // A quarter turn about z takes the x axis to y and the y axis to -x; with the axes in the
    // matrix rows, row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0).
    EXPECT_NEAR(turned.m[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(turned.m[1][0], -1.0f, 1e-6f);
    // Both nodes act on the same target, so the x of 1 is the one set by the first node.
    EXPECT_EQ(turned.m[3][0], 1.0f) << "the position stays";
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));
}

} // namespace
} // namespace tarrowen::test
