#pragma once

#include "engine/renderer/resources/shader_data.h"

namespace tarrowen {

// The variables of one constant buffer of a shader: declarations with offsets relative to the
// buffer, the buffer's size and the offset of its data block in the shader's data.
struct ShaderConstantBufferVariables {
    const ShaderVariableDeclaration *variables;
    u32 count;
    u32 size;
    u32 base_offset;
};

// What the built-in variables read of a shader: its resource contexts and, for every context of
// kind 0, 1 or 2 in context order, its constant buffer's variables.
struct ShaderContextLayout {
    const ShaderResourceContext *contexts;
    u32 context_count;
    const ShaderConstantBufferVariables *buffers;
    u32 buffer_count;
};

} // namespace tarrowen
