// Reads arbitrary bytes as a downloaded DDS image, as the URL loader does. Broken data must end in
// an error text, never in the archive's fatal error, an out-of-bounds read, a leak, or an
// allocation the bytes cannot back.
#include "application/application/texture_seam.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The surfaces are copied into the texture: never more than the bytes there are.
    test::BoundedAllocator a(size + 4096);
    {
        RenderResourceContext context(nullptr);
        Texture texture(a, IdString32("fuzz"));
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size, a);
        const char *error = dds::read_image(archive, texture, context);
        if (!error && (texture.data.size() > size || texture.width == 0 || texture.height == 0))
            __builtin_trap();
        if (error && texture.data.size() != 0) __builtin_trap();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
