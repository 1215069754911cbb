#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Whether a render-state record's value is one the devices take for its state: the states that
// name a mode (fill, cull, comparisons, stencil operations, blend factors and operations) hold
// one of its values, whatever other states hold. A damaged shader's value would otherwise reach a
// device description as a mode that does not exist.
bool render_state_value_valid(u32 id, u32 value);
// The same for a sampler-state record (filters, address modes, the comparison, the anisotropy).
bool sampler_state_value_valid(u32 id, u32 value);

} // namespace tarrowen
