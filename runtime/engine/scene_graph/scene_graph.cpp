/*
 * Keeps a tree of nodes whose world poses are derived from local poses, and recomputes only what
 * has changed. Each link packs the parent index into its upper 16 bits and the kind of link into
 * the lower 16. Bit i + 1 of changed stands for node i, and bit 0 says that some node changed. The
 * update passes run once from low to high index and read the parent's world pose on the way, so a
 * parent has to come before its children.
 */
#include "engine/scene_graph/scene_graph.h"

#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

const float PI = 3.14159265358979323846f;

// Words hold 32 bits each: the bit of node 31 is number 32, which is bit 0 of word 1.
inline bool bit(const u32 *words, u32 i) {
    return (words[i >> 5] >> (i & 31)) & 1;
}
inline void set_bit(u32 *words, u32 i) {
    words[i >> 5] |= 1u << (i & 31);
}

// out = matrix(l) x parent, straight-line: each row of the scaled rotation picks a combination of
// the parent's axis rows, and the position row adds the parent's translation.
inline void compose(Matrix4x4 &out, const LocalTransform &l, const Matrix4x4 &parent) {
    const float(&p)[4][4] = parent.m;
    const float s[3] = {l.scale.x, l.scale.y, l.scale.z};
    // Built in a temporary so that out may be the same matrix as parent without spoiling values
    // still to be read.
    Matrix4x4 r;
    for (int row = 0; row < 3; ++row) {
        const float a0 = l.rot.m[row][0] * s[row], a1 = l.rot.m[row][1] * s[row],
                    a2 = l.rot.m[row][2] * s[row];
        for (int c = 0; c < 4; ++c)
            r.m[row][c] = a0 * p[0][c] + a1 * p[1][c] + a2 * p[2][c];
    }
    for (int c = 0; c < 4; ++c)
        r.m[3][c] = l.pos.x * p[0][c] + l.pos.y * p[1][c] + l.pos.z * p[2][c] + p[3][c];
    out = r;
}

// Hamilton product, so the order of the arguments matters.
inline Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

SceneGraph::SceneGraph(Allocator &backing, u32 n)
    : tag(0), render_id(0xFFFFFFFF), render_world(nullptr), allocator("SceneGraph", backing), node_count(0),
      external_parent_poses(nullptr), local(nullptr), world(nullptr), previous_world(nullptr), links(nullptr),
      names(nullptr), changed(allocator) {
    allocate_nodes(n);
    changed.clear_all();
}

// Starts with no nodes and lets copy_from allocate, so the delegated constructor makes no arrays
// that would be replaced at once.
SceneGraph::SceneGraph(Allocator &backing, const SceneGraph &source) : SceneGraph(backing, 0u) {
    copy_from(source);
    changed.clear_all();
}

SceneGraph::~SceneGraph() {
    free_nodes();
}

// Leaves node_count as it is. allocate_nodes sets it right after, and other callers must not use
// the nodes again.
void SceneGraph::free_nodes() {
    for (void *p : {(void *)local, (void *)world, (void *)previous_world, (void *)links, (void *)names})
        if (p) allocator.deallocate(p);
    local = nullptr;
    world = previous_world = nullptr;
    links = names = nullptr;
    if (changed.words) allocator.deallocate(changed.words);
    changed.words = nullptr;
    changed.bit_count = 0;
}

// An unchanged count keeps the arrays and their contents. Otherwise everything is dropped,
// previous_world included, and the new poses, links and names are uninitialised until the caller
// fills them.
void SceneGraph::allocate_nodes(u32 n) {
    if (n == node_count) return;
    free_nodes();
    node_count = n;
    if (n == 0) return;
    local = static_cast<NodeTransform *>(allocator.allocate(u64(n) * sizeof(NodeTransform), 16).pointer);
    world = static_cast<Matrix4x4 *>(allocator.allocate(u64(n) * sizeof(Matrix4x4), 16).pointer);
    links = static_cast<u32 *>(allocator.allocate(u64(n) * 4, 4).pointer);
    names = static_cast<u32 *>(allocator.allocate(u64(n) * 4, 4).pointer);
    changed.grow(n); // bits 0 to n, all clear
}

// External parent poses and previous world poses are not copied. A copy with linked nodes needs
// its own external_parent_poses before update_transforms_linked.
void SceneGraph::copy_from(const SceneGraph &source) {
    tag = source.tag;
    render_id = source.render_id;
    render_world = source.render_world;
    allocate_nodes(source.node_count);
    if (node_count == 0) return;
    memcpy(static_cast<void *>(local), source.local, u64(node_count) * sizeof(NodeTransform));
    memcpy(static_cast<void *>(world), source.world, u64(node_count) * sizeof(Matrix4x4));
    memcpy(links, source.links, u64(node_count) * 4);
    memcpy(names, source.names, u64(node_count) * 4);
}

