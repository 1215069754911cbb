#pragma once

#include "engine/scene/material_template.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class Material;
class ResourceManager;

struct MaterialSlot {
    explicit MaterialSlot(Allocator &a) : name(0), material_template(a), material(nullptr) {}
    u32 name; // IdString32
    MaterialTemplate material_template;
    Material *material; // null until the set is materialised
};

// The named materials of a material set resource. Slots and materials live on the manager itself,
// a thread-safe allocator "MaterialManager".
class MaterialManager : public ChildAllocator {
public:
    explicit MaterialManager(Allocator &backing);
    ~MaterialManager() override;

    // A manager over the slot stream of a set's payload, allocated from `a`. A stream whose counts
    // or blob lengths run past the payload is fatal, naming the resource.
    static MaterialManager *create(const void *payload, u32 size, Allocator &a, u64 resource_name);
    // Reads the slot stream into the manager; the error of the first read that does not fit, or
    // null.
    const char *read_slots(const void *payload, u32 size);
    // Makes the slots' materials the first time and refreshes their templates and textures after.
    static void create_materials(MaterialManager &m, ResourceManager *resource_manager,
                                 const void *resource_data, u64 resource_name);
    // The slot of the name, or null.
    MaterialSlot *find(u32 name);

    Array<MaterialSlot *> slots; // sorted by name as read
    u8 materialised;
};

} // namespace tarrowen
