// Reads the input as a compiled shader library (first byte even) or library group (odd). A
// damaged resource must end in the fatal error (the exit hook turns it into an exception here),
// never in a read outside the data, a leak or an allocation the data cannot back.
#include "application/rendering/shader_library.h"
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
    if (size < 1 || size > (1u << 20)) return 0;
    const bool group = data[0] & 1;
    test::BoundedAllocator a(64 * size + 4096);
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data + 1, u32(size - 1));
        InputArchive archive(buffer, 0, size - 1, a);
        buffer.release();
        const IdString64 name(u64(1));
        if (group) {
            shader_library::destroy_group(
                nullptr, shader_library::load_group(nullptr, &name, archive, a, nullptr), a, nullptr);
        } else {
            shader_library::destroy_library(
                nullptr, shader_library::load_library(nullptr, &name, archive, a, nullptr), a, nullptr);
        }
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        a.free_all();
        return 0;
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
