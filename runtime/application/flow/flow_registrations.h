#pragma once

#include "application/flow/flow_context.h"
#include "foundation/collection/array.h"

namespace tarrowen {
namespace flow {

// Frees, from a registration list whose records begin with the registering context, every record
// of the context's owner: the same unit, or for a unit-less context the unit-less records of the
// same level. Each freed record's place takes the last one.
void remove_registrations(Allocator &allocator, const FlowContext *context, Array<FlowContext *> &records);

// Whether any 32-bit word of the bit array is set.
bool any_bit_set(const u32 *words, u32 word_count);

} // namespace flow
} // namespace tarrowen
