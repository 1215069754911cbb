/*
 * Turns layer configurations into ordered lists of layers and writes such a list as render
 * commands. Loading runs from load through load_config, which resolves inheritance, to load_node,
 * which expands branches and builds one layer at a time. A position counter passed along that path
 * gives each layer its sort key, and bind_layer_targets later uses the key for the layer's command
 * range. Lookup by name is a binary search and relies on the order by name id that load
 * establishes.
 */
#include "engine/renderer/layer_manager.h"

#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/sorted_search.h"
#include "engine/renderer/static_branch.h"
#include "engine/renderer/viewport.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/engine/renderer/layer_manager";
const char *const LOAD_NODE = "tarrowen::LayerManager::load_node";

// Written for a target that is unbound or not found, and also as the max resolve count of a layer
// that sets none.
enum : u32 { NO_HANDLE = 0xFFFFFFFF };

IdString32 name_or_zero(ConstConfigItem item) {
    return item.type == ConstConfigItem::STRING ? IdString32(item.c_str()) : IdString32();
}

// Names must match exactly. A node without a string name is never excluded, and an exclude value
// that is not an array excludes nothing.
bool excluded(ConstConfigItem exclude, ConstConfigItem name) {
    if (exclude.type != ConstConfigItem::ARRAY || name.type != ConstConfigItem::STRING) return false;
    for (u32 i = 0; i < exclude.size(); ++i) {
        if (exclude.element(i).type == ConstConfigItem::STRING &&
            strcmp(exclude.element(i).c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// Takes a length because pieces from split are not zero-terminated. The order of the names gives
// the bits, so it must match ClearFlag: DEPTH is at index 1 and yields 2. Unknown text yields 0.
u32 clear_flag(const char *piece, u32 length) {
    static const char *const names[] = {"SURFACE", "DEPTH", "STENCIL"};
    for (u32 i = 0; i < 3; ++i) {
        if (strlen(names[i]) == length && memcmp(names[i], piece, length) == 0) return 1u << i;
    }
    return 0;
}

// Calls f(piece, length) for every piece of the text between separators.
template <typename F> void split(const char *text, char separator, F &&f) {
    // The terminating zero also ends a piece, so the last one is delivered too. Adjacent
    // separators give an empty piece, and an empty text gives one empty piece.
    const char *start = text;
    for (const char *p = text;; ++p) {
        if (*p != separator && *p != 0) continue;
        f(start, u32(p - start));
        if (*p == 0) return;
        start = p + 1;
    }
}

void too_many_targets(const char *layer) {
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, LOAD_NODE,
                         "Layer '%s' names more than %u render targets.", layer,
                         u32(LAYER_MAX_RENDER_TARGETS));
}

// The resource set supplies the description to look up, but the handle comes from the device's own
// description for it. If either lookup fails the result is NO_HANDLE. The name must be that of a
// render target, since the cast does not check.
u32 target_handle(RenderDevice &device, const RenderResourceSet &resources, IdString32 name) {
    const RenderResource *r = resources.find(name);
    if (!r) return NO_HANDLE;
    const RenderTargetDescription *t =
        device.find_render_target(*reinterpret_cast<const RenderTargetDescription *>(r), NO_SWAP_CHAIN);
    return t ? t->resource.handle : NO_HANDLE;
}

} // namespace

void LayerManager::load(ConstConfigItem layer_configs) {
    // Pointers obtained from find before a reload do not survive it.
    configurations.clear();
    const ConstConfigItem none = {nullptr, ConstConfigItem::NIL, 0};
    const u32 n = layer_configs.type == ConstConfigItem::OBJECT ? layer_configs.size() : 0;
    if (n > LAYER_MAX_CONFIGURATIONS)
        error_handler::error(
            CRASH_KIND_ASSERTION, SOURCE, __LINE__, "tarrowen::LayerManager::load",
            "\"layer_configs\" holds %u layer configurations; at most %u fit the shader passes' "
            "slots.",
            n, u32(LAYER_MAX_CONFIGURATIONS));
    for (u32 i = 0; i < n; ++i) {
        LayerConfig config(*allocator);
        config.name = IdString32(layer_configs.member_key(i));
        load_config(config.layers, layer_configs.member(i), layer_configs, none);
        // Kept sorted by name id as they come; the slot is the final position.
        u32 at = 0;
        while (at < configurations.size() && configurations[at].name.id() < config.name.id())
            ++at;
        configurations.insert(configurations.begin() + at, config);
    }
    // Slots are assigned only after all insertions, because each insertion shifts the
    // configurations behind it. Name ids arriving as 30, 10, 20 end up in slots 2, 0 and 1.
    for (u32 i = 0; i < configurations.size(); ++i)
        configurations[i].slot = i;
}

void LayerManager::load_config(Array<Layer> &layers, ConstConfigItem value, ConstConfigItem layer_configs,
                               ConstConfigItem exclude) {
    // The position starts at zero for each array, so sort keys count within one configuration and
    // repeat across configurations.
    if (value.type == ConstConfigItem::ARRAY) {
        u32 position = 0;
        for (u32 i = 0; i < value.size(); ++i)
            load_node(layers, position, value.element(i), exclude);
        return;
    }
    // An object needs both members to yield layers; an empty exclude array inherits everything.
    // The parent is read from the source configuration rather than from the loaded ones, so it may
    // be listed before or after its heir.
    const ConstConfigItem inherit = value["inherit"];
    const ConstConfigItem own_exclude = value["exclude"];
    if (inherit.type == ConstConfigItem::STRING && own_exclude.type == ConstConfigItem::ARRAY)
        load_config(layers, layer_configs[inherit.c_str()], layer_configs, own_exclude);
}

void LayerManager::load_node(Array<Layer> &layers, u32 &position, ConstConfigItem node,
                             ConstConfigItem exclude) {
    // A branch is replaced by its chosen list, whose nodes continue the same position count and
    // are each tested against the exclude list.
    if (static_branch::is_branch(node)) {
        const ConstConfigItem list = static_branch::chosen_list(node);
        for (u32 i = 0; i < list.size(); ++i)
            load_node(layers, position, list.element(i), exclude);
        return;
    }
    // Leaving before the position advances keeps the keys consecutive: with the second of three
    // layers excluded, the remaining two get 1 and 2 in the key.
    if (excluded(exclude, node["name"])) return;

    Layer layer;
    // Zero is the default for what the node leaves out: no clear flags, and FRONT_BACK when the
    // sort is missing or not one of the known names.
    memset(static_cast<void *>(&layer), 0, sizeof(layer));
    const char *layer_name = node["name"].c_str();
    layer.name = name_or_zero(node["name"]);
    layer.resource_generator = name_or_zero(node["resource_generator"]);
    layer.depth_stencil_target = name_or_zero(node["depth_stencil_target"]);
    layer.invalidate_targets = node["invalidate_targets"].to_bool();

    const ConstConfigItem targets = node["render_targets"];
    if (targets.type == ConstConfigItem::ARRAY) {
        if (targets.size() > LAYER_MAX_RENDER_TARGETS) too_many_targets(layer_name);
        for (u32 i = 0; i < targets.size(); ++i)
            layer.render_targets[i] = IdString32(targets.element(i).c_str());
    } else if (targets.type == ConstConfigItem::STRING) {
        u32 slot = 0;
        split(targets.c_str(), ' ', [&](const char *piece, u32 length) {
            // Checked before the store, as the number of pieces is not known up front. An empty
            // piece takes up a slot as well.
            if (slot == LAYER_MAX_RENDER_TARGETS) too_many_targets(layer_name);
            layer.render_targets[slot++] = IdString32(piece, length);
        });
    }

    const ConstConfigItem sort = node["sort"];
    if (sort.type == ConstConfigItem::STRING) {
        static const char *const sorts[] = {"FRONT_BACK", "BACK_FRONT", "EXPLICIT"};
        for (u32 i = 0; i < 3; ++i)
            if (strcmp(sort.c_str(), sorts[i]) == 0) layer.sort = i;
    }
    layer.max_resolve_count = node["max_resolve_count"].type == ConstConfigItem::INTEGER
                                  ? u32(node["max_resolve_count"].to_integer())
                                  : NO_HANDLE;

    // A missing value clears nothing; a value that is neither an array nor a string is reported as
    // an error.
    const ConstConfigItem clear = node["clear_flags"];
    if (clear.type == ConstConfigItem::ARRAY) {
        for (u32 i = 0; i < clear.size(); ++i) {
            const char *flag = clear.element(i).c_str();
            layer.clear_flags |= clear_flag(flag, u32(strlen(flag)));
        }
    } else if (clear.type == ConstConfigItem::STRING) {
        // "DEPTH|STENCIL" gives 2 | 4 = 6. Pieces are not trimmed, so a space beside the separator
        // keeps a name from matching.
        split(clear.c_str(), '|',
              [&](const char *piece, u32 length) { layer.clear_flags |= clear_flag(piece, length); });
    } else if (!clear.is_nil()) {
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, LOAD_NODE, "%s",
                             "A clear flag has to be any (or an array) of the strings 'SURFACE', 'DEPTH' or "
                             "'STENCIL'.");
    }

    // The position fills the bits from 55 up, starting at 1, so the third layer gets 3 << 55 and
    // no layer has key 0. Nine bits remain there, enough for positions up to 510.
    layer.sort_key = u64(position + 1) << 55;
    ++position;
    layers.push_back(layer);
}

// The search returns the first id not less than the wanted one, which may belong to another name
// or lie past the end, hence both tests. The result points into the array and holds only until the
// configurations change.
const LayerManager::LayerConfig *LayerManager::find(IdString32 name) const {
    const u32 at = lower_bound_by_key(configurations.data(), configurations.size(), name.id(),
                                      [](const LayerConfig &c) { return c.name.id(); });
    return at < configurations.size() && configurations[at].name == name ? &configurations[at] : nullptr;
}

void LayerManager::bind_layer_targets(RenderContext &context, RenderDevice &device,
                                      const RenderResourceSet &resources, const Array<Layer> &layers,
                                      const RenderViewport &viewport) {
    for (const Layer &layer : layers) {
        context.begin_commands(layer.sort_key);
        CommandStream &s = context.stream;
        bool named = true;
        for (u32 slot = 0; slot < LAYER_MAX_RENDER_TARGETS; ++slot) {
            // The first empty name ends the list: with targets A, empty, B, slot 0 gets A and
            // slots 1 to 7 get NO_HANDLE. All eight slots are written, so no target of an earlier
            // layer stays bound.
            named = named && !layer.render_targets[slot].empty();
            const u32 handle =
                named ? target_handle(device, resources, layer.render_targets[slot]) : NO_HANDLE;
            write_record(s, RENDER_COMMAND_SET_RENDER_TARGET, SetRenderTargetRecord{slot, handle, {}});
        }
        const bool no_depth = layer.depth_stencil_target.empty();
        const u32 depth = no_depth ? NO_HANDLE : target_handle(device, resources, layer.depth_stencil_target);
        write_record(s, RENDER_COMMAND_SET_DEPTH_STENCIL, SetDepthStencilRecord{depth, {}});
        // A layer with neither a depth target nor a first colour target writes no viewport or
        // scissor.
        if (!no_depth || !layer.render_targets[0].empty()) {
            const float *r = viewport.rect;
            context.set_viewports({r[0], r[1], r[2], r[3], 0.0f, 1.0f});
            context.set_scissor({r[0], r[1], r[2], r[3]});
        }
        write_record(s, RENDER_COMMAND_MAX_RESOLVE_COUNT, MaxResolveCountRecord{layer.max_resolve_count});
        // Invalidate and clear name no targets themselves, so they are written after the records
        // that bind this layer's targets.
        if (layer.invalidate_targets)
            write_record(s, RENDER_COMMAND_INVALIDATE, InvalidateRecord{INVALIDATE_MARK});
        if (layer.clear_flags) write_record(s, RENDER_COMMAND_CLEAR, ClearRecord{layer.clear_flags});
        context.end_commands();
    }
}

} // namespace tarrowen
