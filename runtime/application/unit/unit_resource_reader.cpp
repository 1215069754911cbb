/*
 * Fills a unit resource from its compiled form in one forward pass: read() takes the sections in
 * their stored order and runs each check once the data it compares has been read. Meshes refer to
 * geometries and skins through the archive's object table, vehicles name actors, and the Flow
 * check gathers event nodes from actors, movers and the physics scene, so those sections have to
 * come first. Flow, physics scene and animation clip stay byte blobs that are checked where they
 * lie. Violations are reported as errors, not returned, and the resource's allocator must be set
 * before the call.
 */
#include "application/unit/unit_resource_reader.h"

#include "application/flow/flow_data.h"
#include "application/flow/flow_data_check.h"

#include "application/unit/unit_resource.h"
#include "engine/animation/animation_clip.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physics_scene.h"
#include "engine/scene_resource/geometry_records.h"
#include "engine/scene_resource/skin.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_version.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {
namespace unit_resource {

namespace {

// The smallest stored size of each record, against which element counts are checked before
// anything is allocated for them.
enum : u64 {
    // A figure in this list may be lower than the true minimum, which only weakens the count
    // check, but not higher: valid data would then be refused.
    GEOMETRY_BYTES = 4 + 4 + 16 + 4 + 4 + 28 + 4,
    SKIN_BYTES = 12,
    INDEX_LIST_BYTES = 8,
    // Name, node, geometry and skin references, flags and 28 bytes of bounds, as read() takes
    // them: 48 bytes. With 480 bytes left, a count above 10 cannot be right.
    MESH_BYTES = 4 + 4 + 4 + 4 + 4 + 28,
    ACTOR_BYTES = 4 + 4 + 4 + 4 + 4 + 24 + 1,
    CAMERA_BYTES = 4 + 4 + 12 + 4,
    LIGHT_BYTES = 4 + 4 + 44 + 4 + 4 + 8,
    // Name, value, step count, bounds and flags, in the order of read_lod_object(); an object
    // without steps is the smallest.
    LOD_BYTES = 4 + 4 + 4 + 28 + 4,
    LOD_STEP_BYTES = 12,
    TERRAIN_BYTES = 4 + 4 + 28 + 4 + 4 + 4 + 4 + 4,
    TERRAIN_ENTRY_BYTES = 24,
    JOINT_BYTES = 4 + 1 + 29 * 4 + 4,
    MOVER_BYTES = 28,
    KEYED_TEXTS_BYTES = 12,
    MATERIAL_ENTRY_BYTES = 12,
    VEHICLE_BYTES = 210,
    HEIGHT_SAMPLE_BYTES = 4,
};

// Does not return, so the code after a failed check may rely on the condition having held. `what`
// continues the sentence after the unit's name and therefore starts with a verb.
[[noreturn]] void corrupt(const UnitResource &r, const char *what) {
    TW_ERROR("Corrupt resource: the compiled `unit` data of `%s` %s", r.name.to_string(), what);
}

// Flow is read in place: the block is checked once here, and the unit's own image must hold the
// instance data that the block's slots address.
void check_flow(const UnitResource &r) {
    // A unit without Flow data is valid; its instance image is then not looked at either.
    if (r.flow_data.empty()) return;
    // The event nodes that the actors' and movers' physics events fire.
    Array<u32> physics_entries(r.flow_data.allocator());
    // Each actor adds five entries, each mover two and each physics scene body five: 2 actors, 1
    // mover and 3 bodies give 10 + 2 + 15 = 27.
    for (const ActorResource *actor : r.actors)
        for (u32 i = 0; i < 5; ++i)
            physics_entries.push_back(actor->values[i]);
    // The comma joins both calls into one statement, so the loop without braces runs them both for
    // each mover.
    for (const MoverDesc &m : r.movers)
        physics_entries.push_back(m.actor_collision_event),
            physics_entries.push_back(m.mover_collision_event);
    // The physics scene's bodies fire theirs too (its tables are checked by now).
    if (!r.physics_scene.empty()) {
        PhysicsScene scene;
        scene.data = r.physics_scene.data();
        scene.size = r.physics_scene.size();
        for (u32 i = 0; i < scene.actor_count(); ++i)
            for (u32 k = 0; k < 5; ++k)
                physics_entries.push_back(scene.actor_word(i, physics_scene::ACTOR_EVENTS + 4 * k));
    }
    // This comes before the block is viewed as FlowData below, because the instance size compared
    // there is itself read from the block.
    flow::verify_flow_data(r.flow_data.data(), r.flow_data.size(), r.name, r.flow_data.allocator(),
                           physics_entries.data(), physics_entries.size());
    const flow::FlowData *data = reinterpret_cast<const flow::FlowData *>(r.flow_data.data());
    if (r.flow_instance_data.size() < data->instance_size)
        TW_ERROR("Corrupt resource: the compiled `flow` data of `%s` has an instance image of %u bytes for "
                 "%u bytes of instance data",
                 r.name.to_string(), r.flow_instance_data.size(), data->instance_size);
    // Units follow the link of their instance; only a spawning node may fill it.
    for (u32 i = 0; i < 24; ++i)
        if (r.flow_instance_data[i]) corrupt(r, "has a parent link set in its Flow instance image");
}

// The physics scene's trailer and the tables it points at must lie inside the block, and every
// actor's joint list must name joints of the joint table.
void check_physics_scene(const UnitResource &r) {
    using namespace physics_scene;
    // Having no physics scene is valid, and check_flow() skips the scene's events in that case.
    if (r.physics_scene.empty()) return;
    if (r.physics_scene.size() < TRAILER_BYTES) corrupt(r, "has a physics scene shorter than its trailer");
    PhysicsScene d;
    d.data = r.physics_scene.data();
    d.size = r.physics_scene.size();
    // The trailer takes the last bytes of the block, so the parts and tables may only use those
    // before it. The size test above keeps this subtraction from wrapping.
    const u32 body = d.size - TRAILER_BYTES;
    // Testing the offset first keeps `body - offset` from wrapping, and the 64-bit product keeps a
    // huge count from wrapping to a small one. With a body of 100 bytes, 3 elements of 4 bytes at
    // offset 90 need 12 of the 10 bytes left and are refused; at offset 88 they just fit.
    const auto check = [&](u32 offset, u32 count, u32 bytes, const char *what) {
        if (offset > body || u64(count) * bytes > body - offset)
            TW_ERROR("Corrupt resource: the compiled `unit` data of `%s` has a physics scene whose %s lies "
                     "outside the data",
                     r.name.to_string(), what);
    };
    check(d.trailer(SHARED_OFFSET), d.trailer(SHARED_SIZE), 1, "shared part");
    check(d.trailer(INSTANCE_OFFSET), d.trailer(INSTANCE_SIZE), 1, "instance part");
    const u32 actor_count = d.actor_count(), joint_count = d.trailer(JOINT_COUNT);
    // The loop below reads each actor's words from this table, so its place has to be checked
    // before the loop starts.
    check(d.trailer(ACTOR_TABLE), actor_count, ACTOR_BYTES, "actor table");
    // The scene's joint entries, not the unit's own joint records of the same name here.
    check(d.trailer(JOINT_TABLE), joint_count, physics_scene::JOINT_BYTES, "joint table");
    check(d.trailer(SHAPE_FLAG_TABLE), d.trailer(SHAPE_FLAG_COUNT), SHAPE_FLAG_BYTES, "shape-flag table");
    check(d.trailer(SHAPE_OVERRIDES), d.trailer(SHAPE_OVERRIDE_COUNT), OVERRIDE_BYTES,
          "shape override table");
    check(d.trailer(MATERIAL_OVERRIDES), d.trailer(MATERIAL_OVERRIDE_COUNT), OVERRIDE_BYTES,
          "material override table");
    for (u32 i = 0; i < actor_count; ++i) {
        const u32 list = d.actor_word(i, ACTOR_JOINT_LIST), count = d.actor_word(i, ACTOR_JOINT_COUNT);
        // The list is checked as a whole before its entries are read. Each entry is an index into
        // the joint table, so with 4 joints the values 0 to 3 pass.
        check(list, count, 4, "actor joint list");
        for (u32 j = 0; j < count; ++j)
            if (d.word(list + 4 * j) >= joint_count)
                corrupt(r, "has a physics scene actor naming a missing joint");
    }
}

// The vehicle set-up indexes by these counts and needs a drive type and a chassis actor.
void check_vehicles(const UnitResource &r) {
    // Made on the first call and kept, since the two names do not change between units.
    static const u32 WHEELED = IdString32("wheeled").id(), TANK = IdString32("tank").id();
    for (const VehicleResource *v : r.vehicles) {
        if (v->physics_type != WHEELED && v->physics_type != TANK)
            corrupt(r, "has a vehicle whose physics type is neither `wheeled` nor `tank`");
        if (v->gear_ratios.size() > VEHICLE_MAX_GEARS)
            corrupt(r, "has a vehicle with more than 32 gear ratios");
        // Unlike the gear ratios and slip values, which only have an upper limit, the steer table
        // must also have at least one pair.
        if (v->steer_table.empty() || v->steer_table.size() > VEHICLE_MAX_STEER_PAIRS)
            corrupt(r, "has a vehicle whose steer table does not hold 1 to 8 pairs");
        for (const VehicleWheelDesc &w : v->wheels)
            if (w.friction_vs_slip.size() > VEHICLE_MAX_SLIP_VALUES)
                corrupt(r, "has a vehicle wheel with more than 6 friction-versus-slip values");
        // Actors are matched by name, so this works only after the actor list has been read; a
        // unit with vehicles but no actors is refused.
        bool chassis = false;
        for (const ActorResource *a : r.actors)
            chassis = chassis || a->name == v->chassis_actor;
        if (!chassis) corrupt(r, "has a vehicle whose chassis actor is not one of its actors");
    }
}

// The position of a list's objects in the archive's object table, for the references that follow.
struct ObjectRange {
    // Table index of the list's first object. It stays 0 for an empty list, where the count of 0
    // makes read_reference() refuse every index but the null one.
    u32 first;
    u32 count;
};

// Reads an object list: each element is made from the resource's allocator, registered in the
// archive's object table, then read.
template <typename T, typename ReadFields>
ObjectRange read_object_list(InputArchive &archive, Allocator &a, Array<T *> &list, u64 min_bytes,
                             ReadFields read_fields) {
    // The count is checked against the smallest record size before the list is resized, so a
    // damaged count does not lead to a huge allocation.
    const u32 n = read_count(archive, min_bytes);
    list.resize(n);
    ObjectRange range = {0, n};
    for (u32 i = 0; i < n; ++i) {
        // Alignment is at least 8 bytes, and more for a type that asks for it.
        void *memory = a.allocate(sizeof(T), alignof(T) > 8 ? u32(alignof(T)) : 8).pointer;
        T *object;
        // Types that can be built from an allocator get the resource's own; the others are default
        // constructed.
        if constexpr (std::is_constructible_v<T, Allocator &>)
            object = new (memory) T(a);
        else
            object = new (memory) T();
        list[i] = object;
        // ObjectRange describes one unbroken run of indices, with element i at `first + i`.
        // `read_fields` must therefore not register objects of its own, or references would be
        // matched to the wrong elements.
        const u32 index = archive.register_object(object);
        if (i == 0) range.first = index;
        read_fields(*object);
    }
    return range;
}

// A reference must name an object of the expected list: anything else would be read as the
// wrong kind of object.
template <typename T>
T *read_reference(InputArchive &archive, const UnitResource &r, const ObjectRange &range, Array<T *> &list,
                  const char *kind) {
    u32 index = 0;
    archive.read(index);
    // Index 0 stands for no object, so a mesh may come out with a null geometry or skin, and users
    // of the list have to expect that.
    if (index == 0) return nullptr;
    // With first 5 and count 3, index 6 gives list[1], while 4 and 8 are refused. The lower bound
    // is tested first because the unsigned subtraction would wrap below it.
    if (index < range.first || index - range.first >= range.count)
        corrupt(r, temp_printf("refers to object %u as a %s, of which it has %u from object %u on", index,
                               kind, range.count, range.first));
    return list[index - range.first];
}

// Serves both the simple animation groups and the visibility groups, which are stored alike.
void read_index_lists(InputArchive &archive, Array<UnitIndexList> &lists) {
    lists.resize(read_count(archive, INDEX_LIST_BYTES));
    for (UnitIndexList &l : lists) {
        archive.read(l.name);
        archive.read(l.indices);
    }
}

void read_lod_object(InputArchive &archive, UnitLodObjectDesc &lod) {
    archive.read(lod.name);
    archive.read(lod.value);
    lod.steps.resize(read_count(archive, LOD_STEP_BYTES));
    for (UnitLodObjectDesc::Step &s : lod.steps) {
        // The values are copied as raw bytes, so the size and layout of this field are part of the
        // stored format. The same holds for the other reads that pass a sizeof.
        archive.read(&s.values, sizeof(s.values));
        archive.read(s.indices);
    }
    archive.read(&lod.bounds, sizeof(lod.bounds));
    archive.read(lod.flags);
}

void read_terrain_layer(InputArchive &archive, const UnitResource &r, UnitTerrainDesc::Layer &layer) {
    archive.read(layer.texture);
    archive.read(layer.value);
    archive.read(layer.role);
    // No count is stored for the blocks or their items: the array sizes in the type fix how many
    // are read.
    for (UnitTerrainDesc::LayerBlock &b : layer.blocks) {
        archive.read(&b.values, sizeof(b.values));
        for (UnitTerrainDesc::LayerBlock::Item &item : b.items) {
            archive.read(item.id);
            archive.read(&item.values, sizeof(item.values));
        }
    }
    archive.read(layer.entry_count);
    // The entries go into storage of fixed size inside the layer, so the limit has to be checked
    // before they are read.
    if (layer.entry_count > UnitTerrainDesc::MAX_LAYER_ENTRIES)
        corrupt(r, temp_printf("has a terrain layer of %u entries; at most %u fit", layer.entry_count,
                               u32(UnitTerrainDesc::MAX_LAYER_ENTRIES)));
    // Only the used entries are stored; those past entry_count are left untouched.
    archive.read(layer.entries, layer.entry_count * u32(sizeof(UnitTerrainDesc::Entry)));
}

// The patch walk follows child indices without checks: each must name a later node (so the walk
// ends), no node may have two parents (so it visits each node once) and the tree stays shallow
// enough for the walk's recursion.
void check_patch_nodes(const UnitResource &r, const UnitTerrainDesc &t) {
    const u32 n = t.patch_nodes.size();
    if (n == 0) return;
    // One byte per node holds both facts: the top bit says that a parent has claimed it, the low
    // seven bits hold its depth.
    enum : u8 { HAS_PARENT = 0x80, LEVEL = 0x7F };
    Array<u8> marks(*r.allocator);
    marks.resize(n);
    memset(marks.data(), 0, n);
    for (u32 i = 0; i < n; ++i) {
        const TerrainPatchNode &node = t.patch_nodes[i];
        if (node.children[0] == TerrainPatchNode::LEAF) continue;
        // Children come after their parents, so a node's mark is final by the time the loop
        // reaches it, and one pass is enough. A node that no parent has claimed counts as level 0.
        const u32 level = (marks[i] & LEVEL) + 1u;
        for (u32 child : node.children) {
            if (child >= n || child <= i)
                corrupt(r,
                        temp_printf("has a terrain patch node %u whose child %u is not a later one of its %u "
                                    "nodes",
                                    i, child, n));
            // This also catches a node that lists the same child twice.
            if (marks[child] & HAS_PARENT)
                corrupt(r, temp_printf("has a terrain patch node %u with two parents", child));
            // Roots are level 0 and their children level 1, so the deepest level allowed is
            // MAX_PATCH_LEVELS - 1. The test also comes before the level is packed into seven
            // bits.
            if (level >= UnitTerrainDesc::MAX_PATCH_LEVELS)
                corrupt(r, temp_printf("has a terrain patch tree deeper than %u levels",
                                       u32(UnitTerrainDesc::MAX_PATCH_LEVELS)));
            marks[child] = u8(HAS_PARENT | level);
        }
    }
}

void read_terrain(InputArchive &archive, const UnitResource &r, UnitTerrainDesc &t) {
    archive.read(t.name);
    archive.read(t.value);
    archive.read(&t.bounds, sizeof(t.bounds));
    archive.read(t.bounds_extra);
    archive.read(t.flags);
    archive.read(t.patch_nodes);
    check_patch_nodes(r, t);
    archive.read(t.material_slot);
    archive.read(t.layer_count);
    // Layers fill a fixed array in the terrain, so the count is limited before the first one is
    // read.
    if (t.layer_count > UnitTerrainDesc::MAX_LAYERS)
        corrupt(r, temp_printf("has a terrain of %u layers; at most %u fit", t.layer_count,
                               u32(UnitTerrainDesc::MAX_LAYERS)));
    for (u32 i = 0; i < t.layer_count; ++i)
        read_terrain_layer(archive, r, t.layers[i]);
    archive.read(t.data);
}

// The physics layer reads rows x columns samples from a height field's blob.
void check_height_fields(const UnitResource &r, const ActorResource &actor) {
    for (const ActorResource::Shape &s : actor.shapes) {
        if (s.type != SHAPE_HEIGHT_FIELD) continue;
        const ActorResource::HeightField &h = s.geometry.height_field;
        if (u64(h.rows) * h.columns * HEIGHT_SAMPLE_BYTES > s.cooked.size())
            corrupt(r, temp_printf("has a height field of %u x %u samples in %u bytes", h.rows, h.columns,
                                   s.cooked.size()));
    }
}

// {u32 n, n x {u32 geometry, u32 offset}}: every pair must name a geometry of the resource and a
// place inside the blob, since both are followed without a check when the resource comes online.
void check_geometry_extra(const UnitResource &r) {
    const Array<u8> &table = r.geometry_extra;
    if (table.empty()) return;
    const u32 size = table.size();
    u32 n = 0;
    if (size >= 4) memcpy(&n, table.data(), 4);
    // A 20-byte table has room for (20 - 4) / 8 = 2 pairs. If even the count is cut off, n stays 0
    // and only the size test fails.
    if (size < 4 || u64(n) * 8 > size - 4)
        corrupt(r, temp_printf("has a geometry extra table of %u entries in %u bytes", n, size));
    for (u32 i = 0; i < n; ++i) {
        u32 pair[2];
        memcpy(pair, table.data() + 4 + 8 * u64(i), 8);
        if (pair[0] >= r.mesh_geometries.size() || pair[1] >= size)
            corrupt(r, temp_printf("binds extra data at offset %u of %u bytes to geometry %u of %u", pair[1],
                                   size, pair[0], r.mesh_geometries.size()));
    }
}

// The simple-animation clip is evaluated in place and each group names one node per track.
void check_simple_animation(const UnitResource &r) {
    // Without a clip the track count stays 0, so any group present must then be empty.
    u32 tracks = 0;
    if (!r.simple_animation.empty()) {
        if (!animation_clip::validate(r.simple_animation.data(), r.simple_animation.size()))
            corrupt(r, "has a simple animation clip that does not validate");
        tracks = animation_clip::header(r.simple_animation.data()).bone_count;
    }
    for (const UnitIndexList &group : r.simple_animation_groups)
        if (group.indices.size() != tracks)
            corrupt(r, temp_printf("has a simple animation group of %u nodes for %u tracks",
                                   group.indices.size(), tracks));
}

} // namespace

void read(UnitResource &r, InputArchive &archive) {
    Allocator &a = *r.allocator;
    u32 version = 0;
    archive.read(version);
    // The flag bit is masked out for this comparison only; the rest of the read is the same with
    // and without it.
    if ((version & ~u32(UNIT_RESOURCE_VERSION_FLAG)) != UNIT_RESOURCE_VERSION)
        resource_version_error("unit", UNIT_RESOURCE_VERSION, version);

    const ObjectRange geometries = read_object_list(archive, a, r.mesh_geometries, GEOMETRY_BYTES,
                                                    [&](MeshGeometry &g) { read_mesh_geometry(archive, g); });
    const ObjectRange skins =
        read_object_list(archive, a, r.skins, SKIN_BYTES, [&](Skin &s) { read_skin(archive, s); });
    archive.read(r.simple_animation);
    read_index_lists(archive, r.simple_animation_groups);
    check_simple_animation(r);
    read_scene_graph(archive, r.scene_graph);
    read_object_list(archive, a, r.meshes, MESH_BYTES, [&](UnitMeshResource &m) {
        archive.read(m.name);
        archive.read(m.node);
        m.geometry = read_reference(archive, r, geometries, r.mesh_geometries, "mesh geometry");
        m.skin = read_reference(archive, r, skins, r.skins, "skin");
        archive.read(m.flags);
        archive.read(&m.bounds, sizeof(m.bounds));
    });
    read_object_list(archive, a, r.actors, ACTOR_BYTES, [&](ActorResource &actor) {
        actor.serialize(archive);
        check_height_fields(r, actor);
    });
    read_object_list(archive, a, r.cameras, CAMERA_BYTES, [&](UnitCameraDesc &c) {
        archive.read(c.name);
        archive.read(c.node);
        archive.read(&c.setup, sizeof(c.setup));
        archive.read(c.kind);
    });
    read_object_list(archive, a, r.lights, LIGHT_BYTES, [&](UnitLightDesc &l) {
        archive.read(l.name);
        archive.read(l.node);
        archive.read(&l.values, sizeof(l.values));
        archive.read(l.kind);
        archive.read(l.value);
        archive.read(l.material);
    });
    read_object_list(archive, a, r.lod_objects, LOD_BYTES,
                     [&](UnitLodObjectDesc &lod) { read_lod_object(archive, lod); });
    read_object_list(archive, a, r.terrains, TERRAIN_BYTES,
                     [&](UnitTerrainDesc &t) { read_terrain(archive, r, t); });
    // Joints and movers are held by value and are not entered in the object table, so they take up
    // no reference index.
    r.joints.resize(read_count(archive, JOINT_BYTES));
    for (JointDesc &j : r.joints)
        j.serialize(archive);
    r.movers.resize(read_count(archive, MOVER_BYTES));
    for (MoverDesc &m : r.movers)
        m.serialize(archive);
    r.keyed_texts.resize(read_count(archive, KEYED_TEXTS_BYTES));
    for (UnitKeyedTexts &k : r.keyed_texts) {
        archive.read(k.key);
        archive.read_string(k.first);
        archive.read_string(k.second);
    }
    archive.read(r.has_animation);
    archive.read_string(r.state_machine);
    archive.read(r.script_data);
    read_index_lists(archive, r.visibility_groups);
    archive.read(r.flow_data);
    archive.read(r.flow_instance_data);
    archive.read(r.geometry_extra);
    // Needs the geometry list, which was read at the start, to check the geometry indices.
    check_geometry_extra(r);
    {
        // Present in the data but of no use to the engine.
        Array<u8> reserved(a);
        // Still has to be read, since that moves the archive on to the physics scene; the bytes
        // are dropped at the end of the block.
        archive.read(reserved);
    }
    archive.read(r.physics_scene);
    check_physics_scene(r);
    check_flow(r);
    archive.read(r.default_material);
    r.materials.resize(read_count(archive, MATERIAL_ENTRY_BYTES));
    for (UnitMaterialEntry &m : r.materials) {
        archive.read(m.slot);
        archive.read(m.material);
    }
    archive.read(r.data_block_e);
    read_object_list(archive, a, r.vehicles, VEHICLE_BYTES,
                     [&](VehicleResource &v) { v.serialize(archive); });
    check_vehicles(r);
    archive.read(r.bones);
}

} // namespace unit_resource
} // namespace tarrowen
