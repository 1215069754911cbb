/*
 * Keeps the render side of a material: texture handles, pass flags and a shader instance chosen by
 * a shader name together with condition functions. Construction copies the source material, and
 * later changes arrive through apply_record, which either stores a value directly or changes what
 * the shader is chosen by and resolves again. Resolving hands the shader manager a chain of
 * condition tables, the template's two conditions first and the material's own functions after
 * them. Construction and setup() then write the template's default values into the instance.
 */
#include "engine/scene/render_material.h"

#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/material_records.h"
#include "foundation/utility/error_context.h"

#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

namespace {

// The first element of a variable's default value, or null when the descriptor points outside
// the blob (resource data is not trusted).
const u8 *value_of(const MaterialTemplate &t, const MaterialVariable &v, u64 bytes) {
    // The sum is made in 64 bits because the offset is 32-bit data: offset 0xFFFFFFF0 plus 32
    // bytes would wrap to 16 in 32 bits and pass the test.
    if (u64(v.offset) + bytes > t.values.size()) return nullptr;
    return t.values.data() + v.offset;
}

// The condition tables live on this stack frame, so the chain is valid only during find(). Without
// a shader manager the instance stays as it was.
void resolve(RenderMaterial &m, ShaderManager *shader_manager) {
    if (!shader_manager) return;
    ShaderConditions conditions(m.material_template);
    const ConditionFunctionTable own = {m.functions.data(), m.functions.size(), nullptr};
    conditions.node.next = &own;
    shader_manager->find(m.shader, m.instance, &conditions.node);
}

} // namespace

// `node` points at this object's own `entries`, which is why copying is deleted: a copied node
// would still point into the source object. The const_cast only fits the template into the entry's
// void pointer; variable_set turns it back to const.
ShaderConditions::ShaderConditions(const MaterialTemplate *t) : count(2) {
    void *user = const_cast<MaterialTemplate *>(t);
    entries[0] = {IdString32("is_any_material_variable_set").id(), variable_set, user};
    entries[1] = {IdString32("is_material_variable_set").id(), variable_set, user};
    node = {entries, count, nullptr};
}

// Tests raw 32-bit words, not numbers, so a default of -0.0f (0x80000000) counts as set. Names the
// template does not have, a null template and an empty argument list all give 0.
u32 ShaderConditions::variable_set(const u32 *arguments, u32 count, void *material_template) {
    const MaterialTemplate *t = static_cast<const MaterialTemplate *>(material_template);
    if (!t) return 0;
    for (u32 i = 0; i < count; ++i)
        for (const MaterialVariable &v : t->variables) {
            if (v.name != arguments[i]) continue;
            // An array counts as a whole, so one non-zero element is enough; a count of 0 means a
            // single element. With a 16-byte type and count 3 this is 48 bytes, scanned as 12
            // words.
            const u64 bytes = u64(MaterialTemplate::type_size(v.type)) * (v.count ? v.count : 1);
            const u8 *value = value_of(*t, v, bytes);
            // A value that reaches past the blob comes back null and reads as not set.
            for (u64 w = 0; value && w < bytes / 4; ++w)
                if (load_unaligned<u32>(value, u32(w * 4))) return 1;
        }
    return 0;
}

// `functions` is still empty here, so the first resolve sees only the template's two conditions.
// Names and handles are parallel arrays: entry i of one belongs to entry i of the other.
RenderMaterial::RenderMaterial(Allocator &a, const Material &material, ShaderManager *shader_manager)
    : RenderObject(Material::class_id), functions(a), texture_names(a), texture_handles(a),
      shader(material.shader), name(material.name), instance(a), pass_flags(material.pass_flags),
      material_template(material.material_template) {
    for (const MaterialTexture &t : material.textures) {
        texture_names.push_back(t.variable);
        texture_handles.push_back(texture_handle(t.texture));
    }
    // A deferred shader skips only the lookup; the template's constants are still set below.
    if (!material.defer_shader) resolve(*this, shader_manager);
    if (material_template) apply_template_constants(*this, *material_template);
}

// The scopes put the material and shader names into the error context while the instance is
// released.
RenderMaterial::~RenderMaterial() {
    ErrorContextScope material_name("MaterialName", IdString32(name));
    ErrorContextScope shader_name("ShaderName", IdString32(shader));
    ShaderInstance::release(instance);
}

void RenderMaterial::refresh_shader(RenderMaterial &m, ShaderManager *shader_manager) {
    resolve(m, shader_manager);
}

