// Arbitrary bytes as a compiled render configuration whose generators' modifiers carry the device's
// GPU actions. What the resource's load accepts is read by the three action types: names and mips
// past a record's room are cut, unknown words make an action write nothing, and nothing is read
// outside the block.
#include "application/rendering/render_config_resource.h"
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "foundation/config/const_config_item.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"
#include "support/fuzz_render_config.h"

#include <cstdlib>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64 * size + 65536);
    void *block = test::load_render_config_block(data, size, a);
    if (!block) return 0;
    const ConstConfigItem generators = ConstConfigItem::root(block)["resource_generators"];
    for (u32 g = 0; g < generators.size(); ++g) {
        const ConstConfigItem modifiers = generators.member(g)["modifiers"];
        for (u32 m = 0; m < modifiers.size(); ++m) {
            const ConstConfigItem modifier = modifiers.element(m);
            d3d12_modifier_types::Actions actions(a);
            d3d12_modifier_types::parse(modifier["type"].c_str(), actions, modifier);
            for (const d3d12_modifier_types::Action &e : actions)
                if (e.name_count > d3d12_modifier_types::MAX_NAMES ||
                    e.mip_count > d3d12_modifier_types::MAX_MIPS)
                    abort();
        }
    }
    a.deallocate(block);
    if (a.live != 0) __builtin_trap();
    return 0;
}
