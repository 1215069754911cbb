#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderCamera;
struct CullingList;

namespace resource_generator {

struct CascadeSlice {
    u32 output, output_color, depth_range;
    float depth_start, depth_end;
    bool clear;
    u32 cutter_material, mask_material;
    // Shading-environment variables; 0 publishes nothing.
    u32 world_to_shadow, rotation, scale, bias, vp_min, vp_max, camera_near_far;
    float viewport[4];
};

// The coverage mask keeps four bits per render object: more slices than this are refused at load.
inline constexpr u32 MAX_CASCADE_SLICES = 4;

// "cascaded_shadow_mapping": the shadow of one directional light as up to four slices of the view's
// depth, each with an orthographic light camera fitted around it.
struct CascadedShadowMapping : Modifier {
    explicit CascadedShadowMapping(Allocator &a)
        : Modifier(CASCADED_SHADOW_MAPPING), slices(a), light_material(0), light_variable(0), padding(0),
          culling_storage(a) {}

    void load(ConstConfigItem item);
    void render(u64 base_key, u32 *order_counter, GeneratorContext &context);
    // Fitting, publishing, culling and recording of every slice for the normalised direction.
    void render_slices(u64 base_key, u32 *order_counter, const Vector3 &light_direction,
                       GeneratorContext &context);

    Array<CascadeSlice> slices;
    u32 light_material, light_variable;
    u32 padding;
    Array<u8> culling_storage;
};

// The {start, end} of the slice's view depth: fixed, or from the modifier registry, a vector2
// variable or element `index` of a vector2 array of the shading environment. False (logged once)
// when the name is found nowhere.
bool resolve_depth_range(const GeneratorContext &context, const CascadeSlice &slice, u32 index, float out[2]);

// The light camera of one slice: fitted around the corners of [start, end] of the extended view
// camera, placed behind it along the light direction, moved along the view's forward axis.
struct SliceFit {
    Matrix4x4 pose;
    float radius;
    Vector3 centre; // the fitted centre, after the forward move
};
SliceFit fit_slice(const RenderCamera &extended, const RenderCamera &view, const Vector3 &direction,
                   float start, float end);
// Moves the position onto whole texels of the light camera's x and z axes; sizes of 0 are refused.
bool snap_to_texels(Matrix4x4 &pose, float radius, u32 width_texels, u32 height_texels);

// The slice's transform from clip space into its rectangle of the target, shrunk by the padding.
Matrix4x4 shadow_space_transform(const float viewport[4], u32 padding, float target_width,
                                 float target_height);

// The lay-out of the cull records and the coverage exclusion of the first caster list.
void mark_cascade_coverage(u8 *mask, CullingList &list, u32 slice);

} // namespace resource_generator

} // namespace tarrowen