// Switches on the history that node_velocity needs. It starts as a copy of the current poses, so
// velocities are zero until world moves on; later calls leave it alone.
void SceneGraph::keep_previous_world_poses() {
    if (previous_world || node_count == 0) return;
    previous_world =
        static_cast<Matrix4x4 *>(allocator.allocate(u64(node_count) * sizeof(Matrix4x4), 16).pointer);
    memcpy(static_cast<void *>(previous_world), world, u64(node_count) * sizeof(Matrix4x4));
}

void SceneGraph::transform_by(const Matrix4x4 &pose) {
    const LocalTransform as_local = LocalTransform::from_matrix4x4(pose);
    for (u32 i = 0; i < node_count; ++i) {
        world[i] = math::multiply(world[i], pose);
        if (previous_world) previous_world[i] = math::multiply(previous_world[i], pose);
        // A child's local pose is relative to a parent that has moved already, so applying the
        // pose there too would move the child twice.
        if (link_kind(i) != SCENE_GRAPH_CHILD) local[i] = LocalTransform::multiply(local[i], as_local);
    }
}

LocalTransform SceneGraph::graph_space_pose(u32 node) const {
    LocalTransform pose = local[node];
    // Bounded by the node count, so that a cycle in the links cannot hold the caller forever.
    for (u32 step = 0; link_kind(node) == SCENE_GRAPH_CHILD && step < node_count; ++step) {
        node = parent(node);
        pose = LocalTransform::multiply(pose, local[node]);
    }
    return pose;
}

// Keeps a where it is and expresses its pose relative to b: with a at x = 5 and b at x = 2, both
// unrotated and unscaled, the local x becomes 3. The index b must fit in 16 bits and be lower than
// a for the update passes.
void SceneGraph::link_node(u32 a, u32 b) {
    const LocalTransform pose_a = graph_space_pose(a);
    const LocalTransform pose_b = graph_space_pose(b);
    links[a] = (b << 16) | SCENE_GRAPH_CHILD;
    local[a] = LocalTransform::from_matrix4x4(math::multiply(
        matrix4x4_from_local_transform(pose_a), math::inverse(matrix4x4_from_local_transform(pose_b))));
}

void SceneGraph::unlink_node(u32 a) {
    // Taken before the link changes, because graph_space_pose follows that link to find the
    // parents.
    const LocalTransform pose = graph_space_pose(a);
    if (link_kind(a) != SCENE_GRAPH_CHILD) return;
    links[a] = (links[a] & 0xFFFF0000u) | SCENE_GRAPH_DETACHED;
    local[a] = pose;
}

void SceneGraph::unlink_external() {
    external_parent_poses = nullptr;
    for (u32 i = 0; i < node_count; ++i) {
        if (link_kind(i) != SCENE_GRAPH_LINKED) continue;
        links[i] = (links[i] & 0xFFFF0000u) | SCENE_GRAPH_ROOT;
        // The world pose becomes the local one, so the node stays in place without its external
        // parent. This needs world to be up to date.
        local[i] = LocalTransform::from_matrix4x4(world[i]);
    }
}

