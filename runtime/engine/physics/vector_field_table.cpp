/*
 * Owns a set of vector fields found by a linear search over their ids, and steps them together. A
 * field leaves in two stages: `remove` only unlists it, and `destroy` frees it. Fields still
 * listed are freed with the table.
 */
#include "engine/physics/vector_field_table.h"

namespace tarrowen {

VectorFieldTable::VectorFieldTable(Allocator &backing)
    : allocator("vector_fields", backing), entries(allocator), last_step(0.0f) {}

VectorFieldTable::~VectorFieldTable() {
    for (Entry &e : entries)
        destroy(e.field);
    entries.set_capacity(0);
}

VectorField *VectorFieldTable::create(u32 id) {
    // The first argument holds the field itself, the second is what the field allocates from.
    VectorField *field = make_new<VectorField>(allocator, allocator);
    entries.push_back({id, field});
    return field;
}

VectorField *VectorFieldTable::remove(u32 id) {
    for (u32 i = 0; i < entries.size(); ++i) {
        if (entries[i].id != id) continue;
        VectorField *field = entries[i].field;
        entries[i] = entries.back();
        entries.pop_back();
        return field;
    }
    return nullptr;
}

// Does not touch the entries, so a field still listed would leave a dangling pointer.
void VectorFieldTable::destroy(VectorField *field) {
    make_delete(allocator, field);
}

VectorField *VectorFieldTable::find(u32 id) const {
    for (const Entry &e : entries)
        if (e.id == id) return e.field;
    return nullptr;
}

void VectorFieldTable::update(float dt) {
    last_step = dt;
    for (Entry &e : entries)
        e.field->update(dt);
}

} // namespace tarrowen
