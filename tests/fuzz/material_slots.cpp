// Reads a material set's slot stream from the input. Counts and blob lengths past the payload must
// be refused before anything is allocated; a stream that reads must give slots whose templates the
// material conditions and the manager's lookup can walk without leaving the value blob.
#include "engine/scene/material_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/memory_globals.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > 1u << 20) return 0;
    MaterialManager manager(memory_globals::default_allocator());
    if (manager.read_slots(data, u32(size))) return 0;
    for (MaterialSlot *s : manager.slots) {
        u32 names[4] = {};
        u32 n = 0;
        for (const MaterialVariable &v : s->material_template.variables)
            if (n < 4) names[n++] = v.name;
        ShaderConditions::variable_set(names, n, &s->material_template);
        manager.find(s->name);
    }
    return 0;
}
