// The animation kinds of the source form: what the writer compiles loads through the engine's own
// readers, and damaged sources name their file, line and problem.
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_reader.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_curve.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "engine/animation/bones_resource.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/game_writer.h"
#include "game_data/source_file.h"
#include "support/archive_over.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <fstream>
#include <gmock/gmock.h>
#include <map>

namespace tarrowen::test {
namespace {

namespace fs = std::filesystem;
using Sources = std::map<std::string, std::string>;

// A whole small game, keyed by each file's path inside the game folder. The files refer to one
// another by path without extension: the animation, the state machine and the unit all name bones
// `units/arm`. Both tests start from it, so another bone breaks expectations in each, such as the
// count of 3 or the message about 2 values for the 3 bones. Bones are numbered in list order: root
// 0, upper 1, tip 2.
Sources arm_game() {
    return {
        {"units/arm.bones", "bones = [\"root\", \"upper\", \"tip\"]\nlods = [3, 1]\n"},
        {"anim/raise.animation", R"(bones = "units/arm"
length = 2
keys = [
    { bone = "upper" time = 0 position = [0, 0, 1] }
    { bone = "tip" time = 1 position = [0.5, 0, 1] rotation = [0, 0, 0, 1] }
    { bone = "tip" time = 2 position = [1, 0, 1] scale = [2, 2, 2] }
]
events = [ { name = "half" time = 1 } ]
)"},
        {"machines/arm.state_machine", R"(bones = "units/arm"
variables = [ { name = "speed" default = 2 } ]
constraint_targets = [ { name = "look" position = [0, 1, 0] } ]
bone_weights = [ { name = "upper_body" weights = { upper = 1 tip = 0.5 } }
                 { name = "all" weights = [1, 0.25, 1] } ]
constraints = [ { name = "reach" type = "ik" root_bone = "upper" end_bone = "tip" target = "look" }
                { name = "wobble" type = "spring" bone = "tip" } ]
layers = [
    { initial = "idle"
      states = [ { name = "idle" animation = "anim/raise" loop = true bone_weights = "upper_body"
                   constraints = ["reach", "wobble"]
                   transitions = [ { event = "wave" to = "still" blend_time = 0.2 } ] }
                 { name = "still" transitions = [ { event = "rest" to = "idle" } ] } ] }
    { initial = false
      states = [ { name = "empty" }
                 { name = "wander" random = "every_loop_other"
                   animations = [ { animation = "anim/raise" } { animation = "anim/raise" weight = 3 } ] } ] }
]
)"},
        {"curves/lamp.animation_curves", R"(curves = [
    { object = "lamp" parameter = "intensity" keys = [ { time = 0 value = 1 } { time = 1 value = 3 } ] }
    { object = "lamp" parameter = "color" type = "vector3" keys = [ { time = 0 value = [1, 0, 0] } ] }
]
)"},
        {"units/arm.unit",
         R"(nodes = [ { name = "root" } { name = "upper" parent = "root" position = [0, 0, 1] }
          { name = "tip" parent = "upper" position = [0, 0, 1] } ]
bones = "units/arm"
state_machine = "machines/arm"
simple_animation = { length = 1 keys = [ { node = "tip" time = 1 position = [0, 1, 1] } ]
                     groups = [ { name = "nod" nodes = ["tip"] } ] }
)"},
    };
}

