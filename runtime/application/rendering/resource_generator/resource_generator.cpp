/*
 * Loads resource generators from the configuration, runs them and tears them down. A generator is
 * an ordered list of modifiers; loading maps a type name to a kind code, and rendering, shader
 * reload, unit resolution and release then switch on that code, going down into the lists that
 * branches and mip generation hold. Types from outside are kept in a process-wide registry, which
 * must exist before extension modifiers are made and outlive them. Generators are found by binary
 * search in a table sorted by name id. Units still pending after loading must be resolved before
 * their modifiers can draw.
 */
#include "application/rendering/resource_generator/resource_generator.h"

#include "application/rendering/null_render_device.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/resource_generator/branch_modifiers.h"
#include "application/rendering/resource_generator/clustered_shading.h"
#include "application/rendering/resource_generator/compute_kernel.h"
#include "application/rendering/resource_generator/deferred_shading.h"
#include "application/rendering/resource_generator/find_global_light.h"
#include "application/rendering/resource_generator/fullscreen_pass.h"
#include "application/rendering/resource_generator/generate_mips.h"
#include "application/rendering/resource_generator/mesh_renderer.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/rendering/resource_generator/plugin_modifier.h"
#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/cached_atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/cascaded_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/static_shadow_mapping.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/sorted_search.h"
#include "engine/renderer/static_branch.h"
#include "foundation/collection/stable_sort.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const SOURCE = "runtime/application/rendering/resource_generator/resource_generator";
const char *const CHANNEL = "Renderer";

// The process-wide registry of extension types and the allocator of their user data.
alignas(HeapAllocator) u8 type_allocator_storage[sizeof(HeapAllocator)];
HeapAllocator *type_allocator = nullptr;
Array<ModifierTypeRecord> *type_records = nullptr;
// Calls of init_modifier_types not yet matched by a shutdown; the registry exists while this is
// above zero.
u32 type_users = 0;

// Pairs a configuration name with a kind code. Two names may share a code, as the two deferred
// shading names do; the modifier's load still gets the whole item.
struct BuiltInKind {
    const char *name;
    u32 code;
};
// In the order names are compared; "static_branch" is decided while loading.
const BuiltInKind BUILT_IN_KINDS[] = {
    {"fullscreen_pass", FULLSCREEN_PASS},
    {"cascaded_shadow_mapping", CASCADED_SHADOW_MAPPING},
    {"atlased_shadow_mapping", ATLASED_SHADOW_MAPPING},
    {"cached_atlased_shadow_mapping", CACHED_ATLASED_SHADOW_MAPPING},
    {"static_shadow_mapping", STATIC_SHADOW_MAPPING},
    {"mesh_renderer", MESH_RENDERER},
    {"dynamic_branch", DYNAMIC_BRANCH},
    {"generate_mips", GENERATE_MIPS},
    {"plugin", PLUGIN},
    {"clustered_shading", CLUSTERED_SHADING},
    {"resource_swap", RESOURCE_SWAP},
    {"resource_alias", RESOURCE_ALIAS},
    {"deferred_shading", DEFERRED_SHADING},
    {"shadow_masked_deferred_shading", DEFERRED_SHADING},
    {"find_global_light", FIND_GLOBAL_LIGHT},
    {"compute_kernel", COMPUTE_KERNEL},
};
constexpr u32 KIND_COUNT = sizeof(BUILT_IN_KINDS) / sizeof(BUILT_IN_KINDS[0]);

// Stops with an assertion when the registry is used before the first init or after the last
// shutdown.
void check_registry(const char *function) {
    if (!type_records)
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function, "%s",
                             "The modifier type registry does not exist");
}

// For kinds whose constructor takes just the allocator. The memory must come from the generator's
// allocator, because release_modifier gives it back there.
template <typename T> T *allocate_modifier(Allocator &a) {
    return new (a.allocate(sizeof(T), 8).pointer) T(a);
}

