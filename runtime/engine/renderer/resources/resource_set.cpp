/*
 * Builds named sets of render resources from configuration nodes and manages their descriptions.
 * load_resources hands the nodes to load_node, which unfolds static branches, makes or finds a
 * resource and appends it under its name. Entries are kept sorted by name id because find is a
 * binary search. Descriptions come from the set's allocator, while GPU work is separate:
 * allocate_resources and deallocate_resources, or a context given while loading, record it in a
 * RenderResourceContext. For resources that were allocated, deallocate_resources has to run before
 * unload, since the handles are stored in the descriptions that unload frees.
 */
#include "engine/renderer/resources/resource_set.h"

#include "engine/renderer/device/render_device.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/sorted_search.h"
#include "engine/renderer/static_branch.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// Fatal reports name this source by its fixed name.
const char *const RESOURCE_SET_SOURCE = "runtime/engine/renderer/resources/resource_set";
const char *const CHANNEL = "Renderer";

// NO_SIZE stands for a width or height the node does not give. It is also what an integer of -1
// becomes as u32.
enum : u32 { IMAGE_2D = 0, IMAGE_3D = 1, IMAGE_CUBE = 2, NO_SIZE = 0xFFFFFFFF };

struct FormatName {
    const char *name;
    u32 code;
};

const FormatName RENDER_TARGET_FORMATS[] = {
    {"R8G8B8A8", PIXEL_FORMAT_R8G8B8A8},
    {"R32F", PIXEL_FORMAT_R32F},
    {"DEPTH_STENCIL", PIXEL_FORMAT_DEPTH_STENCIL},
    {"R32G32B32A32F", PIXEL_FORMAT_R32G32B32A32F},
    {"SHADOW_MAP", PIXEL_FORMAT_SHADOW_MAP},
    {"BUFFER_32F", PIXEL_FORMAT_BUFFER_32F},
    {"R16F", PIXEL_FORMAT_R16F},
    {"R16G16B16A16F", PIXEL_FORMAT_R16G16B16A16F},
    {"R8G8", PIXEL_FORMAT_R8G8},
    {"R16G16F", PIXEL_FORMAT_R16G16F},
    {"R8", PIXEL_FORMAT_R8},
    {"R32UINT", PIXEL_FORMAT_R32UINT},
    {"R11G11B10F", PIXEL_FORMAT_R11G11B10F},
    {"R32G32F", PIXEL_FORMAT_R32G32F},
    {"R10G10B10A2_UNORM", PIXEL_FORMAT_R10G10B10A2_UNORM},
    {"UNKNOWN", PIXEL_FORMAT_UNKNOWN},
};
// Differs from the render target table: "R16UINT" is a name only here, "R8" only there. A format
// that both should accept must be added to both.
const FormatName TEXTURE_FORMATS[] = {
    {"R8G8B8A8", PIXEL_FORMAT_R8G8B8A8},
    {"R32F", PIXEL_FORMAT_R32F},
    {"DEPTH_STENCIL", PIXEL_FORMAT_DEPTH_STENCIL},
    {"R32G32B32A32F", PIXEL_FORMAT_R32G32B32A32F},
    {"SHADOW_MAP", PIXEL_FORMAT_SHADOW_MAP},
    {"BUFFER_32F", PIXEL_FORMAT_BUFFER_32F},
    {"R16F", PIXEL_FORMAT_R16F},
    {"R16G16B16A16F", PIXEL_FORMAT_R16G16B16A16F},
    {"R32G32UINT", PIXEL_FORMAT_R32G32UINT},
    {"R16UINT", PIXEL_FORMAT_R16UINT},
    {"UNKNOWN", PIXEL_FORMAT_UNKNOWN},
};

// Names must match exactly, including case. One that the table lacks gives 0 and no error;
// "UNKNOWN" is an entry with a code of its own.
template <u32 N> u32 format_code(const FormatName (&table)[N], const char *name) {
    for (const FormatName &f : table) {
        if (strcmp(f.name, name) == 0) return f.code;
    }
    return 0;
}

