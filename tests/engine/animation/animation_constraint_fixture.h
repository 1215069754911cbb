/*
 * Lets a test describe a small scene graph as a list of nodes and run a single constraint on it,
 * away from blending and clips. The usual order is rig() for the graph, bones and poses, then
 * rig_machine() for a machine whose resource carries the constraint records, then run() for one
 * record, and world_position() to see where a bone ended up. The poses are shared state: run()
 * works in place on `pose`, while `sample` keeps the starting values unless a test changes them.
 * The quaternion helpers give the expected values.
 */
#pragma once

#include "animation_state_machine_fixture.h"

#include "engine/animation/animation_constraint.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

const u32 NONE = ConstraintSkeleton::NONE;

inline StateMachineSource one_layer_of(std::vector<StateSource> states) {
    StateMachineSource m;
    m.layers.push_back({std::move(states), 0});
    return m;
}
const Quaternion IDENTITY_Q = {0.0f, 0.0f, 0.0f, 1.0f};

// The factor of 360 gives half the angle in radians, as a quaternion needs. The axis must have
// unit length; 90 degrees about z gives (0, 0, 0.7071, 0.7071).
inline Quaternion axis_angle(Vector3 axis, float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {axis.x * sinf(h), axis.y * sinf(h), axis.z * sinf(h), cosf(h)};
}
// The product a * b turns by b first and by a second, so the order of the arguments matters.
inline Quaternion product(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The same rotation: q and -q.
inline void expect_rotation(const Quaternion &a, const Quaternion &b, float tolerance = 1e-4f) {
    // For unit quaternions this is the cosine of half the angle between them, which is flat near
    // 1: a tolerance of 1e-4 still accepts about 1.6 degrees, and 1e-6 about 0.16 degrees.
    const float d = fabsf(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(d, 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " "
                                    << b.y << " " << b.z << " " << b.w;
}
inline void expect_near(const Vector3 &a, const Vector3 &b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
// The translation is in the fourth row of the matrix, not in the fourth column.
inline Vector3 position_of(const Matrix4x4 &m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// A named node of a test rig: its parent (NONE for a root link), local position and rotation.
struct NodeSource {
    const char *name;
    u32 parent;
    Vector3 position;
    Quaternion rotation = IDENTITY_Q;
};

// Machines over rigs of our own: a graph whose every node has a bone of its name, and a pose (the
// record's) starting at the nodes' local transforms.
class ConstraintTest : public StateMachineTest {
protected:
    ~ConstraintTest() override {
        // Machines were given pointers to the graph and the bone block, so they go first.
        rig_machines.clear();
        pose.release();
        sample.release();
    }

    // May be called again within a test, as the loops over cases do. It replaces the graph, the
    // bones and both poses, so a machine made for an earlier rig must not be run afterwards.
    void rig(const std::vector<NodeSource> &nodes, std::vector<std::string> bone_names = {}) {
        const u32 n = u32(nodes.size());
        rig_graph = std::make_unique<SceneGraph>(allocator, n);
        if (bone_names.empty())
            for (const NodeSource &s : nodes)
                bone_names.push_back(s.name);
        rig_bones = std::make_unique<ClipBlock>(write_bones({bone_names, {u32(bone_names.size())}}));
        for (u32 i = 0; i < n; ++i) {
            const NodeSource &s = nodes[i];
            rig_graph->names[i] = IdString32(s.name).id();
            // The parent's index goes in the upper 16 bits with a 1 below it: parent 1 gives 65537
            // and parent 0 gives 1. The 1 keeps a child of node 0 apart from a root link, which is
            // 0.
            rig_graph->links[i] = s.parent == NONE ? 0u : (s.parent << 16) | 1u;
            LocalTransform t;
            math::matrix3x3_from_quaternion(&t.rot, s.rotation);
            t.pos = s.position;
            t.scale = {1.0f, 1.0f, 1.0f};
            rig_graph->local[i] = t;
        }
        // Local transforms were written directly, so the world ones have to be derived from them
        // before use.
        rig_graph->update_all_transforms();
        pose.release();
        sample.release();
        pose = AnimationPose(allocator, u32(bone_names.size()));
        sample = AnimationPose(allocator, u32(bone_names.size()));
        // Bones take their start from the node of the same index, not of the same name, so a test
        // that passes its own bone names should list them in node order.
        for (u32 b = 0; b < bone_names.size() && b < n; ++b) {
            pose.positions[b] = sample.positions[b] = nodes[b].position;
            pose.rotations[b] = sample.rotations[b] = nodes[b].rotation;
        }
    }

    // A machine without layers over the rig, its table holding `records`, with one target.
    AnimationStateMachine &rig_machine(std::vector<std::vector<u8>> records,
                                       std::vector<std::vector<float>> sets = {},
                                       const AnimationStateMachineHooks &hooks = {}) {
        StateMachineSource src;
        src.bone_weight_sets = std::move(sets);
        src.target_names = {1};
        src.target_positions = {{0.0f, 0.0f, 0.0f}};
        src.constraint_table = constraint_table_of(records);
        rig_machines.push_back(std::make_unique<AnimationStateMachine>(
            allocator, resources, load(src), IdString64("machine"), blender(), unit, rig_graph.get(),
            rig_bones->data, hooks));
        return *rig_machines.back();
    }

    // Calls record `index` of the machine's table on the rig's pose; `sample` is the sampled view.
    void run(AnimationStateMachine &m, u32 index, float layer_weight = 1.0f, void *as_unit = nullptr) {
        // A new callback is made for each call, so a simulated constraint starts from its initial
        // state every time; tests that follow its state build the callback themselves.
        PoseCallback c =
            make_constraint_callback(m.resource->constraint_table.data(), index, *m.constraint_skeleton, m);
        // The same pose goes in as first and third view, so the constraint reads and writes it in
        // place.
        c.function(c.data, pose.view(), sample.view(), pose.view(), layer_weight, 0.016f, as_unit, nullptr,
                   nullptr);
        // Kinds without state leave this word at zero; for the others the block belongs to the
        // caller, who must free it.
        if (void *block = reinterpret_cast<void *>(c.data[PoseCallback::OWNED_WORD]))
            memory_globals::default_allocator().deallocate(block);
    }

    Matrix4x4 world(const AnimationStateMachine &m, u32 node, const AnimationPose &p) const {
        return bone_world_pose(*rig_graph, node, m.constraint_skeleton->node_to_bone, p.view());
    }
    Vector3 world_position(const AnimationStateMachine &m, u32 node) const {
        return position_of(world(m, node, pose));
    }

    std::unique_ptr<SceneGraph> rig_graph;
    std::unique_ptr<ClipBlock> rig_bones;
    AnimationPose pose, sample;
    std::vector<std::unique_ptr<AnimationStateMachine>> rig_machines;
};

} // namespace tarrowen::test