// Falls back to the null device, so that releasing old modifiers during a load has a device to
// pass on.
RenderDevice *load_device(RenderInterface &ri) {
    return ri.device ? ri.device : static_cast<RenderDevice *>(ri.null_device);
}

} // namespace

// Needs the entries sorted by name, as load_resource_generators leaves them. The lower bound can
// be one past the end or the next larger name, hence both tests. Of entries with equal names the
// first is returned.
ResourceGenerator *GeneratorTable::find(u32 name) const {
    const u32 at =
        lower_bound_by_key(entries.data(), entries.size(), name, [](const Entry &e) { return e.name; });
    return at < entries.size() && entries[at].name == name ? entries[at].generator : nullptr;
}

// Starts as an all-zero batch with a single instance, the state a mesh without geometry keeps.
MeshBatch::MeshBatch() {
    memset(&batch, 0, sizeof batch);
    batch.instance_count = 1;
}

// Rewrites the batch from the geometry. The resource count restarts at 0, so a batch can be filled
// again without piling up old streams.
void MeshBatch::fill(const MeshGeometry &geometry) {
    batch.resource_count = 0;
    // Two slots are held back for the index buffer and the channels that follow. Streams beyond
    // the remaining room are left out without a report.
    for (const MeshVertexStream &s : geometry.streams)
        if (batch.resource_count < BATCH_MAX_RESOURCES - 2)
            batch.resources[batch.resource_count++] = s.description.resource;
    batch.resources[batch.resource_count++] = geometry.indices.description.resource;
    batch.resources[batch.resource_count++] = geometry.channels.resource;
    batch.primitive_type = 0;
    batch.first_vertex = 0;
    // Three indices make a triangle: 36 indices give 12 primitives.
    batch.primitive_count = geometry.indices.description.index_count / 3;
    batch.first_index = 0;
    // The first stream speaks for the vertex count of the whole mesh; without streams it is 0.
    batch.vertex_count = geometry.streams.empty() ? 0 : geometry.streams[0].description.vertex_count;
    batch.instance_count = 1;
}

// ---- Extension types ----

void init_modifier_types(Allocator &) {
    // One registry serves every render interface of the process (tests make two at once).
    if (type_users++) return;
    // Built in static storage, so the registry's allocator needs no other allocator for its own
    // object.
    type_allocator = new (type_allocator_storage) HeapAllocator(
        "resource_generator_allocator", memory_globals::page_allocator(), 1u, u64(0x40000000), 0u);
    // The array is allocated from the type allocator and also grows in it, which is why the
    // allocator is passed twice.
    type_records = make_new<Array<ModifierTypeRecord>>(*type_allocator, *type_allocator);
}

void shutdown_modifier_types(Allocator &) {
    // With two users the first call brings the count to 1 and returns, and the second brings it to
    // 0 and tears down. A call at zero returns before the decrement, which would otherwise wrap.
    if (type_users == 0 || --type_users) return;
    // The array has to go before the allocator that holds its memory.
    make_delete(*type_allocator, type_records);
    // Placement new made the object, so the destructor is called directly; the static storage
    // itself is not freed.
    type_allocator->~HeapAllocator();
    type_records = nullptr;
    type_allocator = nullptr;
}

// Records are appended and never removed singly, so the index that an ExtensionModifier keeps goes
// on naming the same type. A second record of a name is stored too, but the search finds the
// earlier one.
void register_modifier_type(const ModifierTypeRecord &record) {
    check_registry("tarrowen::resource_generator::register_modifier_type");
    type_records->push_back(record);
}

// Null before the first init and again after the last shutdown.
Allocator *modifier_type_allocator() {
    return type_allocator;
}