// Takes integers only: a node with 512.0 gets the fallback, as does one without the value.
u32 integer_or(ConstConfigItem item, u32 fallback) {
    return item.type == ConstConfigItem::INTEGER ? u32(item.to_integer()) : fallback;
}

// Unlike integer_or this takes both number types, so a scale may be written as 2 or 0.5. Anything
// else leaves the size unscaled.
float scale_or_one(ConstConfigItem item) {
    if (item.type == ConstConfigItem::INTEGER) return float(item.to_integer());
    if (item.type == ConstConfigItem::FLOAT) return item.to_float();
    return 1.0f;
}

float number(ConstConfigItem item) {
    return item.type == ConstConfigItem::FLOAT ? item.to_float() : float(item.to_integer());
}

// Any other value of "image_type" counts as a 2D image.
u32 image_kind(ConstConfigItem node) {
    const char *type = node["image_type"].c_str();
    if (strcmp(type, "image_3d") == 0) return IMAGE_3D;
    if (strcmp(type, "image_cube") == 0) return IMAGE_CUBE;
    return IMAGE_2D;
}

// Drops the fraction, so 1920.7 gives 1920. The range test comes first because converting a float
// that does not fit an i32 is undefined; NaN fails both comparisons and gives 0, which the size
// check then refuses.
u32 truncated(float f) {
    return f >= -2147483648.0f && f < 2147483648.0f ? u32(i32(f)) : 0;
}

// Copies bytes, so T must not own memory: two copies would free the same block. Textures hold an
// array and are therefore copied field by field in copy().
template <typename T> T *duplicate(Allocator &a, const RenderResource *source) {
    T *copy = static_cast<T *>(a.allocate(sizeof(T), alignof(T)).pointer);
    memcpy(static_cast<void *>(copy), source, sizeof(T));
    return copy;
}

// Ends in a fatal report when the setting is missing, so callers can use the reference without a
// check. `line` is the caller's, and `what` names the property in the message.
const render_settings::Entry &required_setting(const char *what, const char *name, int line) {
    const render_settings::Entry *e =
        render_settings::find(render_globals::settings(), IdString32(name).id());
    if (!e)
        error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, line,
                             "tarrowen::RenderResourceSet::create_render_target",
                             "Can't set %s from render setting '%s'. The setting is not found.", what, name);
    return *e;
}

enum : u32 { MAX_TARGET_SIZE = RENDER_DEVICE_MAX_TEXTURE_SIDE, MAX_TARGET_LAYERS = 2048 };

void check_render_target_size(const char *name, u32 width, u32 height, u32 layers) {
    if (width == NO_SIZE || height == NO_SIZE)
        error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
                             "tarrowen::RenderResourceSet::create_render_target",
                             "Render target '%s' has no size: it needs integers \"width\" and \"height\", "
                             "\"size_from_render_setting\" or \"depends_on\".",
                             name);
    // Subtracting 1 first lets one unsigned comparison catch both ends: 0 wraps to 0xFFFFFFFF and
    // fails, 2048 layers become 2047 and pass, 2049 become 2048 and fail.
    if (width - 1 >= MAX_TARGET_SIZE || height - 1 >= MAX_TARGET_SIZE || layers - 1 >= MAX_TARGET_LAYERS)
        error_handler::error(
            CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
            "tarrowen::RenderResourceSet::create_render_target",
            "Render target '%s' of %u x %u with %u layers: its sizes must be 1 to %u and its "
            "layers 1 to %u.",
            name, width, height, layers, u32(MAX_TARGET_SIZE), u32(MAX_TARGET_LAYERS));
}

} // namespace

u32 render_target_format(const char *name) {
    return format_code(RENDER_TARGET_FORMATS, name);
}

u32 texture_format(const char *name) {
    return format_code(TEXTURE_FORMATS, name);
}

void RenderResourceSet::sort() {
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.name.id() < b.name.id(); });
}

// Sorts after each addition, so find works between any two of them. Positions in `entries` change
// with it, while the resource pointers inside stay valid.
void RenderResourceSet::append(const Entry &e) {
    entries.push_back(e);
    sort();
}

