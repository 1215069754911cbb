/*
 * Drives the animation functions of units from both sides, calling the C++ plugin functions
 * directly and running Lua snippets, and compares the outcome with the fields of the live engine
 * objects. The constructor builds clips, a state machine and three spawned units, which the C++
 * calls reach through references and the scripts through the globals arm, door and plain. Indices
 * shift between the two sides: events, variables and constraint targets count from 0 in C++ and
 * from 1 in Lua, while states and layers count from 0 in both. Misuse is checked by capturing the
 * fatal report and comparing its text, so the wording of those messages is part of what the tests
 * fix.
 */
#include "application/plugin/c_api/c_api_unit_animation.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/simple_animation_player.h"
#include "foundation/utility/id_names.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/state_machine_writer.h"
#include "support/script_world.h"

#include <cfloat>
#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

namespace api = plugin_api::unit;
using testing::HasSubstr;

// The number after a name is the index of the parent node, so this is a chain: upper hangs on root
// and tip on upper.
const std::vector<TestNode> ARM = {{"root"}, {"upper", 0}, {"tip", 1}};

u32 id(const char *name) {
    return IdString32(name).id();
}

// "units/arm": three nodes and bones (LOD table 3, 1), a blender and a state machine of three
// layers: layer 0 goes from "idle" (clip "anim/raise") to "wave" (clip "anim/lower") on the event
// "wave" and back on "rest"; layers 1 and 2 hold two empty states that "wave" swaps, layer 2
// starting in none. Variables
// "speed" 1 and "weight" 0.5, constraint targets "look" and "aim". "units/door" has simple
// animation groups "lid" and "hinge"; "units/plain" has neither.
class UnitAnimationTest : public ScriptWorldTest {
protected:
    // bones is filled before the body runs, so its data is ready when the resource is added below.
    // The {3, 1} is the LOD table that WantedRootPoseAndBonesLod reads back.
    UnitAnimationTest() : bones(write_bones({{"root", "upper", "tip"}, {3, 1}})) {
        for (const char *type : {"animation", "state_machine"})
            resources.register_type(type);
        add_resource("bones", "units/arm_bones", bones.data);
        for (const char *name : {"anim/raise", "anim/lower"}) {
            ClipSource c;
            c.bone_count = 3;
            // The two clips mirror each other: bone 2, the tip, ends at z = 1 in "anim/raise" and
            // at z = -1 in "anim/lower". The step of 0.25 is exact in binary, so the loop really
            // reaches t = 1 and writes four keys.
            const float z = strcmp(name, "anim/raise") == 0 ? 1.0f : -1.0f;
            for (float t = 0.25f; t <= 1.0f; t += 0.25f)
                c.keys.push_back({CLIP_POSITION, 2, t, {0, 0, z * t}});
            // clips is a deque because adding a block at its end leaves the earlier blocks where
            // they are, whereas a vector could move them after add_resource had been given their
            // data.
            clips.emplace_back(write_animation_clip(c));
            add_resource("animation", name, clips.back().data);
        }
        // The machine has to be registered before the spawn further down, since a unit naming a
        // machine that is not loaded ends in a fatal report, as SwitchingTheMachine shows with
        // "units/ghost".
        add_machine("machines/arm");
        UnitWriter w;
        w.has_animation = 1;
        w.bones = IdString64("units/arm_bones").id();
        w.state_machine = "machines/arm";
        add_unit("units/arm", ARM, w);
        UnitWriter d;
        ClipSource c;
        c.bone_count = 2;
        // This length is what a script gets as the end of the range when it plays the animation
        // without giving one, so the merge options test expects 2 there.
        c.length = 2.0f;
        for (float t = 0.5f; t <= 2.0f; t += 0.5f)
            c.keys.push_back({CLIP_POSITION, 1, t, {t, 0, 0}});
        d.simple_animation = write_animation_clip(c);
        // Both lists have two entries, as many as the clip has bones. The second entry differs: 1
        // and 2 are the places of lid and hinge in the node list of the unit, so the same clip
        // moves one or the other.
        d.simple_animation_groups = {{id("lid"), {0, 1}}, {id("hinge"), {0, 2}}};
        // Groups are ordered by the hash of their name, not by its spelling. Which of lid and
        // hinge comes first is therefore not visible here, and tests must not rely on a group's
        // position.
        std::sort(d.simple_animation_groups.begin(), d.simple_animation_groups.end(),
                  [](const IndexListRecord &a, const IndexListRecord &b) { return a.name < b.name; });
        add_unit("units/door", {{"root"}, {"lid", 0}, {"hinge", 0}}, d);
        add_unit("units/plain", {{"root"}});
        arm = spawn("units/arm");
        door = spawn("units/door");
        plain = spawn("units/plain");
        set_unit("arm", arm);
        set_unit("door", door);
        set_unit("plain", plain);
        // Puts the script classes into short globals that the snippets of the tests use. An empty
        // result from run means that the script raised no error.
        EXPECT_EQ(run("Unit = tarrowen.Unit Vector3 = tarrowen.Vector3 Quaternion = tarrowen.Quaternion "
                      "Matrix4x4 = tarrowen.Matrix4x4"),
                  "");
    }
    // The units go first because arm runs a state machine made from one of the resources destroyed
    // after them. The dereference check skips a reference whose unit no longer exists.
    ~UnitAnimationTest() override {
        for (UnitReference r : {arm, door, plain})
            if (unit_reference::dereference(r)) world->destroy_unit(&unit(r));
        for (AnimationStateMachineResource *r : machines)
            animation_state_machine_resource::destroy(nullptr, r, allocator, nullptr);
    }