// Keeps the memory globals up from the first test to the last, and turns source texts into
// compiled bytes by way of a real folder on disk.
class AnimationDataTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // The compiled resources of the game, by (type, name); the error text when it does not compile.
    static std::map<std::pair<std::string, std::string>, std::string> compile(const Sources &sources,
                                                                              std::string &error) {
        TempDirectory folder;
        for (const auto &[name, text] : sources) {
            // Names carry a folder, as `anim/raise.animation` does, and an ofstream does not
            // create one: without this step the write would fail silently and the file would be
            // absent from the game. A folder that already exists is fine, which matters as two
            // files share `units`.
            fs::create_directories((fs::path(folder.path) / name).parent_path());
            // Binary mode keeps each newline as the one byte given. The stream is a temporary, so
            // it is flushed and closed at the end of this statement, before `compile_game` reads
            // the folder.
            std::ofstream(fs::path(folder.path) / name, std::ios::binary) << text;
        }
        // The key needs the type as well as the name: `units/arm` is both a bones and a unit
        // resource.
        std::map<std::pair<std::string, std::string>, std::string> out;
        try {
            for (const game_data::Resource &r : game_data::compile_game(folder.path))
                out[{r.type, r.name}] = r.bytes;
        } catch (const game_data::SourceError &e) {
            // On success `error` is left untouched, so a caller passes an empty string and takes
            // an empty one back as success. Exceptions of other types are not caught here.
            error = e.message;
        }
        return out;
    }
    static std::vector<u8> bytes(const std::string &s) { return std::vector<u8>(s.begin(), s.end()); }
};

TEST_F(AnimationDataTest, EveryKindLoadsThroughTheEnginesReaders) {
    std::string error;
    auto r = compile(arm_game(), error);
    // Stops the test if the game did not compile: the lookups below use operator[], which would
    // quietly add an empty string for each absent resource and bury the real message.
    ASSERT_EQ(error, "");
    TestAllocator a;

    const std::string &bones = r[{"bones", "units/arm"}];
    // An ASSERT, because the accessors that follow get the pointer without a size and so rely on
    // the block having been validated.
    ASSERT_TRUE(bones_resource::validate(bones.data(), bones.size()));
    EXPECT_EQ(bones_resource::bone_count(bones.data()), 3u);
    EXPECT_EQ(bones_resource::lod_bone_counts(bones.data())[1], 1u);

    const std::string &clip = r[{"animation", "anim/raise"}];
    ASSERT_TRUE(animation_clip::validate(clip.data(), clip.size()));
    // Only `upper` and `tip` have keys, yet the clip counts 3: the number is that of the bones it
    // names, not of the bones it moves.
    EXPECT_EQ(animation_clip::header(clip.data()).bone_count, 3u);
    EXPECT_EQ(animation_clip::header(clip.data()).length, 2.0f);

    const std::string &curves = r[{"animation_curves", "curves/lamp"}];
    ASSERT_TRUE(animation_curve::validate(curves.data(), curves.size()));
    EXPECT_TRUE(animation_curve::has_data(curves.data(), IdString32("lamp"), IdString32("color")));

    // Declared outside the block because the checks after it use the machine when the archive is
    // already gone.
    AnimationStateMachineResource machine(a);
    {
        ArchiveOver in(a, bytes(r[{"state_machine", "machines/arm"}]));
        // Zeroed so that the failure message prints as an empty string if the reader returns false
        // without writing one.
        char problem[animation_state_machine_resource::PROBLEM_SIZE] = {};
        ASSERT_TRUE(animation_state_machine_resource::read(machine, in.archive, problem)) << problem;
    }
    ASSERT_EQ(machine.layers.size(), 2u);
    // State names have become indices within their layer: `idle` is state 0, and the transition to
    // `still` further down has target 1. `initial = false` becomes NONE, a layer that starts
    // without a state.
    EXPECT_EQ(machine.layers[0].initial_state, 0u);
    EXPECT_EQ(machine.layers[1].initial_state, AnimationStateMachine::NONE);
    const StateMachineState &wander = machine.layers[1].states[1];
    EXPECT_EQ(wander.type, u32(STATE_RANDOM));
    EXPECT_EQ(wander.animations.size(), 2u);
    // Weights are stored as running totals divided by their sum. The first animation gives no
    // weight and counts as 1, the second gives 3: 1 / 4 = 0.25, then (1 + 3) / 4 = 1.0.
    EXPECT_THAT(std::vector<float>(wander.random_weights.begin(), wander.random_weights.end()),
                testing::ElementsAre(0.25f, 1.0f));
    EXPECT_EQ(wander.random_mode, 2u);
    EXPECT_EQ(machine.layers[0].states[0].transitions[0].target, 1u);
    EXPECT_EQ(machine.layers[0].states[0].transitions[0].blend_time, 0.2f);
    // The events are those the transitions name, `wave` and `rest`; the source has no separate
    // list of them.
    EXPECT_EQ(machine.events.size(), 2u);
    EXPECT_EQ(machine.variable_defaults[0], 2.0f);
    // Set 0 is written as a table of bone names, set 1 as a plain list, and both end up in bone
    // order. `upper_body` names two bones but gets a value for all three, with the 0.5 of `tip` at
    // index 2. In `all`, the second value, 0.25, belongs to `upper`.
    EXPECT_EQ(machine.bone_weight_sets[0].size(), 3u);
    EXPECT_EQ(machine.bone_weight_sets[0][2], 0.5f);
    EXPECT_EQ(machine.bone_weight_sets[1][1], 0.25f);
    EXPECT_EQ(animation_state_machine_resource::constraint_count(machine), 2u);
    EXPECT_TRUE(AnimationStateMachine::bone_weights_fit(machine, bones.data()));

    UnitResource unit(a);
    {
        ArchiveOver in(a, bytes(r[{"unit", "units/arm"}]));
        unit_resource::read(unit, in.archive);
    }
    EXPECT_EQ(unit.has_animation, 1u);
    EXPECT_EQ(unit.bones, IdString64("units/arm").id());
    EXPECT_STREQ(unit.state_machine.c_str(), "machines/arm");
    ASSERT_EQ(unit.simple_animation_groups.size(), 1u);
    EXPECT_EQ(unit.simple_animation_groups[0].name, IdString32("nod").id());
    EXPECT_THAT(std::vector<u32>(unit.simple_animation_groups[0].indices.begin(),
                                 unit.simple_animation_groups[0].indices.end()),
                testing::ElementsAre(0u, 0u, 2u));
}

