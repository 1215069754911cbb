#pragma once

#include "foundation/collection/bit_array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// A local transform in its 16-float node slot, so that every slot starts on 16 bytes.
struct alignas(16) NodeTransform : LocalTransform {
    NodeTransform &operator=(const LocalTransform &t) {
        static_cast<LocalTransform &>(*this) = t;
        return *this;
    }
};
static_assert(sizeof(NodeTransform) == 64);

// Low 16 bits of a parent link; the high 16 bits hold the parent node index.
enum SceneGraphLink : u32 {
    SCENE_GRAPH_ROOT = 0,     // world = matrix(local)
    SCENE_GRAPH_CHILD = 1,    // world = matrix(local) x world[parent]
    SCENE_GRAPH_LINKED = 2,   // world = matrix(local) x external parent poses[parent]
    SCENE_GRAPH_DETACHED = 3, // a former child; updated like a root
};

// The node hierarchy of one unit or scene-graph component: structure-of-arrays node data and the
// bits of the nodes changed since the last update (bit 0: any node; bit i + 1: node i). The
// transform kernels recompute only changed nodes and their descendants, in one forward pass that
// reaches every descendant when parents come before their children.
class SceneGraph {
public:
    // Node arrays on a child allocator "SceneGraph" over `backing`; no change bit set.
    SceneGraph(Allocator &backing, u32 node_count);
    SceneGraph(Allocator &backing, const SceneGraph &source);
    ~SceneGraph();
    SceneGraph(const SceneGraph &) = delete;
    SceneGraph &operator=(const SceneGraph &) = delete;

    // Takes the source's render-object header and node data (not its previous poses).
    void copy_from(const SceneGraph &source);
    // Frees and reallocates the node arrays and change bits for n nodes; nothing when n is the
    // current count. The previous world poses are freed and not remade.
    void allocate_nodes(u32 n);
    // From now on the owner copies the world poses here before each update.
    void keep_previous_world_poses();
    // Places a freshly instantiated graph in the world. Change bits stay.
    void transform_by(const Matrix4x4 &pose);

    // Makes a a child of b, keeping a's pose in the graph's space.
    void link_node(u32 a, u32 b);
    // Makes a child a detached node at its pose in the graph's space; other nodes stay as they are.
    void unlink_node(u32 a);
    // Ends the link to another unit's graph: linked nodes become roots at their world poses.
    void unlink_external();
    // Places a node at a simulated body's pose (rotation and position), keeping its local scale
    // exactly; the local transform follows from the parent's pose unless that pose is singular.
    void set_world_pose_from_actor(u32 node, const Quaternion &rotation, const Vector3 &position);
    // Velocities from the previous to the current world pose; zeros without previous poses or dt.
    void node_velocity(u32 node, float dt, Vector3 &linear, Vector3 &angular) const;

    // The kernels. Each merges the bits of the nodes it recomputed into `changed_out` (when given)
    // and clears the change bits.
    void update_transforms(BitArray *changed_out = nullptr);
    // As update_transforms, with linked nodes always recomputed from the external parent poses.
    void update_transforms_linked(BitArray *changed_out = nullptr);
    // Nodes from `start` on whose bit is set in `written` had their world pose set from outside:
    // their local transforms are rebuilt from it; the others update as in update_transforms.
    void update_from_world_poses(u32 start, const BitArray &written, BitArray *changed_out = nullptr);
    // Every node from its local transform, linked ones as roots; roots are placed under
    // `root_parent` when one is given.
    void update_all_transforms(const Matrix4x4 *root_parent = nullptr);

    u32 link_kind(u32 node) const { return links[node] & 0xFFFF; }
    u32 parent(u32 node) const { return links[node] >> 16; }
    bool is_changed(u32 node) const { return (changed.words[(node + 1) >> 5] >> ((node + 1) & 31)) & 1; }
    // For every writer of a local transform: the next kernel run propagates it.
    void mark_changed(u32 node) {
        changed.words[(node + 1) >> 5] |= 1u << ((node + 1) & 31);
        changed.words[0] |= 1;
    }

    u32 tag;            // first word of the render-object header; 0 for a scene graph
    u32 render_id;      // all bits set until a render world registers the graph
    void *render_world; // the render world that registered it
    ChildAllocator allocator;
    u32 node_count;
    const Matrix4x4 *external_parent_poses; // world poses of the graph this one is linked to
    NodeTransform *local;
    Matrix4x4 *world;
    Matrix4x4 *previous_world; // null until asked for
    u32 *links;
    u32 *names; // IdString32 ids
    BitArray changed;

private:
    template <bool linked> void update_incremental(BitArray *changed_out);
    void finish_update(BitArray *changed_out);
    LocalTransform graph_space_pose(u32 node) const;
    void free_nodes();
};

} // namespace tarrowen
