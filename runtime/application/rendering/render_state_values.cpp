#include "application/rendering/render_state_values.h"

#include "application/rendering/render_state_ids.h"

namespace tarrowen {

namespace {

// The numbering both devices share: comparisons and stencil operations 1-8, blend factors 1-19
// but for 12 and 13, blend operations 1-5, address modes 1-5.
bool comparison(u32 v) {
    return v >= 1 && v <= 8;
}
bool blend_factor(u32 v) {
    return v >= 1 && v <= 19 && v != 12 && v != 13;
}
bool blend_operation(u32 v) {
    return v >= 1 && v <= 5;
}

bool in_group(u32 id, u32 first) {
    return id >= first && id < first + 8;
}

} // namespace

bool render_state_value_valid(u32 id, u32 value) {
    if (id == STATE_FILL) return value == 2 || value == 3; // wireframe, solid
    if (id == STATE_CULL) return value >= 1 && value <= 3; // none, front, back
    if (id == STATE_DEPTH_FUNCTION) return comparison(value);
    if (id >= FRONT_STENCIL_OPERATIONS && id < STATE_STENCIL_REFERENCE) return comparison(value);
    if (in_group(id, SOURCE_BLEND) || in_group(id, DESTINATION_BLEND) || in_group(id, ALPHA_SOURCE_BLEND) ||
        in_group(id, ALPHA_DESTINATION_BLEND))
        return blend_factor(value);
    if (in_group(id, BLEND_OPERATION) || in_group(id, ALPHA_BLEND_OPERATION)) return blend_operation(value);
    return true;
}

bool sampler_state_value_valid(u32 id, u32 value) {
    switch (id) {
    case SAMPLER_FILTER: {
        // A reduction (standard, comparison, minimum, maximum) over point/linear choices for
        // mip, magnification and minification, or anisotropic.
        const u32 choices = value & 0x7Fu;
        return (value & ~0x1FFu) == 0 && ((choices & ~0x15u) == 0 || choices == 0x55u);
    }
    case SAMPLER_ADDRESS_U:
    case SAMPLER_ADDRESS_V:
    case SAMPLER_ADDRESS_W:
        return value >= 1 && value <= 5;
    case SAMPLER_MAX_ANISOTROPY:
        return value <= 16;
    case SAMPLER_COMPARISON:
        return comparison(value);
    default:
        return true;
    }
}

} // namespace tarrowen
