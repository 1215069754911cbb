/*
 * Keeps a world's current shading values in a byte buffer, changes them by blending, and passes
 * them to materials and the render side. set_resource has to run first, because the blending
 * methods and apply use the resource without a null test. blend and blend_resources change only
 * the buffer, so the caller runs apply afterwards; set_resource and reset_to_default do that
 * themselves. Records for the render side start in write, which returns null while nothing can be
 * sent. At the end, destroy_render_objects has to precede destroy_contents, since it reads
 * references held by the materials.
 */
#include "application/rendering/shading_environment.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/shading_environment_blend.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

const char *const SHADING_CHANNEL = "ShadingEnvironment";

u32 class_id() {
    return render_object_classes::ids[RENDER_CLASS_SHADING_ENVIRONMENT];
}

} // namespace

ShadingEnvironment::ShadingEnvironment(Allocator &a, RenderWorldProxy *world_proxy)
    : tag(TYPE_TAG), id(NOT_REGISTERED), proxy(world_proxy), allocator(&a), buffer(a), resource(nullptr),
      materials(a) {}

ShadingEnvironment::~ShadingEnvironment() {
    destroy_contents();
}

// Starts a record in the current update stream and returns its payload, or null when nothing can
// be sent, so callers test the result. The class id and object id fill the first 8 bytes; a
// caller's own fields begin at byte 8.
u8 *ShadingEnvironment::write(u32 kind, u32 payload_size) {
    if (id == NOT_REGISTERED || !proxy || !proxy->rendering_enabled || !proxy->current) return nullptr;
    u8 *p = static_cast<u8 *>(proxy->current->update_stream(0).write(kind, payload_size, 8));
    const u32 head[2] = {class_id(), id};
    memcpy(p, head, sizeof head);
    return p;
}

// Writes no destroy records; a caller that needs them writes them first, while the entries still
// hold the references.
void ShadingEnvironment::destroy_materials() {
    for (MaterialEntry &e : materials)
        Material::destroy(*allocator, e.material);
    materials.clear();
}

void ShadingEnvironment::destroy_render_objects() {
    if (!proxy) return;
    for (const MaterialEntry &e : materials)
        proxy->destroy_object(e.material->reference);
    RenderObjectReference r;
    r.id = id;
    proxy->destroy_object(r);
}

void ShadingEnvironment::set_resource(const ShadingEnvironmentResource &r,
                                      ResourceManager *resource_manager) {
    resource = &r;
    // On a rebind the old twin goes first and the id is cleared, so write sends nothing until
    // registration has given a new one.
    if (id != NOT_REGISTERED) {
        RenderObjectReference reference;
        reference.id = id;
        proxy->destroy_object(reference);
        id = NOT_REGISTERED;
    }
    proxy->register_shading_environment(*this);

    // The old materials' twins go with their records; the new ones come from the material set.
    for (const MaterialEntry &e : materials)
        proxy->destroy_object(e.material->reference);
    // Has to follow the loop above, which reads references out of the materials destroyed here.
    destroy_materials();
    static const IdString64 MATERIAL("material");
    const void *set_resource = resource_manager && r.material
                                   ? resource_manager->get_void_ptr(MATERIAL, IdString64(r.material))
                                   : nullptr;
    // The cast in the other branch holds only for a material set, so a single material is refused
    // first. The environment then carries on without materials.
    if (set_resource && material_resource::is_single(set_resource)) {
        logging::log(LOG_ERROR, SHADING_CHANNEL,
                     temp_printf("Material %s of a shading environment is not a material set.",
                                 IdString64(r.material).to_string()));
    } else if (set_resource) {
        MaterialManager &set = *static_cast<MaterialManager *>(material_resource::object(set_resource));
        for (MaterialSlot *slot : set.slots)
            if (slot->material)
                materials.push_back(
                    {slot->name, Material::create_from_template(*allocator, *slot->material)});
    }
    // apply finds materials by binary search on the key, so they have to be in order before it
    // runs.
    std::sort(materials.begin(), materials.end(),
              [](const MaterialEntry &a, const MaterialEntry &b) { return a.key < b.key; });
    // Registration precedes the record below, which sends each material's reference id.
    for (MaterialEntry &e : materials)
        proxy->register_material(*e.material);

    // The head takes 20 bytes and each key and id pair 8, so three materials make 20 + 24 = 44
    // bytes.
    if (u8 *p = write(MATERIALS, MATERIALS_DATA + 8 * materials.size())) {
        const u32 head[3] = {0, MATERIALS_DATA, materials.size()};
        memcpy(p + 8, head, sizeof head);
        for (u32 i = 0; i < materials.size(); ++i) {
            const u32 pair[2] = {materials[i].key, materials[i].material->reference.id};
            memcpy(p + MATERIALS_DATA + 8 * i, pair, sizeof pair);
        }
    }

    // With the size of the resource's value blocks, the variable offsets checked at load fit the
    // buffer too.
    buffer.resize(r.block_size);
    if (r.block_size) memcpy(buffer.data(), r.default_block(), r.block_size);
    apply();
}

