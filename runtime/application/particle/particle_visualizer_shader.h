#pragma once

#include "application/particle/particle_visualizer.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/renderer/resources/shader_object_bindings.h"

namespace tarrowen {

class RenderMaterial;

// What a billboard or ribbon draws with: the effect's material named by `material_key` when the
// instance's table has it, its shader found into `own` with the material's conditions and
// "has_visualizer_channels" over `channel_list`, and the material's values; else the built-in
// shader `builtin` found into `own` (and `shader_name` = builtin, so that a shader reload finds it
// again).
const ShaderInstance *particle_visualizer_shader(const ParticleVisualizerSetup &setup, u32 material_key,
                                                 u32 builtin, const u8 *channel_list, ShaderInstance &own,
                                                 u32 &shader_name);
void refresh_particle_visualizer_shader(void *shader_manager, u32 shader_name, ShaderInstance &own);
// The effect's material of that name in the instance's table, or null.
const RenderMaterial *particle_table_material(const ParticleMaterialTable *table, u32 name);

// A material's textures, bound to its shader's resource variables as a mesh's are: up to eight.
struct ParticleMaterialTextures {
    enum : u32 { MOST = 8 };
    ShaderMaterialBinding bindings[MOST];
    u32 count = 0;
    explicit ParticleMaterialTextures(const RenderMaterial *material);
};

} // namespace tarrowen
