// Runs arbitrary bytes as a shader condition program over the renderer's named conditions. Broken
// programs must end in a status, never in a read outside the program or the 32-entry stack, or in
// a program that never stops.
#include "engine/renderer/condition_program.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/shader_conditions.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {
Array<ConditionFunctionEntry> *entries = nullptr;
ConditionFunctionTable table;
ConditionScope scope;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    render_globals::init(a);
    render_settings &settings = render_globals::settings();
    settings.entries.resize(3);
    settings.entries[0] = {{render_settings::NONE, {}}, IdString32("on").id()};
    settings.entries[0].value.set_bool(true);
    settings.entries[1] = {{render_settings::NONE, {}}, IdString32("level").id()};
    settings.entries[1].value.set_float(2.0f);
    settings.entries[2] = {{render_settings::NONE, {}}, IdString32("quality").id()};
    settings.entries[2].value.set_string(a, "high");
    std::sort(
        settings.entries.begin(), settings.entries.end(),
        [](const render_settings::Entry &x, const render_settings::Entry &y) { return x.name < y.name; });
    entries = new Array<ConditionFunctionEntry>(a);
    shader_conditions::add_render_conditions(*entries);
    table = {entries->data(), entries->size(), nullptr};
    scope = {&table, nullptr};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 17)) return 0;
    // Exactly sized copies, so that a read past either end is caught.
    std::vector<u8> program(data, data + size);
    std::vector<u32> stack(ConditionProgram::STACK_SIZE);
    const u64 result = ConditionProgram::evaluate(program.data(), u32(size), stack.data(), scope);
    const u32 status = ConditionProgram::status(result);
    if (status != ConditionProgram::OK && status != ConditionProgram::STACK_FULL &&
        status != ConditionProgram::UNKNOWN_FUNCTION && status != ConditionProgram::UNSUPPORTED_VERSION &&
        status != ConditionProgram::MALFORMED)
        __builtin_trap();
    return 0;
}
