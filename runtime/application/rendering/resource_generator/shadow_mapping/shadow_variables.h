#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

class ShaderData;
class RenderMaterial;

namespace resource_generator {

// The shading-environment variables the shadow modifiers read and publish. Matrices go into the
// store transposed: it keeps columns where the engine keeps rows.
namespace shadow_variables {

Matrix4x4 transposed(const Matrix4x4 &m);
// Declares a single variable unless one of the name and class exists (the caller lays out after).
void declare(ShaderData &data, u32 klass, u32 name);
// The variable's value of the class, or null when the store has none.
u8 *find(ShaderData &data, u32 klass, u32 name);
// Writes when the variable exists; false otherwise.
bool write(ShaderData &data, u32 klass, u32 name, const void *value, u32 bytes);
bool write_matrix(ShaderData &data, u32 name, const Matrix4x4 &m);
// Sets the matrix in every shader context of the material that declares it (transposed as well).
void set_material_matrix(RenderMaterial &material, u32 name, const Matrix4x4 &m);

} // namespace shadow_variables

} // namespace resource_generator

} // namespace tarrowen
