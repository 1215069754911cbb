#pragma once

#include "application/rendering/resource_generator/light_partners.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct RenderContext;

namespace resource_generator {

struct ShadowFaceRecord {
    Matrix4x4 world_to_atlas;
    Matrix4x4 pose;
    u8 has_shadow;
};

// "atlased_shadow_mapping": the shadows of every visible shadow-casting local light, one square
// region of one depth target per light face, repacked every frame by screen coverage. Lighting
// modifiers later in the generator read the faces through the ShadowAtlas queries.
struct AtlasedShadowMapping : ShadowAtlas {
    explicit AtlasedShadowMapping(Allocator &a);

    void load(ConstConfigItem item);
    void render(RenderContext &render_context, u64 key, GeneratorContext &context);

    const Matrix4x4 *shadow_matrix(u32 light, u32 face, u32 kind) const override;
    const Matrix4x4 *shadow_pose(u32 light, u32 face) const override;
    bool has_shadow(u32 light, u32 face, u32 mask) const override;
    u32 map_count() const override { return 0; }
    const RenderTargetDescription *atlas_description() const override { return &description; }

    // This frame's record of the light's face; null outside this frame's casters.
    const ShadowFaceRecord *record(u32 light, u32 face) const;

    u32 registry_name;
    Array<ShadowFaceRecord> records;
    bool clear;
    u32 output;
    u32 padding;
    Array<u32> first_record;
    u32 base_light;
    u32 min_resolution, max_resolution;
    Array<u8> culling_storage;
    RenderTargetDescription description;
    // Records in use this frame: first_record's entries run up to it.
    u32 record_count;
    // The output's name as configured, for the error that names it (cut to fit).
    char output_name[64];
    // Each problem is logged once per modifier.
    bool missing_output_logged, out_of_nodes_logged;
};

} // namespace resource_generator

} // namespace tarrowen