// Blends the default setting at a global weight of 1. A variable whose own weight is 1 or 0 lands
// on the default value, while a float weighted 0.25 goes a quarter of the way: from 8 toward 4 it
// reaches 7.
void ShadingEnvironment::reset_to_default() {
    const ShadingEnvironmentResource &r = *resource;
    shading_environment::blend_setting(buffer.data(), r.weights_of(r.default_setting), r.default_block(),
                                       r.variables.data(), r.variables.size(), 1.0f, r.default_block());
    apply();
}

// Pairs work one after another on the same buffer, so their order counts. With variable weights of
// 1, a float at 0 blended toward 10 and then 20, each at 0.5, becomes 5 and then 12.5; in the
// other order it ends at 10.
void ShadingEnvironment::blend(const BlendPair *pairs, u32 count, const Override *override_setting) {
    const ShadingEnvironmentResource &r = *resource;
    // Every name is checked before anything moves, so that a bad list leaves the values alone.
    for (u32 i = 0; i <= count; ++i) {
        // The extra pass at i == count checks the override's setting. A pair keeps its setting's
        // 32-bit id in the upper half of the name.
        const bool is_override = i == count;
        if (is_override && !override_setting) break;
        const u32 name = is_override ? override_setting->setting : u32(pairs[i].name >> 32);
        if (r.find_setting(name) == ShadingEnvironmentResource::NO_SETTING) {
            logging::log(LOG_ERROR, SHADING_CHANNEL,
                         temp_printf("The shading environment has no setting %s: nothing is blended.",
                                     IdString32(name).to_string()));
            return;
        }
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 s = r.find_setting(u32(pairs[i].name >> 32));
        shading_environment::blend_setting(buffer.data(), r.weights_of(s), r.block(s), r.variables.data(),
                                           r.variables.size(), pairs[i].weight, r.default_block());
    }
    // Coming last and copying without weights, the override wins over the pairs for the variables
    // it lists.
    if (override_setting) {
        const u32 s = r.find_setting(override_setting->setting);
        shading_environment::override_setting(buffer.data(), r.block(s), r.variables.data(),
                                              r.variables.size(), override_setting->names,
                                              override_setting->count);
    }
}

// Unlike in blend, a pair with an unsuitable layout is skipped alone: those before and after it
// still take effect.
void ShadingEnvironment::blend_resources(const BlendPair *pairs, u32 count,
                                         ResourceManager &resource_manager) {
    static const IdString64 TYPE("shading_environment");
    const ShadingEnvironmentResource &r = *resource;
    for (u32 i = 0; i < count; ++i) {
        const auto &other = *static_cast<const ShadingEnvironmentResource *>(
            resource_manager.get_void_ptr(TYPE, IdString64(pairs[i].name)));
        // Our layout reads the other's block: it must be at least as large and weigh every variable.
        if (other.block_size < r.block_size || other.variables.size() < r.variables.size()) {
            logging::log(LOG_ERROR, SHADING_CHANNEL,
                         temp_printf("Shading environment %s does not share this environment's layout: not "
                                     "blended.",
                                     IdString64(pairs[i].name).to_string()));
            continue;
        }
        // Offsets and types are this environment's, weights and values the other's. A variable the
        // other weighs 0 moves toward this environment's own default.
        shading_environment::blend_setting(buffer.data(), other.weights_of(other.default_setting),
                                           other.default_block(), r.variables.data(), r.variables.size(),
                                           pairs[i].weight, r.default_block());
    }
}

