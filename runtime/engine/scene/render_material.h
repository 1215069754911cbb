#pragma once

#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/scene/material_template.h"

namespace tarrowen {

class Material;
class ShaderManager;
class StateReflectionStream;

// The two conditions a material offers its shader's variant selection: "is_any_material_variable_set"
// and "is_material_variable_set", both answering whether a listed variable of the template has a
// non-zero default.
struct ShaderConditions {
    explicit ShaderConditions(const MaterialTemplate *t);
    ShaderConditions(const ShaderConditions &) = delete;
    ShaderConditions &operator=(const ShaderConditions &) = delete;

    // (variable name ids, count, template) -> 1 when one of them has a non-zero value word.
    static u32 variable_set(const u32 *arguments, u32 count, void *material_template);

    ConditionFunctionEntry entries[2];
    u32 count;
    ConditionFunctionTable node;
};

// The render thread's material: the resolved shader instance, texture bindings and pass flags.
class RenderMaterial : public RenderObject {
public:
    RenderMaterial(Allocator &a, const Material &material, ShaderManager *shader_manager);
    ~RenderMaterial() override;

    static void apply_record(RenderMaterial &m, u32 kind, const void *payload, ShaderManager *shader_manager);
    // Resolves the shader again with the current conditions; constants are not applied again.
    static void refresh_shader(RenderMaterial &m, ShaderManager *shader_manager);
    // What a condition-functions record does: takes the template (and its shader), replaces the
    // functions unless `keep`, resolves and applies the template's constants.
    static void setup(RenderMaterial &m, ShaderManager *shader_manager, const MaterialTemplate *t,
                      const ConditionFunctionTable *first, u32 keep);
    static void apply_template_constants(RenderMaterial &m, const MaterialTemplate &t);
    // The template's scalar and vector values set into any shader instance.
    static void apply_template_constants(ShaderInstance &instance, const MaterialTemplate &t);

    Array<ConditionFunctionEntry> functions;
    Array<u32> texture_names;
    Array<u32> texture_handles;
    u32 shader;
    u32 name;
    ShaderInstance instance;
    u64 pass_flags;
    const MaterialTemplate *material_template;
};

// Builds a registered material's twin on the render world's memory (the buffer's owner is the
// render world's services).
void *make_render_material(void *material, StateReflectionStream &buffer);

} // namespace tarrowen
