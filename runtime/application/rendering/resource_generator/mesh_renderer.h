#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/resources/shader_instance.h"

namespace tarrowen {

class ResourceManager;
struct UnitResource;

namespace resource_generator {

// "mesh_renderer": draws one mesh of a unit resource with an identity world under the view camera,
// with a material or shader, into up to eight named targets and a depth-stencil target.
struct MeshRenderer : Modifier {
    enum : u32 { OUTPUT_SLOTS = 8, NO_MESH = 0xFFFFFFFF };

    explicit MeshRenderer(Allocator &a);
    ~MeshRenderer() override;

    // A unit that is not loaded yet (a game's, whose package loads after the render configuration)
    // is left pending for `resolve_unit`.
    void load(ConstConfigItem item, ShaderManager &shader_manager, ResourceManager *resource_manager);
    // Takes a pending unit from the resource manager, which ends the process when it is not loaded.
    void resolve_unit(ResourceManager &resource_manager);
    void render(RenderContext &render_context, u64 sort_key, GeneratorContext &context);
    void reload_shaders(ShaderManager &shader_manager);

    u32 outputs[OUTPUT_SLOTS]; // 0: unused slot
    u32 depth_stencil_target;
    u64 unit_resource;
    u32 material; // 0: draw with the shader
    u32 mesh;
    u32 mesh_index; // of the mesh in the unit resource; NO_MESH when it holds none of the name
    bool unit_pending;
    // The configuration's texts of the unit and mesh names, for the report of a missing mesh.
    const char *unit_name;
    const char *mesh_name;
    ShaderInstance shader;
    MeshBatch batch;
    // What the modifier draws, kept for inspection: unit, material (or shader) text and mesh.
    u64 drawn_unit;
    u32 drawn_material_or_shader;
    u32 drawn_mesh;

private:
    void take_unit(const UnitResource *unit);
};

} // namespace resource_generator

} // namespace tarrowen