// Makes a modifier of the first registered type with the name. Its user data comes from the type
// allocator and the modifier from `a`; release_modifier returns them to those same places. Null
// means that no such type is registered, which load_node turns into a fatal error.
ExtensionModifier *create_extension_modifier(const char *type, ConstConfigItem item,
                                             RenderResourceContext *resource_context,
                                             RenderInterface *render_interface, Allocator &a) {
    if (!type_records) return nullptr;
    for (u32 i = 0; i < type_records->size(); ++i) {
        const ModifierTypeRecord &r = (*type_records)[i];
        if (strcmp(r.name(), type) != 0) continue;
        void *data = r.create(*type_allocator);
        // The modifier stores the record's index instead of its address, since the array may move
        // when more types are registered.
        ExtensionModifier *m =
            new (a.allocate(sizeof(ExtensionModifier), 8).pointer) ExtensionModifier(i, data);
        // The load hook runs after the user data exists and gets it along with the item; the
        // parameters live on the stack for the length of the call.
        ExtensionLoadParams p = {data, &item, resource_context, render_interface};
        r.load(&p);
        return m;
    }
    return nullptr;
}

// ---- Loading ----

void load_resource_generators(GeneratorTable &table, ConstConfigItem section,
                              RenderResourceContext *resource_context, RenderInterface &render_interface) {
    // A load replaces what the table held, so the old generators are released first, each modifier
    // by its own kind. Loading twice therefore leaves no generator of the first load.
    release_resource_generators(table, resource_context, render_interface.setup.resource_manager,
                                load_device(render_interface));
    // A section that is not an object loads nothing and leaves the table empty.
    for (u32 i = 0; i < section.size() && section.type == ConstConfigItem::OBJECT; ++i) {
        ResourceGenerator *g = make_new<ResourceGenerator>(table.allocator, table.allocator);
        load_modifiers(*g, section.member(i), resource_context, render_interface);
        table.entries.push_back({IdString32(section.member_key(i)).id(), g});
    }
    // find searches by halves and depends on this order. The sort is stable, so of two equal names
    // the one written first in the configuration stays in front and is the one found.
    stable_sort(
        table.entries.data(), table.entries.size(),
        [](const GeneratorTable::Entry &a, const GeneratorTable::Entry &b) { return a.name < b.name; });
}

void load_modifiers(ResourceGenerator &generator, ConstConfigItem item,
                    RenderResourceContext *resource_context, RenderInterface &render_interface) {
    // A missing list, or one that is no array, gives a generator without modifiers.
    const ConstConfigItem list = item["modifiers"];
    for (u32 i = 0; i < list.size() && list.type == ConstConfigItem::ARRAY; ++i)
        load_node(generator, generator.modifiers, list.element(i), resource_context, render_interface);
}

