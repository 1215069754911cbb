#pragma once

#include "application/rendering/resource_generator/light_variables.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/resources/shader_instance.h"

namespace tarrowen {

class ResourceManager;
struct UnitResource;

namespace resource_generator {

// "deferred_shading" (also "shadow_masked_deferred_shading"): lights the view's visible local
// lights one by one, each by drawing its type's proxy mesh over its volume with the type's
// lighting shader. Shadow-casting lights come first, with the shadow-aware shader and the atlas
// of a named shadow-mapping modifier; lights a named clustered modifier took are left out.
struct DeferredShading : Modifier {
    enum : u32 { OUTPUT_SLOTS = 8, LIGHT_TYPE_COUNT = 3 };
    // Shader slots of a light type.
    enum : u32 { LIGHTING = 0, LIGHTING_AND_SHADOW = 1, SHADER_SLOTS = 2 };

    struct ShaderSlot {
        explicit ShaderSlot(Allocator &a)
            : shader(a), resolved(false), name_text(nullptr), reported(0), binding_count(0) {}
        ShaderInstance shader;
        bool resolved;
        const char *name_text; // the configuration's text; null when it names none
        u8 reported;           // that lights of the type go undrawn without it, once
        // For the pass of the last render call's context.
        u32 binding_count;
        LightVariableBinding bindings[LIGHT_VARIABLE_COUNT];
    };

    // Omni, spot and box lights by type code. An entry without a proxy mesh draws nothing.
    struct LightTypeEntry {
        explicit LightTypeEntry(Allocator &a)
            : unit(0), mesh(0), has_mesh(false), mesh_name(nullptr),
              reported(0), slots{ShaderSlot(a), ShaderSlot(a)} {}
        MeshBatch batch;
        u64 unit;
        u32 mesh;
        bool has_mesh;
        const char *mesh_name; // the configuration's text; null for a type it does not list
        u8 reported;           // that lights of an unlisted type go undrawn, once
        ShaderSlot slots[SHADER_SLOTS];
    };

    explicit DeferredShading(Allocator &a);
    ~DeferredShading() override;

    // A proxy unit that is not loaded yet (a game's, whose package loads after the render
    // configuration) is left pending for `resolve_unit`.
    void load(ConstConfigItem item, ShaderManager &shader_manager, ResourceManager *resource_manager);
    // Takes a pending proxy unit from the resource manager, which ends the process when it is not
    // loaded.
    void resolve_unit(ResourceManager &resource_manager);
    void render(RenderContext &render_context, u64 sort_key, GeneratorContext &context);
    void reload_shaders(ShaderManager &shader_manager);

    Allocator *allocator;
    u32 outputs[OUTPUT_SLOTS]; // 0: no target in that slot
    u32 depth_stencil_target;
    u32 shadow_modifier; // registry name; 0: none
    const char *shadow_modifier_name;
    u8 shadow_modifier_reported; // told once that the name finds no atlas
    u32 clustered_modifier;      // registry name; 0: none
    u64 proxy_unit;
    const char *proxy_unit_name;
    bool unit_pending;
    LightTypeEntry light_types[LIGHT_TYPE_COUNT];

private:
    void take_unit(const UnitResource *unit);
};

} // namespace resource_generator

} // namespace tarrowen