// A null template clears the material's template but leaves its shader name alone. With `keep`
// set, `first` is not read at all. Entries are copied one by one, so the tables may live on the
// caller's stack, but the user pointers inside the entries are copied as they are.
void RenderMaterial::setup(RenderMaterial &m, ShaderManager *shader_manager, const MaterialTemplate *t,
                           const ConditionFunctionTable *first, u32 keep) {
    m.material_template = t;
    if (t) m.shader = t->shader();
    if (!keep) {
        m.functions.clear();
        for (const ConditionFunctionTable *n = first; n; n = n->next)
            for (u32 i = 0; i < n->count; ++i)
                m.functions.push_back(n->entries[i]);
    }
    // Must follow the changes above, since resolving reads the shader name, the template and the
    // functions.
    resolve(m, shader_manager);
    if (t) apply_template_constants(m, *t);
}

void RenderMaterial::apply_template_constants(RenderMaterial &m, const MaterialTemplate &t) {
    apply_template_constants(m.instance, t);
}

// Only the first element of an array variable is set, because the size asked for is that of one
// element. A variable whose value lies outside the blob is skipped and the rest still apply.
void RenderMaterial::apply_template_constants(ShaderInstance &instance, const MaterialTemplate &t) {
    for (const MaterialVariable &v : t.variables) {
        // Types 0 to 3 are the scalar and the two- to four-component vectors; others have no
        // setter here.
        if (v.type > 3) continue;
        const u8 *value = value_of(t, v, MaterialTemplate::type_size(v.type));
        if (!value) continue;
        switch (v.type) {
        case 0:
            instance.set_scalar(v.name, load_unaligned<float>(value, 0));
            break;
        case 1:
            instance.set_vector2(v.name, load_unaligned<Vector2>(value, 0));
            break;
        case 2:
            instance.set_vector3(v.name, load_unaligned<Vector3>(value, 0));
            break;
        case 3:
            instance.set_vector4(v.name, load_unaligned<Vector4>(value, 0));
            break;
        }
    }
}

void RenderMaterial::apply_record(RenderMaterial &m, u32 kind, const void *payload,
                                  ShaderManager *shader_manager) {
    switch (kind) {
    // A variable already bound gets its handle replaced in place, so a name is not added twice by
    // these records; a new name is appended to both arrays.
    case Material::SET_TEXTURE: {
        const MaterialValueRecord<u32> r = load_record<MaterialValueRecord<u32>>(payload);
        for (u32 i = 0; i < m.texture_names.size(); ++i)
            if (m.texture_names[i] == r.variable) {
                m.texture_handles[i] = r.value;
                return;
            }
        m.texture_names.push_back(r.variable);
        m.texture_handles.push_back(r.value);
        break;
    }
    // Resolves with the template and functions already held; the template's constants are not set
    // again.
    case Material::SET_SHADER:
        m.shader = load_record<MaterialShaderRecord>(payload).shader;
        resolve(m, shader_manager);
        break;
    case Material::SET_PASS_FLAGS:
        m.pass_flags = load_record<MaterialPassFlagsRecord>(payload).pass_flags;
        break;
    case Material::SET_SCALAR: {
        const MaterialValueRecord<float> r = load_record<MaterialValueRecord<float>>(payload);
        m.instance.set_scalar(r.variable, r.value);
        break;
    }
    case Material::SET_SCALAR_ELEMENT: {
        const auto r = load_record<MaterialValueRecord<MaterialScalarElement>>(payload);
        m.instance.set_array_scalar(r.variable, r.value.index, r.value.value);
        break;
    }
    case Material::SET_VECTOR2: {
        const MaterialValueRecord<Vector2> r = load_record<MaterialValueRecord<Vector2>>(payload);
        m.instance.set_vector2(r.variable, r.value);
        break;
    }
    case Material::SET_VECTOR3: {
        const MaterialValueRecord<Vector3> r = load_record<MaterialValueRecord<Vector3>>(payload);
        m.instance.set_vector3(r.variable, r.value);
        break;
    }
    case Material::SET_VECTOR4: {
        const MaterialValueRecord<Vector4> r = load_record<MaterialValueRecord<Vector4>>(payload);
        m.instance.set_vector4(r.variable, r.value);
        break;
    }
    case Material::SET_MATRIX4X4: {
        const MaterialValueRecord<Matrix4x4> r = load_record<MaterialValueRecord<Matrix4x4>>(payload);
        m.instance.set_matrix4x4(r.variable, r.value);
        break;
    }
    case Material::SET_CONDITION_FUNCTIONS: {
        // The entries travel behind the record's head; read them there, where they are wherever
        // the stream's memory ended up.
        const MaterialConditionFunctionsRecord r = load_record<MaterialConditionFunctionsRecord>(payload);
        // The head can be a local because setup() copies the entries before it returns.
        const ConditionFunctionTable head = {
            reinterpret_cast<const ConditionFunctionEntry *>(static_cast<const u8 *>(payload) + sizeof r),
            r.functions.count, nullptr};
        setup(m, shader_manager, r.material_template, &head, r.keep);
        break;
    }
    default:
        break;
    }
}

void *make_render_material(void *material, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderMaterial>(world.render_allocator(), world.render_allocator(),
                                    *static_cast<const Material *>(material), world.shader_manager());
}

} // namespace tarrowen