namespace {

// The loaded modifier of a built-in kind.
Modifier *load_built_in(u32 code, ResourceGenerator &generator, ConstConfigItem item,
                        RenderResourceContext *resource_context, RenderInterface &ri) {
    // Every modifier of the generator comes from this allocator, which release_generator later
    // passes on for freeing.
    Allocator &a = *generator.allocator;
    switch (code) {
    case FULLSCREEN_PASS: {
        FullscreenPass *m = allocate_modifier<FullscreenPass>(a);
        m->load(item, *ri.shader_manager, resource_context);
        return m;
    }
    case DYNAMIC_BRANCH: {
        // The branch gets its owner and loads the modifiers nested in it by itself.
        DynamicBranch *m = make_dynamic_branch(a, &generator);
        m->load(item, resource_context, ri);
        return m;
    }
    case MESH_RENDERER: {
        MeshRenderer *m = make_mesh_renderer(a);
        m->load(item, *ri.shader_manager, ri.setup.resource_manager);
        return m;
    }
    case GENERATE_MIPS: {
        // The allocator is given twice: for the modifier itself and for its shader data.
        GenerateMips *m = make_generate_mips(a, &generator, a);
        m->load(item, resource_context, ri);
        return m;
    }
    case PLUGIN: {
        PluginModifier *m = new (a.allocate(sizeof(PluginModifier), 8).pointer) PluginModifier;
        m->load(item);
        return m;
    }
    case DEFERRED_SHADING: {
        DeferredShading *m = make_deferred_shading(a);
        m->load(item, *ri.shader_manager, ri.setup.resource_manager);
        return m;
    }
    case CLUSTERED_SHADING: {
        ClusteredShading *m = allocate_modifier<ClusteredShading>(a);
        m->load(item, resource_context);
        return m;
    }
    case COMPUTE_KERNEL: {
        ComputeKernel *m = allocate_modifier<ComputeKernel>(a);
        m->load(item, *ri.shader_manager);
        return m;
    }
    case RESOURCE_SWAP: {
        ResourceSwap *m = allocate_modifier<ResourceSwap>(a);
        m->load(item);
        return m;
    }
    case RESOURCE_ALIAS: {
        ResourceAlias *m = allocate_modifier<ResourceAlias>(a);
        m->load(item);
        return m;
    }
    case FIND_GLOBAL_LIGHT: {
        FindGlobalLight *m = new (a.allocate(sizeof(FindGlobalLight), 8).pointer) FindGlobalLight;
        m->load(item);
        return m;
    }
    case CASCADED_SHADOW_MAPPING: {
        CascadedShadowMapping *m = allocate_modifier<CascadedShadowMapping>(a);
        m->load(item);
        return m;
    }
    case ATLASED_SHADOW_MAPPING: {
        AtlasedShadowMapping *m = allocate_modifier<AtlasedShadowMapping>(a);
        m->load(item);
        return m;
    }
    case CACHED_ATLASED_SHADOW_MAPPING: {
        CachedAtlasedShadow *m = allocate_modifier<CachedAtlasedShadow>(a);
        m->load(item, *ri.shader_manager, resource_context, ri);
        return m;
    }
    case STATIC_SHADOW_MAPPING: {
        StaticShadowMapping *m = new (a.allocate(sizeof(StaticShadowMapping), 8).pointer) StaticShadowMapping;
        m->load(item);
        return m;
    }
    // Null tells load_node to add nothing to the list.
    default:
        return nullptr;
    }
}

} // namespace

// Appends what one configuration item stands for to `list`, which is the generator's own list or
// one nested in a modifier. The outcome may be one modifier, several through a static branch, or
// none.
void load_node(ResourceGenerator &generator, Array<Modifier *> &list, ConstConfigItem item,
               RenderResourceContext *resource_context, RenderInterface &render_interface) {
    const ConstConfigItem type_item = item["type"];
    // An item without a type is logged and skipped, while an unknown type further down is fatal.
    if (type_item.type != ConstConfigItem::STRING) {
        logging::log(LOG_ERROR, CHANNEL, "Render configuration: a modifier has no \"type\" string; skipped");
        return;
    }
    const char *type = type_item.c_str();
    Allocator &a = *generator.allocator;
    // Built-in names are tried first, so an extension registered under one of them is not reached.
    for (u32 k = 0; k < KIND_COUNT; ++k) {
        if (strcmp(type, BUILT_IN_KINDS[k].name) != 0) continue;
        const u32 code = BUILT_IN_KINDS[k].code;
        if (Modifier *m = load_built_in(code, generator, item, resource_context, render_interface))
            list.push_back(m);
        return;
    }
    if (strcmp(type, "static_branch") == 0) {
        // The condition is settled here, once. The chosen side's items go straight into the
        // surrounding list in their order and the other side is not loaded, so nothing of the
        // branch itself is left to run.
        const bool pass = static_branch::passes(item);
        const char *primary = pass ? "pass_modifiers" : "fail_modifiers";
        ConstConfigItem chosen = item[primary];
        // The short key is read when the long one is absent: a passing branch tries
        // \"pass_modifiers\", then \"pass\".
        if (chosen.is_nil()) chosen = item[pass ? "pass" : "fail"];
        // Going through load_node again allows static branches inside static branches; they all
        // flatten into the same list.
        for (u32 i = 0; i < chosen.size() && chosen.type == ConstConfigItem::ARRAY; ++i)
            load_node(generator, list, chosen.element(i), resource_context, render_interface);
        return;
    }
    if (ExtensionModifier *m =
            create_extension_modifier(type, item, resource_context, &render_interface, a)) {
        list.push_back(m);
        return;
    }
    error_handler::error(CRASH_KIND_FATAL, SOURCE, __LINE__,
                         "tarrowen::resource_generator::ResourceGenerator::load_node",
                         "Unknown modifier type %s", type);
}