// Bound materials get their values even when write returns null, since only the records depend on
// it.
void ShadingEnvironment::apply() {
    const ShadingEnvironmentResource &r = *resource;
    if (u8 *p = write(VALUES, VALUES_DATA + buffer.size())) {
        const u32 head[2] = {VALUES_DATA, buffer.size()};
        memcpy(p + 8, head, sizeof head);
        if (buffer.size()) memcpy(p + VALUES_DATA, buffer.data(), buffer.size());
    }
    for (const ShadingEnvironmentMaterialBinding &b : r.material_bindings) {
        auto it = std::lower_bound(materials.begin(), materials.end(), b.material,
                                   [](const MaterialEntry &e, u32 key) { return e.key < key; });
        // The search stops at the first key not below the wanted one, which may be a different key
        // or the end.
        if (it == materials.end() || it->key != b.material) continue;
        const ShadingEnvironmentVariable &v = r.variables[b.variable];
        // Only the four float vectors reach materials.
        if (v.type > 3) continue;
        float f[4] = {};
        memcpy(f, buffer.data() + v.offset, shading_environment_resource::element_size(v.type));
        switch (v.type) {
        case 0:
            it->material->set_scalar(b.variable_name, f[0]);
            break;
        case 1:
            it->material->set_vector2(b.variable_name, {f[0], f[1]});
            break;
        case 2:
            it->material->set_vector3(b.variable_name, {f[0], f[1], f[2]});
            break;
        case 3:
            it->material->set_vector4(b.variable_name, {f[0], f[1], f[2], f[3]});
            break;
        default:
            break;
        }
    }
    for (const ShadingEnvironmentShaderBinding &b : r.shader_bindings) {
        const ShadingEnvironmentVariable &v = r.variables[b.variable];
        // A three-float vector with count 2 gives 12 * 2 = 24 bytes and a payload of 32 + 24 = 56.
        const u32 bytes = shading_environment_resource::element_size(v.type) * v.count;
        u8 *p = write(VARIABLE, VARIABLE_DATA + bytes);
        // This loop is the last step, so returning skips nothing but records.
        if (!p) return;
        const u32 fields[5] = {VARIABLE_DATA, bytes, b.slot, v.type, b.shader_variable};
        memcpy(p + 8, fields, sizeof fields);
        // The five fields end at byte 28. Clearing up to the value leaves no padding unset around
        // the flag byte written next.
        memset(p + 28, 0, VARIABLE_DATA - 28);
        p[28] = v.type == SHADING_TEXTURE ? 0 : 1;
        if (bytes) memcpy(p + VARIABLE_DATA, buffer.data() + v.offset, bytes);
    }
}

void ShadingEnvironment::destroy_contents() {
    destroy_materials();
    materials.set_capacity(0);
    buffer.set_capacity(0);
}

// The first variable of that name decides. Only the given block changes, so new values in the live
// buffer still need apply. A texture that is not loaded keeps its name in the slot, with handle
// 0xFFFFFFFF.
void ShadingEnvironment::set_texture_variable(const ShadingEnvironmentResource &r, u8 *block, u32 variable,
                                              u64 texture, ResourceManager *resource_manager) {
    for (const ShadingEnvironmentVariable &v : r.variables) {
        if (v.name != variable) continue;
        if (v.offset == 0xFFFFFFFF || v.type != SHADING_TEXTURE) return;
        const ShadingEnvironmentTexture slot = {texture, loaded_texture_handle(resource_manager, texture), 0};
        memcpy(block + v.offset, &slot, sizeof slot);
        return;
    }
}

} // namespace tarrowen