RenderResource *RenderResourceSet::find(IdString32 name) const {
    // The search gives the first entry whose id is not below the wanted one, hence the name check.
    // With ids 10, 20 and 30, looking for 25 lands on 30 and looking for 40 lands on the end; both
    // return null.
    const u32 at = lower_bound_by_key(entries.data(), entries.size(), name.id(),
                                      [](const Entry &e) { return e.name.id(); });
    return at < entries.size() && entries[at].name == name ? entries[at].resource : nullptr;
}

// An existing entry is overwritten in place. Its name stays the same, so the order holds and no
// sort is needed.
void RenderResourceSet::set(IdString32 name, RenderResource *resource) {
    for (Entry &e : entries) {
        if (e.name != name) continue;
        e = {name, resource, 0, 0};
        return;
    }
    append({name, resource, 0, 0});
}

void RenderResourceSet::add_references(const RenderResourceSet &other) {
    // Room for the case where the two sets share no name; shared names replace entries and use
    // less.
    entries.reserve(entries.size() + other.entries.size());
    for (const Entry &e : other.entries)
        set(e.name, e.resource);
}

// Managed entries get a description of their own from this set's allocator, and the others go on
// pointing to the source's resource. Texture, render target and vertex or index buffer
// descriptions can be copied; a managed entry of another type is fatal.
void RenderResourceSet::copy(const RenderResourceSet &source) {
    entries.reserve(source.entries.size());
    Allocator &a = *allocator;
    for (const Entry &e : source.entries) {
        Entry c = e;
        if (managed(e) && e.resource) {
            switch (e.resource->type) {
            case RenderResource::TEXTURE: {
                // The copy gets its own, empty, initial-data array: each set frees its own descriptions.
                const TextureDescription &t = *reinterpret_cast<const TextureDescription *>(e.resource);
                TextureDescription *d = make_new<TextureDescription>(a, a);
                // Brings the type along, and the handle as well: until allocate_resources stores a
                // new one, the copy names the source's GPU resource. The same holds for the
                // bytewise copies below.
                d->resource = t.resource;
                d->format = t.format;
                d->image_kind = t.image_kind;
                d->word = t.word;
                d->width = t.width;
                d->height = t.height;
                d->layers = t.layers;
                d->mip_levels = t.mip_levels;
                d->srgb = t.srgb;
                d->name = t.name;
                d->category = t.category;
                d->streaming = t.streaming;
                c.resource = &d->resource;
                break;
            }
            case RenderResource::RENDER_TARGET:
                c.resource = &duplicate<RenderTargetDescription>(a, e.resource)->resource;
                break;
            case RenderResource::DEPENDENT_RENDER_TARGET:
                c.resource = &duplicate<DependentRenderTargetDescription>(a, e.resource)->target.resource;
                break;
            case RenderResource::VERTEX_BUFFER:
                c.resource = &duplicate<VertexBufferDescription>(a, e.resource)->resource;
                break;
            case RenderResource::INDEX_BUFFER:
                c.resource = &duplicate<IndexBufferDescription>(a, e.resource)->resource;
                break;
            default:
                error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
                                     "tarrowen::RenderResourceSet::copy",
                                     "Trying to create unknown resource type!");
            }
        }
        entries.push_back(c);
    }
    // One sort at the end is enough, as nothing is looked up during the loop.
    sort();
}

// Frees descriptions only and records no GPU release. Entries that are not managed are dropped
// from the list with their resource left alone.
void RenderResourceSet::unload() {
    for (Entry &e : entries) {
        if (!managed(e) || !e.resource) continue;
        switch (e.resource->type) {
        case RenderResource::TEXTURE:
            // Needs the typed delete, because the texture's surfaces array has to release its own
            // memory. The types below are freed as plain blocks.
            make_delete(*allocator, reinterpret_cast<TextureDescription *>(e.resource));
            break;
        case RenderResource::RENDER_TARGET:
        case RenderResource::DEPENDENT_RENDER_TARGET:
        case RenderResource::BACK_BUFFER:
        case RenderResource::VERTEX_BUFFER:
        case RenderResource::INDEX_BUFFER:
        case RenderResource::DEVICE_FENCE:
            // Relies on the RenderResource being the first member of its description, so that its
            // address is the one the allocator gave out.
            allocator->deallocate(e.resource);
            break;
        default:
            error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
                                 "tarrowen::RenderResourceSet::unload",
                                 "Trying to unload unknown resource type!");
        }
        e.resource = nullptr;
    }
    entries.resize(0);
}