namespace {

// Resolves the two kinds that can wait for a unit and goes down into the kinds that hold lists. A
// new kind that keeps a pending unit or nested modifiers needs a case here, or its units stay
// unresolved.
void resolve_list(Array<Modifier *> &list, ResourceManager &resource_manager) {
    for (Modifier *m : list) {
        switch (m->type) {
        case MESH_RENDERER:
            static_cast<MeshRenderer *>(m)->resolve_unit(resource_manager);
            break;
        case DEFERRED_SHADING:
            static_cast<DeferredShading *>(m)->resolve_unit(resource_manager);
            break;
        case DYNAMIC_BRANCH:
            // Both sides are resolved, whichever one a later render takes.
            resolve_list(static_cast<DynamicBranch *>(m)->pass, resource_manager);
            resolve_list(static_cast<DynamicBranch *>(m)->fail, resource_manager);
            break;
        case GENERATE_MIPS:
            resolve_list(static_cast<GenerateMips *>(m)->modifiers, resource_manager);
            break;
        default:
            break;
        }
    }
}

} // namespace

// To be called once the game's packages are loaded, because a pending unit that is still absent
// ends the process. Modifiers with nothing pending are left as they are.
void resolve_units(GeneratorTable &table, ResourceManager &resource_manager) {
    for (GeneratorTable::Entry &e : table.entries)
        resolve_list(e.generator->modifiers, resource_manager);
}

// ---- Running ----

void render(ResourceGenerator &generator, u64 base_key, GeneratorContext &context) {
    Array<RenderContext *> &out = *context.render_contexts;
    // The first generator to run makes the render context and later ones with the same array
    // record into it. It stays in the array, so dispatching and releasing it falls to whoever owns
    // the array.
    if (out.empty()) {
        RenderContext *rc = context.device->allocate_render_context();
        // Without a shader manager the context index is -1.
        rc->shader_context_index =
            context.shader_manager ? context.shader_manager->context_index(IdString32("default").id()) : -1;
        rc->layer = context.layer_configuration;
        out.push_back(rc);
    }
    // The counter starts at 1 and moves on after every modifier, whether or not it recorded
    // anything. A modifier that is given the counter's address can advance it further, which
    // pushes the following ones back.
    u32 counter = 1;
    for (Modifier *m : generator.modifiers) {
        render_modifier(*m, *out[0], base_key, &counter, context, 0);
        ++counter;
    }
}

