// Reads arbitrary bytes as a compiled "lua" resource and as a "package" resource through their load
// callbacks. A lua resource that loads must hold the whole chunk its length word claims; the package
// reader must end in the archive's fatal error (the exit hook turns it into an exception here) or a
// package whose lists the data backed, never in an out-of-bounds read or an allocation the data
// cannot back.
#include "application/script/lua_resource.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/package_resource.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>

using namespace tarrowen;

namespace {

void lua(const u8 *data, size_t size, Allocator &a) {
    const IdString64 name("fuzz/chunk");
    InputArchive archive = test::archive_over(a, data, size);
    void *loaded = lua_resource::load(nullptr, &name, archive, a, nullptr);
    if (!loaded) return;
    u32 length;
    memcpy(&length, loaded, 4);
    if (size < lua_resource::HEADER_SIZE || length > size - lua_resource::HEADER_SIZE) __builtin_trap();
    // Lua would read every byte of the chunk: touch them all so that a read past the block shows.
    u32 sum = 0;
    for (u32 i = 0; i < length; ++i)
        sum += static_cast<const u8 *>(loaded)[lua_resource::HEADER_SIZE + i];
    asm volatile("" : : "r"(sum));
    a.deallocate(loaded);
}

void package(const u8 *data, size_t size, Allocator &a) {
    const IdString64 name("fuzz/package");
    InputArchive archive = test::archive_over(a, data, size);
    void *loaded = package_resource::load(nullptr, &name, archive, a, nullptr);
    const PackageResource *p = static_cast<const PackageResource *>(loaded);
    if (u64(p->resources.size() + p->extra.size()) * sizeof(ResourceId) > size) __builtin_trap();
    package_resource::destroy(nullptr, loaded, a, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(4 * size + 4096);
    lua(data, size, a);
    try {
        package(data, size, a);
    } catch (const test::FatalError &) {
        // The half-built package has no owner once the reader gave up.
        error_handler::reset_for_tests();
        a.free_all();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
