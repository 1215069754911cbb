#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

struct InputArchive;

// The 4-byte entries the animation blending of units reads.
struct BlendSet {
    explicit BlendSet(Allocator &a) : entries(a) {}
    Array<u32> entries;
};

// The "blend_set" resource type: a u32 count, then the entries.
namespace blend_set_resource {
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
// Nothing for none.
void unload(void *user_data, void *blend_set, Allocator &a, void *context);
} // namespace blend_set_resource

} // namespace tarrowen
