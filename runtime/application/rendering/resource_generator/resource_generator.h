#pragma once

#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/layer_manager.h"
#include "foundation/collection/array.h"
#include "foundation/collection/btree_map.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class JobManager;
class RenderDevice;
class RenderInterface;
class RenderMaterial;
class RenderResourceContext;
class RenderResourceSet;
class ResourceManager;
class ShaderData;
class ShaderManager;
class RenderCamera;
struct MeshGeometry;
struct RenderContext;

namespace resource_generator {

// The kinds of modifier; the codes are stored in the modifiers and switched on by every operation.
enum ModifierType : u32 {
    DYNAMIC_BRANCH = 0,
    FULLSCREEN_PASS = 1,
    CASCADED_SHADOW_MAPPING = 2,
    ATLASED_SHADOW_MAPPING = 3,
    MESH_RENDERER = 4,
    GENERATE_MIPS = 5,
    PLUGIN = 6,
    DEFERRED_SHADING = 7,
    CLUSTERED_SHADING = 8,
    COMPUTE_KERNEL = 10,
    RESOURCE_SWAP = 12,
    RESOURCE_ALIAS = 13,
    FIND_GLOBAL_LIGHT = 14,
    EXTENSION = 15,
    STATIC_SHADOW_MAPPING = 16,
    CACHED_ATLASED_SHADOW_MAPPING = 17,
};

// Keys of recorded work: (order number << ORDER_SHIFT) | the layer's base key.
enum : u32 { ORDER_SHIFT = 46 };

// The base of every modifier. Its destructor is its only virtual operation; load, render, release
// and shader rebinding switch on the type code. The generator's allocator frees the object after
// the destructor ran.
struct Modifier {
    explicit Modifier(u32 type_code) : type(type_code) {}
    virtual ~Modifier() = default;
    Modifier(const Modifier &) = delete;
    Modifier &operator=(const Modifier &) = delete;

    u32 type;
};

// An ordered list of modifiers, allocated from the generator table's allocator.
struct ResourceGenerator {
    explicit ResourceGenerator(Allocator &a) : allocator(&a), modifiers(a) {}
    ResourceGenerator(const ResourceGenerator &) = delete;
    ResourceGenerator &operator=(const ResourceGenerator &) = delete;

    Allocator *allocator;
    Array<Modifier *> modifiers;
};

// The render interface's generators by name id, sorted after loading. Command 18 runs one of them
// against the layer configuration "tarrowen_debug" of `layers` and the `global_resources`, which
// the render configuration loader points at its own.
struct GeneratorTable {
    struct Entry {
        u32 name;
        ResourceGenerator *generator;
    };

    explicit GeneratorTable(Allocator &backing)
        : allocator("ResourceGenerator", backing), entries(allocator), layers(nullptr),
          global_resources(nullptr) {}
    GeneratorTable(const GeneratorTable &) = delete;
    GeneratorTable &operator=(const GeneratorTable &) = delete;

    // The generator of the name id, or null.
    ResourceGenerator *find(u32 name) const;

    ChildAllocator allocator;
    Array<Entry> entries;
    const LayerManager *layers;
    RenderResourceSet *global_resources;
};

// How modifiers find materials by name id in the caller's material table.
struct MaterialTable {
    const void *table;
    RenderMaterial *(*find)(const void *table, u32 name);
};

using ModifierRegistry = BTreeMap<u32, u64>;

// What the caller of a generator run fills and every modifier reads.
struct GeneratorContext {
    RenderDevice *device;
    JobManager *job_manager;
    Array<RenderContext *> *render_contexts; // everything recorded goes here; the caller dispatches
    RenderResourceSet *resource_set;
    const LayerManager::LayerConfig *layer_configuration;
    const RenderCamera *camera;
    const void *caster_view;
    const RenderCamera *shadow_camera; // shadow passes cull their casters with it
    void *render_world;
    float viewport[4]; // x, y, width, height, as fractions of the target
    float depth_range[2];
    const MaterialTable *materials; // may be null
    ShaderData *shader_data;        // the shading environment's variables; may be null
    ModifierRegistry *modifier_registry;
    ShaderManager *shader_manager;
    void *caller_data;
};

// The draw record of one mesh of a unit: its geometry's vertex streams, index stream and vertex
// declaration, drawn as a triangle list. Users append fields of their own after it.
struct MeshBatch {
    MeshBatch();
    // Empties the handles and fills them and the draw description from the geometry.
    void fill(const MeshGeometry &geometry);

