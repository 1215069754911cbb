#pragma once

#include "application/rendering/render_config_resource.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

namespace tarrowen::test {

// The bytes as the render configuration resource loads them: its block, or null (everything the
// refused load made freed) when its fatal error refused them.
inline void *load_render_config_block(const u8 *data, size_t size, BoundedAllocator &a) {
    const IdString64 name(u64(1));
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(buffer, 0, size, a);
        buffer.release();
        return render_config_resource::load(nullptr, &name, archive, a, nullptr);
    } catch (const FatalError &) {
        error_handler::reset_for_tests();
        a.free_all();
        return nullptr;
    }
}

} // namespace tarrowen::test
