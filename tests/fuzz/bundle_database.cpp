// Reads arbitrary bytes as "bundle_database.data" and looks every package up. Invalid data must end
// in the archive's fatal error (the exit hook turns it into an exception here) or an empty
// database, never in an out-of-bounds access, a leak, or an allocation the data cannot back.
#include "foundation/resource/bundle_database.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The smallest maps take a few KiB whatever the input; beyond that, a small multiple of it.
    test::BoundedAllocator a(64 * size + 4096);
    try {
        BundleDatabase db(a);
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size, a);
        db.read(archive);
        for (const auto &e : db.packages)
            if (db.find_package(e.key) != &e.value) __builtin_trap();
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
