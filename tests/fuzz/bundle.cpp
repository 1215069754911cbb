// Reads arbitrary bytes as a bundle file the way the loader does: the table of contents, then each
// listed resource in table order, preferring the bundle's properties in reverse order, and every
// chosen variant read through. Invalid data must end in a fatal error (the exit hook turns it into
// an exception here), never in a hang, an out-of-bounds access, or an allocation the data cannot
// back.
#include "foundation/resource/bundle.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/network/file_system.h"
#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"
#include "support/one_file_system.h"

#include <cstdlib>
#include <set>

using namespace tarrowen;

namespace {

using MemoryFileSystem = test::OneFileSystem;

void run(Bundle &bundle, Allocator &a) {
    Array<ResourceId> resources(a), common_packages(a);
    HashSet<ResourceId, ResourceIdHash> withheld(a);
    bundle.read_contents(resources, common_packages, withheld);

    PropertyPreferences preferences = {};
    for (u32 i = bundle.properties.size(); i-- > 0 && preferences.count < PropertyPreferences::MAX_IDS;)
        preferences.ids[preferences.count++] = bundle.properties[i];
    bundle.set_property_preferences(preferences);

    static u8 sink[4096];
    for (u32 i = 0; i < resources.size() && i < 4096; ++i) {
        BundleResource r = bundle.find_resource(resources[i].type, resources[i].name);
        while (r.archive.remaining() > 0) {
            const u32 n = r.archive.remaining() < sizeof sink ? u32(r.archive.remaining()) : u32(sizeof sink);
            r.archive.read(sink, n);
        }
    }
    bundle.close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    os::set_message_box_hook([](const char *, const char *, u32) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64u << 20);
    MemoryFileSystem fs(data, u32(size));
    bool fatal = false;
    {
        Bundle bundle(&fs, "b", "s", 1, a);
        try {
            run(bundle, a);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
            fatal = true;
        }
    }
    if (!fatal && a.live != 0) __builtin_trap();
    a.free_all();
    return 0;
}
