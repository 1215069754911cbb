#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// A compiled "bones" resource, read in place (little-endian): a Header, the bone name ids (bone 0
// the root), then per LOD level the leading bones it animates, then the zero-terminated names.
// Bones a coarser LOD needs come first, so a LOD level is a bone count.
namespace bones_resource {

struct Header {
    u32 bone_count;
    u32 lod_count;
};
static_assert(sizeof(Header) == 8);

inline u32 bone_count(const void *bones) {
    return static_cast<const Header *>(bones)->bone_count;
}
inline u32 lod_count(const void *bones) {
    return static_cast<const Header *>(bones)->lod_count;
}
inline const u32 *bone_names(const void *bones) {
    return reinterpret_cast<const u32 *>(static_cast<const Header *>(bones) + 1);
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
