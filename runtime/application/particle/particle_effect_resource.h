#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// The "particles" resource is read in place by every effect instance; this checks it once, when it
// is loaded, so that the readers can trust it.
namespace particle_effect_resource {

// Null when the effect can be read and run: every cloud record, operator list and record (by the
// size rules of the operator tables), channel named by a cloud, visualizer entry and output list
// lies inside the `size` bytes, and every code is in its table. Otherwise what is wrong; a
// visualizer type outside the set also stores the type in `bad_visualizer_type`.
const char *validate(const void *data, u64 size, u32 *bad_visualizer_type);

// The type's load callback: the bytes in one block from `allocator`, 16-byte aligned; damaged data
// is a fatal error naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace particle_effect_resource
} // namespace tarrowen
