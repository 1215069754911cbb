/*
 * Checks the bone constraints: how callbacks are built from a table of records, which of them a
 * state attaches, and what the position, aim, rotation and IK kinds do to a pose. Most tests build
 * a small rig, run one record by hand and compare world positions or local rotations with values
 * worked out on paper. Others read the callback's raw words and its owned block, since these are
 * the contract between building and running. The last test attaches constraints through a state
 * and runs them inside the manager's update, with and without workers.
 */
#include "animation_constraint_fixture.h"

#include "engine/animation/animation_blender_manager.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

TEST_F(ConstraintTest, StateBlocksByKindAndUnknownKindsAreFatal) {
    rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}}});
    // Records stand in the order of their type values, so the loop below can use one number as
    // both index and kind. The unknown kind in the last place does no harm while the machine is
    // built: it has no layers, so no state attaches a constraint.
    AnimationStateMachine &m =
        rig_machine({position_constraint_record(0, 0),
                     aim_constraint_record(0, 0, 1),
                     pendulum_constraint_record(1),
                     chain_constraint_record({1, 1, 1}),
                     spring_constraint_record(1),
                     rotation_constraint_record(0, 1, {0, 0, 0, 0, 0, 0}, {0, EXPRESSION_END}),
                     ik_constraint_record(0, 1, 0),
                     {7, 0, 0, 0}},
                    {{1.0f, 1.0f}});
    const u8 *table = m.resource->constraint_table.data();
    // Zero marks a kind that needs no memory between updates. For the others the test checks that
    // a block exists; the chain's size also bounds the scan of its contents.
    const u32 bytes[7] = {0, 0, 40, 336, 28, 0, 0};
    for (u32 type = 0; type < 7; ++type) {
        SCOPED_TRACE(type);
        PoseCallback c = make_constraint_callback(table, type, *m.constraint_skeleton, m);
        u8 *block = reinterpret_cast<u8 *>(c.data[PoseCallback::OWNED_WORD]);
        // The callback keeps bare addresses of the skeleton and the machine, so both must outlive
        // it.
        EXPECT_EQ(c.data[1], reinterpret_cast<u64>(m.constraint_skeleton));
        EXPECT_EQ(c.data[2], reinterpret_cast<u64>(&m));
        EXPECT_EQ(block != nullptr, bytes[type] != 0);
        if (!block) continue;
        if (type == CHAIN_CONSTRAINT) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
            u16 header[6];
            u32 floats;
            memcpy(header, block, sizeof header);
            memcpy(&floats, block + 12, 4);
            // From 16 on the values step by 64 up to the 272 in the word at byte 12, and 272 + 64
            // is 336, the size of the whole block. Everything behind the 16-byte header must start
            // as zero.
            EXPECT_THAT(header, testing::ElementsAre(0, 20, 16, 80, 144, 208));
            EXPECT_EQ(floats, 272u);
            for (u32 i = 16; i < bytes[type]; ++i)
                ASSERT_EQ(block[i], 0);
        }
        memory_globals::default_allocator().deallocate(block);
    }
    CrashCapture crash;
    // The call is expected to end the process, so it runs under the crash capture, which returns
    // the exit code and keeps the report for the checks that follow.
    EXPECT_EQ(crash.exit_code_of([&] { make_constraint_callback(table, 7, *m.constraint_skeleton, m); }),
              EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Unknown constraint type"));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("tarrowen::make_constraint_callback"));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/engine/animation/animation_constraint"));
}

