#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;
class RenderSceneGraph;
class ShaderManager;

// What render-side twins need of the render world that owns them: memory, the shader manager, the
// object table and the light culling data. The render world hands itself, as this interface, to
// the state-reflection buffers it gives out (their owner).
class RenderWorldServices {
public:
    virtual ~RenderWorldServices() {}
    virtual Allocator &render_allocator() = 0;
    virtual ShaderManager *shader_manager() = 0;
    // The render-side object registered under the id; null when there is none.
    virtual void *find_object(u32 id) = 0;
    // The slot of the object registered under the id; 0xFFFFFFFF when there is none.
    virtual u32 slot_of(u32 id) { return 0xFFFFFFFF; }
    // The render scene graph registered under the id; null when the id names none (or another class).
    virtual RenderSceneGraph *scene_graph(u32 id) { return nullptr; }
    // The occlusion id a light of that name gets when it is registered.
    virtual u32 light_occlusion_id(u32 light_name) = 0;
    // A light's local culling box changed.
    virtual void set_light_bounds(u32 light_index, const Vector4 &min, const Vector4 &max) = 0;
    // A light's culling mark: 7 for directional lights, 1 for the others.
    virtual void mark_light(u32 light_index, u32 mark) = 0;
};

} // namespace tarrowen
