// Reads a shader data block from the input: the header check, then the template and program-set
// sections through their archives, then the backend filtering, linking and pass resolution. Damaged
// data must end in the fatal error (the exit hook turns it into an exception here), never in a read
// outside the block, a hang, a leak or an allocation the data cannot back.
#include "application/rendering/shader_resource.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    render_globals::init(memory_globals::default_allocator());
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Every record the sections hold takes at least a few bytes; nested arrays start with room for
    // ten elements.
    test::BoundedAllocator a(64 * size + 4096);
    u8 *block = static_cast<u8 *>(a.allocate(size ? size : 1, 16).pointer);
    memcpy(block, data, size);
    LayerManager layers(a);
    try {
        shader_resource::check_block(block, u32(size), "shader", IdString64(u64(1)));
        Array<ShaderTemplate *> templates(a);
        Array<ShaderProgramSet *> sets(a);
        {
            u32 words[12];
            memcpy(words, block, sizeof words);
            SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, block, u32(size));
            InputArchive t(buffer, words[shader_resource::TEMPLATES / 4],
                           words[shader_resource::TEMPLATES_SIZE / 4], a);
            shader_block::read_templates(t, a, templates);
            InputArchive s(buffer, words[shader_resource::PROGRAM_SETS / 4],
                           words[shader_resource::PROGRAM_SETS_SIZE / 4], a);
            shader_block::read_program_sets(s, a, sets);
            buffer.release();
        }
        shader_block::prepare(a, templates, sets, layers);
        shader_block::free_templates(a, templates);
        shader_block::free_program_sets(a, sets);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        a.free_all();
        return 0;
    }
    layers.configurations.set_capacity(0);
    a.deallocate(block);
    if (a.live != 0) __builtin_trap();
    return 0;
}
