/*
 * Loads and frees a blend set, stored as a 4-byte count followed by that many 4-byte entries.
 */
#include "engine/renderer/blend_set.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"

namespace tarrowen {
namespace blend_set_resource {

namespace {

[[noreturn]] void corrupt(const IdString64 *name, const char *fault) {
    TW_ERROR("Corrupt resource: the compiled `blend_set` data of `%s` %s",
             (name ? *name : IdString64()).to_string(), fault);
}

} // namespace

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    if (archive.remaining() < 4) corrupt(name, "ends before its count");
    u32 count;
    archive.read(count);
    // Checked before allocating, so a bad count can't ask for huge memory. In 32 bits a count of
    // 0x40000000 would wrap to 0 bytes and pass.
    if (u64(count) * 4 > archive.remaining()) corrupt(name, "has more entries than data");
    BlendSet *set = make_new<BlendSet>(a, a);
    set->entries.resize(count);
    archive.read(set->entries.data(), count * 4);
    return set;
}

void unload(void *, void *blend_set, Allocator &a, void *) {
    if (blend_set) make_delete(a, static_cast<BlendSet *>(blend_set));
}

} // namespace blend_set_resource
} // namespace tarrowen
