// Adds a shader whose layout numbers and default-value table come from the input, then draws values
// through an instance of it. A damaged layout or table must end in the shader's fatal error (the
// exit hook throws here), never in a read or write outside the data, the table or a data block.
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

const u32 NAMES[4] = {IdString32("a").id(), IdString32("b").id(), IdString32("c").id(), IdString32("d").id()};

// Takes input words one by one; zeros once it runs out.
struct Words {
    const u8 *data;
    size_t size, at;
    u32 next() {
        u32 v = 0;
        if (at + 4 <= size) memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
};

RenderResourceContext *no_context(void *) {
    return nullptr;
}
void release_nothing(void *, RenderResourceContext *) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    render_globals::init(memory_globals::default_allocator());
    test::throw_fatal_errors();
    os::set_message_box_hook([](const char *, const char *, u32) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 16)) return 0;
    Allocator &a = memory_globals::default_allocator();
    Words w = {data, size, 0};

    // Four contexts, one variable list of up to four variables per buffer context, a data size.
    ShaderDescription d(a);
    d.name = NAMES[0];
    std::vector<std::vector<ShaderVariableDeclaration>> lists;
    for (u32 i = 0; i < 4; ++i) {
        const u32 kind = w.next() % 9, offset = w.next() % 1024;
        d.contexts.push_back({NAMES[i], kind, offset, 0});
        if (kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        std::vector<ShaderVariableDeclaration> vars(w.next() % 5);
        for (ShaderVariableDeclaration &v : vars)
            v = {w.next() % 13, w.next() % 8, NAMES[w.next() % 4], w.next() % 512, w.next() % 64};
        lists.push_back(std::move(vars));
    }
    for (std::vector<ShaderVariableDeclaration> &vars : lists)
        d.buffers.push_back({vars.data(), u32(vars.size()), w.next() % 512, w.next() % 1024});
    d.data_size = w.next() % 2048;
    const size_t table_start = w.at < size ? w.at : size;
    // An exactly sized copy of the table, so that a read past its end is caught.
    std::vector<u8> table(data + table_start, data + size);
    const ShaderDefaultValues defaults = {table.empty() ? nullptr : table.data(), u32(table.size())};

    ShaderManager manager(a);
    const ShaderContextCallbacks callbacks = {nullptr, no_context, release_nothing};
    manager.set_context_callbacks(callbacks);
    try {
        manager.add_shader(d, d.name, defaults, callbacks);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        return 0;
    }
    const ShaderTemplateOption option = {d.name, 0, nullptr, 0};
    const ShaderTemplateEntry entry = {NAMES[1], &option, 1};
    manager.register_template({NAMES[2], &entry, 1});
    ShaderInstance instance(a), again(a);
    manager.find(NAMES[2], instance, nullptr);
    const Matrix4x4 m = {};
    for (u32 name : NAMES) {
        instance.set_matrix4x4(name, m);
        instance.set_vector4(name, {1, 2, 3, 4});
        instance.set_array_scalar(name, w.next() % 16, 1.0f);
        Vector3 v;
        instance.get_vector3(name, v);
    }
    manager.find(NAMES[2], instance, nullptr); // carries every value into a fresh block
    ShaderInstance::release(instance);
    manager.release_template(NAMES[2]);
    manager.remove_shaders(&d, 1, nullptr);
    return 0;
}
