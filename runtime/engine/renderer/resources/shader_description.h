#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_context_layout.h"

namespace tarrowen {

// One compiled shader as its resource hands it to the shader manager. The binding table has one
// entry per constant buffer; the manager fills the entries of the shared (kind 1) buffers.
struct ShaderDescription {
    explicit ShaderDescription(Allocator &a)
        : name(0), contexts(a), buffers(a), bindings(a), passes(nullptr), pass_count(0), data_size(0),
          programs(nullptr), pass_key_mode(0) {}

    ShaderContextLayout layout() const {
        return {contexts.data(), contexts.size(), buffers.data(), buffers.size()};
    }

    u32 name;
    Array<ShaderResourceContext> contexts;
    Array<ShaderConstantBufferVariables> buffers; // one per context of kind 0, 1 or 2, in context order
    Array<ConstantBufferDescription> bindings;
    const void *passes; // read by the device when it creates the shader
    u32 pass_count;
    u32 data_size;
    // The passes' compiled programs for the running backend (an array of pass programs), or null;
    // read by the device when it creates the shader.
    const void *programs;
    u32 pass_key_mode; // 1: a draw key's bits 52-54 pick the pass, else bits 0-2
};

// The default-value table of a shader resource: u32 n, u32 count, n x 16 unread bytes, then count
// entries {u32 variable name, u32 type, u32 offset of the value from the table's start}.
struct ShaderDefaultValues {
    const void *data; // may be null
    u32 size;
};

// A named recipe choosing, per context name, the first shader whose condition holds.
struct ShaderTemplateOption {
    u32 shader;
    u32 has_program;
    const void *program; // a condition program of program_size bytes
    u32 program_size;
};
struct ShaderTemplateEntry {
    u32 context;
    const ShaderTemplateOption *options;
    u32 option_count;
};
struct ShaderTemplateDescription {
    u32 name;
    const ShaderTemplateEntry *entries;
    u32 entry_count;
};

} // namespace tarrowen
