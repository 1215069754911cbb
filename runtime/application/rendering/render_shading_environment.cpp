/*
 * Builds the render-thread twin of a shading environment and keeps it current from byte records.
 * The constructor declares the shader variables and texture slots of the resource's bindings, and
 * apply_record then writes into that fixed layout, so a record cannot add a variable or slot.
 * Material records change a list of key and id pairs, which is sorted again after each change
 * because find_material searches it by halves. Ids become material pointers in resolve_materials,
 * which runs after additions.
 */
#include "application/rendering/render_shading_environment.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/shading_environment.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

const char *const RENDER_SHADING_CHANNEL = "RenderShadingEnvironment";

// Copies the four bytes, so the offset need not be aligned. It checks no bounds: callers compare
// the payload size first.
u32 word(const u8 *p, u32 offset) {
    u32 v;
    memcpy(&v, p + offset, 4);
    return v;
}

void sort_by_key(Array<RenderShadingEnvironment::MaterialEntry> &m) {
    std::sort(m.begin(), m.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
}

} // namespace

// The table is indexed by type, so its order must follow the type values. Types 0 to 4 keep their
// number, 5 to 9 move up by one (5 gives 6, 9 gives 10), 10 has no class and 11 shares class 0.
u32 shading_environment_shader_class(u32 type) {
    static const u32 classes[12] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, SHADER_CLASS_COUNT, 0};
    return type < 12 ? classes[type] : u32(SHADER_CLASS_COUNT);
}

// The child allocator is declared ahead of the members that allocate from it, so it is built
// before them and destroyed after them.
RenderShadingEnvironment::RenderShadingEnvironment(Allocator &world_allocator,
                                                   const ShadingEnvironmentResource &resource)
    : RenderObject(render_object_classes::ids[RENDER_CLASS_SHADING_ENVIRONMENT]),
      allocator("RenderShadingEnvironment", world_allocator), shader_data(allocator), materials(allocator),
      buffer(allocator) {
    for (const ShadingEnvironmentShaderBinding &b : resource.shader_bindings) {
        const ShadingEnvironmentVariable &v = resource.variables[b.variable];
        if (v.type == SHADING_TEXTURE) {
            bool present = false;
            // Bindings that share a texture name share one slot. The search starts at 1 because
            // slot 0 is not a texture slot; apply_record refuses it too.
            for (u32 i = 1; i < shader_data.contexts.size() && !present; ++i)
                present = shader_data.contexts[i].name == b.shader_variable;
            if (!present)
                shader_data.contexts.push_back(
                    {b.shader_variable, ShaderResourceContext::RESOURCE, 0xFFFFFFFF, 0});
            continue;
        }
        const u32 klass = shading_environment_shader_class(v.type);
        if (klass < SHADER_CLASS_COUNT)
            shader_data.add_variable({klass, v.count, b.shader_variable, ShaderVariable::NO_OFFSET, 0});
    }
    shader_data.finalize();
}

RenderShadingEnvironment::~RenderShadingEnvironment() {}

