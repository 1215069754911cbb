#pragma once

#include "foundation/collection/hash_map.h"
#include "foundation/utility/id_string.h"
#include "pxl/pxl.h"

namespace tarrowen {

class Allocator;
struct PhysicsScene;

// A physics world's shared parts of compiled physics scenes: each is read once, keyed by its
// address in the loaded data, and kept while any scene of that data is instantiated.
class PhysicsSceneRegistry {
public:
    PhysicsSceneRegistry(Allocator &a, physx::PxPhysics &physics);
    // Shared parts still referenced stay as they are.
    ~PhysicsSceneRegistry();
    PhysicsSceneRegistry(const PhysicsSceneRegistry &) = delete;
    PhysicsSceneRegistry &operator=(const PhysicsSceneRegistry &) = delete;

    // The shared collection of the scene's data, read (with its material overrides applied) on
    // first use. A part the physics layer refuses, or an override naming no material of it, is fatal.
    physx::PxCollection &acquire(const PhysicsScene &scene, IdString64 unit_resource);
    // Drops one reference; the last releases the collection and its objects.
    void release(const PhysicsScene &scene);
    // Copies the bytes into a new 128-byte aligned block and reads a collection from it; null (and
    // the block freed) when the layer refuses them.
    physx::PxCollection *read(const u8 *bytes, u32 size, const physx::PxCollection *external, void *&block);
    // Releases a collection's objects, the collection and its block.
    void free(physx::PxCollection *collection, void *block);

    struct Shared {
        physx::PxCollection *collection;
        void *block;
    };

    Allocator *allocator;
    physx::PxPhysics *physics;
    physx::PxSerializationRegistry *serialization;
    HashMap<const u8 *, Shared> shared;
    HashMap<const u8 *, u32> references;

private:
    void apply_material_overrides(const PhysicsScene &scene, physx::PxCollection &collection,
                                  IdString64 unit_resource);
};

} // namespace tarrowen
