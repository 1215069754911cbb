/*
 * Carries a sampled blender pose into the local transforms of a scene graph. The constructor
 * resolves each bone name to a node index once and apply relies on that table, so the graph's node
 * order must hold for as long as the binding is used. The root is moved by a delta on top of its
 * current transform, while the other bones have theirs overwritten.
 */
#include "engine/animation/blender_scene_graph_binding.h"

#include "engine/animation/animation_blender.h"
#include "engine/animation/bones_resource.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

// The allocator is declared before bone_nodes, which is built on it; that order must stay.
BlenderSceneGraphBinding::BlenderSceneGraphBinding(AnimationBlender &blender, SceneGraph &graph,
                                                   const void *bones)
    : allocator("animation_blender_to_scene_graph", memory_globals::default_allocator()), blender(&blender),
      graph(&graph), bone_nodes(allocator) {
    const u32 n = bones_resource::bone_count(bones);
    const u32 *names = bones_resource::bone_names(bones);
    bone_nodes.resize(n);
    for (u32 i = 0; i < n; ++i) {
        bone_nodes[i] = -1;
        for (u32 k = 0; k < graph.node_count; ++k) {
            if (graph.names[k] != names[i]) continue;
            bone_nodes[i] = i32(k);
            break;
        }
    }
}

void BlenderSceneGraphBinding::apply(bool apply_root) {
    const AnimationBlender &b = *blender;
    if (!b.sampled) return;
    const AnimationPose &pose = b.result;
    const i32 root = bone_nodes.empty() ? -1 : bone_nodes[0];
    if (root >= 0 && b.active_bones > 0 && apply_root && b.root_mode != 0) {
        // Starts as identity, so parts missing from the root mode leave the node as it is.
        LocalTransform delta = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
        if (b.root_mode & ANIMATION_OUTPUT_POSITION) delta.pos = pose.positions[0];
        if (b.root_mode & ANIMATION_OUTPUT_ROTATION)
            math::matrix3x3_from_quaternion(&delta.rot, pose.rotations[0]);
        if (b.root_mode & ANIMATION_OUTPUT_SCALE) delta.scale = pose.scales[0];
        // This accumulates: a second call for the same pose moves the root again.
        graph->local[root] = LocalTransform::multiply(delta, graph->local[root]);
        graph->mark_changed(u32(root));
    }
    if (b.bone_mode == 0 || b.active_bones < 2) return;
    // Fewer bones may be active than were bound; the rest keep their last transform.
    const u32 n = b.active_bones < bone_nodes.size() ? b.active_bones : bone_nodes.size();
    for (u32 i = 1; i < n; ++i) {
        const i32 node = bone_nodes[i];
        if (node < 0) continue;
        NodeTransform &t = graph->local[node];
        if (b.bone_mode & ANIMATION_OUTPUT_POSITION) t.pos = pose.positions[i];
        if (b.bone_mode & ANIMATION_OUTPUT_ROTATION)
            math::matrix3x3_from_quaternion(&t.rot, pose.rotations[i]);
        if (b.bone_mode & ANIMATION_OUTPUT_SCALE) t.scale = pose.scales[i];
        graph->mark_changed(u32(node));
    }
}

} // namespace tarrowen