// Runs one modifier by its kind. Kinds that take the ready key record at a single order value;
// those that take the base key and the counter build their own keys. Some get neither and work on
// the context alone.
void render_modifier(Modifier &modifier, RenderContext &render_context, u64 base_key, u32 *order_counter,
                     GeneratorContext &context, u32 mip_level) {
    // The order goes above the base key's low bits: counter 3 with base key 5 gives (3 <<
    // ORDER_SHIFT) | 5. The counter is widened first, so that the shift does not drop its bits.
    const u64 key = (u64(*order_counter) << ORDER_SHIFT) | base_key;
    switch (modifier.type) {
    case FULLSCREEN_PASS:
        // The mip level reaches fullscreen passes and extensions; the other kinds are not told of
        // it.
        static_cast<FullscreenPass &>(modifier).render(render_context, base_key, order_counter, context,
                                                       mip_level);
        return;
    case DYNAMIC_BRANCH:
        static_cast<DynamicBranch &>(modifier).render(render_context, base_key, order_counter, context);
        return;
    case MESH_RENDERER:
        static_cast<MeshRenderer &>(modifier).render(render_context, key, context);
        return;
    case GENERATE_MIPS:
        static_cast<GenerateMips &>(modifier).render(render_context, base_key, order_counter, context);
        return;
    case PLUGIN:
        static_cast<PluginModifier &>(modifier).render(render_context, key, context);
        return;
    case COMPUTE_KERNEL:
        static_cast<ComputeKernel &>(modifier).render(render_context, key, context);
        return;
    case DEFERRED_SHADING:
        static_cast<DeferredShading &>(modifier).render(render_context, key, context);
        return;
    case CLUSTERED_SHADING:
        static_cast<ClusteredShading &>(modifier).render(context);
        return;
    case RESOURCE_SWAP:
        static_cast<ResourceSwap &>(modifier).render(context);
        return;
    case RESOURCE_ALIAS:
        static_cast<ResourceAlias &>(modifier).render(context);
        return;
    case FIND_GLOBAL_LIGHT:
        static_cast<FindGlobalLight &>(modifier).render(context);
        return;
    case CASCADED_SHADOW_MAPPING:
        static_cast<CascadedShadowMapping &>(modifier).render(base_key, order_counter, context);
        return;
    case STATIC_SHADOW_MAPPING:
        static_cast<StaticShadowMapping &>(modifier).render(base_key, order_counter, context);
        return;
    case ATLASED_SHADOW_MAPPING:
        static_cast<AtlasedShadowMapping &>(modifier).render(render_context, key, context);
        return;
    case CACHED_ATLASED_SHADOW_MAPPING:
        static_cast<CachedAtlasedShadow &>(modifier).render(render_context, key, context);
        return;
    case EXTENSION: {
        ExtensionModifier &m = static_cast<ExtensionModifier &>(modifier);
        // The index was taken when the modifier was made, so the registry must still be the one of
        // that time.
        const ModifierTypeRecord &r = (*type_records)[m.record];
        // The render hook is optional; a type without one is skipped.
        if (!r.render) return;
        ExtensionRenderParams p = {m.user_data, &render_context, key, order_counter, &context, mip_level};
        r.render(&p);
        return;
    }
    default:
        return;
    }
}

void render_layer_generators(const Array<LayerManager::Layer> &layers, const GeneratorTable &table,
                             GeneratorContext &context) {
    // Remembered because the loop points the context at sets that live on this stack.
    RenderResourceSet *callers = context.resource_set;
    TempAllocator temp;
    RenderResourceSet scratch(temp);
    // The layers start out from this set and not from the caller's, which the loop does not touch
    // again.
    scratch.add_references(*callers);
    for (const LayerManager::Layer &layer : layers) {
        // A layer may do without a generator and is then passed over silently, whereas a name that
        // is not found is logged.
        if (layer.resource_generator.empty()) continue;
        ResourceGenerator *g = table.find(layer.resource_generator.id());
        if (!g) {
            logging::log(
                LOG_ERROR, CHANNEL,
                temp_printf("Render configuration: layer %s names resource generator %s, which does not "
                            "exist; skipped",
                            layer.name.to_string(), layer.resource_generator.to_string()));
            continue;
        }
        // The layer's generator swaps and aliases in a copy of its own.
        RenderResourceSet copy(temp);
        // Copied afresh for each layer, so a swap or alias made by one layer's generator does not
        // carry over into the next layer.
        copy.copy(scratch);
        context.resource_set = &copy;
        // The layer's sort key is the base key, which places all of the generator's commands
        // within that layer.
        render(*g, layer.sort_key, context);
        // Emptied before the next layer makes its own copy; the context points at this set until
        // then.
        copy.unload();
    }
    // Without this the caller's context would keep the address of a copy that no longer exists.
    context.resource_set = callers;
}