// Compares the current and previous world poses over dt. Both results are zero when no previous
// poses are kept or dt is 0.
void SceneGraph::node_velocity(u32 node, float dt, Vector3 &linear, Vector3 &angular) const {
    linear = angular = {0.0f, 0.0f, 0.0f};
    if (!previous_world || dt == 0.0f) return;
    const float(&c)[4][4] = world[node].m;
    const float(&p)[4][4] = previous_world[node].m;
    linear = {(c[3][0] - p[3][0]) / dt, (c[3][1] - p[3][1]) / dt, (c[3][2] - p[3][2]) / dt};

    const Quaternion q = math::quaternion_from_scaled_matrix4x4(world[node]);
    const Quaternion r = math::quaternion_from_scaled_matrix4x4(previous_world[node]);
    float norm = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (norm == 0.0f) norm = 1.0f;
    // Current rotation times the conjugate of the previous one; dividing by the squared norm
    // afterwards makes that a true inverse even if r is not of unit length.
    Quaternion delta = multiply(q, {-r.x, -r.y, -r.z, r.w});
    delta = {delta.x / norm, delta.y / norm, delta.z / norm, delta.w / norm};

    const float v = sqrtf(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    float angle = 2.0f * atan2f(v, delta.w);
    const Vector3 axis =
        v == 0.0f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{delta.x / v, delta.y / v, delta.z / v};
    // Brings the angle into the range from -PI up to PI, so the shorter way round is reported: 350
    // degrees become -10. A full turn from a negated quaternion becomes 0.
    angle -= 2.0f * PI * floorf(angle / (2.0f * PI) + 0.5f);
    angular = {axis.x * angle / dt, axis.y * angle / dt, axis.z * angle / dt};
}

// The marks last for one update. They are cleared even when the caller passes no array to collect
// them.
void SceneGraph::finish_update(BitArray *changed_out) {
    if (changed_out && node_count > 0) changed_out->merge(changed, node_count);
    changed.clear_all();
}

template <bool linked> void SceneGraph::update_incremental(BitArray *changed_out) {
    u32 *bits = changed.words;
    bool any = false;
    for (u32 i = 0; i < node_count; ++i) {
        // Ask early for the nodes a few steps on: when their turn comes the loads have begun,
        // so scattered recomputed nodes miss the cache together rather than one by one.
        if (i + 4 < node_count) {
            __builtin_prefetch(&local[i + 4]);
            __builtin_prefetch(&world[i + 4], 1);
        }
        const u32 link = links[i];
        const u32 kind = link & 0xFFFF;
        const u32 p = link >> 16;
        if (kind == SCENE_GRAPH_CHILD) {
            // The parent was handled earlier in this pass and has set its bit if it was
            // recomputed, so one change runs down the whole branch. If node 3 changes, its child 5
            // sees bit 4 and sets bit 6 for its own children.
            if (!bit(bits, i + 1) && !bit(bits, p + 1)) continue;
            compose(world[i], local[i], world[p]);
        } else if (kind == SCENE_GRAPH_LINKED) {
            // External parents can move without setting a bit here, so the linked variant
            // recomputes these nodes each time. The other variant leaves their world poses alone.
            if (!linked) continue;
            compose(world[i], local[i], external_parent_poses[p]);
        } else {
            if (!bit(bits, i + 1)) continue;
            world[i] = matrix4x4_from_local_transform(local[i]);
        }
        set_bit(bits, i + 1);
        any = true;
    }
    if (any) bits[0] |= 1;
    finish_update(changed_out);
}

void SceneGraph::update_transforms(BitArray *changed_out) {
    update_incremental<false>(changed_out);
}

void SceneGraph::update_transforms_linked(BitArray *changed_out) {
    update_incremental<true>(changed_out);
}

// For poses written straight into world: a marked node gets its local pose derived from world,
// while unmarked ones follow the usual rule. Nodes below start are not visited, but their bits
// still reach their children.
void SceneGraph::update_from_world_poses(u32 start, const BitArray &written, BitArray *changed_out) {
    u32 *bits = changed.words;
    bool any = false;
    for (u32 i = start; i < node_count; ++i) {
        const u32 kind = link_kind(i);
        const u32 p = parent(i);
        // The size check lets written be shorter than the graph; nodes beyond its end count as not
        // written.
        if (i + 1 < written.bit_count && bit(written.words, i + 1)) {
            local[i] = LocalTransform::from_matrix4x4(
                kind == SCENE_GRAPH_CHILD ? math::multiply(world[i], math::inverse(world[p])) : world[i]);
        } else if (kind == SCENE_GRAPH_CHILD) {
            if (!bit(bits, i + 1) && !bit(bits, p + 1)) continue;
            compose(world[i], local[i], world[p]);
        } else if (kind == SCENE_GRAPH_LINKED || !bit(bits, i + 1)) {
            continue;
        } else {
            world[i] = matrix4x4_from_local_transform(local[i]);
        }
        set_bit(bits, i + 1);
        any = true;
    }
    if (any) bits[0] |= 1;
    finish_update(changed_out);
}

// Recomputes every node whatever its marks. The optional root_parent applies to each node that is
// not a child, and the marks are dropped at the end because nothing is left to update.
void SceneGraph::update_all_transforms(const Matrix4x4 *root_parent) {
    for (u32 i = 0; i < node_count; ++i) {
        if (link_kind(i) == SCENE_GRAPH_CHILD)
            compose(world[i], local[i], world[parent(i)]);
        else if (root_parent)
            compose(world[i], local[i], *root_parent);
        else
            world[i] = matrix4x4_from_local_transform(local[i]);
    }
    changed.clear_all();
}

} // namespace tarrowen