    // Builds the machine in source form, writes it to bytes and loads it through the resource's
    // own loader, so the tests run on a machine that has passed through the same reading code as
    // loaded data.
    void add_machine(const char *name) {
        StateSource idle, wave;
        idle.type = wave.type = STATE_RANDOM;
        idle.animations = {IdString64("anim/raise").id()};
        wave.animations = {IdString64("anim/lower").id()};
        idle.loop = wave.loop = 1;
        idle.program = wave.program = {expression_constant(1.0f), EXPRESSION_END};
        // The event leads to the state's single transition, whose first field is the target state:
        // 1 takes idle to wave, and the 0 further down takes wave back to idle. Both are
        // immediate, so a test can read the new state straight after the event without updating
        // the world.
        idle.event_map = {{id("wave"), 0, 0}};
        idle.transitions = {{1, 0.0f, TRANSITION_IMMEDIATE, 0}};
        wave.event_map = {{id("rest"), 0, 0}};
        wave.transitions = {{0, 0.0f, TRANSITION_IMMEDIATE, 0}};
        StateMachineSource m;
        m.layers.push_back({{idle, wave}, 0});
        // The transition belongs to the first state alone, so these layers move one way. After
        // "wave" a layer that was in 0 stays in 1, whether "rest" or another "wave" follows.
        for (u32 layer = 1; layer < 3; ++layer) {
            StateSource a, b;
            a.event_map = {{id("wave"), 0, 0}};
            a.transitions = {{1, 0.0f, TRANSITION_IMMEDIATE, 0}};
            // Layer 2 starts in no state, so it has no event map to answer with and "wave" leaves
            // it at NONE until a state is set explicitly.
            m.layers.push_back({{a, b}, layer == 1 ? 0 : AnimationStateMachine::NONE});
        }
        m.events = {id("wave"), id("rest")};
        // Sorted by hash, so "wave" may have index 0 or 1. Tests ask for the index and derive the
        // other one from it.
        std::sort(m.events.begin(), m.events.end());
        // Variables and targets keep the order written here. "weight" is index 1 in C++ and 2 in a
        // script, and "look" is 0 in C++ and 1 in a script.
        m.variable_names = {id("speed"), id("weight")};
        m.variable_defaults = {1.0f, 0.5f};
        m.target_names = {id("look"), id("aim")};
        m.target_positions = {{0, 0, 1}, {1, 0, 0}};
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 machine_name(name);
        // The loaded resource belongs to this fixture: it is kept in machines so that the
        // destructor can destroy it with the same allocator.
        machines.push_back(static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &machine_name, in.archive, allocator, nullptr)));
        add_resource("state_machine", name, machines.back());
    }

    // Runs a call that must end in a fatal error and compares the whole message, but looks for
    // just two pieces in the details: the asserted expression and the source path. The expression
    // is matched as source text, so renaming a variable inside such an assertion in the engine
    // makes the test fail.
    void expect_fatal_call(const std::function<void()> &call, const std::string &message,
                           const std::string &expression) {
        const CrashCapture::Report report = fatal(call);
        EXPECT_EQ(report.message, message);
        EXPECT_THAT(report.details, HasSubstr("Assertion failed `" + expression + "`"));
        EXPECT_THAT(report.details, HasSubstr("runtime/application/plugin/c_api/c_api_unit:"));
    }
    // Gives the unit name as the id table prints it, which is the form the reports use, so
    // expected messages are built with it instead of the plain literal.
    static std::string name_of(const char *unit) { return id_names::text(IdString64(unit)); }
    // Dereferences the pointer without a check, so call it only while arm has a machine and do not
    // keep the reference across switching the machine off or replacing it.
    AnimationStateMachine &machine() { return *unit(arm).animation_state_machine; }
    // Copies the states, one per layer, out of the engine array so that they can be compared with
    // a plain vector. The allocator is declared before the array because locals are destroyed in
    // reverse order and the array must give its memory back first.
    std::vector<u32> state() {
        TestAllocator a;
        Array<u32> s(a);
        api::animation_get_state(arm, s);
        return std::vector<u32>(s.begin(), s.end());
    }

    // Members are destroyed after the destructor body has run, so the bone and clip blocks outlive
    // the units and machines that are destroyed there.
    ClipBlock bones;
    std::deque<ClipBlock> clips;
    std::vector<AnimationStateMachineResource *> machines;
    UnitReference arm, door, plain;
};

