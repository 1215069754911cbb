// Reads arbitrary bytes as an installed-content description. Anything must end in an item, a refusal
// or the version error (the exit hook turns it into an exception here), never in an out-of-bounds
// access, a leak, or an allocation the data cannot back.
#include "foundation/resource/dlc_description.h"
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
    test::BoundedAllocator a(4 * size + 4096);
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size, a);
        DLCItem item(a);
        if (dlc_description::read(archive, item) && item.name.length() + item.package.length() + 12 > size)
            __builtin_trap();
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
