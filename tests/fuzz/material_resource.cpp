// Reads the input as a compiled material resource (rendering off: an embedded shader block is kept
// as bytes), resolves it without a resource manager and destroys it. A damaged header or material
// data must end in the fatal error (the exit hook turns it into an exception here), never in a
// read outside the payload, a leak or an allocation the data cannot back.
#include "application/rendering/material_resource.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64 * size + 4096);
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(buffer, 0, size, a);
        buffer.release();
        const IdString64 name(u64(1));
        void *block = material_resource::load(nullptr, &name, archive, a, nullptr);
        material_resource::resolve(nullptr, block, &name, nullptr);
        material_resource::destroy(nullptr, block, a, nullptr);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        a.free_all();
        return 0;
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
