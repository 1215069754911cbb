// Vertex declarations come from the game's mesh data: the Direct3D 11 device turns one into input
// elements, and a channel outside its tables must end in a fatal error naming the declaration,
// never in a read outside the tables or the per-stream offsets.
#include "d3d11_render_device/d3d_shader_pass.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    os::set_message_box_hook([](const char *, const char *, u32) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    VertexDescription d = {};
    memcpy(static_cast<void *>(&d), data, size < sizeof d ? size : sizeof d);
    d.resource = {RenderResource::VERTEX_DESCRIPTION, 9u << 26};
    test::BoundedAllocator a(1u << 20);
    bool fatal = false;
    {
        D3DVertexDeclaration declaration(a);
        try {
            declaration.build_input_elements(d);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
            fatal = true;
        }
        if (!fatal) {
            if (declaration.elements.size() != d.element_count) abort();
            for (const D3D11_INPUT_ELEMENT_DESC &e : declaration.elements)
                if (e.InputSlot > 15 || e.AlignedByteOffset > 16 * 16) abort();
        }
    }
    a.free_all();
    return 0;
}