TEST_F(AnimationDataTest, DamagedSourcesNameTheirFileLineAndProblem) {
    const struct {
        const char *file, *text, *error;
    } cases[] = {
        {"units/arm.bones", "bones = [\"root\",\n \"root\"]",
         "units/arm.bones: line 2: a second bone is named `root`"},
        {"units/arm.bones", "bones = [\"root\", \"upper\", \"tip\"]\nlods = [4]",
         "units/arm.bones: line 2: the bones: LOD 0 is no bone count"},
        {"anim/raise.animation",
         "bones = \"units/arm\"\nlength = 1\nkeys = [\n { bone = \"elbow\" time = 0.5 position = [0, 0, 0] } "
         "]",
         "anim/raise.animation: line 4: key 1 names bone `elbow`, which the bones do not have"},
        {"anim/raise.animation", "bones = \"units/leg\"\nlength = 1",
         "line 1: the animation names bones `units/leg`, which the game does not hold"},
        {"anim/raise.animation",
         "bones = \"units/arm\"\nlength = 1\nkeys = [ { bone = \"tip\"\n time = 2 position = [0, 0, 0] } ]",
         "line 4: key 1: `time` is not from 0 to the length"},
        {"machines/arm.state_machine",
         "layers = [ { states = [ { name = \"idle\"\n transitions = [ { event = \"go\"\n to = \"run\" } ] } "
         "] } ]",
         "machines/arm.state_machine: line 3: layer 1's state `idle`'s transition 1 goes to state `run`, "
         "which layer 1 does not have"},
        {"machines/arm.state_machine",
         "layers = [ { states = [ { name = \"idle\"\n animation = \"anim/walk\" } ] } ]",
         "line 2: layer 1's state `idle` names animation `anim/walk`, which the game does not hold"},
        {"machines/arm.state_machine",
         "bones = \"units/arm\"\nbone_weights = [ { name = \"w\" weights = {\n knee = 1 } } ]\nlayers = [ { "
         "states = [ { name = \"a\" } ] } ]",
         "line 3: bone weight set `w` names bone `knee`, which the bones do not have"},
        {"machines/arm.state_machine",
         "bones = \"units/arm\"\nbone_weights = [ { name = \"w\"\n weights = [1, 0.5] } ]\nlayers = [ { "
         "states = [ { name = \"a\" } ] } ]",
         "line 3: bone weight set `w` has 2 values for the 3 bones"},
        {"machines/arm.state_machine",
         "bone_weights = [\n { name = \"w\" weights = { tip = 1 } } ]\nlayers = [ { states = [ { name = "
         "\"a\" } ] } ]",
         "line 2: bone weight set `w` needs the machine's bones"},
        {"machines/arm.state_machine", "layers = [ { initial = \"run\"\n states = [ { name = \"a\" } ] } ]",
         "line 1: layer 1 names state `run`, which the state machine does not have"},
        {"machines/arm.state_machine", "layers = [ {\n initial = true states = [ { name = \"a\" } ] } ]",
         "line 2: layer 1: `initial` is true (expected initial = \"<state name>\", or false to start without "
         "a "
         "state)"},
        {"machines/arm.state_machine",
         "layers = [ { states = [ { name = \"a\" animation = \"anim/raise\"\n animations = [] } ] } ]",
         "line 2: layer 1's state `a` has both `animation` and `animations` (expected one)"},
        {"machines/arm.state_machine",
         "layers = [ { states = [ { name = \"a\"\n animations = [ { animation = \"anim/raise\" weight = 0 } "
         "] "
         "} ] } ]",
         "line 2: layer 1's state `a`'s animation 1: `weight` is not above 0"},
        {"machines/arm.state_machine",
         "layers = [ { states = [ { name = \"a\" animations = [ { animation = \"anim/raise\" } ]\n random = "
         "\"often\" } ] } ]",
         "line 2: layer 1's state `a` has `random` `often` (expected keep, every_loop or every_loop_other)"},
        {"machines/arm.state_machine", "layers = [ { states = [ { name = \"a\"\n random = \"keep\" } ] } ]",
         "line 2: layer 1's state `a` has `random` but no `animations` to draw from"},
        {"machines/arm.state_machine",
         "bones = \"units/arm\"\nconstraints = [\n { name = \"c\" type = \"ik\" root_bone = \"upper\" "
         "end_bone = \"tip\" target = \"hand\" } ]\nlayers = [ { states = [ { name = \"a\" } ] } ]",
         "line 3: constraint `c` names constraint target `hand`, which the state machine does not have"},
        {"curves/lamp.animation_curves",
         "curves = [ { object = \"l\" parameter = \"p\" type = \"vector3\"\n keys = [ { time = 0\n value = "
         "[1, 2] } ] } ]",
         "curves/lamp.animation_curves: line 3: curve 1's key 1: `value` is no vector3 (expected 3 numbers)"},
        {"units/arm.unit", "bones = \"units/arm\"",
         "units/arm.unit: line 1: the unit's bones name bone `upper`, which no node of the unit is"},
        {"units/arm.unit", "state_machine = \"machines/arm\"",
         "line 1: the unit has a state machine but no `bones`"},
        {"units/arm.unit",
         "nodes = [ { name = \"root\" } { name = \"lid\" parent = \"root\" } ]\nsimple_animation = { length "
         "= 1\n groups = [ { name = \"g\" nodes = [\"door\"] } ] }",
         "line 3: simple animation group `g` names a node the unit does not have, or its root"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        // A fresh copy, so that one case's damage does not carry over to the next. The other files
        // stay good, and cases rely on that: the key for `elbow` is checked against the bones of
        // `units/arm`.
        Sources game = arm_game();
        game[c.file] = c.text;
        // Empty for each case: if the damaged game compiles after all, it stays empty, the search
        // below finds nothing and the case fails.
        std::string error;
        compile(game, error);
        // A search for a part, not equality, so a case can leave out the file's name. EXPECT lets
        // the remaining cases run after a mismatch.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace tarrowen::test
