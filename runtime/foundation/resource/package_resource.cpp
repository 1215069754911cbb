/*
 * Reads a compiled package's resource lists into a PackageResource on the given allocator, and
 * destroys it on the same allocator.
 */
#include "foundation/resource/package_resource.h"

#include "foundation/io/input_archive.h"

namespace tarrowen::package_resource {

void *load(void *, const IdString64 *, InputArchive &archive, Allocator &allocator, void *) {
    PackageResource *package = make_new<PackageResource>(allocator, allocator);
    archive.read(package->resources);
    archive.read(package->format);
    // Below format 2 the data ends here; `extra` stays empty and `value` 0, as constructed.
    if (package->format >= 2) {
        archive.read(package->extra);
        archive.read(package->value);
    }
    return package;
}

void destroy(void *, void *data, Allocator &allocator, void *) {
    make_delete(allocator, static_cast<PackageResource *>(data));
}

} // namespace tarrowen::package_resource