// Runs one generator outside the layers, on the resource set the context already has. False means
// that no generator has the name and nothing was recorded.
bool render_generator_by_name(const GeneratorTable &table, u32 name, u64 base_key,
                              GeneratorContext &context) {
    ResourceGenerator *g = table.find(name);
    if (!g) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Render configuration: no resource generator %s to run",
                                 IdString32(name).to_string()));
        return false;
    }
    render(*g, base_key, context);
    return true;
}

// Runs a generator on its own, outside a view's rendering: it makes up a minimal context, records,
// dispatches and releases the render contexts again.
void run_generator_command(const GeneratorTable &table, u32 name, RenderDevice &device,
                           ShaderManager &shader_manager) {
    // The table is const but its allocator has to hand out memory for the temporary arrays.
    Allocator &a = const_cast<ChildAllocator &>(table.allocator);
    Array<RenderContext *> contexts(a);
    RenderResourceSet no_resources(a);
    ModifierRegistry registry(a);
    // Starts from zero, so whatever is not set below, such as the shader data, is null or 0 for
    // the modifiers.
    GeneratorContext context = {};
    context.device = &device;
    context.render_contexts = &contexts;
    // The empty set stands in when there are no global resources, so that modifiers can search a
    // set without testing for null.
    context.resource_set = table.global_resources ? table.global_resources : &no_resources;
    context.layer_configuration = table.layers ? table.layers->find(IdString32("tarrowen_debug")) : nullptr;
    // With the zeros from above this makes a viewport of {0, 0, 1, 1} and a depth range from 0 to
    // 1.
    context.viewport[2] = context.viewport[3] = 1.0f;
    context.depth_range[1] = 1.0f;
    context.modifier_registry = &registry;
    context.shader_manager = &shader_manager;
    // On failure no generator ran, so the array is still empty and there is nothing to dispatch or
    // release.
    if (!render_generator_by_name(table, name, u64(1) << ORDER_SHIFT, context)) return;
    // The contexts are dispatched before they are released, since the recorded commands live in
    // them.
    device.dispatch_render_contexts(contexts.size(), contexts.data());
    device.release_render_contexts(contexts.data(), contexts.size());
}

// ---- Maintenance ----

void release_resource_generators(GeneratorTable &table, RenderResourceContext *resource_context,
                                 ResourceManager *resource_manager, RenderDevice *device) {
    // The modifiers go first, as they need the generator's allocator and their release hooks;
    // deleting the generator comes after.
    for (GeneratorTable::Entry &e : table.entries) {
        release_generator(*e.generator, resource_context, resource_manager, device);
        make_delete(table.allocator, e.generator);
    }
    table.entries.clear();
}

namespace {

void release_list(Array<Modifier *> &list, Allocator &a, RenderResourceContext *resource_context,
                  ResourceManager *resource_manager, RenderDevice *device) {
    // Clearing afterwards keeps the list from holding pointers to freed modifiers, so releasing it
    // a second time does nothing.
    for (Modifier *m : list)
        release_modifier(m, a, resource_context, resource_manager, device);
    list.clear();
}

} // namespace

void release_generator(ResourceGenerator &generator, RenderResourceContext *resource_context,
                       ResourceManager *resource_manager, RenderDevice *device) {
    release_list(generator.modifiers, *generator.allocator, resource_context, resource_manager, device);
}