TEST_F(UnitAnimationTest, ModesRoundTripByNameAndRefuseOtherSpellings) {
    const char *root[] = {
        "ignore",      "delta_position",           "delta_rotation",           "delta_position_and_rotation",
        "delta_scale", "delta_position_and_scale", "delta_rotation_and_scale", "delta_transform"};
    const char *bone[] = {"ignore", "position",           "rotation",           "position_and_rotation",
                          "scale",  "position_and_scale", "rotation_and_scale", "transform"};
    // The position in the lists is the code, and the code is a set of bits: 1 for position, 2 for
    // rotation, 4 for scale. Code 5, for example, is "delta_position_and_scale" for the root and
    // "position_and_scale" for the bones. Reordering a list would break this pairing.
    for (u32 code = 0; code < 8; ++code) {
        api::set_animation_root_mode(arm, root[code]);
        EXPECT_EQ(unit(arm).animation_blender->root_mode, code);
        // animation_root_node returns the name of the root mode, the same text that the script
        // reads with animation_root_mode.
        EXPECT_STREQ(api::animation_root_node(arm), root[code]);
        EXPECT_EQ(run(std::string("Unit.set_animation_bone_mode(arm, '") + bone[code] + "')"), "");
        EXPECT_EQ(unit(arm).animation_blender->bone_mode, code);
        EXPECT_EQ(eval("return Unit.animation_bone_mode(arm)"), bone[code]);
    }
    EXPECT_EQ(eval("return Unit.animation_root_mode(arm)"), "delta_transform");
    // Names are compared with their case. A refused name leaves the mode as it was, which is why
    // 7, the last code of the loop, is still expected afterwards.
    expect_fatal_call([&] { api::set_animation_root_mode(arm, "Delta_Transform"); },
                      "Unknown animation root mode `Delta_Transform`", "false");
    EXPECT_EQ(unit(arm).animation_blender->root_mode, 7u);
    expect_fatal_call([&] { api::set_animation_bone_mode(arm, "Transform"); },
                      "Unknown animation bone mode `Transform`", "false");
    // No name leads to a code above 7, so the field is written directly to reach the getter's own
    // failure, which reports the number because there is no name for it.
    unit(arm).animation_blender->root_mode = 9;
    expect_fatal_call([&] { api::animation_root_node(arm); }, "Unknown animation root mode 9", "false");
}

TEST_F(UnitAnimationTest, BlenderFunctionsRefuseAUnitWithoutBlender) {
    const std::string message = "Unit `" + name_of("units/plain") + "` has no animation blender";
    const std::function<void()> calls[] = {
        [&] { api::crossfade_animation(plain, IdString64("anim/raise"), 0, 0, true, 0); },
        [&] { api::crossfade_animation_set_time(plain, 1, 0); },
        [&] { api::crossfade_animation_set_speed(plain, 1, 0); },
        [&] { api::is_crossfading_animation(plain); },
        [&] { api::animation_root_node(plain); },
        [&] { api::set_animation_root_mode(plain, "ignore"); },
        [&] { api::animation_wanted_root_pose(plain); },
        [&] { api::animation_bone_mode(plain); },
        [&] { api::set_animation_bone_mode(plain, "ignore"); },
    };
    // The arguments do not matter here, since the missing blender is reported before they are
    // looked at. "ignore" and "anim/raise" would be accepted on arm.
    for (const auto &call : calls)
        expect_fatal_call(call, message, "unit->animation_blender()");
    // Kept out of the list because the message is the same but the asserted expression is a
    // different one.
    expect_fatal_call([&] { api::set_bones_lod(plain, 0); }, message, "ab");
}

