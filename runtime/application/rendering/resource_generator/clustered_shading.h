#pragma once

#include "application/rendering/resource_generator/light_clusters.h"
#include "application/rendering/resource_generator/light_partners.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class RenderResourceContext;
class RenderLight;

namespace resource_generator {

// "clustered_shading": every render, splits the view frustum into a grid of clusters, writes one
// record per local omni or spot light it takes, lists per cluster the lights that touch it and
// uploads it all into five buffers that it publishes with four cs_* constants in the context's
// shader data. It draws nothing; a deferred modifier naming it leaves its lights out.
struct ClusteredShading : ClusteredLightList {
    // The buffers by content, in this order.
    enum Content : u32 {
        CLUSTER_DATA = 0,
        LIGHT_INDEX,
        LIGHT_DATA,
        SHADOW_MATRICES,
        SHADOW_LOOKUP,
        CONTENT_COUNT
    };
    enum Group : u32 { OMNI = 0, SHADOWED_OMNI, SPOT, SHADOWED_SPOT, GROUP_COUNT };
    enum : u32 { LIGHT_RECORD_SIZE = 80, CLUSTER_RECORD_SIZE = 8, MATRIX_SIZE = 64 };

    // A raw buffer's description followed by what the configuration gave it.
    struct Buffer {
        RawBufferDescription description;
        u32 width, height, layers;
        u32 name;
    };

    explicit ClusteredShading(Allocator &a);
    ~ClusteredShading() override;

    // Fatal when no "cluster_data" buffer is configured or its width, height or layers is 0.
    void load(ConstConfigItem item, RenderResourceContext *resource_context);
    void render(GeneratorContext &context);
    void release(RenderResourceContext *resource_context);

    Lights clustered_lights() const override { return {lights.data(), lights.size()}; }

    Allocator *backing;
    ChildAllocator allocator; // "ClusterAllocator"
    float cluster_max_depth;
    u32 shadow_modifier; // registry name; 0: none
    const char *shadow_modifier_name;
    u8 shadow_modifier_reported; // told once that the name finds no atlas
    ClusterBlockLists groups[GROUP_COUNT];
    Array<RenderLight *> lights; // taken this frame, in record order
    u32 registry_name;
    Array<Buffer> buffers; // CONTENT_COUNT, on the backing allocator
    // The (cluster, light) pairs written in the last render.
    u32 pair_count;
};

const char *clustered_buffer_content_name(u32 content);

} // namespace resource_generator

} // namespace tarrowen
