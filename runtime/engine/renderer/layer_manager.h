#pragma once

#include "engine/renderer/device/render_context.h"
#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class RenderDevice;
class RenderResourceSet;
class RenderViewport;

enum : u32 { LAYER_MAX_RENDER_TARGETS = 8, LAYER_MAX_CONFIGURATIONS = 8 };

// The render configuration's layer configurations ("layer_configs"): ordered lists of layers, each
// drawing into fixed targets with its own depth sort mode, clears and resource generator. A
// configuration's slot picks its entries in the per-slot tables of shader passes.
class LayerManager {
public:
    enum Sort : u32 { FRONT_BACK = 0, BACK_FRONT = 1, EXPLICIT = 2 };
    enum ClearFlag : u32 { SURFACE = 1, DEPTH = 2, STENCIL = 4 };

    struct Layer {
        IdString32 name;
        u32 sort;
        u64 sort_key; // (position in the configuration + 1) << 55
        IdString32 render_targets[LAYER_MAX_RENDER_TARGETS];
        IdString32 depth_stencil_target;
        IdString32 resource_generator;
        u32 max_resolve_count;
        u32 clear_flags;
        u8 invalidate_targets;
    };

    // A render context tied to a configuration draws its shaders' passes of the configuration's
    // slot.
    struct LayerConfig : RenderLayerSlot {
        explicit LayerConfig(Allocator &a) : RenderLayerSlot{0}, name(), layers(a) {}

        IdString32 name;
        Array<Layer> layers;
    };

    explicit LayerManager(Allocator &a) : allocator(&a), configurations(a) {}

    // Replaces every configuration by those of the "layer_configs" object, sorted by name id.
    void load(ConstConfigItem layer_configs);
    // Appends the layers of one configuration value (an array of nodes, or an object that inherits
    // another configuration minus an "exclude" list).
    void load_config(Array<Layer> &layers, ConstConfigItem value, ConstConfigItem layer_configs,
                     ConstConfigItem exclude);
    void load_node(Array<Layer> &layers, u32 &position, ConstConfigItem node, ConstConfigItem exclude);

    // The configuration of the name, or null.
    const LayerConfig *find(IdString32 name) const;

    // Writes, per layer, one command range keyed by the layer that binds its targets, sets the
    // viewport's rectangle, and clears as the layer asks.
    static void bind_layer_targets(RenderContext &context, RenderDevice &device,
                                   const RenderResourceSet &resources, const Array<Layer> &layers,
                                   const RenderViewport &viewport);

    Allocator *allocator;
    Array<LayerConfig> configurations;
};

} // namespace tarrowen