TEST_F(UnitAnimationTest, CrossfadesStartClipsAndRefuseWhatCannotPlay) {
    // With the machine off the blender starts without layers, so the check for empty layers below
    // can tell whether the refused call left anything behind.
    api::disable_animation_state_machine(arm);
    AnimationBlender &b = *unit(arm).animation_blender;
    expect_fatal_call([&] { api::crossfade_animation(arm, IdString64("anim/missing"), 0, 0, true, 0); },
                      "Animation not loaded: `" + std::string(IdString64("anim/missing").to_string()) +
                          "` for unit `" + name_of("units/arm") + "`",
                      "_application->resource_manager().can_get(animation_type, animation_name)");
    EXPECT_TRUE(b.layers.empty()); // refused before the blender was touched
    // The blend type is case-sensitive too: "offset" is accepted further down and gives blend mode
    // 1, while "OFFSET" is a script error and not a fatal one.
    EXPECT_THAT(run("Unit.crossfade_animation(arm, 'anim/raise', 1, 0, true, 'OFFSET')"),
                HasSubstr("Bad blend type specified"));
    EXPECT_THAT(run("Unit.crossfade_animation(arm, 'anim/raise', nil)"), HasSubstr("number expected"));
    // The script returns the id as a number and eval gives it as text, so it is parsed as a double
    // and narrowed to u32 before the lookup in the blender.
    const double id =
        std::stod(eval("return Unit.crossfade_animation(arm, 'anim/raise', 2, 0.5, true, 'offset')"));
    PlayingAnimation *playing = b.find_animation(u32(id));
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->blend_mode, 1u);
    EXPECT_EQ(eval("return Unit.is_crossfading_animation(arm)"), "true");
    EXPECT_EQ(run("Unit.crossfade_animation_set_speed(arm, " + std::to_string(u32(id)) + ", 2)"), "");
    EXPECT_EQ(playing->speed, 2.0f);
    // Ids that never played change nothing, from the engine or a script, however large the number.
    api::crossfade_animation_set_speed(arm, 999, 5.0f);
    api::crossfade_animation_set_time(arm, 999, 5.0f);
    // These numbers probe the conversion from a Lua number to an id. 2^63 is one more than the
    // largest signed 64-bit integer, -2^63 is the smallest one, and 0/0 is not a number. C++
    // leaves converting a floating-point value that does not fit undefined, so the function has to
    // deal with them before it converts.
    for (const char *id : {"2^63", "-2^63", "2^70", "0/0", "1e300"})
        for (const char *function : {"crossfade_animation_set_speed", "crossfade_animation_set_time"}) {
            const std::string call = std::string("Unit.") + function + "(arm, " + id + ", 5)";
            EXPECT_EQ(run(call), "") << call;
        }
    // Still 2 and not the 5 passed in the loop, so none of those numbers was turned into the id of
    // the playing clip.
    EXPECT_EQ(playing->speed, 2.0f);
}

TEST_F(UnitAnimationTest, WantedRootPoseAndBonesLod) {
    // With the root mode on "ignore" the wanted pose is the root's own local pose. Translation
    // sits in row 3 of the matrix, so x is m[3][0] and z is m[3][2].
    unit(arm).scene_graph.local[0].pos = {1, 2, 3};
    api::set_animation_root_mode(arm, "ignore");
    const Matrix4x4 pose = api::animation_wanted_root_pose(arm);
    EXPECT_EQ(pose.m[3][0], 1.0f);
    EXPECT_EQ(pose.m[3][2], 3.0f);
    AnimationBlender &b = *unit(arm).animation_blender;
    // The level picks an entry from the LOD table {3, 1}: level 1 keeps one bone, and level 2 lies
    // past the end and leaves none active.
    api::set_bones_lod(arm, 1);
    EXPECT_EQ(b.active_bones, 1u);
    EXPECT_EQ(run("Unit.set_bones_lod(arm, 2)"), ""); // past the table: none
    EXPECT_EQ(b.active_bones, 0u);
}