// Stores a new handle in each description it records. Entries with a null resource, such as an
// alias whose target was not found, are skipped.
void RenderResourceSet::allocate_resources(RenderResourceContext &context) {
    for (Entry &e : entries)
        if (managed(e) && e.resource) context.alloc(e.resource);
}

// The descriptions stay, with their handles set to none, so the set can be allocated again later.
void RenderResourceSet::deallocate_resources(RenderResourceContext &context) {
    for (Entry &e : entries)
        if (managed(e) && e.resource) context.dealloc(e.resource);
}

// Order in the list matters: an alias or a dependent target sees only what was loaded before it,
// apart from the targets that a dependent one may take from `outer`.
void RenderResourceSet::load_resources(ConstConfigItem list, ResourceManager *resource_manager,
                                       RenderResourceContext *context, const RenderResourceSet *outer) {
    for (u32 i = 0; i < list.size(); ++i)
        load_node(list.element(i), resource_manager, context, outer);
}

void RenderResourceSet::load_node(ConstConfigItem node, ResourceManager *resource_manager,
                                  RenderResourceContext *context, const RenderResourceSet *outer) {
    const char *type = node["type"].c_str();
    if (static_branch::is_branch(node)) {
        // The chosen list's nodes are loaded as if they stood in place of the branch, and may be
        // branches themselves.
        const ConstConfigItem list = static_branch::chosen_list(node);
        for (u32 i = 0; i < list.size(); ++i)
            load_node(list.element(i), resource_manager, context, outer);
        return;
    }

    // Starts with no resource, and a node of unrecognised type is appended that way: its name is
    // in the set, but find returns null for it.
    Entry e = {IdString32(), nullptr, 0, 0};
    if (strcmp(type, "render_target") == 0) {
        e = create_render_target(node, outer);
    } else if (strcmp(type, "texture") == 0) {
        e = create_texture(node, resource_manager);
    } else if (strcmp(type, "alias") == 0) {
        const char *target = node["aliased_resource"].c_str();
        sort();
        // The alias shares the target's description and keeps `created` at 0, as it makes nothing
        // of its own. A missing target is only a warning.
        e.resource = find(IdString32(target));
        if (!e.resource)
            logging::log(
                LOG_WARNING, CHANNEL,
                temp_printf("Alias '%s' names no resource of its set: '%s'", node["name"].c_str(), target));
    } else if (strcmp(type, "device_fence") == 0) {
        e.resource = make_new<RenderResource>(
            *allocator, RenderResource{RenderResource::DEVICE_FENCE, render_resource_handle::NONE});
        e.created = 1;
    }
    e.name = IdString32(node["name"].c_str());
    // With a context the creation is recorded at once; without one it is left to
    // allocate_resources.
    if (context && managed(e) && e.resource) context->alloc(e.resource);
    append(e);
}

