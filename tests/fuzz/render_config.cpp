// Arbitrary bytes as a compiled render configuration. The resource's load must accept the block or
// refuse it with its fatal error (the exit hook turns it into an exception here). An accepted block
// is walked whole, and its render settings, shader pass flags, global resources, layer
// configurations and viewports' resources are read as the render interface reads them: each is
// built or refused by a fatal error, never read outside the data, leaked or allocated beyond what
// the data can back.
#include "application/rendering/render_config_resource.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/renderer/viewport.h"
#include "foundation/config/const_config_item.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"
#include "support/fuzz_render_config.h"

#include <cstring>

using namespace tarrowen;

namespace {

// Every item through every accessor; the sum keeps the reads from being optimised away.
u32 walk(ConstConfigItem item) {
    u32 sum = item.type + item.to_bool() + u32(item.to_integer()) + u32(strlen(item.c_str()));
    sum += item.to_float() != 0.0f;
    for (u32 i = 0; i < item.size(); ++i) {
        if (item.type == ConstConfigItem::ARRAY) {
            sum += walk(item.element(i));
        } else {
            sum += walk(item.member(i));
            // Lookups by key search linearly: a few are enough to reach every key compare.
            if (i < 8) sum += item[item.member_key(i)].type;
        }
    }
    return sum;
}

void read_as_the_render_interface(Allocator &a, ConstConfigItem root) {
    render_settings::load(render_globals::settings(), root["render_settings"]);
    render_settings::load(render_globals::caps(), root["win_caps"]);
    render_globals::shader_pass_flags().load(root["shader_pass_flags"]);
    RenderResourceSet global(a);
    global.load_resources(root["global_resources"], nullptr, nullptr, nullptr);
    LayerManager layers(a);
    layers.load(root["layer_configs"]);
    const ConstConfigItem viewports = root["viewports"];
    for (u32 i = 0; i < viewports.size(); ++i) {
        ViewportTemplate t(a);
        ViewportTemplate::load(t, viewports.member(i), &global);
        t.resources.unload();
    }
    global.unload();
}

} // namespace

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
    const ConstConfigItem root = ConstConfigItem::root(block);
    volatile u32 sum = walk(root);
    (void)sum;
    render_globals::init(a);
    bool refused = false;
    try {
        read_as_the_render_interface(a, root);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        refused = true;
    }
    render_globals::shutdown();
    a.deallocate(block);
    if (!refused && a.live != 0) __builtin_trap();
    a.free_all(); // what a refused part had made
    return 0;
}
