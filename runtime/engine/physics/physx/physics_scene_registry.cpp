/*
 * Loads binary PhysX collections and shares one copy of a scene's common part among its instances.
 * acquire either counts up an existing entry or reads the part, overrides its materials and stores
 * it with a count of 1; release counts down and frees it at zero. The two maps use the same key
 * and change together, so a key with a count also has a collection. read and free serve instance
 * parts too, whose blocks the caller keeps.
 */
#include "engine/physics/physx/physics_scene_registry.h"

#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_scene.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

using namespace physx;

PhysicsSceneRegistry::PhysicsSceneRegistry(Allocator &a, PxPhysics &physics)
    : allocator(&a), physics(&physics), serialization(PxSerialization::createSerializationRegistry(physics)),
      shared(a), references(a) {
    TW_ASSERT(serialization, "The physics layer gave no serialization registry");
}

PhysicsSceneRegistry::~PhysicsSceneRegistry() {
    serialization->release();
}

PxCollection *PhysicsSceneRegistry::read(const u8 *bytes, u32 size, const PxCollection *external,
                                         void *&block) {
    block = allocator->allocate(size ? size : 1, 128).pointer;
    // PhysX builds the objects inside the block it is given, so it gets a private copy. The loaded
    // bytes stay as they were and can be read again for the next instance.
    memcpy(block, bytes, size);
    PxCollection *c = PxSerialization::createCollectionFromBinary(block, size, *serialization, external);
    if (!c) {
        allocator->deallocate(block);
        block = nullptr;
    }
    return c;
}

void PhysicsSceneRegistry::free(PxCollection *collection, void *block) {
    PxCollectionExt::releaseObjects(*collection);
    collection->release();
    // The objects live in this block, so it goes last, after they and the collection have been
    // released.
    allocator->deallocate(block);
}

void PhysicsSceneRegistry::apply_material_overrides(const PhysicsScene &scene, PxCollection &collection,
                                                    IdString64 unit_resource) {
    const u32 table = scene.trailer(physics_scene::MATERIAL_OVERRIDES);
    const u32 count = scene.trailer(physics_scene::MATERIAL_OVERRIDE_COUNT);
    // Every material is found before any is changed.
    for (u32 i = 0; i < count; ++i) {
        const u32 id = scene.word(table + i * physics_scene::OVERRIDE_BYTES);
        PxBase *found = collection.find(id);
        if (!found || !found->is<PxMaterial>())
            TW_ERROR("The physics scene of `%s` overrides material %u, which its shared part does not hold",
                     unit_resource.to_string(), id);
    }
    const PhysicsProperties *properties = physics_properties::current();
    for (u32 i = 0; i < count; ++i) {
        const u32 at = table + i * physics_scene::OVERRIDE_BYTES;
        const PhysicsMaterialTemplate t = properties
                                              ? properties->material_template(IdString32(scene.word(at + 4)))
                                              : physics_properties::DEFAULT_MATERIAL;
        // The lookup needs no null test because the first loop stopped on an id that is missing or
        // not a material. The word at the entry's start is the material's id, the one 4 bytes on
        // its template name.
        PxMaterial &m = *collection.find(scene.word(at))->is<PxMaterial>();
        m.setStaticFriction(t.static_friction);
        m.setDynamicFriction(t.dynamic_friction);
        m.setRestitution(t.restitution);
        m.setFrictionCombineMode(pxcombinemode(t.friction_combine_mode));
        m.setRestitutionCombineMode(pxcombinemode(t.restitution_combine_mode));
    }
}

PxCollection &PhysicsSceneRegistry::acquire(const PhysicsScene &scene, IdString64 unit_resource) {
    const u8 *key = scene.data + scene.trailer(physics_scene::SHARED_OFFSET);
    const u32 counted = references.find(key);
    if (counted != HASH_MAP_END && references.entries[counted].value > 0) {
        ++references.entries[counted].value;
        return *shared.entries[shared.find(key)].value.collection;
    }
    void *block;
    PxCollection *c = read(key, scene.trailer(physics_scene::SHARED_SIZE), nullptr, block);
    if (!c)
        TW_ERROR("The physics layer refused the shared part of the physics scene of `%s`",
                 unit_resource.to_string());
    // Done once per read and before the collection is handed out, so later acquirers get the
    // materials already changed. The materials are shared: an override reaches all instances of
    // this data.
    apply_material_overrides(scene, *c, unit_resource);
    shared[key] = {c, block};
    references[key] = 1;
    return *c;
}

void PhysicsSceneRegistry::release(const PhysicsScene &scene) {
    const u8 *key = scene.data + scene.trailer(physics_scene::SHARED_OFFSET);
    const u32 counted = references.find(key);
    if (counted == HASH_MAP_END) return;
    // With two instances of the same data the count goes 1, 2, then 1 on the first release, which
    // returns here; the second reaches 0 and frees the part.
    if (--references.entries[counted].value > 0) return;
    const Shared s = shared.entries[shared.find(key)].value;
    free(s.collection, s.block);
    shared.remove(key);
    references.remove(key);
}

} // namespace tarrowen