// Makes one of two descriptions. Without "depends_on" the target has a fixed size, from a render
// setting or from the node; with it, the target keeps a pointer to its source and three scales.
// The fields common to both are filled in at the end through `target`, and `made` is the head that
// the entry points to.
RenderResourceSet::Entry RenderResourceSet::create_render_target(ConstConfigItem node,
                                                                 const RenderResourceSet *outer) {
    const u32 kind = image_kind(node);
    const char *node_name = node["name"].c_str();
    RenderTargetDescription *target;
    RenderResource *made;
    const ConstConfigItem depends_on = node["depends_on"];

    // Everything that can be fatal is checked before a description is made.
    const ConstConfigItem clear = node["clear_color"];
    // Leaving the colour out is fine. A list longer than four passes, and its further elements are
    // ignored.
    if (!clear.is_nil() && (clear.type != ConstConfigItem::ARRAY || clear.size() < 4))
        error_handler::error(
            CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
            "tarrowen::RenderResourceSet::create_render_target",
            "Render target '%s': \"clear_color\" needs four numbers (alpha, red, green, blue).", node_name);
    const ConstConfigItem size_setting = node["size_from_render_setting"];
    const render_settings::Value *size = nullptr;
    // A dependent target ignores this setting, so a missing one is fatal only where it would be
    // used.
    if (depends_on.is_nil() && !size_setting.is_nil()) {
        size = &required_setting("size", size_setting.c_str(), __LINE__).value;
        // The kind is tested first, since `floats` is meant only for arrays.
        if (size->kind != render_settings::FLOAT_ARRAY || size->floats->size() < 2)
            error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
                                 "tarrowen::RenderResourceSet::create_render_target",
                                 "Can't set size from render setting '%s'. The setting is not an array of at "
                                 "least two numbers.",
                                 size_setting.c_str());
    }
    const ConstConfigItem format = node["format"];
    const ConstConfigItem format_setting = node["format_from_render_setting"];
    const render_settings::Value *format_value = nullptr;
    // Looked up only when the node has no "format" of its own, which takes precedence.
    if (format.is_nil() && !format_setting.is_nil())
        format_value = &required_setting("format", format_setting.c_str(), __LINE__).value;
    RenderResource *source = nullptr;
    if (!depends_on.is_nil()) {
        const char *source_name = depends_on.c_str();
        // The node's own set comes first, so a target there hides one of the same name in `outer`.
        source = find(IdString32(source_name));
        if (!source && outer) source = outer->find(IdString32(source_name));
        const bool is_target = source && (source->type == RenderResource::RENDER_TARGET ||
                                          source->type == RenderResource::DEPENDENT_RENDER_TARGET ||
                                          source->type == RenderResource::BACK_BUFFER);
        // The source is later read as a RenderTargetDescription, which would be wrong for a
        // texture or a buffer.
        if (!is_target)
            error_handler::error(CRASH_KIND_ASSERTION, RESOURCE_SET_SOURCE, __LINE__,
                                 "tarrowen::RenderResourceSet::create_render_target",
                                 "Render target '%s' depends on '%s', which is no render target of its set.",
                                 node_name, source_name);
    }

    if (depends_on.is_nil()) {
        u32 width = integer_or(node["width"], NO_SIZE), height = integer_or(node["height"], NO_SIZE);
        u32 layers = integer_or(node["layers"], 1);
        if (size) {
            width = truncated((*size->floats)[0]);
            height = truncated((*size->floats)[1]);
            // The third number sets the depth of a 3D image; for other kinds the next step
            // discards it.
            if (size->floats->size() == 3) layers = truncated((*size->floats)[2]);
        }
        // A 3D image keeps its count, a cube gets its 6 faces and a 2D image 1. An integer
        // "layers" in the node then overrides this for any kind, including a count taken from the
        // setting.
        layers = kind == IMAGE_3D ? layers : kind == IMAGE_CUBE ? 6 : 1;
        if (node["layers"].type == ConstConfigItem::INTEGER) layers = u32(node["layers"].to_integer());
        // Drivers take these as they are: an absent size would reach them as 0xFFFFFFFF.
        check_render_target_size(node_name, width, height, layers);
        auto *d = make_new<RenderTargetDescription>(*allocator);
        // The device-side fields start as "chosen by the device": a Direct3D 11 target of bind
        // flags 0 could not be created.
        init_render_target_description(*d, RenderResource::RENDER_TARGET);
        d->width = width;
        d->height = height;
        d->layers = layers;
        target = d;
        made = &d->resource;
    } else {
        auto *d = make_new<DependentRenderTargetDescription>(*allocator);
        // Has to come before the initialisation, whose defaults it would otherwise erase.
        memset(static_cast<void *>(d), 0, sizeof(*d));
        init_render_target_description(d->target, RenderResource::DEPENDENT_RENDER_TARGET);
        // The set keeps this pointer and not a copy, so the source's description must outlive this
        // one. The cast also fits a dependent source, because its plain target comes first.
        d->source = reinterpret_cast<RenderTargetDescription *>(source);
        // The format is inherited as a default and may be replaced below.
        d->target.format = d->source->format;
        // A scale left out is 1, so a target with only "w_scale" 0.5 is half as wide as its source
        // and equally high.
        d->scale_x = scale_or_one(node["w_scale"]);
        d->scale_y = scale_or_one(node["h_scale"]);
        d->scale_z = scale_or_one(node["l_scale"]);
        d->target.layers = kind == IMAGE_3D ? 1 : kind == IMAGE_CUBE ? 6 : 0;
        target = &d->target;
        made = &d->target.resource;
    }

    // The description carries the 64-bit id of the name, while the set's entry is looked up by the
    // 32-bit one.
    target->name = IdString64(node["name"].c_str()).id();
    target->mip_levels = integer_or(node["mip_levels"], 1);
    target->srgb = node["srgb"].to_bool();
    target->image_kind = kind;
    // Needed for dependent targets, whose layers came from the image kind alone; a target of fixed
    // size has this value already.
    if (node["layers"].type == ConstConfigItem::INTEGER) target->layers = u32(node["layers"].to_integer());

    // The node's format wins over the setting's. With neither, a dependent target keeps its
    // source's format and another keeps the initial one.
    if (!format.is_nil())
        target->format =
            render_target_format(format.type == ConstConfigItem::STRING ? format.c_str() : "UNKNOWN");
    else if (format_value)
        target->format = render_target_format(
            format_value->kind == render_settings::STRING ? format_value->string->c_str() : "");

    if (!clear.is_nil()) {
        // Listed alpha first.
        target->clear_color[0] = number(clear.element(1));
        // A list of [1, 0.2, 0.4, 0.6] is stored as 0.2, 0.4, 0.6, 1: red, green, blue, then
        // alpha.
        target->clear_color[1] = number(clear.element(2));
        target->clear_color[2] = number(clear.element(3));
        target->clear_color[3] = number(clear.element(0));
    }
    // Written only when the node has the key, so the initial value survives otherwise.
    if (!node["UAV"].is_nil()) target->uav = node["UAV"].to_bool();
    // The name is left empty here and filled in by load_node.
    return {IdString32(), made, 1, 0};
}

