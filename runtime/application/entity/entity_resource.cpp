#include "application/entity/entity_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {
namespace entity_resource {

namespace {

u32 word(const u8 *data, u64 at) {
    u32 w;
    memcpy(&w, data + at, 4);
    return w;
}

} // namespace

const char *validate(const void *bytes, u64 size) {
    const u8 *data = static_cast<const u8 *>(bytes);
    if (size < HEADER_BYTES + 8) return "is shorter than its header";
    const u32 entities = word(data, 80), records = word(data, 84);
    if (u64(entities) * 4 > size - 88) return "has more parent indices than bytes";
    for (u32 i = 0; i < entities; ++i) {
        const u32 parent = word(data, 88 + 4 * u64(i));
        if (parent != NO_PARENT && parent >= entities) return "names a parent outside the resource";
    }
    u64 at = 88 + 4 * u64(entities);
    // Every record holds at least its three words.
    if (u64(records) * 12 > size - at) return "has more component records than bytes";
    for (u32 r = 0; r < records; ++r) {
        if (size - at < 12) return "ends inside a component record";
        const u32 record_size = word(data, at + 4), n = word(data, at + 8);
        if (record_size > size - at) return "has a component record larger than the data left";
        if (record_size % 4 != 0) return "has a component record whose size is not a multiple of 4";
        if (u64(n) * 4 + 12 > record_size) return "has a component record too small for its instances";
        for (u32 i = 0; i < n; ++i)
            if (word(data, at + 12 + 4 * u64(i)) >= entities) return "names an entity outside the resource";
        at += record_size;
    }
    return nullptr;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    const u64 size = archive.remaining();
    TW_ASSERT(size < 0xFFFFFFFF, "An entity resource of %llu bytes", (unsigned long long)size);
    void *data = a.allocate(size ? size : 4, 8).pointer;
    archive.read(data, u32(size));
    if (const char *fault = validate(data, size)) {
        a.deallocate(data);
        TW_ERROR("Corrupt resource: the compiled `entity` data of `%s` %s",
                 (name ? *name : IdString64()).to_string(), fault);
    }
    return data;
}

} // namespace entity_resource
} // namespace tarrowen
