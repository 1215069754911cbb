#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
class ResourceManager;
struct InputArchive;

// The "material" resource type: a single material (its description, a template Material and
// perhaps an embedded shader block named after the material) or a material set. The loaded block
// is the payload with the object pointer at align8(E) and, with a shader block, the embedded
// ShaderResource (null while rendering is off) 8 bytes after it. `user` is where the application
// keeps its render interface pointer.
namespace material_resource {

enum : u32 {
    RESERVED = 0,
    KIND = 4,
    DATA_OFFSET = 8,
    DATA_SIZE = 12,
    SHADER_OFFSET = 16,
    SHADER_SIZE = 20,
    HEADER_SIZE = 24,
    NO_SHADER = 0xFFFFFFFF,
};
// The header's kind word.
enum : u32 { KIND_SET = 0, KIND_MATERIAL = 1 };

void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy(void *user, void *block, Allocator &a, void *context);
// Binds textures and the template when the material's package is flushed.
void resolve(void *user, void *block, const IdString64 *name, ResourceManager *resource_manager);

} // namespace material_resource

} // namespace tarrowen
