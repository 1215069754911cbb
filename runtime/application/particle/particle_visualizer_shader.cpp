/*
 * Picks the shader instance a visualizer draws with: the material's when the table holds its key,
 * else the built-in shader found by name. The shader name handed back tells a later refresh which
 * case applied, since zero makes the refresh do nothing.
 */
#include "application/particle/particle_visualizer_shader.h"

#include "application/particle/particle_shader_condition.h"
#include "application/particle/render_particle_world.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/render_material.h"

#include <algorithm>

namespace tarrowen {

const RenderMaterial *particle_table_material(const ParticleMaterialTable *table, u32 name) {
    if (!table || !name) return nullptr;
    const ParticleMaterialTable::Entry *begin = table->entries.begin(), *end = table->entries.end();
    // The search needs entries sorted by ascending name and stops at the first one not below the
    // key. With names 3, 7 and 9, looking up 5 lands on 7, so the equality test below turns it
    // into null.
    const auto *at = std::lower_bound(
        begin, end, name, [](const ParticleMaterialTable::Entry &e, u32 n) { return e.name < n; });
    return at != end && at->name == name ? at->material : nullptr;
}

const ShaderInstance *particle_visualizer_shader(const ParticleVisualizerSetup &s, u32 material_key,
                                                 u32 builtin, const u8 *channel_list, ShaderInstance &own,
                                                 u32 &shader_name) {
    if (const RenderMaterial *m = particle_table_material(s.materials, material_key)) {
        shader_name = 0;
        ShaderManager *manager =
            s.render_owner ? static_cast<RenderWorldServices *>(s.render_owner)->shader_manager() : nullptr;
        // Here the result is the material's own instance and `own` stays untouched, so callers
        // must use the returned pointer.
        if (!manager) return &m->instance;
        // The material's conditions, then its own functions, then the visualizer's channels.
        ShaderConditions conditions(m->material_template);
        const ConditionFunctionEntry channels = particle_shader_condition::entry(channel_list);
        const ConditionFunctionTable visualizer = {&channels, 1, nullptr};
        const ConditionFunctionTable functions = {m->functions.data(), m->functions.size(), &visualizer};
        // The chain links objects on this stack frame, so it is valid only during this call.
        conditions.node.next = &functions;
        manager->find(m->shader, own, &conditions.node);
        // Must follow the find, because it works on the instance that the find fills.
        if (m->material_template) RenderMaterial::apply_template_constants(own, *m->material_template);
        return &own;
    }
    shader_name = builtin;
    if (s.render_owner)
        refresh_particle_visualizer_shader(
            static_cast<RenderWorldServices *>(s.render_owner)->shader_manager(), builtin, own);
    return &own;
}

ParticleMaterialTextures::ParticleMaterialTextures(const RenderMaterial *material) {
    // Names and handles are read at the same index, so both arrays must match. Textures beyond
    // MOST are dropped, and a null material adds none.
    for (u32 t = 0; material && t < material->texture_names.size() && count < MOST; ++t)
        bindings[count++] = {material->texture_names[t], material->texture_handles[t]};
}

void refresh_particle_visualizer_shader(void *shader_manager, u32 shader_name, ShaderInstance &own) {
    if (shader_name && shader_manager)
        static_cast<ShaderManager *>(shader_manager)->find(shader_name, own, nullptr);
}

} // namespace tarrowen
