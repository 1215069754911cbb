// Loads arbitrary bytes as a compiled "mouse_cursor" resource (first byte even) or "blend_set"
// resource (odd), the rest being the data. Damaged data must end in the load's fatal error (the
// exit hook turns it into an exception here), never in a read past the data or a leak.
#include "engine/renderer/blend_set.h"
#include "engine/renderer/mouse_cursor.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool cursor = (data[0] & 1) == 0;
    test::BoundedAllocator a(size + 4096);
    {
        void *resource = nullptr;
        try {
            InputArchive archive = test::archive_over(a, data + 1, size - 1);
            const IdString64 name("fuzz");
            resource = cursor ? mouse_cursor_resource::load(nullptr, &name, archive, a, nullptr)
                              : blend_set_resource::load(nullptr, &name, archive, a, nullptr);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
        }
        if (cursor)
            mouse_cursor_resource::unload(nullptr, resource, a, nullptr);
        else
            blend_set_resource::unload(nullptr, resource, a, nullptr);
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
