// Loads arbitrary bytes as a compiled entity resource and, when the load accepts them, spawns it
// with the debug-name, tag and data components registered. Damaged data must end in the load's or
// a spawn callback's fatal error (the exit hook turns it into an exception here), never in a read
// past the data; an accepted resource leaves nothing behind once the managers are gone.
#include "application/entity/entity_resource.h"
#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/tag_component.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The spawner's scratch memory is the thread's temp memory.
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64 * size + (1u << 20));
    {
        EntityManager entities(a);
        EntitySpawner spawner(a, entities);
        DebugNameComponent names(a, entities);
        names.allocate(256);
        TagComponent tags(a, entities);
        DataComponentManager values(a, entities);
        values.allocate(256);
        names.register_types(spawner);
        tags.register_types(spawner);
        values.register_types(spawner);
        void *resource = nullptr;
        try {
            InputArchive archive = test::archive_over(a, data, size);
            const IdString64 name("fuzz");
            resource = entity_resource::load(nullptr, &name, archive, a, nullptr);
            spawner.spawn(resource, &a);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
        }
        a.deallocate(resource);
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