// A node that names a resource gets the manager's texture and makes no description. Any other node
// gets a new description without surfaces.
RenderResourceSet::Entry RenderResourceSet::create_texture(ConstConfigItem node,
                                                           ResourceManager *resource_manager) {
    const ConstConfigItem resource = node["resource"];
    if (resource.type == ConstConfigItem::STRING && !IdString64(resource.c_str()).empty()) {
        TW_ASSERT(resource_manager, "Texture node '%s' names a resource, but no resource manager is given",
                  node["name"].c_str());
        void *texture = render_globals::find_texture(*resource_manager, IdString64(resource.c_str()));
        // The last field is 1 for a texture that the manager supplied and 0 for a description made
        // below, which tells the two apart later.
        return {IdString32(), static_cast<RenderResource *>(texture), 1, 1};
    }
    const u32 kind = image_kind(node);
    TextureDescription *d = make_new<TextureDescription>(*allocator, *allocator);
    d->format =
        texture_format(node["format"].type == ConstConfigItem::STRING ? node["format"].c_str() : "UNKNOWN");
    d->image_kind = kind;
    d->word = node["updatable"].to_bool() ? 1 : 0;
    d->width = integer_or(node["width"], NO_SIZE);
    d->height = integer_or(node["height"], NO_SIZE);
    d->mip_levels = integer_or(node["mip_levels"], 1);
    // Unlike for render targets, "layers" counts only for 3D images: a cube has 6 and a 2D texture
    // 1, whatever the node says.
    d->layers = kind == IMAGE_3D ? integer_or(node["layers"], 1) : kind == IMAGE_CUBE ? 6 : 1;
    return {IdString32(), &d->resource, 1, 0};
}

} // namespace tarrowen
