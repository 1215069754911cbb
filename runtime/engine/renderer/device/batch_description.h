#pragma once

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

enum : u32 { BATCH_MAX_RESOURCES = 16 };

// The input of a draw: the geometry resources, draw and dispatch parameters and tags.
struct BatchDescription {
    RenderResource resources[BATCH_MAX_RESOURCES];
    u32 resource_count;
    u32 primitive_type;
    u32 first_vertex;
    u32 primitive_count;
    u32 first_index;
    u32 vertex_count;
    u32 instance_count;
    u32 instance_data_size;
    const void *instance_data;
    u64 merge_hash;
    u32 dispatch_flags;
    u32 group_count[3];
    u64 resource_tag;
    u32 object_tag;
    u32 batch_tag;

    // Only the heads in use are copied.
    void copy_from(const BatchDescription &other);
};

} // namespace tarrowen