TEST_F(ConstraintTest, StatesAttachTheirFirstFourConstraintsThatFitTheSkeleton) {
    add_clip("a", 1.0f);
    {
        AnimationStateMachine &m = machine(one_layer_of({playing(STATE_RANDOM, {"a"})}));
        EXPECT_EQ(m.constraint_skeleton, nullptr); // an empty table
    }
    // The fifth is an unknown kind: building it would be fatal.
    StateSource s = playing(STATE_RANDOM, {"a"});
    s.constraints = {0, 1, 2, 3, 4};
    StateMachineSource src = one_layer_of({s});
    src.constraint_table = constraint_table_of({pendulum_constraint_record(1),
                                                spring_constraint_record(2),
                                                pendulum_constraint_record(2),
                                                spring_constraint_record(1),
                                                {7, 0, 0, 0}});
    AnimationStateMachine &m = machine(src);
    ASSERT_NE(m.constraint_skeleton, nullptr);
    const PlayingAnimation &r = *m.blender->find_animation(m.layers[0].playing_id);
    // The limit of four holds while attaching, before the fifth record is built; otherwise this
    // test would have crashed. The four chosen are of kinds that own a block, so a zero word would
    // mean that one was not really built.
    ASSERT_EQ(r.callback_count, 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NE(r.callbacks[i].data[PoseCallback::OWNED_WORD], 0u);

    // A record naming a bone past the skeleton's three is left out, and said so.
    CapturedLog log;
    // The skeleton has bones 0 to 2, so the spring on bone 3 is skipped. The pendulum on bone 2
    // that follows is still attached: one bad record does not stop the rest, and the count becomes
    // 1.
    s.constraints = {0, 1};
    src = one_layer_of({s});
    src.constraint_table = constraint_table_of({spring_constraint_record(3), pendulum_constraint_record(2)});
    const AnimationStateMachineResource &res = load(src);
    // Built directly and not through the fixture's helper, to pass a skeleton name that the log
    // can be searched for.
    AnimationStateMachine bad(allocator, resources, res, IdString64("machine"), blender(), unit, &graph,
                              bones.data, {}, IdString64("skeleton"));
    EXPECT_EQ(bad.blender->find_animation(bad.layers[0].playing_id)->callback_count, 1u);
    EXPECT_TRUE(log.contains(IdString64("machine").to_string()));
    EXPECT_TRUE(log.contains(IdString64("skeleton").to_string()));
    EXPECT_TRUE(log.contains("bone 3"));
}

const u8 *all_off(void *) {
    // One byte per kind, zero for off. The array is static because the caller reads it through the
    // returned pointer after this function has ended.
    static const u8 off[7] = {};
    return off;
}

TEST_F(ConstraintTest, UnitSwitchesSkipKindsAndRestartSimulatedOnes) {
    rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}}});
    AnimationStateMachineHooks hooks = {};
    hooks.constraint_switches = all_off;
    AnimationStateMachine &m =
        rig_machine({position_constraint_record(0, 0), pendulum_constraint_record(1)}, {{0.0f, 1.0f}}, hooks);
    m.set_target_position(0, {5.0f, 0.0f, 0.0f});
    // The switches belong to a unit, so they are consulted when one is passed; the same record run
    // without a unit moves the bone all the way to x = 5.
    run(m, 0, 1.0f, unit);
    EXPECT_EQ(pose.positions[1].x, 1.0f); // switched off
    run(m, 0, 1.0f, nullptr);
    EXPECT_NEAR(pose.positions[1].x, 5.0f, 1e-5f); // no unit: everything runs

    // Done by hand because run() frees the block before its contents could be checked.
    PoseCallback c =
        make_constraint_callback(m.resource->constraint_table.data(), 1, *m.constraint_skeleton, m);
    u8 *block = reinterpret_cast<u8 *>(c.data[PoseCallback::OWNED_WORD]);
    // Stands for a simulation already under way. A switched-off run must clear it, or the pendulum
    // would later go on from an outdated state.
    block[0] = 1;
    c.function(c.data, pose.view(), sample.view(), pose.view(), 1.0f, 0.016f, unit, nullptr, nullptr);
    EXPECT_EQ(block[0], 0); // starts over when switched on again
    memory_globals::default_allocator().deallocate(block);
}

