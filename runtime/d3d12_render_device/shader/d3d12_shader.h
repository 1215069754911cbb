#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

class d3d12_resource_context;
struct d3d12_shader_object;
struct ShaderPassProgram;

// Fills a shader object: one pass per compiled pass record, in order, with their root signatures.
// `word` identifies the shader in messages.
void create_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &context,
                         const Array<ShaderPassProgram *> &records, u32 word);
// Drops the passes' root-signature references and destroys the passes.
void destroy_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &context);

} // namespace tarrowen