    BatchDescription batch;
};

// ---- Extension modifier types: kinds the render backend or a plug-in adds by name ----

struct ExtensionLoadParams {
    void *user_data;
    const ConstConfigItem *item;
    RenderResourceContext *resource_context;
    RenderInterface *render_interface;
};
struct ExtensionUnloadParams {
    void *user_data;
    RenderResourceContext *resource_context;
    ResourceManager *resource_manager;
    RenderDevice *device;
};
struct ExtensionRenderParams {
    void *user_data;
    RenderContext *render_context;
    u64 sort_key; // (order number << 46) | base key
    u32 *order_counter;
    GeneratorContext *context;
    u32 mip_level;
};

struct ModifierTypeRecord {
    const char *(*name)();
    void *(*create)(Allocator &a);
    void (*destroy)(Allocator &a, void *user_data);
    void (*load)(ExtensionLoadParams *params);
    void (*unload)(ExtensionUnloadParams *params); // may be null
    void (*render)(ExtensionRenderParams *params); // may be null: the modifier records nothing
};

struct ExtensionModifier : Modifier {
    ExtensionModifier(u32 record_index, void *data)
        : Modifier(EXTENSION), record(record_index), user_data(data) {}

    u32 record;
    void *user_data;
};

// Creates "resource_generator_allocator" and the empty registry of extension types; the registry
// lives until the last render interface that asked for it shuts it down.
void init_modifier_types(Allocator &render_interface_allocator);
// Frees the registry and the allocator once its last user is gone.
void shutdown_modifier_types(Allocator &render_interface_allocator);
// Appends a record; the registry keeps registration order.
void register_modifier_type(const ModifierTypeRecord &record);
// The allocator of extension user data; null outside init/shutdown.
Allocator *modifier_type_allocator();

// A modifier of the registered type of the name, created and loaded; null when no record has it.
ExtensionModifier *create_extension_modifier(const char *type, ConstConfigItem item,
                                             RenderResourceContext *resource_context,
                                             RenderInterface *render_interface, Allocator &a);

// ---- Loading ----

// Releases the table's generators, then loads every member of the section as a generator.
void load_resource_generators(GeneratorTable &table, ConstConfigItem section,
                              RenderResourceContext *resource_context, RenderInterface &render_interface);
// Loads the generator item's "modifiers" into the generator.
void load_modifiers(ResourceGenerator &generator, ConstConfigItem item,
                    RenderResourceContext *resource_context, RenderInterface &render_interface);
// Creates, loads and appends to `list` the modifier of the item ("static_branch" appends the
// modifiers of its chosen list instead).
void load_node(ResourceGenerator &generator, Array<Modifier *> &list, ConstConfigItem item,
               RenderResourceContext *resource_context, RenderInterface &render_interface);

// Gives the modifiers whose unit was not loaded when they loaded (mesh_renderer's unit,
// deferred_shading's proxy geometry: a game's units, whose packages load after the render
// configuration) their units; a unit still not loaded ends the process naming it. Main thread, while
// the render thread runs no generator.
void resolve_units(GeneratorTable &table, ResourceManager &resource_manager);

// ---- Running (render thread) ----

void render(ResourceGenerator &generator, u64 base_key, GeneratorContext &context);
void render_modifier(Modifier &modifier, RenderContext &render_context, u64 base_key, u32 *order_counter,
                     GeneratorContext &context, u32 mip_level);
// Runs the generator of every layer that names one, each against its own copy of the resource set.
void render_layer_generators(const Array<LayerManager::Layer> &layers, const GeneratorTable &table,
                             GeneratorContext &context);
// False (logged) when the table holds no generator of the name.
bool render_generator_by_name(const GeneratorTable &table, u32 name, u64 base_key, GeneratorContext &context);

// Command 18: runs the named generator once into fresh render contexts against the "tarrowen_debug"
// layer configuration and dispatches them.
void run_generator_command(const GeneratorTable &table, u32 name, RenderDevice &device,
                           ShaderManager &shader_manager);

// ---- Maintenance ----

void release_resource_generators(GeneratorTable &table, RenderResourceContext *resource_context,
                                 ResourceManager *resource_manager, RenderDevice *device);
void release_generator(ResourceGenerator &generator, RenderResourceContext *resource_context,
                       ResourceManager *resource_manager, RenderDevice *device);
// Releases the modifier's resources, destroys it and gives its memory back to `a`.
void release_modifier(Modifier *modifier, Allocator &a, RenderResourceContext *resource_context,
                      ResourceManager *resource_manager, RenderDevice *device);
void reload_shaders(ResourceGenerator &generator, ShaderManager &shader_manager);
void reload_modifier_shaders(Modifier &modifier, ShaderManager &shader_manager);

} // namespace resource_generator

} // namespace tarrowen