TEST_F(ConstraintTest, SkeletonMapsBonesToTheFirstNodeOfTheirName) {
    // Two nodes are called "a" and no node is called "missing". The first "a" gets the bone, so
    // node 2 has no bone and bone 2 has no node; both gaps are marked NONE in the two tables.
    rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}}, {"a", 0, {2, 0, 0}}, {"c", 1, {0, 1, 0}}},
        {"root", "a", "missing", "c"});
    AnimationStateMachine &m = rig_machine({position_constraint_record(0, 0)}, {{0, 0, 0, 0}});
    const ConstraintSkeleton &s = *m.constraint_skeleton;
    EXPECT_EQ(s.bone_count, 4u);
    EXPECT_THAT(std::vector<u32>(s.bone_to_node, s.bone_to_node + 4), testing::ElementsAre(0, 1, NONE, 3));
    EXPECT_THAT(std::vector<u32>(s.node_to_bone, s.node_to_bone + 4), testing::ElementsAre(0, 1, NONE, 3));

    // The root node keeps its own transform: it is never written nor read back.
    ConstraintSkeleton &w = *m.constraint_skeleton;
    copy_scene_graph_pose(*rig_graph, w);
    // The value 9 differs from the graph's 0, so a copy of the root in either direction would
    // show.
    pose.positions[0] = {9.0f, 9.0f, 9.0f};
    write_bones_to_graph(pose.view(), w.bone_to_node, w.working);
    EXPECT_EQ(w.working.local[0].pos.x, 0.0f);
    EXPECT_FALSE(w.working.is_changed(0));
    EXPECT_TRUE(w.working.is_changed(3));
    // Every node is flagged as modified, so bone 0 keeps its 9 because the root is left out, and
    // not because its flag was clear.
    w.modified.set_all();
    read_bones_from_graph(w.working, w.bone_to_node, pose.view(), w.modified);
    EXPECT_EQ(pose.positions[0].x, 9.0f);
    // ...and bone_world_pose uses the graph's own root.
    EXPECT_EQ(world(m, 0, pose).m[3][0], 0.0f);
}

TEST_F(ConstraintTest, AimRotationTurnsPlusYTowardTheTarget) {
    // Two equal points give no direction, and the answer is an all-zero quaternion, not the
    // identity. Callers can tell the case by that, and must not use the value as a rotation.
    const Quaternion same = aim_rotation({1, 2, 3}, {1, 2, 3});
    EXPECT_TRUE(same.x == 0.0f && same.y == 0.0f && same.z == 0.0f && same.w == 0.0f);
    expect_rotation(aim_rotation({0, 0, 0}, {0, 3, 0}), IDENTITY_Q);
    // The direction from the first point to the second is +X, and turning +Y onto +X is -90
    // degrees about z. The distance of 3 plays no part.
    expect_rotation(aim_rotation({1, 1, 0}, {4, 1, 0}), axis_angle({0, 0, 1}, -90.0f));
}

TEST_F(ConstraintTest, BoneWorldPoseSurvivesLinksOutsideTheGraph) {
    rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}}, {"b", 1, {0, 1, 0}}});
    AnimationStateMachine &m = rig_machine({position_constraint_record(0, 0)}, {{0, 0, 0}});
    // With valid links the offsets add up: (1, 0, 0) from a and (0, 1, 0) from b.
    expect_near(world_position(m, 2), {1, 1, 0});
    rig_graph->links[2] = (7u << 16) | 1u; // a parent past the node count: none
    // Index 7 is not below the node count of 3, so b counts as unparented and its local position
    // is its world position.
    expect_near(world_position(m, 2), {0, 1, 0});
    rig_graph->links[1] = (1u << 16) | 1u; // its own parent: the walk still ends
    // A loop in the links has no right answer, so the test asks just for an end to the walk and a
    // finite number.
    EXPECT_TRUE(std::isfinite(world_position(m, 1).x));
}

