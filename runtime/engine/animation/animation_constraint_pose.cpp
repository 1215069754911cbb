/*
 * Carries poses between an animation view, indexed by bone, and a scene graph, indexed by node,
 * and works out world poses and aim rotations. For a working copy the order matters: the source
 * graph is copied in first, the view's bones then overwrite local transforms, and bones are read
 * back from world matrices that must be up to date by then. Matrices act on row vectors, so a
 * local matrix stands to the left of its parent's and row 3 holds the translation.
 */
#include "engine/animation/animation_constraint_kinds.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

using namespace animation_constraint;

namespace {

// A node past the end of the array counts as unmarked. NONE + 1 would wrap round to bit 0, so
// callers have to rule NONE out first.
bool marked(const BitArray &marks, u32 node) {
    const u32 bit = node + 1;
    return bit < marks.bit_count && (marks.words[bit >> 5] >> (bit & 31)) & 1;
}

} // namespace

Matrix4x4 animation_constraint::bone_local_matrix(const SceneGraph &graph, u32 node, const u32 *node_to_bone,
                                                  const AnimationPoseView &view) {
    const u32 bone = node_to_bone[node];
    if (bone == ConstraintSkeleton::NONE || bone == 0 || bone >= view.count)
        return matrix4x4_from_local_transform(graph.local[node]);
    LocalTransform t;
    math::matrix3x3_from_quaternion(&t.rot, view.rotations[bone]);
    t.pos = view.positions[bone];
    t.scale = view.scales[bone];
    return matrix4x4_from_local_transform(t);
}

void copy_scene_graph_pose(const SceneGraph &source, ConstraintSkeleton &skeleton) {
    SceneGraph &w = skeleton.working;
    // The smaller count bounds the copy, so neither graph is overrun; nodes beyond it keep what
    // the working copy held before.
    const u32 n = source.node_count < w.node_count ? source.node_count : w.node_count;
    memcpy(w.local, source.local, u64(n) * sizeof(NodeTransform));
    memcpy(w.world, source.world, u64(n) * sizeof(Matrix4x4));
    memcpy(w.links, source.links, u64(n) * 4);
    // Only the pointer is taken, so the external poses must stay alive while the working copy uses
    // them.
    w.external_parent_poses = source.external_parent_poses;
    const u32 words = source.changed.word_count() < w.changed.word_count() ? source.changed.word_count()
                                                                           : w.changed.word_count();
    memcpy(w.changed.words, source.changed.words, u64(words) * 4);
}

void write_bones_to_graph(const AnimationPoseView &view, const u32 *bone_to_node, SceneGraph &working) {
    for (u32 b = 0; b < view.count; ++b) {
        const u32 node = bone_to_node[b];
        // The root node keeps the unit's own transform.
        if (node == ConstraintSkeleton::NONE || node == 0) continue;
        LocalTransform t;
        math::matrix3x3_from_quaternion(&t.rot, view.rotations[b]);
        t.pos = view.positions[b];
        t.scale = view.scales[b];
        working.local[node] = t;
        working.mark_changed(node);
    }
}

void read_bones_from_graph(const SceneGraph &working, const u32 *bone_to_node, const AnimationPoseView &view,
                           const BitArray &marks) {
    for (u32 b = 0; b < view.count; ++b) {
        const u32 node = bone_to_node[b];
        if (node == ConstraintSkeleton::NONE || node == 0) continue;
        const u32 parent = child_parent(working, node);
        if (!marked(marks, node) && !(parent != ConstraintSkeleton::NONE && marked(marks, parent))) continue;
        const Matrix4x4 &w = working.world[node];
        // World is local x parent world, hence local = world x inverse(parent world). With
        // unrotated, unscaled nodes at x = 12 and, for the parent, x = 10, the local translation
        // is x = 2.
        const Matrix4x4 l =
            parent == ConstraintSkeleton::NONE ? w : math::multiply(w, math::inverse(working.world[parent]));
        view.rotations[b] = math::quaternion_from_scaled_matrix4x4(l);
        view.positions[b] = row(l, 3);
        view.scales[b] = {length(row(l, 0)), length(row(l, 1)), length(row(l, 2))};
    }
}

Matrix4x4 bone_world_pose(const SceneGraph &graph, u32 node, const u32 *node_to_bone,
                          const AnimationPoseView &view) {
    // Up the parents, multiplying on the right: (L0 x L1) x W2 = L0 x (L1 x W2). A cycle in the
    // links stops after as many steps as there are nodes.
    Matrix4x4 m = bone_local_matrix(graph, node, node_to_bone, view);
    for (u32 steps = 0; steps < graph.node_count; ++steps) {
        const u32 kind = graph.link_kind(node);
        const u32 parent = graph.parent(node);
        // A linked node's parent number indexes the external poses, not this graph, so it must be
        // handled before the node-count test. Without external poses the test below ends the walk
        // here.
        if (kind == SCENE_GRAPH_LINKED && graph.external_parent_poses)
            return math::multiply(m, graph.external_parent_poses[parent]);
        if (kind != SCENE_GRAPH_CHILD || parent >= graph.node_count) break;
        node = parent;
        m = math::multiply(m, bone_local_matrix(graph, node, node_to_bone, view));
    }
    return m;
}

Quaternion aim_rotation(const Vector3 &a, const Vector3 &b) {
    const Vector3 d = normalise(b - a);
    if (is_zero(d)) return {0.0f, 0.0f, 0.0f, 0.0f};
    // This is +Z less its part along d, (0, 0, 1) - d.z * d, which makes it square to d. For b - a
    // = (0, 5, 0), d is (0, 1, 0), u is (0, 0, 1) and x is (1, 0, 0), the identity rotation.
    const Vector3 u = normalise({-d.x * d.z, -d.y * d.z, 1.0f - d.z * d.z});
    const Vector3 x = cross(d, u);
    const Matrix4x4 m = {{{x.x, x.y, x.z, 0.0f}, {d.x, d.y, d.z, 0.0f}, {u.x, u.y, u.z, 0.0f}, {0, 0, 0, 1}}};
    return math::quaternion_from_matrix4x4(m);
}

} // namespace tarrowen
