#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class AnimationBlender;
class SceneGraph;

// Bit sets of the blender's root and bone modes: which parts of a transform the output writes.
enum : u32 { ANIMATION_OUTPUT_POSITION = 1, ANIMATION_OUTPUT_ROTATION = 2, ANIMATION_OUTPUT_SCALE = 4 };

// Writes a blender's pose into a scene graph: bone i drives the first node named as the bone.
class BlenderSceneGraphBinding {
public:
    BlenderSceneGraphBinding(AnimationBlender &blender, SceneGraph &graph, const void *bones);
    BlenderSceneGraphBinding(const BlenderSceneGraphBinding &) = delete;
    BlenderSceneGraphBinding &operator=(const BlenderSceneGraphBinding &) = delete;

    // Nothing unless the blender sampled this update. Bone 0 moves the root node only through the
    // root mode (a delta in the node's own frame, when `apply_root`); bones 1 on are written under
    // the bone mode.
    void apply(bool apply_root);

    ChildAllocator allocator; // "animation_blender_to_scene_graph"
    AnimationBlender *blender;
    SceneGraph *graph;
    Array<i32> bone_nodes; // -1: no node of the bone's name
};

using AnimationBlenderToSceneGraph = BlenderSceneGraphBinding;

} // namespace tarrowen
