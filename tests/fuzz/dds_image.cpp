// Loads arbitrary bytes as a compiled texture (a DDS image, a skipped word, the streaming header and
// the category) through the texture type's load, which reads the image with DDSImage::load into
// the resource context's scratch memory; category 1 skips two levels. Damaged data must end in the
// load's fatal error (the exit hook turns it into an exception here), never in a read past the
// data, a leak, or an allocation the bytes cannot back.
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/texture_resource.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    render_globals::init(memory_globals::default_allocator());
    render_globals::set_mip_skip(1, 2);
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // One block holds the surfaces, never more than the bytes; the surface list holds a pointer
    // per surface, and every surface holds a byte at least.
    test::BoundedAllocator a(8 * size + 4096);
    {
        // The context's own stream and handles are not the input's: only its scratch memory is.
        Allocator &fixed = memory_globals::default_allocator();
        RenderResourceHandleAllocator handles(fixed);
        RenderResourceContext context({&fixed, &a}, handles, nullptr);
        void *texture = nullptr;
        try {
            InputArchive archive = test::archive_over(a, data, size);
            const IdString64 name("fuzz");
            texture = texture_resource::load(nullptr, &name, archive, a, &context);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
        }
        if (texture) {
            const DDSImage &t = *static_cast<DDSImage *>(texture);
            if (t.width == 0 || t.height == 0 || t.surfaces.empty()) __builtin_trap();
            texture_resource::unload(nullptr, texture, a, &context);
        }
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
