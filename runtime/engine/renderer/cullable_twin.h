#pragma once

#include "engine/renderer/render_object.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderWorldServices;

// A twin the render world keeps in its culling sets (meshes, LOD objects, terrain): what it reads
// to build the twin's culling entries.
class CullableTwin : public RenderObject {
public:
    // Culling flag bits.
    enum : u32 {
        CULL_DEFAULT = 1,       // visible in the "default" context
        CULL_SHADOW_CASTER = 2, // casts shadows
        CULL_NEVER = 4,         // always passes the visibility test
        CULL_NONE = 8,          // has no culling entry at all
        CULL_OCCLUDER = 16,
        CULL_STATIC_SHADOW = 64, // drawn into static shadow maps
    };

    explicit CullableTwin(u32 class_id) : RenderObject(class_id) {}

    virtual u32 culling_flags() const = 0;
    // The render scene graph and node that place the twin; NO_NODE: its own matrix.
    virtual u32 scene_graph_id() const = 0;
    virtual u32 node() const = 0;
    virtual Matrix4x4 own_pose() const = 0;
    virtual void bounds(Vector4 &min, Vector4 &max) const = 0;
    // Its key in the level's occlusion data; 0 for none.
    virtual u64 occlusion_key() const { return 0; }
    // Takes in the objects it names (materials, resources, scene graph) once it is created.
    virtual void resolve(RenderWorldServices &world) {}

    enum : u32 { NO_NODE = 0xFFFFFFFF };
};

} // namespace tarrowen
