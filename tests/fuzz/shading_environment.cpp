// Reads the input as a compiled shading_environment resource, binds its textures without a resource
// manager, blends every setting into the default values and destroys it. Damaged counts, sizes or
// indices must end in the fatal error (the exit hook turns it into an exception here), never in a
// read outside the data, a leak or an allocation the data cannot back.
#include "application/rendering/shading_environment_blend.h"
#include "application/rendering/shading_environment_resource.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(8 * size + 4096);
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(buffer, 0, size, a);
        buffer.release();
        const IdString64 name(u64(1));
        auto *r = static_cast<ShadingEnvironmentResource *>(
            shading_environment_resource::load(nullptr, &name, archive, a, nullptr));
        shading_environment_resource::resolve_textures(nullptr, r, &name, nullptr);
        std::vector<u8> values(r->default_block(), r->default_block() + r->block_size);
        for (u32 s = 0; s < r->setting_names.size(); ++s)
            shading_environment::blend_setting(values.data(), r->weights_of(s), r->block(s),
                                               r->variables.data(), r->variables.size(), 0.75f,
                                               r->default_block());
        shading_environment_resource::destroy(nullptr, r, a, nullptr);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        a.free_all();
        return 0;
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
