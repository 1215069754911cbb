#pragma once

#include "application/rendering/resource_generator/light_partners.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/scene/culling.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderCamera;
struct CullableRecord;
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

// One face's caster jobs, drawing a caster list and the additional casters into a region of an
// atlas (atlas units, v downwards). Everything lives on `temp` until finish_atlas_face.
struct AtlasFaceLaunch {
    ShadowCasterRenderParams params;
    Array<u32> *slots, *classes;
    Array<RenderContext *> *contexts;
    Array<RenderResourceContext *> *resources;
    u32 batch;
};
struct AtlasFaceSettings {
    i32 pass; // the "shadow_caster" context
    float lod_multiplier;
    float width, height; // the atlas's texels
    float min_size;      // texels below which a caster is not drawn
    ShadowCasterKernel kernel;
};
// Records the face's viewport set-up into a context of its own and starts the jobs.
void launch_atlas_face(AtlasFaceLaunch &f, Allocator &temp, GeneratorContext &context,
                       const CullingList &list, const Array<CullableRecord> &additional,
                       const RenderCamera *camera, const float region[4], u64 caster_key,
                       const AtlasFaceSettings &settings);
// Waits for the face's jobs and appends their contexts to the generator's list.
void finish_atlas_face(AtlasFaceLaunch &f, GeneratorContext &context);

enum : u32 { NO_FACE_RECORD = 0xFFFFFFFF };
// The record of a light's face (records of each light in a row from first_record[light - base]);
// NO_FACE_RECORD outside this frame's casters.
u32 face_record_index(const Array<u32> &first_record, u32 base_light, u32 record_count, u32 light, u32 face);
// Logs once per modifier that a frame ran out of packing nodes.
void report_out_of_nodes(const PackingTree &tree, bool &logged);
// The coverage level of a face on the view's screen.
u32 face_level(const ShadowFace &face, const RenderCamera &view);
// Halves the faces' resolutions, read by request index, until their area fits the atlas.
template <typename Face>
void fit_faces_to_atlas(Face *faces, u32 n, const PackingKey *keys, u32 min_resolution, u64 area, u64 budget,
                        Allocator &temp) {
    Array<u32> resolution(temp);
    resolution.resize(n);
    for (u32 k = 0; k < n; ++k)
        resolution[k] = faces[k].resolution;
    fit_packing_budget(keys, n, resolution.data(), min_resolution, area, budget);
    for (u32 k = 0; k < n; ++k)
        faces[k].resolution = resolution[k];
}

// Waits for a face list's box culling, if any, and keeps its visible objects.
void wait_for_boxes(CullingList &list);

// What both atlas modifiers share at load. Fatal errors name the modifier and the key.
[[noreturn]] void atlas_load_fatal(const char *function, const char *modifier, const char *key,
                                   const char *problem);
// An integer or float item's number; NaN for anything else, which every range check refuses.
float texel_number(ConstConfigItem item);
// "registry_name", "padding" and "min_max_resolution".
void load_face_settings(ConstConfigItem item, const char *function, const char *modifier, u32 &registry_name,
                        u32 &padding, u32 &min_resolution, u32 &max_resolution);

} // namespace resource_generator

} // namespace tarrowen
