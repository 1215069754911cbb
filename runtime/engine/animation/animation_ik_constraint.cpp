#include "engine/animation/animation_constraint_kinds.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

// Forward-and-backward reaching over the chain's joint positions, then each bone turned toward
// its solved child.

namespace tarrowen::animation_constraint {

namespace {

enum : u32 { MAX_ITERATIONS = 10 };

struct Solver {
    const SceneGraph &graph;
    const u32 *node_to_bone;
    const AnimationPoseView &view;

    Matrix4x4 world(u32 node) const { return bone_world_pose(graph, node, node_to_bone, view); }
    // The parent's pose by the node's link; identity past the graph.
    Matrix4x4 parent_world(u32 node) const {
        const u32 p = graph.parent(node);
        if (p < graph.node_count) return world(p);
        Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        return m;
    }

    // The bone's world X axis along d, its Y axis as near the parent's as may be.
    void orient(u32 node, const Vector3 &d) const {
        const u32 bone = node_to_bone[node];
        if (bone == ConstraintSkeleton::NONE || bone >= view.count) return;
        const Matrix4x4 p = parent_world(node);
        const Quaternion qp = math::quaternion_from_scaled_matrix4x4(p);
        const Vector3 a = normalise(row(p, 0)), b = normalise(row(p, 1));
        Vector3 c = normalise(cross(d, b));
        if (is_zero(c)) c = cross(d, a);
        const Vector3 y = cross(c, d);
        const Matrix3x3 m = {{{d.x, d.y, d.z}, {y.x, y.y, y.z}, {c.x, c.y, c.z}}};
        view.rotations[bone] = multiply(inverse(qp), math::quaternion_from_matrix3x3(m));
    }
};

// p[i] moved toward p[from] to lie `len` from it.
void reach(Vector3 *p, u32 i, u32 from, float len) {
    const Vector3 v = p[i] - p[from];
    const float l = length(v);
    p[i] = p[from] + v * (len / (l > 1e-8f ? l : 1e-8f));
}

} // namespace

TARROWEN_CONSTRAINT_CALLBACK(ik_constraint) {
    const ConstraintData d = unpack(data);
    if (!enabled(*d.machine, unit, IK_CONSTRAINT) || !d.machine->scene_graph) return;
    const ConstraintSkeleton &s = *d.skeleton;
    const SceneGraph &graph = *d.machine->scene_graph;
    const u32 r = s.bone_to_node[word(d.record, 4)], e = s.bone_to_node[word(d.record, 8)];
    if (r == ConstraintSkeleton::NONE || e == ConstraintSkeleton::NONE) return;
    const Solver solver = {graph, s.node_to_bone, record};
    const Matrix4x4 root = solver.world(r);
    const Vector3 end = row(solver.world(e), 3);
    const Vector3 t = row(d.machine->targets[word(d.record, 12)], 3);
    const Vector3 gap = end - t;
    if (dot(gap, gap) < 1e-6f) return;

    TempAllocator scratch;
    const u32 capacity = graph.node_count;
    u32 *chain = static_cast<u32 *>(scratch.allocate(u64(capacity) * 4, 4).pointer);
    u32 n = 0;
    // End first; stops at the root, below it, at a node without a parent in the graph, or after
    // as many steps as there are nodes.
    for (u32 node = e; e >= r && n < capacity;) {
        chain[n++] = node;
        if (node == r) break;
        node = child_parent(graph, node);
        if (node == ConstraintSkeleton::NONE || node < r) break;
    }
    if (n < 2) return;

    float *len = static_cast<float *>(scratch.allocate(u64(n) * 4, 4).pointer);
    Vector3 *p = static_cast<Vector3 *>(scratch.allocate(u64(n) * sizeof(Vector3), 4).pointer);
    float total = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        p[i] = row(solver.world(chain[i]), 3);
        len[i] = length(row(solver.parent_world(chain[i]), 3) - p[i]);
        total += len[i];
    }
    const Matrix4x4 w1 = solver.world(chain[1]);
    const Vector3 x = normalise(row(w1, 0));
    const float sign = dot(x, normalise(end - row(w1, 3))) >= 0.0f ? 1.0f : -1.0f;

    const Vector3 base = row(root, 3);
    if (length(t - base) < total) {
        for (u32 it = 0; it < MAX_ITERATIONS && length(p[0] - t) >= 0.0001f; ++it) {
            p[0] = t;
            for (u32 i = 1; i < n; ++i)
                reach(p, i, i - 1, len[i - 1]);
            p[n - 1] = base;
            for (u32 i = n - 1; i-- > 0;)
                reach(p, i, i + 1, len[i]);
        }
        for (u32 i = n - 1; i >= 1; --i)
            solver.orient(chain[i], normalise(p[i - 1] - p[i]) * sign);
    } else {
        const Vector3 dir = normalise(t - base) * sign;
        for (u32 i = n - 1; i >= 1; --i)
            solver.orient(chain[i], dir);
    }
}

} // namespace tarrowen::animation_constraint
