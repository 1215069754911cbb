// Loads arbitrary bytes as a compiled unit and, when the load accepts them, brings the unit online
// and offline and destroys it. Invalid data must end in the reader's fatal error (the exit hook
// turns it into an exception here), never in an out-of-bounds access, an allocation that the data
// cannot back, or, for an accepted unit, a leak.
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_callbacks.h"
#include "engine/geometry/mesh_geometry.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/draining_physics.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Terrains hold their 16 layers in place (8 KiB for 56 bytes), and arrays take room for 10
    // elements more than twice what they held.
    test::BoundedAllocator a(160 * size + 65536);
    bool accepted = false;
    try {
        InputArchive archive = test::archive_over(a, data, size);
        UnitResource *unit = unit_resource::load(nullptr, archive, a, nullptr);
        test::DrainingPhysics physics;
        unit_resource::make_physics_objects(*unit, physics);
        // Every bound extra block lies inside the table.
        for (MeshGeometry *g : unit->mesh_geometries) {
            const u8 *extra = static_cast<const u8 *>(g->extra_data);
            if (extra && (extra < unit->geometry_extra.data() ||
                          extra >= unit->geometry_extra.data() + unit->geometry_extra.size()))
                __builtin_trap();
        }
        unit_resource::release_physics_objects(*unit);
        unit_resource::destroy(unit, a, nullptr, nullptr);
        accepted = true;
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (accepted && a.live != 0) __builtin_trap();
    return 0;
}
