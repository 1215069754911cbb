/*
 * Turns the payload of a material set into named slots and gives each slot a material built from
 * its template. The order is create, then create_materials, after which other code can find a slot
 * and copy its material. Slots and materials are allocated from the manager itself, so they are
 * freed in its destructor while the allocator base still exists.
 */
#include "engine/scene/material_manager.h"

#include "engine/renderer/sorted_search.h"
#include "engine/scene/material.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

MaterialManager::MaterialManager(Allocator &backing)
    : ChildAllocator("MaterialManager", backing, 1), slots(*this), materialised(0) {}

MaterialManager::~MaterialManager() {
    for (MaterialSlot *s : slots) {
        if (s->material) make_delete(*static_cast<Allocator *>(this), s->material);
        make_delete(*static_cast<Allocator *>(this), s);
    }
    slots.set_capacity(0);
}

const char *MaterialManager::read_slots(const void *payload, u32 size) {
    MaterialStreamReader r = {static_cast<const u8 *>(payload), size, 0, nullptr};
    // The smallest slot is 32 bytes: name, both shader ids and four empty counts.
    const u32 n = r.count(32, "the slot count runs past the payload");
    slots.reserve(n);
    for (u32 i = 0; i < n && !r.error; ++i) {
        MaterialSlot *s =
            make_new<MaterialSlot>(*static_cast<Allocator *>(this), *static_cast<Allocator *>(this));
        // The slot joins the array before it is read, so the destructor frees it even when its
        // data turns out damaged.
        slots.push_back(s);
        s->name = r.u32_value();
        r.read_template(s->material_template);
    }
    return r.error;
}

MaterialManager *MaterialManager::create(const void *payload, u32 size, Allocator &a, u64 resource_name) {
    MaterialManager *m = make_new<MaterialManager>(a, a);
    // The error text is a string literal and stays valid after the manager is deleted.
    if (const char *error = m->read_slots(payload, size)) {
        make_delete(a, m);
        fatal_error("Material set %s is damaged: %s", IdString64(resource_name).to_string(), error);
    }
    return m;
}

void MaterialManager::create_materials(MaterialManager &m, ResourceManager *resource_manager,
                                       const void *resource_data, u64 resource_name) {
    Allocator &a = m;
    for (MaterialSlot *s : m.slots) {
        Material *material = s->material;
        // On later calls the existing Material objects are refreshed in place, so pointers to them
        // stay valid.
        if (!m.materialised || !material) {
            material = make_new<Material>(a, a, resource_manager);
            material->lock_key = reinterpret_cast<u64>(resource_data);
            material->resource_name = resource_name;
        }
        material->name = s->name;
        Material::set_template(*material, &s->material_template, resource_manager);
        s->material = material;
    }
    m.materialised = 1;
}

MaterialSlot *MaterialManager::find(u32 name) {
    // The binary search relies on the slots being in ascending name order. It gives the first name
    // not below the one sought, possibly one past the end, so both conditions are checked.
    const u32 i =
        lower_bound_by_key(slots.data(), slots.size(), name, [](const MaterialSlot *s) { return s->name; });
    return i < slots.size() && slots[i]->name == name ? slots[i] : nullptr;
}

} // namespace tarrowen