TEST_F(UnitAnimationTest, MergeOptionsStayInAUnitWithoutBlenderAndReachItsNextSimpleAnimation) {
    // The options are name and value pairs applied in order, so for a repeated name the last value
    // wins: max_drift becomes 0.25 and then 0.125. A call without pairs changes nothing.
    EXPECT_EQ(run("Unit.set_animation_merge_options(door, 'max_drift', 0.25, 'clock_fidelity', 0.5, "
                  "'max_drift', 0.125)"),
              "");
    EXPECT_EQ(unit(door).max_drift, 0.125f);
    EXPECT_EQ(unit(door).clock_fidelity, 0.5f);
    EXPECT_EQ(run("Unit.set_animation_merge_options(door)"), "");
    EXPECT_EQ(unit(door).max_drift, 0.125f);
    EXPECT_THAT(run("Unit.set_animation_merge_options(door, 'drift', 1)"),
                HasSubstr("Unknown parameter drift"));
    EXPECT_THAT(run("Unit.set_animation_merge_options(door, 'max_drift')"), HasSubstr("number expected"));
    // arm has a blender, so the value is read from there, whereas door, having none, keeps its
    // options in the unit itself.
    EXPECT_EQ(run("Unit.set_animation_merge_options(arm, 'max_start_time', 3)"), "");
    EXPECT_EQ(unit(arm).animation_blender->max_start_time, 3.0f);
    EXPECT_EQ(run("Unit.play_simple_animation(door, nil, nil, true, 1, 'lid')"), "");
    const SimpleAnimationPlayer &p = *world->simple_animation_player;
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].from, 0.0f); // not given: the whole clip
    EXPECT_EQ(p.records[0].to, 2.0f);
}

TEST_F(UnitAnimationTest, SimpleAnimationsPlayPerGroupAndKeepTheUnitMoving) {
    const SimpleAnimationPlayer &p = *world->simple_animation_player;
    api::play_simple_animation(door, FLT_MAX, FLT_MAX, true, 1.0f, IdString32("lid"));
    // Starting a simple animation marks the unit as moving for five more frames, counted from the
    // current one.
    EXPECT_EQ(unit(door).moving_until_frame, world->frame_counter() + 5);
    api::play_simple_animation(door, 0.5f, 1.5f, false, 2.0f, IdString32("lid")); // retimes the same one
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].speed, 2.0f);
    // A record is kept per group, so this adds a second one, while the repeated call for "lid"
    // above changed the existing record to speed 2.
    EXPECT_EQ(run("Unit.play_simple_animation(door, 0, 1, false, 1, 'hinge')"), "");
    EXPECT_EQ(p.records.size(), 2u);
    EXPECT_EQ(run("Unit.set_simple_animation_speed(door, 3, 'hinge')"), "");
    // Adds the speeds of both groups, 2 for lid and 3 for hinge, because their order in the
    // resource follows the hashes. The sum of 5 holds whichever comes first. The player looks a
    // record up by the address of the group's index list, so the resource's own data has to be
    // passed.
    EXPECT_EQ(
        p.speed(unit(door).scene_graph, reinterpret_cast<const i32 *>(
                                            unit(door).resource->simple_animation_groups[0].indices.data())) +
            p.speed(unit(door).scene_graph,
                    reinterpret_cast<const i32 *>(
                        unit(door).resource->simple_animation_groups[1].indices.data())),
        5.0f);
    // The second stop finds nothing playing and is accepted quietly. That differs from a group the
    // unit does not have at all, which is fatal below.
    EXPECT_EQ(run("Unit.stop_simple_animation(door, 'hinge') Unit.stop_simple_animation(door, 'hinge')"), "");
    EXPECT_EQ(p.records.size(), 1u);
    expect_fatal_call([&] { api::stop_simple_animation(door, IdString32("window")); },
                      "No such animation group `" + std::string(IdString32("window").to_string()) +
                          "` in unit `" + name_of("units/door") + "`",
                      "groups.has(group)");
    expect_fatal_call([&] { api::play_simple_animation(plain, 0, 1, false, 1, IdString32("lid")); },
                      "Unit `" + name_of("units/plain") + "` does not have a simple animation",
                      "ur.has_simple_animation()");
}

