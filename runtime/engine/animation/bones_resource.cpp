/*
 * Loads a bones resource as a single raw block and checks it once on the way in, since the
 * accessors index its tables in place without bounds checks.
 */
#include "engine/animation/bones_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {
namespace bones_resource {

bool validate(const void *data, u64 size) {
    if (!data || size < sizeof(Header)) return false;
    const u8 *base = static_cast<const u8 *>(data);
    Header header;
    memcpy(&header, base, sizeof header);
    // The sums are 64-bit, since 0x40000000 bones times 4 bytes would wrap to 0 in 32 bits and
    // pass the size test.
    const u64 lods_at = sizeof(Header) + sizeof(u32) * u64(header.bone_count);
    u64 at = lods_at + sizeof(u32) * u64(header.lod_count);
    if (at > size) return false;
    for (u32 i = 0; i < header.lod_count; ++i) {
        u32 lod;
        memcpy(&lod, base + lods_at + sizeof(u32) * u64(i), sizeof lod);
        if (lod > header.bone_count) return false;
    }
    for (u32 i = 0; i < header.bone_count; ++i) {
        // Here at is no larger than size; when they are equal the search covers no bytes and the
        // missing name fails.
        const void *end = memchr(base + at, 0, size - at);
        if (!end) return false;
        at = u64(static_cast<const u8 *>(end) - base) + 1;
    }
    return true;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    const char *resource = name ? name->to_string() : "";
    if (size > ~u32(0)) TW_ERROR("bones `%s` is damaged: it is larger than 4 GiB", resource);
    // An empty archive still gets a block, which validate then rejects as shorter than a header.
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (!validate(data, size)) {
        // Released before the fatal error is raised.
        allocator.deallocate(data);
        TW_ERROR("bones `%s` is damaged: its bone or LOD tables pass the end of its %llu bytes, a LOD "
                 "names more bones than it has, or a bone name is not terminated",
                 resource, (unsigned long long)size);
    }
    return data;
}

} // namespace bones_resource
} // namespace tarrowen
