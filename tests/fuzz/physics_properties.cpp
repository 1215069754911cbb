// Loads arbitrary bytes as compiled physics properties and, when the load accepts them, looks a few
// ids up and destroys the object. Damaged data must end in the reader's fatal error (the exit hook
// turns it into an exception here), never in an out-of-bounds read, an allocation the data cannot
// back, or, for accepted data, a leak.
#include "engine/physics/physics_properties.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Arrays hold at most what the data backs: records are at least as large in memory as on disk.
    test::BoundedAllocator a(4 * size + 4096);
    bool accepted = false;
    try {
        InputArchive archive = test::archive_over(a, data, size);
        const IdString64 name("fuzz");
        auto *p =
            static_cast<PhysicsProperties *>(physics_properties::load(nullptr, &name, archive, a, nullptr));
        for (u32 id : {0u, 1u, 10u, 0xFFFFFFFFu}) {
            p->material_template(IdString32(id));
            p->shape_template(IdString32(id));
            p->actor_template(IdString32(id));
            if (physics_properties::has_collision_filter(*p, IdString32(id)))
                physics_properties::collision_filter(*p, IdString32(id));
        }
        physics_properties::destroy(nullptr, p, a, nullptr);
        accepted = true;
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (accepted && a.live != 0) __builtin_trap();
    return 0;
}