TEST_F(UnitAnimationTest, EventsMoveTheLayersAndStatesRoundTrip) {
    EXPECT_EQ(eval("return Unit.animation_event_count(arm)"), "2");
    EXPECT_EQ(eval("return Unit.has_animation_event(arm, 'wave')"), "true");
    EXPECT_EQ(eval("return Unit.has_animation_event(arm, 'jump')"), "false");
    // select('#', ...) counts the returned values, so this shows that an unknown event returns no
    // value at all, not even nil. The C++ function returns -1 instead.
    EXPECT_EQ(eval("return select('#', Unit.index_by_animation_event(arm, 'jump'))"), "0");
    EXPECT_EQ(api::index_by_animtion_event(arm, IdString32("jump")), -1);
    const int wave = api::index_by_animtion_event(arm, IdString32("wave"));
    EXPECT_EQ(api::animation_event_by_index(arm, u32(wave))->id(), id("wave"));
    const u32 NONE = AnimationStateMachine::NONE;
    // Counting with select is needed because the last value is nil, the script's form of NONE, and
    // a plain assignment could not tell it from a missing value.
    EXPECT_EQ(eval("local a, b, c = Unit.animation_get_state(arm) "
                   "return select('#', Unit.animation_get_state(arm)) .. ' ' .. b .. ' ' .. tostring(c)"),
              "3 0 nil");
    EXPECT_EQ(state(), (std::vector<u32>{0, 0, NONE}));
    EXPECT_EQ(eval("return Unit.animation_event(arm, 'wave')"), std::to_string(wave + 1));
    EXPECT_EQ(state(), (std::vector<u32>{1, 1, NONE}));
    // "rest" has the other of the two indices: 1 - wave in C++ and 2 - wave in a script. If wave
    // is 0, the script passes 2 and gets 2 back.
    EXPECT_EQ(eval("return Unit.animation_event_by_index(arm, " + std::to_string(2 - wave) + ", nil, 0.5)"),
              std::to_string(2 - wave)); // "rest"
    EXPECT_EQ(state(), (std::vector<u32>{0, 1, NONE}));
    // The values after the event are taken in pairs: nil with 0.5 passed above, but 0.5 alone
    // lacks its partner. The call is refused before the event fires, as saved[1] has to be 0 for
    // the restore below to give the expected state.
    EXPECT_THAT(run("Unit.animation_event(arm, 'wave', 0.5)"), HasSubstr("number expected"));
    // Saved and restored through the script, nil keeping a layer.
    EXPECT_EQ(run("saved = {Unit.animation_get_state(arm)} Unit.animation_event(arm, 'wave')"), "");
    EXPECT_EQ(state(), (std::vector<u32>{1, 1, NONE}));
    // Layer 0 returns to 0, nil leaves layer 1 in 1, and the last 0 takes layer 2 out of NONE,
    // which no event does.
    EXPECT_EQ(run("Unit.animation_set_state(arm, saved[1], nil, 0)"), "");
    EXPECT_EQ(state(), (std::vector<u32>{0, 1, 0}));
    expect_fatal_call(
        [&] {
            TestAllocator a;
            Array<u32> s(a);
            s.push_back(0);
            // Layer 1 has the states 0 and 1, so 2 is the first number out of range. The entry for
            // layer 0 is valid, which makes the report name layer 1.
            s.push_back(2);
            api::animation_set_state(arm, s);
        },
        "Animation layer 1 of unit `" + name_of("units/arm") + "` has no state 2 (2 states)",
        "state[i] < layer.num_states()");
    expect_fatal_call([&] { api::animation_event_by_index(arm, 2); },
                      "Animation event index 2 is out of range (2 in all) in unit `" + name_of("units/arm") +
                          "`",
                      "index < count");
    expect_fatal_call([&] { api::animation_layer_info(arm, 3, nullptr, nullptr); },
                      "Unit `" + name_of("units/arm") + "` does not have an animation layer 3",
                      "layer < am.num_layers()");
    // Layer numbers start at 0 in scripts as well, unlike event and variable indices.
    EXPECT_EQ(eval("local t, l = Unit.animation_layer_info(arm, 0) return l"), "1");
}

