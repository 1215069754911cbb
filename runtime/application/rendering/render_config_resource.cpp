/*
 * Reads the whole archive into one 16-byte-aligned block, checks it and returns it, allocated from
 * the caller's allocator; a block that is too large or fails the check is reported as an error.
 */
#include "application/rendering/render_config_resource.h"

#include "foundation/config/const_config_check.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

namespace tarrowen {
namespace render_config_resource {

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    const u64 size = archive.remaining();
    const char *resource = name ? name->to_string() : "";
    if (size > ~u32(0)) TW_ERROR("render_config `%s` is damaged: it is larger than 4 GiB", resource);
    // An empty archive still gets one byte, so check() receives a real allocation.
    void *data = a.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (const char *problem = const_config::check(data, size)) {
        a.deallocate(data);
        TW_ERROR("render_config `%s` is damaged: %s (%llu bytes)", resource, problem,
                 (unsigned long long)size);
    }
    return data;
}

} // namespace render_config_resource
} // namespace tarrowen
