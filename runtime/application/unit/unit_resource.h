#pragma once

#include "application/terrain/terrain_patches.h"
#include "application/unit/physics_data_allocator.h"
#include "application/unit/unit_physics_records.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

struct InputArchive;
struct MeshGeometry;
struct Skin;

// Compiled unit data of this version (with or without bit 16) is read; any other is refused.
enum : u32 { UNIT_RESOURCE_VERSION = 185, UNIT_RESOURCE_VERSION_FLAG = 0x10000 };

// A name and the indices it groups: meshes of a visibility group, nodes of a simple animation
// group.
struct UnitIndexList {
    explicit UnitIndexList(Allocator &a) : indices(a) {}
    u32 name = 0;
    Array<u32> indices;
};

struct UnitMaterialEntry {
    u32 slot;     // IdString32 of the mesh material slot
    u64 material; // IdString64 of the "material" resource
};

struct UnitKeyedTexts {
    explicit UnitKeyedTexts(Allocator &a) : first(a), second(a) {}
    u32 key = 0;
    DynamicString first;
    DynamicString second;
};

// A mesh as the resource describes it; units make their mesh objects from it.
struct UnitMeshResource {
    enum : u32 { EMPTY_BOUNDS = 0x7F7FFFFF, EMPTY_BOUNDS_NEGATIVE = 0xFF7FFFFF };
    UnitMeshResource();

    u32 name;
    u32 node;
    MeshGeometry *geometry; // null: none
    Skin *skin;             // null: none
    u32 flags;
    u32 bounds[7]; // box minimum, maximum, then one more value
};

struct UnitCameraDesc {
    u32 name;
    u32 node;
    u32 setup[3];
    u32 kind;
};

struct UnitLightDesc {
    u32 name;
    u32 node;
    float values[11];
    u32 kind;
    u32 value;
    u64 material; // IdString64 of a "material" resource, 0 for none
};

struct UnitLodObjectDesc {
    struct Step {
        explicit Step(Allocator &a) : indices(a) {}
        u32 values[2] = {};
        Array<u32> indices;
    };
    explicit UnitLodObjectDesc(Allocator &a) : steps(a) {}
    u32 name = 0;
    u32 value = 0;
    Array<Step> steps;
    u32 bounds[7] = {};
    u32 flags = 0;
};

// A height-field terrain as its record stores it. The record's words, in file order: name; a value
// kept as `value`; the bounds (minimum x, y, z, maximum x, y, z, one more word); the flags (bits 0
// and 1: drawn in the default context / casting shadows, as for meshes); the patch quadtree (the
// record's list of six-word entries, each one `TerrainPatchNode`); the material slot; the layer
// count and the layers; a data blob.
struct UnitTerrainDesc {
    enum : u32 { MAX_LAYERS = 16, MAX_LAYER_ENTRIES = 8, MAX_PATCH_LEVELS = 32 };
    // A named group of five values of a layer, read by `TerrainObject::layer_value`.
    struct Entry {
        u32 key;
        u32 values[5];
    };
    struct LayerBlock {
        struct Item {
            u64 id;
            u32 values[2];
        };
        u32 values[2];
        Item items[4];
    };
    // Layer 0 is the height map. The role is the layer's enumeration word: 1 marks the blend mask.
    struct Layer {
        enum : u32 { BLEND_MASK = 1 };
        u64 texture; // IdString64 of a "texture" resource
        u32 value;
        u32 role;
        LayerBlock blocks[4];
        u32 entry_count;
        Entry entries[MAX_LAYER_ENTRIES];
    };

    explicit UnitTerrainDesc(Allocator &a) : patch_nodes(a), data(a) {}
    u32 name = 0;
    u32 value = 0;
    float bounds[6] = {}; // minimum x, y, z, maximum x, y, z
    u32 bounds_extra = 0;
    u32 flags = 0;
    Array<TerrainPatchNode> patch_nodes; // node 0 is the root
    u32 material_slot = 0;               // looked up in the unit's material table
    u32 layer_count = 0;
    Layer layers[MAX_LAYERS] = {};
    Array<u8> data;
};

// A loaded "unit" resource: everything units of one kind are made from. It owns every object and
// array it holds; units copy what they need.
struct UnitResource {
    explicit UnitResource(Allocator &a);
    ~UnitResource();
    UnitResource(const UnitResource &) = delete;
    UnitResource &operator=(const UnitResource &) = delete;

    Allocator *allocator;
    Array<MeshGeometry *> mesh_geometries;
    Array<Skin *> skins;
    Array<u8> simple_animation;
    Array<UnitIndexList> simple_animation_groups; // sorted by name
    SceneGraph scene_graph;
    Array<UnitMeshResource *> meshes;
    Array<ActorResource *> actors;
    Array<UnitCameraDesc *> cameras;
    Array<UnitLightDesc *> lights;
    Array<UnitLodObjectDesc *> lod_objects;
    Array<UnitTerrainDesc *> terrains;
    Array<JointDesc> joints;
    Array<MoverDesc> movers;
    Array<UnitKeyedTexts> keyed_texts;
    u8 has_animation;
    DynamicString state_machine; // empty: none
    Array<u8> script_data;
    Array<UnitIndexList> visibility_groups; // sorted by name
    Array<u8> flow_data;
    Array<u8> flow_instance_data;
    Array<u8> geometry_extra; // {u32 n, n x {u32 geometry, u32 offset}} and the blocks
    Array<u8> physics_scene;
    u64 default_material;
    Array<UnitMaterialEntry> materials; // sorted by slot
    Array<u8> data_block_e;
    Array<VehicleResource *> vehicles;
    u64 bones;

    IdString64 name;
    bool flow_resolved;
    ChildAllocator mesh_geometry_allocator; // "MeshGeometry"
    PhysicsDataAllocator physics_data[2];
    // What the resource made when it came online, backed by the two "physics_data" allocators.
    Array<PhysicsMesh *> physics_meshes;
    Array<PhysicsMesh *> height_fields;
};

} // namespace tarrowen
