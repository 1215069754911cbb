// Loads arbitrary bytes as a compiled scene and, when the load accepts them, brings the scene
// online and offline and destroys it. Invalid data must end in the readers' fatal error (the exit
// hook turns it into an exception here), never in a hang, an out-of-bounds access, an allocation
// that the data cannot back, or, for an accepted scene, a leak.
#include "engine/physics/physics_mesh_factory.h"
#include "engine/scene_resource/scene_resource.h"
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
    // A mesh geometry is a few hundred bytes for the 8 bytes of its record head, and arrays take
    // room for 10 elements more than twice what they held.
    test::BoundedAllocator a(128 * size + 16384);
    bool accepted = false;
    try {
        InputArchive archive = test::archive_over(a, data, size);
        SceneResource *scene = scene_resource::load(nullptr, archive, a, nullptr);
        test::DrainingPhysics factory;
        scene_resource::bring_online(factory, *scene);
        scene_resource::bring_offline(*scene);
        scene_resource::destroy(scene, a, nullptr);
        accepted = true;
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (accepted && a.live != 0) __builtin_trap();
    return 0;
}
