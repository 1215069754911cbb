#pragma once

#include "foundation/collection/array.h"
#include "foundation/resource/resource_id.h"

namespace tarrowen {

struct InputArchive;

// The data of a "package" or "common_package" resource: what the package loads. Packages read only
// `resources`; the rest is kept as compiled.
struct PackageResource {
    explicit PackageResource(Allocator &a) : resources(a), extra(a), value(0), format(0) {}

    Array<ResourceId> resources;
    Array<ResourceId> extra;
    u32 value;
    u8 format; // from 2 on, `extra` and `value` follow
};

// The callbacks of both package types.
namespace package_resource {

// u32 count and the (type, name) pairs, a format byte, and from format 2 a second list and a u32.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *user_data, void *data, Allocator &allocator, void *context);

} // namespace package_resource
} // namespace tarrowen