TEST_F(UnitAnimationTest, VariablesAndConstraintTargets) {
    EXPECT_EQ(eval("return Unit.animation_variable_count(arm)"), "2");
    EXPECT_EQ(eval("return Unit.animation_has_variable(arm, 'weight')"), "true");
    // Asking a unit without a machine for a variable simply gives false, whereas asking it for an
    // event is fatal, as SwitchingTheMachine checks.
    EXPECT_EQ(eval("return Unit.animation_has_variable(plain, 'weight')"), "false");
    EXPECT_EQ(
        eval("local i = Unit.animation_find_variable(arm, 'weight') Unit.animation_set_variable(arm, i, 4) "
             "return i .. ' ' .. Unit.animation_get_variable(arm, i)"),
        "2 4");
    expect_fatal_call([&] { api::animation_find_variable(arm, IdString32("height")); },
                      "State machine has no variable named `" +
                          std::string(IdString32("height").to_string()) + "` in unit `" +
                          name_of("units/arm") + "`",
                      "index != UINT_MAX");
    expect_fatal_call([&] { api::animation_set_variable(arm, 2, 1.0f); },
                      "Animation variable index 2 is out of range (2 in all) in unit `" +
                          name_of("units/arm") + "`",
                      "index < count");
    EXPECT_FALSE(api::animation_has_constraint_target(arm, IdString32("hand")));
    const u32 look = api::animation_find_constraint_target(arm, IdString32("look"));
    // Script index 1 is "look", index 0 in C++. The position arrives in row 3 of the target's
    // matrix, so m[3][1] is the y of 6.
    EXPECT_EQ(run("Unit.animation_set_constraint_target(arm, 1, Vector3(5, 6, 7))"), "");
    EXPECT_EQ(api::animation_get_constraint_target(arm, look)->m[3][1], 6.0f);
    // Rotations are normalised and keep the position.
    const Quaternion half_turn = {0, 0, 0, 2};
    // The w component comes last, so (0, 0, 0, 2) normalises to (0, 0, 0, 1), which is no turn:
    // the diagonal is 1 and the position set before, with z = 7, remains.
    api::animation_set_constraint_target(arm, look, &half_turn);
    const Matrix4x4 &t = *api::animation_get_constraint_target(arm, look);
    EXPECT_EQ(t.m[0][0], 1.0f);
    EXPECT_EQ(t.m[1][1], 1.0f);
    EXPECT_EQ(t.m[3][2], 7.0f);
    EXPECT_EQ(t.m[3][3], 1.0f);
    EXPECT_EQ(eval("local m = Unit.animation_get_constraint_target(arm, 1) "
                   "return Vector3.z(Matrix4x4.translation(m))"),
              "7");
    expect_fatal_call([&] { api::animation_get_constraint_target(arm, 2); },
                      "Animation constraint target index 2 is out of range (2 in all) in unit `" +
                          name_of("units/arm") + "`",
                      "index < count");
}

TEST_F(UnitAnimationTest, SeedsThroughCAndScript) {
    const api::AnimationLayerSeeds seeds = api::animation_get_seeds(arm);
    EXPECT_EQ(seeds.num_seeds, 3u);
    // Two seeds for three layers are accepted: they go to layers 0 and 1, and layer 2 keeps the
    // seed it had.
    EXPECT_EQ(run("Unit.animation_set_seeds(arm, 7, 8)"), "");
    EXPECT_EQ(machine().seeds[1], 8u);
    EXPECT_EQ(machine().seeds[2], seeds.seeds[2]);
    // Seeds are the numbers' low 32 bits; 0 for numbers no 64-bit integer holds.
    EXPECT_EQ(run("Unit.animation_set_seeds(arm, 2^63, 2^32 + 9, 0/0)"), "");
    EXPECT_EQ(machine().seeds[0], 0u);
    EXPECT_EQ(machine().seeds[1], 9u);
    EXPECT_EQ(machine().seeds[2], 0u);
    api::AnimationLayerSeeds many = {};
    // One more than the 32 that the structure allows. This limit is checked before the number of
    // layers, so the report speaks of too many seeds and does not mention the three layers.
    many.num_seeds = 33;
    const std::string unit_text = name_of("units/arm");
    expect_fatal_call([&] { api::animation_set_seeds(arm, &many); },
                      "UnitApi animation_set_seeds failed, Too many seeds 33 in state machine for unit `" +
                          unit_text + "`",
                      "seeds->num_seeds <= MAX_ANIMATION_LAYER_SEEDS");
    expect_fatal_call([&] { api::animation_set_seeds(arm, nullptr); },
                      "UnitApi animation_set_seeds failed, the AnimationLayerSeeds must not be nullptr.",
                      "seeds");
    // Forty through the script pass the first 32, more than the three layers take.
    const CrashCapture::Report forty =
        fatal_of("local s = {} for i = 1, 40 do s[i] = i end Unit.animation_set_seeds(arm, unpack(s))");
    EXPECT_EQ(forty.message,
              "UnitApi animation_set_seeds failed, 32 seeds for the 3 layers of unit `" + unit_text + "`");
    api::disable_animation_state_machine(arm);
    expect_fatal_call([&] { api::animation_get_seeds(arm); },
                      "UnitApi animation_get_seeds failed, unit `" + unit_text +
                          "` has no animation state machine",
                      "unit->animation_state_machine()");
}

