#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// A compiled "bones" resource, read in place (little-endian):
//   0 u32 bone count B      4 u32 LOD count L      8 B x u32 bone name ids (bone 0 the root)
//   then L x u32: the leading bones animated at each LOD level, then B zero-terminated names.
// Bones a coarser LOD needs come first, so a LOD level is a bone count.
namespace bones_resource {

inline u32 bone_count(const void *bones) {
    return static_cast<const u32 *>(bones)[0];
}
inline u32 lod_count(const void *bones) {
    return static_cast<const u32 *>(bones)[1];
}
inline const u32 *bone_names(const void *bones) {
    return static_cast<const u32 *>(bones) + 2;
}
inline const u32 *lod_bone_counts(const void *bones) {
    return bone_names(bones) + bone_count(bones);
}

// True for data whose tables lie inside it, whose LOD counts are at most the bone count and whose
// every name ends inside it.
bool validate(const void *data, u64 size);

// The raw type's load callback: the bytes in one 16-aligned block; data that does not validate is
// a fatal error naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace bones_resource
} // namespace tarrowen
