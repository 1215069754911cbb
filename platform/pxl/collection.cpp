// Collections: objects with their serial ids, found by id and released in dependency order.
#include "pxl/pxl_internal.h"
#include "pxl/pxl_serialization.h"

#include <cstring>

namespace physx {

PxCollection::~PxCollection() {
    pxl_free(objects_);
}

PxBase *PxCollection::find(PxSerialObjectId id) const {
    if (id == 0) return nullptr;
    for (PxU32 i = 0; i < count_; ++i)
        if (objects_[i].id == id) return objects_[i].object;
    return nullptr;
}

bool PxCollection::add(PxBase &object, PxSerialObjectId id) {
    if (count_ == capacity_) {
        const PxU32 grown = capacity_ ? capacity_ * 2 : 16;
        auto *bigger = pxl_alloc_array<Entry>(grown);
        if (!bigger) return false;
        if (count_) std::memcpy(bigger, objects_, count_ * sizeof(Entry));
        pxl_free(objects_);
        objects_ = bigger;
        capacity_ = grown;
    }
    objects_[count_++] = {&object, id};
    return true;
}

void PxCollection::release() {
    pxl_delete(this);
}

void PxSerializationRegistry::release() {
    pxl_delete(this);
}

PxSerializationRegistry *PxSerialization::createSerializationRegistry(PxPhysics &physics) {
    return pxl_new<PxSerializationRegistry>(physics);
}

void PxCollectionExt::releaseObjects(PxCollection &collection, bool) {
    // Joints hold their actors and shapes hold their materials: release those holders first. Types
    // are read up front, as released objects cannot be asked.
    const PxU32 n = collection.getNbObjects();
    PxU32 *types = pxl_alloc_array<PxU32>(n);
    if (!types) return;
    for (PxU32 i = 0; i < n; ++i)
        types[i] = collection.getObject(i).getConcreteType();
    for (int pass = 0; pass < 3; ++pass)
        for (PxU32 i = 0; i < n; ++i) {
            PxBase &object = collection.getObject(i);
            const PxU32 type = types[i];
            if (pass == 0 && type >= PxConcreteType::eSPHERICAL_JOINT)
                static_cast<PxJoint &>(object).release();
            else if (pass == 1 &&
                     (type == PxConcreteType::eRIGID_STATIC || type == PxConcreteType::eRIGID_DYNAMIC))
                static_cast<PxActor &>(object).release();
            else if (pass == 2 && type == PxConcreteType::eMATERIAL)
                static_cast<PxMaterial &>(object).release();
        }
    pxl_free(types);
}

} // namespace physx
