/*
 * Finds, declares and writes values in a shader data store by class and name. Writes to the store
 * go through find, so a store that is not finalized, or has no such variable, is left untouched
 * and the caller gets false.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_variables.h"

#include "engine/renderer/resources/shader_data.h"
#include "engine/scene/render_material.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace shadow_variables {

Matrix4x4 transposed(const Matrix4x4 &m) {
    Matrix4x4 t;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            t.m[c][r] = m.m[r][c];
    return t;
}

void declare(ShaderData &data, u32 klass, u32 name) {
    data.add_variable({klass, 1, name, ShaderVariable::NO_OFFSET, 0});
}

u8 *find(ShaderData &data, u32 klass, u32 name) {
    // Without a finalized layout a variable has no settled place for its value, so nothing is
    // found.
    if (!data.finalized) return nullptr;
    const ShaderClassRange range = data.classes[klass];
    // The search covers just the range of the class, so a variable with the same name in another
    // class is not returned.
    const i32 at = data.find(name, range.first, range.count);
    return at >= 0 ? data.value(u32(at)) : nullptr;
}

bool write(ShaderData &data, u32 klass, u32 name, const void *value, u32 bytes) {
    u8 *p = find(data, klass, name);
    if (p) memcpy(p, value, bytes);
    return p != nullptr;
}

bool write_matrix(ShaderData &data, u32 name, const Matrix4x4 &m) {
    const Matrix4x4 t = transposed(m);
    return write(data, SHADER_MATRIX4X4, name, &t, sizeof t);
}

void set_material_matrix(RenderMaterial &material, u32 name, const Matrix4x4 &m) {
    material.instance.set_matrix4x4(name, m); // the instance transposes
}

} // namespace shadow_variables

} // namespace resource_generator

} // namespace tarrowen
