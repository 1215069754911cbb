/*
 * Writes entity resource bytes by hand, spawns them through the world's entity spawner and checks
 * the meshes and materials that result. mesh_record encodes one mesh component, spawn wraps the
 * records into a one-entity resource and loads it, and meshes_of and materials_of read the outcome
 * back from the mesh component. Records name scenes and materials by hashed id, so they resolve
 * only to what the fixture's constructor has added to the resource manager. A test must make its
 * world before it spawns.
 */
#include "world_test_support.h"

#include "application/entity/entity_resource.h"
#include "application/entity/mesh_component.h"
#include "application/entity/transform_component.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_resource/scene_resource.h"
#include "game_data/entity_writer.h"
#include "support/captured_log.h"
#include "support/material_resource.h"

#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

const u32 BODY = IdString32("body").id(), MESH = IdString32("mesh").id();

struct MaterialEntry {
    const char *resource;
    u32 slot;
    u32 material;
};

// The argument's type sets the field width, hence the u32 casts at the calls: a 64-bit size_t
// would write 8 bytes and shift what follows.
template <typename T> void put(std::vector<u8> &out, const T &v) {
    const u8 *p = reinterpret_cast<const u8 *>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::vector<u8> mesh_record(u32 mesh_name, std::vector<MaterialEntry> entries) {
    std::vector<u8> out;
    put(out, IdString64("scenes/crate").id());
    put(out, mesh_name);
    put(out, u32(0x10)); // culling flags
    put(out, u32(0));    // the geometry's own object data
    // The fields above take 8 + 4 + 4 + 4 = 20 bytes; zeros fill up to the node name at offset 48.
    // A record without entries is 56 bytes long, and each entry adds 16.
    out.resize(48, 0);
    put(out, u32(0)); // node name: none, node 0
    put(out, u32(entries.size()));
    for (const MaterialEntry &e : entries) {
        put(out, IdString64(e.resource).id());
        put(out, e.slot);
        put(out, e.material);
    }
    return out;
}

// A scene with the mesh "body", a material set of the materials 5 and 9, and a single material.
class WorldMeshEntityTest : public WorldTest {
protected:
    WorldMeshEntityTest()
        : scene(allocator), geometry(allocator), set(allocator), single_material(allocator, nullptr) {
        // add dereferences the type it looks up, so registration comes first; the base constructor
        // has already registered "material".
        resources.register_type("scene");
        resources.register_type("entity");
        scene.mesh_ids.push_back(BODY);
        scene.mesh_skin_ids.push_back(0);
        scene.meshes.push_back(&geometry);
        // Order matters: 5 goes in first, so material name 0 picks it, and 9 lands at
        // set.slots[1], where a test looks for it.
        for (u32 name : {5u, 9u}) {
            MaterialSlot *slot =
                make_new<MaterialSlot>(static_cast<Allocator &>(set), static_cast<Allocator &>(set));
            slot->name = name;
            slot->material =
                make_new<Material>(static_cast<Allocator &>(set), static_cast<Allocator &>(set), nullptr);
            slot->material->name = name;
            set.slots.push_back(slot);
        }
        set.materialised = 1;
        add("scene", "scenes/crate", &scene);
        add("material", "materials/set", &set_resource);
        add("material", "materials/single", &single_resource);
    }
    // The base destructor resets the world too, but only after this class's members are gone; the
    // world must end while the scene, geometry and materials still exist.
    ~WorldMeshEntityTest() override { world.reset(); }
    // Loads n concatenated records as components of entity 0, the only one in the resource, hence
    // the n zero indices. n must match the records in the buffer. The loaded data is freed before
    // returning, so the tests look at the entity without it.
    Entity spawn(const std::vector<u8> &records, u32 n) {
        std::vector<u32> indices(n, 0);
        ArchiveOver in(allocator,
                       entity_resource_bytes({entity_resource::NO_PARENT}, {{MESH, indices, records}}));
        const IdString64 name("entities/crate");
        void *data = entity_resource::load(nullptr, &name, in.archive, allocator, nullptr);
        const Entity e = world->entity_spawner->spawn(data, world.get());
        allocator.deallocate(data);
        return e;
    }
    std::vector<MeshObject *> meshes_of(Entity e) {
        Array<u64> made(allocator);
        world->mesh_component->instances(e, made);
        std::vector<MeshObject *> out;
        // The low 32 bits of an instance handle index the component's arrays.
        for (u64 m : made)
            out.push_back(world->mesh_component->meshes[u32(m)]);
        return out;
    }
    // Linear search by mesh pointer from index 1, so index 0 never matches. Null means not found;
    // callers assert against it before dereferencing.
    const MaterialManager *materials_of(const MeshObject *mesh) {
        for (u32 i = 1; i < world->mesh_component->count; ++i)
            if (world->mesh_component->meshes[i] == mesh) return world->mesh_component->materials[i];
        return nullptr;
    }

    SceneResource scene;
    MeshGeometry geometry;
    MaterialManager set;
    Material single_material;
    MaterialSetResource set_resource{&set};
    SingleMaterialResource single_resource{&single_material};
};

TEST_F(WorldMeshEntityTest, AMeshOnABareEntityHangsOnItsTransformsOneNodeGraph) {
    make_world(false);
    proxy.rendering_enabled = 0; // render ids without render-side twins, which only a render frame frees
    const Entity e = spawn(mesh_record(BODY, {}), 1);
    const std::vector<MeshObject *> meshes = meshes_of(e);
    ASSERT_EQ(meshes.size(), 1u);
    TransformComponent &transforms = *world->transform_component;
    const u32 t = transforms.lookup(e);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(meshes[0]->scene_graph, transforms.scene_graph[t]);
    EXPECT_EQ(meshes[0]->node, 0u);
    EXPECT_EQ(meshes[0]->culling_flags, 0x10u);
    ASSERT_NE(materials_of(meshes[0]), nullptr);
    EXPECT_TRUE(materials_of(meshes[0])->slots.empty());
}

// Six entries go in and three slots come out. The others fail in three ways: a resource that is
// not loaded, a single material instead of a set, and name 77, which the set lacks.
TEST_F(WorldMeshEntityTest, MaterialEntriesPickFromSetsAndLogWhatTheyCannot) {
    make_world(false);
    proxy.rendering_enabled = 0;
    CapturedLog log;
    const Entity e = spawn(mesh_record(BODY, {{"materials/set", 30, 9},
                                              {"materials/set", 20, 0},
                                              {"materials/set", 20, 5},
                                              {"materials/missing", 40, 5},
                                              {"materials/single", 41, 5},
                                              {"materials/set", 42, 77}}),
                           1);
    const std::vector<MeshObject *> meshes = meshes_of(e);
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_NE(materials_of(meshes[0]), nullptr);
    const MaterialManager &m = *materials_of(meshes[0]);
    ASSERT_EQ(m.slots.size(), 3u);
    EXPECT_EQ(m.slots[0]->name, 20u); // sorted, both 20s kept
    EXPECT_EQ(m.slots[1]->name, 20u);
    EXPECT_EQ(m.slots[2]->name, 30u);
    // Both entries for slot 20 resolve to material 5, so this holds whichever of them sorts first.
    EXPECT_EQ(m.slots[0]->material->name, 5u); // material name 0: the set's first
    EXPECT_EQ(m.slots[2]->material->name, 9u);
    EXPECT_NE(m.slots[2]->material, set.slots[1]->material); // a copy
    EXPECT_THAT(log.text, HasSubstr("Cannot get material resource `#ID["));
    EXPECT_THAT(log.text, HasSubstr("is not a material set"));
    EXPECT_THAT(log.text, HasSubstr("Did not find material"));
}

TEST_F(WorldMeshEntityTest, TheEntitysMeshesGoWithItAtOnceAndAMissingMeshMakesNone) {
    make_world(false);
    proxy.rendering_enabled = 0;
    CapturedLog log;
    std::vector<u8> records = mesh_record(BODY, {});
    const std::vector<u8> missing = mesh_record(IdString32("lid").id(), {});
    const std::vector<u8> second = mesh_record(BODY, {{"materials/set", 20, 0}});
    records.insert(records.end(), missing.begin(), missing.end());
    records.insert(records.end(), second.begin(), second.end());
    // The middle record names a mesh the scene lacks; it is skipped without stopping the third.
    const Entity e = spawn(records, 3);
    EXPECT_EQ(meshes_of(e).size(), 2u);
    EXPECT_THAT(log.text, HasSubstr(IdString32("lid").to_string()));
    EXPECT_THAT(log.text, HasSubstr(IdString64("scenes/crate").to_string()));
    // No world update runs before the check, so destroy itself has to remove the meshes.
    entities.destroy(e);
    EXPECT_TRUE(meshes_of(e).empty());
}

} // namespace
} // namespace tarrowen::test
