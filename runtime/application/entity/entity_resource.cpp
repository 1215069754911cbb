/*
 * Loads compiled entity data into one block and checks its structure once, so that later users can
 * walk it in place. The check covers counts, sizes and entity indices, but not the type data at
 * the end of a record, whose bounds are left to the component's spawn callback.
 */
#include "application/entity/entity_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {
namespace entity_resource {

namespace {

template <class T> T read(const u8 *data, u64 at) {
    T value;
    memcpy(&value, data + at, sizeof(T));
    return value;
}

} // namespace

const char *validate(const void *bytes, u64 size) {
    const u8 *data = static_cast<const u8 *>(bytes);
    const u64 parents_at = HEADER_BYTES + sizeof(Header);
    if (size < parents_at) return "is shorter than its header";
    const Header header = read<Header>(data, HEADER_BYTES);
    const u32 entities = header.entity_count, records = header.record_count;
    // Comparing with the bytes left, in 64 bits, avoids overflow from a large count. With 2
    // entities the parents fill bytes 88 to 95 and the records start at 96.
    if (u64(entities) * 4 > size - parents_at) return "has more parent indices than bytes";
    for (u32 i = 0; i < entities; ++i) {
        const u32 parent = read<u32>(data, parents_at + 4 * u64(i));
        if (parent != NO_PARENT && parent >= entities) return "names a parent outside the resource";
    }
    u64 at = parents_at + 4 * u64(entities);
    if (u64(records) * sizeof(Record) > size - at) return "has more component records than bytes";
    for (u32 r = 0; r < records; ++r) {
        // The check on the record count assumed minimal records; earlier ones may have been
        // larger, so the remainder is tested again each time.
        if (size - at < sizeof(Record)) return "ends inside a component record";
        const Record record = read<Record>(data, at);
        const u32 record_size = record.size, n = record.instance_count;
        if (record_size > size - at) return "has a component record larger than the data left";
        if (record_size % 4 != 0) return "has a component record whose size is not a multiple of 4";
        // This also forces a size of at least 12, so the walk always advances. A record with 3
        // instances needs 24 bytes or more.
        if (u64(n) * 4 + sizeof(Record) > record_size)
            return "has a component record too small for its instances";
        const u64 indices_at = at + sizeof(Record);
        for (u32 i = 0; i < n; ++i)
            if (read<u32>(data, indices_at + 4 * u64(i)) >= entities)
                return "names an entity outside the resource";
        at += record_size;
    }
    return nullptr;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    const u64 size = archive.remaining();
    TW_ASSERT(size < 0xFFFFFFFF, "An entity resource of %llu bytes", (unsigned long long)size);
    // Empty input still gets a small block; validate() then rejects it as shorter than its header.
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
