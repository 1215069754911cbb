#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// The "render_config" resource: a compiled settings object, read in place by the render interface
// and the readers it hands its parts to.
namespace render_config_resource {

// The resource type's load: the block as it is stored, once it is known to be readable
// (const_config_check.h); a damaged block ends the process with a fatal error naming the resource.
void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);

} // namespace render_config_resource
} // namespace tarrowen