void RenderShadingEnvironment::apply_record(u32 kind, const void *payload, u32 size,
                                            RenderWorldServices &resolver) {
    const u8 *p = static_cast<const u8 *>(payload);
    if (kind == ShadingEnvironment::MATERIALS) {
        if (size < ShadingEnvironment::MATERIALS_DATA) return;
        const u32 remove = word(p, 8), count = word(p, 16);
        // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32
        // bits and pass. The subtraction cannot wrap, since the size was checked above.
        if (u64(count) * 8 > size - ShadingEnvironment::MATERIALS_DATA) return;
        const u8 *pairs = p + ShadingEnvironment::MATERIALS_DATA;
        for (u32 i = 0; i < count; ++i) {
            // Pairs are 8 bytes, key then id: pair 2 has its key at byte 16 and its id at byte 20.
            const u32 key = word(pairs, 8 * i), id = word(pairs, 8 * i + 4);
            if (!remove) {
                materials.push_back({key, id, nullptr});
                continue;
            }
            // A linear search, because an earlier removal in this record may have moved the last
            // entry out of key order.
            for (u32 j = 0; j < materials.size(); ++j)
                if (materials[j].key == key) {
                    materials[j] = materials.back();
                    materials.pop_back();
                    break;
                }
        }
        sort_by_key(materials);
        // New entries hold a null material until this runs. Removal needs no lookup, as the
        // remaining entries keep their pointers.
        if (!remove) resolve_materials(resolver);
        return;
    }
    if (kind == ShadingEnvironment::VALUES) {
        if (size < ShadingEnvironment::VALUES_DATA) return;
        // The stated length is cut to what the payload holds: 100 stated with 40 bytes present
        // copies 40.
        const u32 bytes = std::min(word(p, 12), size - u32(ShadingEnvironment::VALUES_DATA));
        // The buffer only grows. After 64 bytes, a record of 16 replaces the front and leaves the
        // other 48 as they were.
        if (buffer.size() < bytes) buffer.resize(bytes);
        if (bytes) memcpy(buffer.data(), p + ShadingEnvironment::VALUES_DATA, bytes);
        return;
    }
    if (kind != ShadingEnvironment::VARIABLE || size < ShadingEnvironment::VARIABLE_DATA) return;
    const u32 bytes = std::min(word(p, 12), size - u32(ShadingEnvironment::VARIABLE_DATA));
    const u32 slot = word(p, 16), type = word(p, 20), name = word(p, 24);
    const u8 *value = p + ShadingEnvironment::VARIABLE_DATA;
    if (p[28] == 0) {
        // A texture: its handle goes to the resource slot the record names.
        if (slot == 0 || slot >= shader_data.contexts.size() ||
            shader_data.contexts[slot].kind != ShaderResourceContext::RESOURCE || bytes < 12) {
            logging::log(LOG_ERROR, RENDER_SHADING_CHANNEL,
                         temp_printf("Texture record names resource slot %u, which is not one.", slot));
            return;
        }
        // The handle is bytes 8 to 11 of the value, which is why fewer than 12 bytes are refused
        // above.
        memcpy(shader_data.buffer + shader_data.contexts[slot].offset, value + 8, 4);
        return;
    }
    const u32 klass = shading_environment_shader_class(type);
    // Only the variables of the record's own class are searched, so a name declared with another
    // class is not found. The class is checked first because it indexes the classes array.
    const i32 index = klass < SHADER_CLASS_COUNT ? shader_data.find(name, shader_data.classes[klass].first,
                                                                    shader_data.classes[klass].count)
                                                 : -1;
    if (index < 0) {
        logging::log(LOG_ERROR, RENDER_SHADING_CHANNEL,
                     temp_printf("Variable record names %s, which the environment does not declare.",
                                 IdString32(name).to_string()));
        return;
    }
    const ShaderVariable &v = shader_data.variables[u32(index)];
    // The copy stops at the declared size, so a longer array in the record cannot run into the
    // next variable; a shorter one leaves the remaining elements unchanged.
    memcpy(shader_data.value(u32(index)), value, std::min(bytes, shader_element_size(v.klass) * v.count));
}

void RenderShadingEnvironment::resolve_materials(RenderWorldServices &resolver) {
    for (MaterialEntry &e : materials) {
        auto *object = static_cast<RenderObject *>(resolver.find_object(e.id));
        // The class is compared before the cast, since an id may name another kind of object. An
        // id that finds nothing gives null until a later call resolves it.
        e.material = object && object->object_class == Material::class_id
                         ? static_cast<RenderMaterial *>(object)
                         : nullptr;
    }
}

RenderMaterial *RenderShadingEnvironment::find_material(u32 key) const {
    // Relies on the sort in apply_record. An entry whose id was not resolved gives null, just like
    // a missing key.
    auto it = std::lower_bound(materials.begin(), materials.end(), key,
                               [](const MaterialEntry &e, u32 k) { return e.key < k; });
    return it != materials.end() && it->key == key ? it->material : nullptr;
}

// Takes the environment as an untyped pointer, so callers can hold the function without knowing
// this class; the pointer must really be a RenderShadingEnvironment.
RenderMaterial *RenderShadingEnvironment::find_material_in(const void *environment, u32 key) {
    return static_cast<const RenderShadingEnvironment *>(environment)->find_material(key);
}

void *make_render_shading_environment(void *environment, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    const ShadingEnvironment &e = *static_cast<const ShadingEnvironment *>(environment);
    // The render allocator is passed twice: once for the object itself, and once as the parent of
    // its child allocator.
    return make_new<RenderShadingEnvironment>(world.render_allocator(), world.render_allocator(),
                                              *e.resource);
}

} // namespace tarrowen
