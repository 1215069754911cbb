/*
 * Copies a draw description as two raw spans: the resources in use, then everything behind the
 * array.
 */
#include "engine/renderer/device/batch_description.h"

#include <cstring>

namespace tarrowen {

void BatchDescription::copy_from(const BatchDescription &other) {
    const u32 n = other.resource_count < BATCH_MAX_RESOURCES ? other.resource_count : BATCH_MAX_RESOURCES;
    memcpy(resources, other.resources, n * sizeof(RenderResource));
    // Fields declared after resource_count are copied along without a change here.
    const size_t rest = offsetof(BatchDescription, resource_count);
    memcpy(reinterpret_cast<u8 *>(this) + rest, reinterpret_cast<const u8 *>(&other) + rest,
           sizeof(*this) - rest);
}

} // namespace tarrowen