TEST_F(UnitAnimationTest, SwitchingTheMachine) {
    const std::string unit_text = name_of("units/arm");
    // Moves layers 0 and 1 to state 1, so that the states read after enabling again show a fresh
    // machine and not the old one continued.
    api::animation_event(arm, IdString32("wave"));
    EXPECT_EQ(run("Unit.disable_animation_state_machine(arm) Unit.disable_animation_state_machine(arm)"), "");
    EXPECT_EQ(eval("return Unit.has_animation_state_machine(arm)"), "false");
    EXPECT_TRUE(unit(arm).animation_blender->layers.empty() ||
                unit(arm).animation_blender->layers[0].records.empty());
    // has_animation_event and animation_event both fail without a machine, but through different
    // assertions with different messages, so each has its own expectation.
    expect_fatal_call([&] { api::has_animation_event(arm, IdString32("wave")); },
                      "Unit `" + unit_text + "` has no animation state machine",
                      "unit->animation_state_machine()");
    expect_fatal_call([&] { api::animation_event(arm, IdString32("wave")); },
                      "tarrowen::plugin_api::unit::animation_event failed, unit `" + unit_text +
                          "` does not have an active state machine.",
                      "unit->animation_state_machine() != nullptr");
    EXPECT_EQ(run("Unit.enable_animation_state_machine(arm)"), "");
    EXPECT_EQ(state(), (std::vector<u32>{0, 0, AnimationStateMachine::NONE})); // started afresh
    // Comparing the pointer shows that the same machine object stays in place, which equal states
    // alone would not prove.
    AnimationStateMachine *before = unit(arm).animation_state_machine;
    api::enable_animation_state_machine(arm); // has one: nothing happens
    EXPECT_EQ(unit(arm).animation_state_machine, before);
    EXPECT_EQ(run("Unit.set_animation_state_machine(arm, 'machines/arm')"), "");
    EXPECT_TRUE(api::has_animation_state_machine(arm));
    const CrashCapture::Report missing = fatal_of("Unit.set_animation_state_machine(arm, 'machines/leg')");
    EXPECT_EQ(missing.message,
              "State machine not loaded: `machines/leg` (state_machine) for unit `" + unit_text + "`");
    // A unit naming a machine that is not loaded cannot spawn; the report names both.
    UnitWriter w;
    w.has_animation = 1;
    w.bones = IdString64("units/arm_bones").id();
    w.state_machine = "machines/gone";
    add_unit("units/ghost", ARM, w);
    const CrashCapture::Report gone = fatal([&] { spawn("units/ghost"); });
    EXPECT_THAT(gone.message, HasSubstr("type: `state_machine`"));
    EXPECT_THAT(gone.message, HasSubstr("for unit `" + name_of("units/ghost") + "`"));
    // No blender, no machine: a warning names the unit.
    EXPECT_EQ(run("Unit.set_animation_state_machine(plain, 'machines/arm')"), "");
    EXPECT_FALSE(api::has_animation_state_machine(plain));
    EXPECT_THAT(lines("Unit").back(), HasSubstr(name_of("units/plain")));
}

TEST_F(UnitAnimationTest, ConstraintSwitchesTakeTheSevenKindsOnly) {
    // The constant and the plain number 6 reach the same switch, the last of the seven. The kinds
    // 7 and -1 below are the nearest numbers outside the range on either side.
    EXPECT_EQ(run("Unit.set_animation_constraint_enable(arm, Unit.IK_CONSTRAINT, true)"), "");
    EXPECT_EQ(unit(arm).constraint_switches[6], 1u);
    EXPECT_EQ(run("Unit.set_animation_constraint_enable(arm, 6, false)"), "");
    EXPECT_EQ(unit(arm).constraint_switches[6], 0u);
    for (const char *kind : {"7", "-1"})
        EXPECT_THAT(
            run(std::string("Unit.set_animation_constraint_enable(arm, ") + kind + ", true)"),
            HasSubstr("Unknown animation constraint kind " + std::string(kind) + " (expected 0 to 6)"));
}

} // namespace
} // namespace tarrowen::test
