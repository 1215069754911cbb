#pragma once

#include "engine/physics/vector_field.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

// A world's vector fields by id, advanced once a frame. The fields, their effects and the table's
// own arrays live in its allocator "vector_fields".
class VectorFieldTable {
public:
    explicit VectorFieldTable(Allocator &backing);
    ~VectorFieldTable();
    VectorFieldTable(const VectorFieldTable &) = delete;
    VectorFieldTable &operator=(const VectorFieldTable &) = delete;

    // A new empty field under the id; an id may be entered more than once.
    VectorField *create(u32 id);
    // Takes the first entry with the id out (the last entry moves into its place) and hands its field
    // to the caller, who frees it with `destroy`; null when no entry has the id.
    VectorField *remove(u32 id);
    // Frees a field that `remove` handed out.
    void destroy(VectorField *field);
    // The field of the first entry with the id, or null.
    VectorField *find(u32 id) const;
    // Advances every field by the step.
    void update(float dt);
    u32 count() const { return entries.size(); }
    // No range check: callers stay below `count`.
    VectorField *field(u32 index) const { return entries[index].field; }

    struct Entry {
        u32 id;
        VectorField *field;
    };

    ChildAllocator allocator;
    Array<Entry> entries;
    float last_step;
};

} // namespace tarrowen
