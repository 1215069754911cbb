/*
 * Holds a material's shader, textures and pass flags on the main thread; while the material is
 * registered, its setters also append records for the render-side twin to update stream 0.
 * Scalars, vectors and matrices are not kept here, so setting them on an unregistered material has
 * no effect. Copies lock the source's resource and the destructor gives the lock back. The
 * functions at the end find the runtime object inside a loaded resource, which is what create
 * copies from.
 */
#include "engine/scene/material.h"
#include "engine/scene/material_records.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/state_reflection_stream.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/unaligned.h"

#include <cstddef>
#include <cstring>

namespace tarrowen {

u32 Material::class_id = 0;

namespace {

u32 read_word(const void *p, u32 i) {
    u32 v;
    memcpy(&v, static_cast<const u8 *>(p) + 4 * i, 4);
    return v;
}

} // namespace

// The handle is the second 32-bit word of the texture resource, so the resource has to start with
// its render head.
u32 texture_handle(const void *texture) {
    return texture ? read_word(texture, 1) : u32(Material::NO_HANDLE);
}

// A material set fills in lock_key and resource_name afterwards without taking a lock; copies made
// from this material then lock with those two values.
Material::Material(Allocator &a, ResourceManager *resource_manager)
    : resource_manager(resource_manager), material_template(nullptr), textures(a), shader(0), defer_shader(0),
      name(0), pass_flags(0), lock_key(0), resource_name(0), locked(0) {
    tag = TYPE_TAG;
}

// The source's reference is not copied, so the copy never writes records under the source's render
// object id.
Material::Material(Allocator &a, const Material &source, u32 defer)
    : resource_manager(source.resource_manager), material_template(source.material_template), textures(a),
      shader(source.shader), defer_shader(defer), name(source.name), pass_flags(source.pass_flags),
      lock_key(source.lock_key), resource_name(source.resource_name), locked(0) {
    // Small lists get room for ten entries so that later set_texture calls need not grow the
    // array: 3 textures reserve 10, 12 reserve 12, and none reserve nothing.
    if (!source.textures.empty()) textures.reserve(source.textures.size() < 10 ? 10 : source.textures.size());
    for (const MaterialTexture &t : source.textures)
        textures.push_back(t);
    if (resource_manager) {
        resource_manager->lock_resource(lock_key, u32(resource_name >> 32));
        locked = 1;
    }
    tag = TYPE_TAG;
}

Material::~Material() {
    if (locked) resource_manager->unlock_resource(lock_key);
    locked = 0;
    tag = 0;
}

// Leaves the lock fields, the resource manager and the reference alone; the assignment operator
// deals with the lock itself, and a registered material keeps its own id.
void Material::copy_from(const Material &source) {
    material_template = source.material_template;
    textures.clear();
    for (const MaterialTexture &t : source.textures)
        textures.push_back(t);
    shader = source.shader;
    defer_shader = source.defer_shader;
    name = source.name;
    pass_flags = source.pass_flags;
    resource_name = source.resource_name;
}

Material &Material::operator=(const Material &other) {
    // Without this, copy_from would clear the very textures it is about to read.
    if (this == &other) return *this;
    // The old lock has to be released under its old key, which is overwritten below.
    const u64 old_key = lock_key;
    const bool was_locked = locked;
    copy_from(other);
    lock_key = other.lock_key;
    // The new lock first: between materials of one resource the count never touches 0.
    if (resource_manager) {
        resource_manager->lock_resource(lock_key, u32(resource_name >> 32));
        locked = 1;
        if (was_locked) resource_manager->unlock_resource(old_key);
    }
    return *this;
}

// The resource must be of the single kind, because its object pointer is taken as a Material
// without a check.
Material *Material::create(const void *material_resource, Allocator &a) {
    const Material *source = static_cast<const Material *>(material_resource::object(material_resource));
    void *p = a.allocate(sizeof(Material), alignof(Material)).pointer;
    return p ? new (p) Material(a, *source, 1) : nullptr;
}

Material *Material::create_from_template(Allocator &a, const Material &template_material) {
    return make_new<Material>(a, a, template_material, 0);
}

void Material::destroy(Allocator &a, Material *material) {
    if (!material) return;
    material->~Material();
    a.deallocate(material);
}

// Changes local fields only and sends nothing. With a null template the textures end up empty and
// the shader stays as it was.
void Material::set_template(Material &m, const MaterialTemplate *t, ResourceManager *resource_manager) {
    ErrorContextScope context("Material", IdString32(m.name));
    m.material_template = t;
    m.textures.clear();
    if (!t) return;
    m.shader = t->shader();
    for (const MaterialTemplateTexture &e : t->textures) {
        const void *texture = nullptr;
        // An entry without a texture name, or read without a resource manager, still keeps its
        // variable, with a null texture.
        if (e.texture && resource_manager)
            texture = render_globals::find_texture(*resource_manager, IdString64(e.texture));
        m.textures.push_back({e.variable, texture});
    }
}

// The record comes in by value so that its head can be filled in here. The result points at the
// start of the written record, with the tail right behind it for the caller to fill; callers that
// have a tail must check for null first.
template <typename Payload> u8 *Material::write(u32 kind, Payload record, u32 tail) {
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    record.head = {class_id, reference.id};
    return write_record(s->update_stream(0), kind, record, tail);
}

namespace {

template <typename T> MaterialValueRecord<T> value_record(u32 variable, const T &value) {
    MaterialValueRecord<T> r = {};
    r.variable = variable;
    r.value = value;
    return r;
}

} // namespace

void Material::set_shader(u32 s) {
    shader = s;
    MaterialShaderRecord r = {};
    r.shader = s;
    write(SET_SHADER, r);
}

// An existing entry keeps its place in the list and a new variable is appended. A null texture
// keeps its entry too and is sent as NO_HANDLE.
void Material::set_texture(u32 variable, const void *texture) {
    MaterialTexture *found = nullptr;
    for (MaterialTexture &t : textures)
        if (t.variable == variable) {
            found = &t;
            break;
        }
    if (found)
        found->texture = texture;
    else
        textures.push_back({variable, texture});
    write(SET_TEXTURE, value_record(variable, u32(texture_handle(texture))));
}

void Material::set_scalar(u32 variable, float value) {
    write(SET_SCALAR, value_record(variable, value));
}

void Material::set_scalar_element(u32 variable, u32 index, float value) {
    write(SET_SCALAR_ELEMENT, value_record(variable, MaterialScalarElement{index, value}));
}

void Material::set_vector2(u32 variable, const Vector2 &value) {
    write(SET_VECTOR2, value_record(variable, value));
}

void Material::set_vector3(u32 variable, const Vector3 &value) {
    write(SET_VECTOR3, value_record(variable, value));
}

void Material::set_vector4(u32 variable, const Vector4 &value) {
    write(SET_VECTOR4, value_record(variable, value));
}

void Material::set_matrix4x4(u32 variable, const Matrix4x4 &value) {
    write(SET_MATRIX4X4, value_record(variable, value));
}

// An unchanged mask sends nothing. A new one is kept even when the material is unregistered.
void Material::set_shader_pass_flags(u64 mask) {
    if (mask == pass_flags) return;
    pass_flags = mask;
    MaterialPassFlagsRecord r = {};
    r.pass_flags = mask;
    write(SET_PASS_FLAGS, r);
}

void Material::set_condition_functions(const ConditionFunctionTable *first) {
    write_render_state(first ? *first : ConditionFunctionTable{nullptr, 0, nullptr});
}

void Material::write_render_state(const ConditionFunctionTable &state) {
    const ConditionFunctionTable *first = &state;
    u32 n = 0;
    // The total has to be known before the record is written, since it sets the size of the tail:
    // nodes with 3 and 2 entries need room for 5.
    for (const ConditionFunctionTable *t = first; t; t = t->next)
        n += t->count;
    MaterialConditionFunctionsRecord r = {};
    r.keep = 0;
    // Only the pointer travels, so the template must stay alive until the render thread has read
    // the record.
    r.material_template = material_template;
    u8 *p = write(SET_CONDITION_FUNCTIONS, r, n * sizeof(ConditionFunctionEntry));
    if (!p) return;
    // The record carries its own copy of the entries: the render thread reads it a frame later,
    // when the sender's nodes may be gone.
    ConditionFunctionEntry *copy = reinterpret_cast<ConditionFunctionEntry *>(p + sizeof r);
    u32 i = 0;
    for (const ConditionFunctionTable *t = first; t; t = t->next)
        for (u32 e = 0; e < t->count; ++e)
            memcpy(copy + i++, t->entries + e, sizeof(ConditionFunctionEntry));
    // The address of the copy is known only once the record has its place in the stream, so the
    // table is patched in afterwards. The chain is now one flat table, hence the null next
    // pointer. The store makes no assumption about the alignment of the record.
    store_unaligned(p, offsetof(MaterialConditionFunctionsRecord, functions),
                    ConditionFunctionTable{copy, n, nullptr});
}

namespace material_resource {

bool is_single(const void *resource) {
    return read_word(resource, 1) != 0;
}

// The sections end after the shader block if there is one, else after the data, and the end is
// rounded up to 8. A shader block at 100 of 30 bytes ends at 130 and gives 136; with no shader
// block, data at 24 of 50 bytes ends at 74 and gives 80.
u32 object_offset(const void *resource) {
    const u32 shader_offset = read_word(resource, 4);
    const u32 end = shader_offset != 0xFFFFFFFF ? shader_offset + read_word(resource, 5)
                                                : read_word(resource, 2) + read_word(resource, 3);
    return (end + 7) & ~7u;
}

// What lies at that offset is a pointer to the object, not the object itself.
void *object(const void *resource) {
    void *o;
    memcpy(&o, static_cast<const u8 *>(resource) + object_offset(resource), sizeof o);
    return o;
}

} // namespace material_resource

} // namespace tarrowen
