#pragma once

#include "foundation/utility/id_string.h"

// Process-wide values that exist before the engine's entry runs, so that no subsystem builds them
// lazily. The ids are computed at compile time; they equal IdString32 of the same text at run time.
namespace tarrowen::static_values {

// Ids of fixed names that shader and settings data are searched by.
namespace ids {
inline constexpr IdString32 lod_object_multiplier{"lod_object_multiplier"};
inline constexpr IdString32 deferred_local_lights_cast_shadows{"deferred_local_lights_cast_shadows"};
inline constexpr IdString32 max_shadow_casting_lights{"max_shadow_casting_lights"};
inline constexpr IdString32 debug_draw_lights{"debug_draw_lights"};
inline constexpr IdString32 debug_draw_shadow_lights{"debug_draw_shadow_lights"};
inline constexpr IdString32 debug_permanent_draw_shadow_lights{"debug_permanent_draw_shadow_lights"};
inline constexpr IdString32 debug_draw_culling{"debug_draw_culling"};
inline constexpr IdString32 debug_draw_occluders{"debug_draw_occluders"};
inline constexpr IdString32 debug_draw_occludees{"debug_draw_occludees"};
inline constexpr IdString32 sampler_input_mip_level{"sampler_input_mip_level"};
inline constexpr IdString32 world_to_shadow_map{"world_to_shadow_map"};
inline constexpr IdString32 light_proxy_scale{"light_proxy_scale"};
inline constexpr IdString32 light_spot_falloff{"light_spot_falloff"};
inline constexpr IdString32 world_to_shadow_maps{"world_to_shadow_maps"};
inline constexpr IdString32 world_to_static_shadow_map{"world_to_static_shadow_map"};
inline constexpr IdString32 world_to_static_shadow_maps{"world_to_static_shadow_maps"};
inline constexpr IdString32 shadow_intensity{"shadow_intensity"};
inline constexpr IdString32 shadow_map_resolution{"shadow_map_resolution"};
inline constexpr IdString32 debug_draw_light_cluster_rects{"debug_draw_light_cluster_rects"};
inline constexpr IdString32 debug_draw_fullscreen_clusters{"debug_draw_fullscreen_clusters"};
inline constexpr IdString32 debug_draw_affected_clusters{"debug_draw_affected_clusters"};
inline constexpr IdString32 cs_cluster_size_in_pixels{"cs_cluster_size_in_pixels"};
inline constexpr IdString32 cs_cluster_sizes{"cs_cluster_sizes"};
inline constexpr IdString32 cs_cluster_max_depth_inv_max_depth{"cs_cluster_max_depth_inv_max_depth"};
inline constexpr IdString32 cs_shadow_atlas_size{"cs_shadow_atlas_size"};
inline constexpr IdString32 shadow_clear_mask{"shadow_clear_mask"};
inline constexpr IdString32 output_target_base_size{"output_target_base_size"};
inline constexpr IdString32 output_target_size{"output_target_size"};
inline constexpr IdString32 output_mip_level{"output_mip_level"};
inline constexpr IdString32 particles_simulation_lod{"particles_simulation_lod"};
inline constexpr IdString32 particles_distance_culling{"particles_distance_culling"};
inline constexpr IdString32 particles_capacity_multiplier{"particles_capacity_multiplier"};
inline constexpr IdString32 vertical_alignment{"vertical_alignment"};
inline constexpr IdString32 horizontal_alignment{"horizontal_alignment"};
inline constexpr IdString32 portal_query_distance{"portal_query_distance"};
inline constexpr IdString32 portal_query_accurate_occlusion_threshold{
    "portal_query_accurate_occlusion_threshold"};
inline constexpr IdString32 portal_query_contribution_threshold_distance{
    "portal_query_contribution_threshold_distance"};
inline constexpr IdString32 portal_query_contribution_threshold{"portal_query_contribution_threshold"};
inline constexpr IdString32 sun_shadows_enabled{"sun_shadows_enabled"};
} // namespace ids

enum : u32 { INPUT_TEXTURE_SLOTS = 16 };

// Fullscreen pass variables by input texture slot: input_texture<N>_size, inv_input_texture<N>_size
// and input_texture<N>_base_size.
extern const IdString32 input_texture_size[INPUT_TEXTURE_SLOTS];
// Slot 14 is the id of "inv_input_texture14_ize": shader data was compiled against that name.
extern const IdString32 inv_input_texture_size[INPUT_TEXTURE_SLOTS];
extern const IdString32 input_texture_base_size[INPUT_TEXTURE_SLOTS];

struct NamedFlag {
    IdString32 name;
    u32 flag;
};

// Resource states a render configuration may name in a transition, with their state flags.
enum : u32 { RESOURCE_STATE_COUNT = 14, XBOX_STATE_COUNT = 5 };
extern const NamedFlag resource_states[RESOURCE_STATE_COUNT];
// The names allowed under "xbox_states".
extern const NamedFlag xbox_states[XBOX_STATE_COUNT];
// The flag of `name` in `table`, or false when the table does not hold it.
bool find_flag(const NamedFlag *table, u32 count, IdString32 name, u32 &flag);

// sqrt(FLT_MAX) rounded to single precision (bit pattern 0x5F7FFFFF).
inline constexpr float SQRT_FLOAT_MAX = 0x1.fffffep+63f;
inline constexpr float VECTOR_FOUR[4] = {4.0f, 4.0f, 4.0f, 4.0f};
inline constexpr float VECTOR_HALF[4] = {0.5f, 0.5f, 0.5f, 0.5f};
inline constexpr float FLOAT_INFINITY = __builtin_huge_valf();
inline constexpr float FLOAT_NEGATIVE_INFINITY = -__builtin_huge_valf();
inline constexpr float FLOAT_MIN_NORMAL = 0x1p-126f;
inline constexpr float FLOAT_MAX = 0x1.fffffep+127f;
inline constexpr u32 SHAPE_TEMPLATE_NUMBER = 540;

// The data of a spawned object that has none.
struct EmptySpawnData {
    u64 a;
    u32 b;
};
inline constexpr EmptySpawnData empty_spawn_data = {0, 0};

} // namespace tarrowen::static_values
