#pragma once

#include "engine/scene_graph/scene_graph.h"
#include "foundation/collection/bit_array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class AnimationStateMachine;
struct AnimationPoseView;
struct PoseCallback;

// The kinds of the constraint table's records; the values are the script constants.
enum ConstraintType : u32 {
    POSITION_CONSTRAINT = 0,
    AIM_CONSTRAINT = 1,
    PENDULUM_CONSTRAINT = 2,
    CHAIN_CONSTRAINT = 3,
    SPRING_CONSTRAINT = 4,
    ROTATION_CONSTRAINT = 5,
    IK_CONSTRAINT = 6,
    CONSTRAINT_TYPE_COUNT = 7,
};

// A state machine's working skeleton: a copy of the unit's scene-graph transforms that the
// position constraint moves nodes in, and the maps between bones and nodes, matched by name.
// Everything is sized once, for the graph's node count, and lives on the machine's allocator.
class ConstraintSkeleton {
public:
    enum : u32 { NONE = 0xFFFFFFFF };

    ConstraintSkeleton(Allocator &allocator, const SceneGraph &graph, const void *bones);
    ~ConstraintSkeleton();
    ConstraintSkeleton(const ConstraintSkeleton &) = delete;
    ConstraintSkeleton &operator=(const ConstraintSkeleton &) = delete;

    Allocator *allocator;
    SceneGraph working; // its own change bits are the working copy's `changed`
    BitArray modified;  // nodes a constraint moved: bit k + 1 node k, bit 0 any
    u32 bone_count;
    u32 *bone_to_node; // NONE for a bone no node is named after
    u32 *node_to_bone; // NONE for a node without a bone
};

// The callback of record `index` of the table; data words {record, skeleton, machine, state
// block}. The simulated kinds get a zero-filled block of the default allocator, which the blender
// frees with the record. A type above 6 is fatal.
PoseCallback make_constraint_callback(const u8 *table, u32 index, ConstraintSkeleton &skeleton,
                                      AnimationStateMachine &machine);

// The unit's transforms, links and change bits into the working copy.
void copy_scene_graph_pose(const SceneGraph &source, ConstraintSkeleton &skeleton);
// The view's bones become the local transforms of their nodes, marked changed. The root node and
// unmatched bones are left alone.
void write_bones_to_graph(const AnimationPoseView &view, const u32 *bone_to_node, SceneGraph &working);
// Bones whose node, or whose node's parent, is set in `marks` get the local transform of their
// node's working world pose, so that the children of moved nodes keep their world poses.
void read_bones_from_graph(const SceneGraph &working, const u32 *bone_to_node, const AnimationPoseView &view,
                           const BitArray &marks);
// The node's world pose with bones taken from the view and other nodes from the graph. A parent
// index past the node count ends the walk up, as does a walk longer than the graph.
Matrix4x4 bone_world_pose(const SceneGraph &graph, u32 node, const u32 *node_to_bone,
                          const AnimationPoseView &view);
// The rotation that turns +Y toward b - a with +Z as up; (0, 0, 0, 0) when a and b coincide.
Quaternion aim_rotation(const Vector3 &a, const Vector3 &b);

namespace animation_constraint {

// Bytes of the per-instance block of a kind (0: none); `record` gives the chain's particle count.
u32 state_block_bytes(const u8 *record);

// The load check of record `offset` of a table of `size` bytes: the kind's fixed part, its
// particles and expressions lie inside, the weight set and target exist, and each expression
// passes the expression language's validation. Null when sound, else the fault. Unknown kinds
// pass: attaching them is fatal.
const char *check_record(const u8 *table, u32 size, u32 offset, u32 weight_sets, u32 targets, u32 variables);

// Each expression of a record that passed the check, in record order (the chain's particles first).
void visit_expressions(const u8 *record, void (*visit)(const u32 *program, void *context), void *context);

// False, with the first bone the record names that is not below `bone_count` in `bad`, when the
// record reaches past the skeleton.
bool bones_fit(const u8 *record, u32 bone_count, u32 &bad);

// The two process-wide switches of the chain constraint, both on at start.
void set_chain_constraints_enabled(bool enabled);
bool chain_constraints_enabled();
void set_constraint_collisions_enabled(bool enabled);
bool constraint_collisions_enabled();

} // namespace animation_constraint

} // namespace tarrowen