TEST_F(ConstraintTest, PositionPullsWeightedBonesTowardTheTarget) {
    // With weight 0.5 the bone goes half of the way from (1, 0, 0) to (5, 3, 0): x = 1 + 0.5 * 4 =
    // 3 and y = 0.5 * 3 = 1.5. Two cases give the root a weight of 1 to show that it is ignored.
    const struct {
        float weight, layer_weight, root_weight;
        Vector3 expected;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, {5, 3, 0}},
        {0.5f, 1.0f, 0.0f, {3, 1.5f, 0}},
        {1.0f, 0.0f, 1.0f, {1, 0, 0}}, // layer weight 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.weight);
        rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}, axis_angle({0, 0, 1}, 30)}, {"b", 1, {0, 1, 0}}});
        AnimationStateMachine &m =
            rig_machine({position_constraint_record(0, 0)}, {{c.root_weight, c.weight, 0.0f}});
        m.set_target_position(0, {5.0f, 3.0f, 0.0f});
        // The child has weight 0 but hangs on the bone that moves. To stay at this point its local
        // position has to be rewritten, and the 30-degree turn of its parent means that a plain
        // subtraction of the parent's movement would be wrong.
        const Vector3 child = world_position(m, 2);
        run(m, 0, c.layer_weight);
        expect_near(world_position(m, 1), c.expected);
        expect_near(world_position(m, 2), child);  // the child keeps its world pose
        expect_near(pose.positions[0], {0, 0, 0}); // bone 0 never moves
        expect_rotation(pose.rotations[1], axis_angle({0, 0, 1}, 30));
    }
}

