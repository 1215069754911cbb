// Collections: objects with their serial ids, found by id and released in dependency order.
#include "pxl/pxl_internal.h"
#include "pxl/pxl_serialization.h"

#include <cstring>

namespace physx {

namespace {

// The mask works because slots is a power of two, and the multiplication spreads neighbouring ids
// apart: with 32 slots, id 1 starts at slot 25 and id 2 at slot 18.
PxU32 slot_of(PxSerialObjectId id, PxU32 slots) {
    return PxU32((id * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

} // namespace

// Frees the two arrays and leaves the objects themselves alive.
PxCollection::~PxCollection() {
    pxl_free(objects_);
    pxl_free(slots_);
}

// Probes linearly from the id's home slot until an empty slot proves it absent. The loop ends
// because add keeps the table at most half full. Id 0 means unnamed and is never found.
PxBase *PxCollection::find(PxSerialObjectId id) const {
    if (id == 0 || !count_) return nullptr;
    const PxU32 slots = 2 * capacity_;
    for (PxU32 s = slot_of(id, slots);; s = (s + 1) & (slots - 1)) {
        if (!slots_[s]) return nullptr;
        const Entry &e = objects_[slots_[s] - 1];
        if (e.id == id) return e.object;
    }
}

// Slots hold the entry number plus one, so 0 can mean empty. With a repeated id the later entry
// lands further along the chain, and find returns the earlier one.
void PxCollection::index(PxU32 entry) {
    const PxSerialObjectId id = objects_[entry].id;
    if (!id) return;
    const PxU32 slots = 2 * capacity_;
    PxU32 s = slot_of(id, slots);
    while (slots_[s])
        s = (s + 1) & (slots - 1);
    slots_[s] = entry + 1;
}

bool PxCollection::add(PxBase &object, PxSerialObjectId id) {
    if (count_ == capacity_) {
        const PxU32 grown = capacity_ ? capacity_ * 2 : 16;
        auto *bigger = pxl_alloc_array<Entry>(grown);
        auto *table = pxl_alloc_array<PxU32>(2 * size_t(grown));
        // The old arrays stay untouched until both new ones exist, so a failed add leaves the
        // collection as it was.
        if (!bigger || !table) {
            pxl_free(bigger);
            pxl_free(table);
            return false;
        }
        if (count_) std::memcpy(bigger, objects_, count_ * sizeof(Entry));
        std::memset(table, 0, 2 * size_t(grown) * sizeof(PxU32));
        pxl_free(objects_);
        pxl_free(slots_);
        objects_ = bigger;
        slots_ = table;
        capacity_ = grown;
        // A slot depends on the table size, so growth has to index the entries again.
        for (PxU32 i = 0; i < count_; ++i)
            index(i);
    }
    objects_[count_] = {&object, id};
    index(count_++);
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
            // Joint types are recognised by being numbered from eSPHERICAL_JOINT upwards. Shapes
            // match no pass, as the reader leaves them owned by their actors.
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
