// Any bytes as a bundle-only workshop mod's bundle, read as the mod scan reads it: the bundle is
// checked first, so that empty or damaged data is refused with a warning and never ends the
// process; what passes is read for its contents, description and package lists. Everything comes
// back to the bounded allocator.
#include "foundation/memory/memory_globals.h"
#include "steam/workshop_mod_manager.h"
#include "support/bounded_allocator.h"
#include "support/one_file_system.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64u << 20);
    {
        const char *name = "0123456789abcdef.mod_bundle";
        test::OneFileSystem fs(data, u32(size), name);
        steam::ModManager::ModRecord m(a, "workshop/1");
        m.file_name = name;
        m.stream_name = "0123456789abcdef.stream";
        if (steam::read_bundle_mod(fs, m, a) && m.info.length() > steam::ModManager::MAX_DESCRIPTION)
            __builtin_trap();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
