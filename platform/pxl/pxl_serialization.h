#pragma once

// Collections of serialized objects (materials, actors with their shapes, joints) in the layer's own
// binary format (README). Objects are named by serial ids; references to objects outside a
// collection resolve through an external collection given at load.
#include "pxl/pxl_joint_types.h"

namespace physx {

using PxSerialObjectId = PxU64;

class PxCollection {
public:
    PxU32 getNbObjects() const { return count_; }
    PxBase &getObject(PxU32 index) const { return *objects_[index].object; }
    // The object with this serial id, or null.
    PxBase *find(PxSerialObjectId id) const;
    // False when the list cannot grow (out of memory).
    bool add(PxBase &object, PxSerialObjectId id = 0);
    // Releases the collection, not its objects.
    void release();

    PxCollection() = default;
    ~PxCollection();

private:
    struct Entry {
        PxBase *object;
        PxSerialObjectId id;
    };
    // Places the entry's id in the id table (open addressing, twice the capacity in slots).
    void index(PxU32 entry);
    Entry *objects_ = nullptr;
    PxU32 count_ = 0, capacity_ = 0;
    PxU32 *slots_ = nullptr; // entry + 1 per slot, 0 for free
};

class PxSerializationRegistry {
public:
    void release();
    PxPhysics &physics() const { return physics_; }
    explicit PxSerializationRegistry(PxPhysics &physics) : physics_(physics) {}

private:
    PxPhysics &physics_;
};

struct PxSerialization {
    static PxSerializationRegistry *createSerializationRegistry(PxPhysics &physics);
    // Reads a collection from a 128-byte aligned block of `size` bytes (PXL takes the size, so that
    // reading stays within the block). Damaged data gives null and an invalid-parameter error;
    // nothing is left behind.
    static PxCollection *createCollectionFromBinary(void *block, PxU32 size,
                                                    PxSerializationRegistry &registry,
                                                    const PxCollection *externalRefs = nullptr);
};

struct PxCollectionExt {
    // Releases every object of the collection (joints first, then actors with their exclusive
    // shapes, then materials); the collection itself stays.
    static void releaseObjects(PxCollection &collection, bool releaseExclusiveShapes = true);
};

} // namespace physx