TEST_F(ConstraintTest, AimTurnsTheSampledDirectionTowardTheTarget) {
    // a looks at the reference r along +Y; c, a later bone, turns too unless the set stops first
    // or c has no parent to turn against.
    const struct {
        const char *what;
        Vector3 reference;
        u32 c_parent;
        bool a_turns, c_turns;
    } cases[] = {
        {"apart", {0, 1, 0}, 0, true, true},
        {"coincident", {0, 0, 0}, 0, false, false},
        {"c unparented", {0, 1, 0}, NONE, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rig({{"root", NONE, {0, 0, 0}},
             {"a", 0, {0, 0, 0}},
             {"r", 1, c.reference},
             {"c", c.c_parent, {0, 0, 3}}});
        // The weight set picks a and c, and bone 2 is the reference. In the coincident case a has
        // no direction to the reference, and that ends the whole set: c stays as it was, although
        // its own direction is well defined.
        AnimationStateMachine &m = rig_machine({aim_constraint_record(0, 0, 2)}, {{0, 1, 0, 1}});
        m.set_target_position(0, {5.0f, 0.0f, 0.0f});
        run(m, 0);
        if (c.a_turns) {
            // The sampled offset to the reference, turned with a, now points at the target.
            expect_near(world_position(m, 2), {1, 0, 0});
        } else {
            expect_rotation(pose.rotations[1], IDENTITY_Q, 1e-6f);
        }
        if (c.c_turns) {
            // Seen from c at (0, 0, 3), the sampled reference and the target are about 61 degrees
            // apart, so w can be at most about 0.86. The limit of 0.99 stands for a turn of some
            // 16 degrees, enough to tell a turn from rounding.
            EXPECT_LT(fabsf(pose.rotations[3].w), 0.99f);
        } else {
            expect_rotation(pose.rotations[3], IDENTITY_Q, 1e-6f);
        }
    }
}

TEST_F(ConstraintTest, RotationCopiesThroughScaledAndOffsetAngles) {
    // Built as X, then Y, then Z factors, the order in which the constraint has to split and
    // rebuild its angles for the round trip to hold.
    const Quaternion source =
        product(product(axis_angle({1, 0, 0}, 20), axis_angle({0, 1, 0}, -35)), axis_angle({0, 0, 1}, 50));
    // Program: 0: 90, 2: 0, 4: 1.
    const std::vector<u32> program = {expression_constant(90.0f), EXPRESSION_END,
                                      expression_constant(0.0f),  EXPRESSION_END,
                                      expression_constant(1.0f),  EXPRESSION_END};
    // The six numbers are word positions in the program: three offsets for X, Y and Z and then
    // three scales. An offset of 90 on X makes 20 * 1 + 90 = 110 degrees, which equals a 90-degree
    // turn in front of the source because X is the leftmost factor. Scales of zero remove the
    // source's angles altogether.
    const struct {
        const char *what;
        std::vector<u32> expressions;
        Quaternion expected;
    } cases[] = {
        {"round trip", {2, 2, 2, 4, 4, 4}, source},
        {"offset X by 90", {0, 2, 2, 4, 4, 4}, product(axis_angle({1, 0, 0}, 90), source)},
        {"all zero", {2, 2, 2, 2, 2, 2}, IDENTITY_Q},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rig({{"root", NONE, {0, 0, 0}}, {"a", 0, {1, 0, 0}}, {"b", 1, {0, 1, 0}}});
        AnimationStateMachine &m = rig_machine({rotation_constraint_record(1, 2, c.expressions, program)});
        // Set after the rig is built, so the source rotation is in `pose` and not in `sample`.
        pose.rotations[1] = source;
        run(m, 0);
        expect_rotation(pose.rotations[2], c.expected);
    }
}

TEST_F(ConstraintTest, IkBendsTheArmToReachTheTarget) {
    const Quaternion away = axis_angle({0, 0, 1}, 180); // X axes pointing away from the children
    // Both arm segments are 1 long and the hand starts at (2, 0, 0). A target 5 away leaves the
    // arm straight at its full reach of 2, while (1, 1, 0) is about 1.41 away and is met exactly.
    // With coincident joints the hand circles the shoulder at distance 2, so it ends at 2 * 0.7071
    // = 1.4142 on both axes, past the target.
    const struct {
        const char *what;
        u32 root, end;
        Vector3 target;
        bool away, coincident;
        Vector3 expected_end; // x = NAN: unchanged
    } cases[] = {
        {"within 0.001", 1, 3, {2.0f, 0.0005f, 0.0f}, false, false, {NAN, 0, 0}},
        {"root is the end", 3, 3, {0, 1, 0}, false, false, {NAN, 0, 0}},
        {"out of reach", 1, 3, {0, 5, 0}, false, false, {0, 2, 0}},
        {"reachable", 1, 3, {1, 1, 0}, false, false, {1, 1, 0}},
        {"reachable, X axes away", 1, 3, {1, 1, 0}, true, false, {1, 1, 0}},
        // s and e coincide: the 2-long forearm swings from them toward the target.
        {"coincident joints", 1, 3, {0.5f, 0.5f, 0}, false, true, {1.4142136f, 1.4142136f, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Turning s by 180 degrees and negating the offsets cancel out, so the joints start at the
        // same world points in both layouts. What differs is the side of the bone's X axis on
        // which the child lies, and the solver must not assume it.
        const float x = c.away ? -1.0f : 1.0f;
        rig({{"root", NONE, {0, 0, 0}},
             {"s", 0, {0, 0, 0}, c.away ? away : IDENTITY_Q},
             {"e", 1, {c.coincident ? 0.0f : x, 0, 0}},
             {"h", 2, {c.coincident ? 2.0f * x : x, 0, 0}}});
        AnimationStateMachine &m = rig_machine({ik_constraint_record(c.root, c.end, 0)});
        m.set_target_position(0, c.target);
        const Vector3 before = world_position(m, 3);
        const std::vector<Quaternion> rotations(pose.rotations, pose.rotations + 4);
        run(m, 0);
        // Checked first, since a NaN from a degenerate triangle would make the later comparisons
        // hard to read.
        for (u32 b = 0; b < 4; ++b)
            ASSERT_TRUE(math::is_finite_quaternion(pose.rotations[b]));
        // NaN is not equal to itself, so the marker has to be tested with isnan. For these cases
        // the hand must not move at all: the tolerance is zero.
        if (std::isnan(c.expected_end.x)) {
            expect_near(world_position(m, 3), before, 0.0f);
            for (u32 b = 0; b < 4; ++b)
                expect_rotation(pose.rotations[b], rotations[b], 1e-6f);
        } else {
            expect_near(world_position(m, 3), c.expected_end, 1e-3f);
        }
        expect_rotation(pose.rotations[3], rotations[3], 1e-6f); // the end bone itself never turns
    }
}

// Machines with constraints driving blenders of the manager's job: the constraints run on the
// workers and must give what they give on the calling thread.
class ConstraintJobTest : public StateMachineTest, public testing::WithParamInterface<u32> {
protected:
    ConstraintJobTest() : StateMachineTest(GetParam()) {}
};

TEST_P(ConstraintJobTest, WorkersGiveTheSamePoses) {
    add_clip("a", still_clip({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 1.0f));
    StateSource s = playing(STATE_RANDOM, {"a"});
    // The three work on one another's results: b1 is pulled half of the way to the target, IK then
    // solves from b1 to b2, and b2 finally takes b1's angles plus 30 degrees on each axis. A
    // changed order would change the pose.
    s.constraints = {0, 1, 2};
    StateMachineSource src = one_layer_of({s});
    src.bone_weight_sets = {{0.0f, 0.5f, 0.0f}};
    src.target_names = {1};
    src.target_positions = {{0.0f, 0.0f, 0.0f}};
    const std::vector<u32> program = {expression_constant(30.0f), EXPRESSION_END, expression_constant(1.0f),
                                      EXPRESSION_END};
    src.constraint_table =
        constraint_table_of({position_constraint_record(0, 0), ik_constraint_record(1, 2, 0),
                             rotation_constraint_record(1, 2, {0, 0, 0, 2, 2, 2}, program)});
    const AnimationStateMachineResource &res = load(src);
    std::vector<std::vector<float>> runs;
    for (JobManager *jm : {static_cast<JobManager *>(nullptr), jobs.get()}) {
        AnimationBlenderManager manager(*player, jm);
        std::vector<std::unique_ptr<SceneGraph>> graphs;
        std::vector<std::unique_ptr<AnimationStateMachine>> units;
        for (u32 i = 0; i < 24; ++i) {
            graphs.push_back(std::make_unique<SceneGraph>(allocator, 3));
            SceneGraph &g = *graphs.back();
            const char *names[3] = {"root", "b1", "b2"};
            for (u32 k = 0; k < 3; ++k) {
                g.names[k] = IdString32(names[k]).id();
                g.local[k] =
                    LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {k ? 1.0f : 0.0f, 0, 0}, {1, 1, 1}};
                // A chain: b1 hangs on node 0 (link 1) and b2 on node 1 (link 65537).
                g.links[k] = k ? ((k - 1) << 16) | 1u : 0u;
            }
            g.update_all_transforms();
            AnimationBlender *b = manager.create(g, bones.data, nullptr, nullptr, nullptr);
            units.push_back(std::make_unique<AnimationStateMachine>(
                allocator, resources, res, IdString64("machine"), *b, nullptr, &g, bones.data,
                AnimationStateMachineHooks{}));
            // Targets run from x = 0.5 to 2.8 over the 24 units, so a constraint that used another
            // unit's machine would give a different pose.
            units.back()->set_target_position(0, {0.5f + 0.1f * float(i), 1.0f, 0.25f});
        }
        // Machines advance first, then the player samples, and the manager last blends and calls
        // the constraints, which need the pose sampled in the same round.
        for (int update = 0; update < 3; ++update) {
            Array<u8> stream(allocator);
            for (auto &m : units)
                m->update(0.1f, stream);
            player->update();
            manager.update(0.1f);
        }
        std::vector<float> out;
        for (auto &g : graphs)
            for (u32 n = 0; n < 3; ++n)
                out.insert(out.end(), &g->local[n].rot.m[0][0], &g->local[n].rot.m[0][0] + 15);
        runs.push_back(out);
        // The machines refer to blenders owned by the manager, so they go while it still exists.
        units.clear();
    }
    // The values must match exactly; how the work was shared out may not even change the rounding.
    EXPECT_EQ(runs[0], runs[1]);
    bool moved = false;
    // A graph fills 3 * 15 = 45 floats, and the position follows nine floats of rotation. Without
    // this check the runs could agree because no constraint did anything. One moved unit is
    // enough: unit 0 is pulled from 1 toward 0.5, but the target of unit 5 is at x = 1, where b1
    // already stands.
    for (u32 i = 0; i < runs[0].size(); i += 45)
        moved |= runs[0][i + 15 + 9] != 1.0f; // b1's x, from the position constraint and IK
    EXPECT_TRUE(moved);
}

INSTANTIATE_TEST_SUITE_P(Workers, ConstraintJobTest, testing::Values(1u, 4u));

} // namespace
} // namespace tarrowen::test
