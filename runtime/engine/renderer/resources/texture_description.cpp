/*
 * Deletes a texture description through the given allocator, which must be the one that made it.
 */
#include "engine/renderer/resources/texture_description.h"

namespace tarrowen {
namespace texture_description {

void destroy(Allocator &a, TextureDescription *description) {
    if (description) make_delete(a, description);
}

} // namespace texture_description
} // namespace tarrowen
