#pragma once

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {
namespace texture_description {

// Frees the description's data-block array (with the array's own allocator), then the description
// with `a`; the blocks themselves belong to whoever filled them. Nothing for null.
void destroy(Allocator &a, TextureDescription *description);

} // namespace texture_description
} // namespace tarrowen
