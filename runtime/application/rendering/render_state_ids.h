#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The ids of a compiled pass's render-state records (`ShaderStateRecord::id`), grouped by the
// description they set: the rasterizer's below RASTERIZER_STATES_END, the depth-stencil's below
// DEPTH_STENCIL_STATES_END, the blend's below RENDER_STATE_COUNT. A per-target blend state is its
// first id plus the target (0-7); a stencil face's four states follow its first id in the order
// fail, depth-fail, pass, function.
enum RenderStateId : u32 {
    STATE_FILL = 0,
    STATE_CULL = 1,
    STATE_FRONT_COUNTER_CLOCKWISE = 2,
    STATE_DEPTH_BIAS = 3,
    STATE_DEPTH_BIAS_CLAMP = 4,
    STATE_SLOPE_SCALED_DEPTH_BIAS = 5,
    STATE_DEPTH_CLIP = 6,
    STATE_SCISSOR = 7,
    STATE_MULTISAMPLE = 8,
    STATE_ANTIALIASED_LINE = 9,
    RASTERIZER_STATES_END = 10,

    STATE_DEPTH_TEST = 10,
    STATE_DEPTH_WRITE = 11,
    STATE_DEPTH_FUNCTION = 12,
    STATE_STENCIL = 13,
    STATE_STENCIL_READ_MASK = 14,
    STATE_STENCIL_WRITE_MASK = 15,
    FRONT_STENCIL_OPERATIONS = 16,
    BACK_STENCIL_OPERATIONS = 20,
    STATE_STENCIL_REFERENCE = 24,
    STATE_DEPTH_STENCIL_25 = 25,
    STATE_DEPTH_STENCIL_26 = 26,
    STATE_DEPTH_STENCIL_27 = 27,
    DEPTH_STENCIL_STATES_END = 28,

    STATE_ALPHA_TO_COVERAGE = 28,
    STATE_INDEPENDENT_BLEND = 29,
    BLEND_ENABLE = 30,
    SOURCE_BLEND = 38,
    DESTINATION_BLEND = 46,
    BLEND_OPERATION = 54,
    SEPARATE_ALPHA = 62,
    ALPHA_SOURCE_BLEND = 70,
    ALPHA_DESTINATION_BLEND = 78,
    ALPHA_BLEND_OPERATION = 86,
    TARGET_WRITE_MASK = 94,
    STATE_SAMPLE_MASK = 102,
    BLEND_FACTOR = 103, // red, green, blue, alpha
    TARGET_SRGB = 107,
    RENDER_STATE_COUNT = 115,
};

// The ids of a sampler's own state records.
enum SamplerStateId : u32 {
    SAMPLER_FILTER = 0,
    SAMPLER_ADDRESS_U = 1,
    SAMPLER_ADDRESS_V = 2,
    SAMPLER_ADDRESS_W = 3,
    SAMPLER_MIP_LOD_BIAS = 4,
    SAMPLER_MAX_ANISOTROPY = 5,
    SAMPLER_COMPARISON = 6,
    SAMPLER_BORDER_COLOUR = 7, // red, green, blue, alpha
    SAMPLER_MIN_LOD = 11,
    SAMPLER_MAX_LOD = 12,
    SAMPLER_SRGB = 13,
    SAMPLER_VIEW_LAYER = 14,
    SAMPLER_VIEW_MIP = 15,
    SAMPLER_STATE_COUNT = 16,
};

// A state record of this kind makes the description it sets dynamic.
inline constexpr u8 STATE_KIND_DYNAMIC = 1;

} // namespace tarrowen
