#pragma once

#include "application/rendering/shading_environment_resource.h"
#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class RenderMaterial;
class RenderWorldServices;
class StateReflectionStream;

// The render thread's shading environment: the shader variables and textures its shader bindings
// declare, fed by the main thread's records, for the views rendered with it; and its materials,
// which the pipeline's modifiers find by key.
class RenderShadingEnvironment : public RenderObject {
public:
    struct MaterialEntry {
        u32 key;
        u32 id;
        RenderMaterial *material;
    };

    RenderShadingEnvironment(Allocator &world_allocator, const ShadingEnvironmentResource &resource);
    ~RenderShadingEnvironment() override;

    // A record of the main thread's ShadingEnvironment; `size` bytes of payload.
    void apply_record(u32 kind, const void *payload, u32 size, RenderWorldServices &resolver);
    void resolve_materials(RenderWorldServices &resolver);
    // The material of the key; null when there is none.
    RenderMaterial *find_material(u32 key) const;
    static RenderMaterial *find_material_in(const void *environment, u32 key);

    ChildAllocator allocator; // "RenderShadingEnvironment"
    ShaderData shader_data;
    Array<MaterialEntry> materials; // sorted by key
    Array<u8> buffer;
};

// Builds a ShadingEnvironment's twin on the render world's memory (the buffer's owner).
void *make_render_shading_environment(void *environment, StateReflectionStream &buffer);

// The class of shader variable a variable type feeds; SHADER_CLASS_COUNT for textures and unknown
// types.
u32 shading_environment_shader_class(u32 type);

} // namespace tarrowen
