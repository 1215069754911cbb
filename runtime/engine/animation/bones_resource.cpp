#include "engine/animation/bones_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {
namespace bones_resource {

bool validate(const void *data, u64 size) {
    if (!data || size < 8) return false;
    const u8 *base = static_cast<const u8 *>(data);
    u32 counts[2];
    memcpy(counts, base, sizeof counts);
    u64 at = 8 + 4 * (u64(counts[0]) + counts[1]);
    if (at > size) return false;
    for (u32 i = 0; i < counts[1]; ++i) {
        u32 lod;
        memcpy(&lod, base + 8 + 4 * (u64(counts[0]) + i), 4);
        if (lod > counts[0]) return false;
    }
    for (u32 i = 0; i < counts[0]; ++i) {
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
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (!validate(data, size)) {
        allocator.deallocate(data);
        TW_ERROR("bones `%s` is damaged: its bone or LOD tables pass the end of its %llu bytes, a LOD "
                 "names more bones than it has, or a bone name is not terminated",
                 resource, (unsigned long long)size);
    }
    return data;
}

} // namespace bones_resource
} // namespace tarrowen
