#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderLight;
struct RenderTargetDescription;
struct ViewLights;

namespace resource_generator {

// What the lighting modifiers read of the modifiers that run before them in the same generator.
// Those register themselves in the context's modifier registry under their "registry_name".

// The query side of the atlased shadow-mapping modifiers. Light indices are positions in the
// render world's visible light list; faces run 0-5 for omni lights and are 0 otherwise.
struct ShadowAtlas : Modifier {
    // Which map of a face a query means: the one rendered this frame or the cached one.
    enum MapKind : u32 { DYNAMIC_MAP = 1, CACHED_MAP = 2 };

    explicit ShadowAtlas(u32 type_code) : Modifier(type_code) {}

    virtual const Matrix4x4 *shadow_matrix(u32 light, u32 face, u32 kind) const = 0;
    virtual const Matrix4x4 *shadow_pose(u32 light, u32 face) const = 0;
    virtual bool has_shadow(u32 light, u32 face, u32 mask) const = 0;
    virtual u32 map_count() const = 0;
    // The atlas render target as it was when the modifier last rendered (its width and height).
    virtual const RenderTargetDescription *atlas_description() const = 0;
};

// The clustered shading modifier's side: the visible lights it lit this frame, which the deferred
// modifier then leaves out.
struct ClusteredLightList : Modifier {
    struct Lights {
        RenderLight *const *lights;
        u32 count;
    };

    explicit ClusteredLightList(u32 type_code) : Modifier(type_code) {}

    virtual Lights clustered_lights() const = 0;
};

// The partner registered under the name; null when the name is 0, nothing is registered under it
// or the entry is another kind of modifier.
const ShadowAtlas *find_shadow_atlas(const GeneratorContext &context, u32 name);
// As find_shadow_atlas, for a lighting modifier (`modifier`, its type name) whose
// "atlased_shadow_mapping_modifier" is `name` (`name_text`): when the name finds no atlas while the
// view has shadow-casting lights, says so once (`reported`), since those lights then fall unshadowed.
const ShadowAtlas *find_named_shadow_atlas(const GeneratorContext &context, u32 name, const char *name_text,
                                           const char *modifier, u8 &reported);
const ClusteredLightList *find_clustered_lights(const GeneratorContext &context, u32 name);

// Whether visible light i casts a shadow this frame: an atlas exists, i is at or after the first
// shadow caster and the atlas has a map of its (for omni lights: of any face).
bool casts_shadow(const ShadowAtlas *atlas, const ViewLights &view, u32 i);
// The shadow fade of shadow-casting light i, clamped to [0, 1].
float shadow_fade(const ViewLights &view, u32 i);

} // namespace resource_generator

} // namespace tarrowen