// Frees one modifier in three steps: its kind gives up device resources and nested modifiers, the
// destructor runs, and the memory goes back. `a` must be the allocator the modifier came from, and
// the pointer is dead afterwards.
void release_modifier(Modifier *modifier, Allocator &a, RenderResourceContext *resource_context,
                      ResourceManager *resource_manager, RenderDevice *device) {
    switch (modifier->type) {
    case FULLSCREEN_PASS:
        static_cast<FullscreenPass *>(modifier)->release(resource_context);
        break;
    case CACHED_ATLASED_SHADOW_MAPPING:
        static_cast<CachedAtlasedShadow *>(modifier)->release(resource_context);
        break;
    case CLUSTERED_SHADING:
        static_cast<ClusteredShading *>(modifier)->release(resource_context);
        break;
    case DYNAMIC_BRANCH: {
        DynamicBranch &b = *static_cast<DynamicBranch *>(modifier);
        // The nested modifiers are released here with the same allocator, before the destructor of
        // the branch takes the lists away.
        for (Array<Modifier *> *list : {&b.pass, &b.fail})
            release_list(*list, a, resource_context, resource_manager, device);
        break;
    }
    case GENERATE_MIPS:
        release_list(static_cast<GenerateMips *>(modifier)->modifiers, a, resource_context, resource_manager,
                     device);
        break;
    case EXTENSION: {
        ExtensionModifier &m = *static_cast<ExtensionModifier *>(modifier);
        check_registry("tarrowen::resource_generator::release_modifier");
        const ModifierTypeRecord &r = (*type_records)[m.record];
        // The unload hook is optional and comes first, while the user data still exists; destroy
        // is called in any case.
        if (r.unload) {
            ExtensionUnloadParams p = {m.user_data, resource_context, resource_manager, device};
            r.unload(&p);
        }
        // User data was made with the type allocator and not with `a`, so extension modifiers must
        // be gone before the last shutdown_modifier_types.
        r.destroy(*type_allocator, m.user_data);
        break;
    }
    default:
        break;
    }
    // The destructor is virtual, so the call through the base runs the kind's own, such as the one
    // in which MeshRenderer releases its shader.
    modifier->~Modifier();
    a.deallocate(modifier);
}

void reload_shaders(ResourceGenerator &generator, ShaderManager &shader_manager) {
    // Units and targets are not touched; the modifiers stay in place and just look their shaders
    // up again.
    for (Modifier *m : generator.modifiers)
        reload_modifier_shaders(*m, shader_manager);
}

// Kinds that hold shaders refresh them and kinds that hold lists pass the call on. A new kind with
// a shader of its own needs a case here, or it goes on with the old instance after a reload.
void reload_modifier_shaders(Modifier &modifier, ShaderManager &shader_manager) {
    switch (modifier.type) {
    case FULLSCREEN_PASS:
        static_cast<FullscreenPass &>(modifier).reload_shaders(shader_manager);
        return;
    case MESH_RENDERER:
        static_cast<MeshRenderer &>(modifier).reload_shaders(shader_manager);
        return;
    case COMPUTE_KERNEL:
        static_cast<ComputeKernel &>(modifier).reload_shaders(shader_manager);
        return;
    case DEFERRED_SHADING:
        static_cast<DeferredShading &>(modifier).reload_shaders(shader_manager);
        return;
    case CACHED_ATLASED_SHADOW_MAPPING:
        static_cast<CachedAtlasedShadow &>(modifier).reload_shaders(shader_manager);
        return;
    case DYNAMIC_BRANCH:
        // Both lists are refreshed, so the side that is not in use now has current shaders when
        // the branch turns.
        for (Modifier *m : static_cast<DynamicBranch &>(modifier).pass)
            reload_modifier_shaders(*m, shader_manager);
        for (Modifier *m : static_cast<DynamicBranch &>(modifier).fail)
            reload_modifier_shaders(*m, shader_manager);
        return;
    case GENERATE_MIPS:
        for (Modifier *m : static_cast<GenerateMips &>(modifier).modifiers)
            reload_modifier_shaders(*m, shader_manager);
        return;
    // The remaining kinds are left alone, extensions among them: they have no hook that is called
    // on a shader reload.
    default:
        return;
    }
}

} // namespace resource_generator

} // namespace tarrowen
