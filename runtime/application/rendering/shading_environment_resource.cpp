/*
 * Loads a shading environment from its archive into one ShadingEnvironmentResource and binds its
 * texture slots to render handles. load reads the fields in their stored order and checks ranges
 * and indices before returning, so later code can index variables and blocks directly.
 * resolve_textures works on a resource that load has returned and patches the handles inside its
 * value blocks. The mapping callbacks just hold a block of bytes and release it.
 */
#include "application/rendering/shading_environment_resource.h"

#include "engine/renderer/sorted_search.h"
#include "engine/scene/material.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_version.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace {

[[noreturn]] void damaged(IdString64 name, const char *detail) {
    error_handler::error(CRASH_KIND_FATAL, "runtime/application/rendering/shading_environment", __LINE__,
                         "tarrowen::shading_environment_resource::load",
                         "shading_environment %s is damaged: %s", name.to_string(), detail);
}

// The product is compared in 64 bits before the caller sizes an array by the count. In 32 bits,
// 0x40000000 items of 12 bytes would wrap to 0 and pass.
u32 read_count(InputArchive &in, u64 item_bytes, IdString64 name, const char *what) {
    u32 n = 0;
    in.read(n);
    if (u64(n) * item_bytes > in.remaining()) damaged(name, what);
    return n;
}

// Every index and range the runtime later uses without a check.
void check(const ShadingEnvironmentResource &r, IdString64 name) {
    const u32 variable_count = r.variables.size();
    for (const ShadingEnvironmentVariable &v : r.variables) {
        // The sum below is 64-bit, so a large offset cannot wrap. Two four-float vectors at offset
        // 48 end at 80 and are refused in a 64-byte block.
        const u32 size = shading_environment_resource::element_size(v.type);
        if (size && u64(v.offset) + u64(size) * v.count > r.block_size)
            damaged(name, "a variable lies outside the value blocks");
    }
    for (const ShadingEnvironmentMaterialBinding &b : r.material_bindings)
        if (b.variable >= variable_count) damaged(name, "a material binding names no variable");
    for (const ShadingEnvironmentShaderBinding &b : r.shader_bindings)
        if (b.variable >= variable_count) damaged(name, "a shader binding names no variable");
}

} // namespace

// The binary search needs ascending names, and load keeps them in the archive's order. It may stop
// at a larger name or at the end, so the name is compared before the index is returned.
u32 ShadingEnvironmentResource::find_setting(u32 name) const {
    const u32 at =
        lower_bound_by_key(setting_names.data(), setting_names.size(), name, [](u32 id) { return id; });
    return at < setting_names.size() && setting_names[at] == name ? at : NO_SETTING;
}

u32 loaded_texture_handle(ResourceManager *resource_manager, u64 name) {
    static const IdString64 TEXTURE("texture");
    // can_get is asked first, so get_void_ptr runs only for a texture that can be had.
    if (name == 0 || !resource_manager || !resource_manager->can_get(TEXTURE, IdString64(name)))
        return 0xFFFFFFFF;
    return texture_handle(resource_manager->get_void_ptr(TEXTURE, IdString64(name)));
}

namespace shading_environment_resource {

// Gives the size of one element, which callers multiply by the variable's count: a 4x4 matrix
// array with count 3 takes 64 * 3 = 192 bytes.
u32 element_size(u32 type) {
    static const u32 sizes[12] = {4, 8, 12, 16, 64, 4, 8, 12, 16, 64, 16, 4};
    return type < 12 ? sizes[type] : 0;
}

void *load(void *, const IdString64 *name_pointer, InputArchive &in, Allocator &a, void *) {
    const IdString64 name = name_pointer ? *name_pointer : IdString64(u64(0));
    ErrorContextScope scope("shading_environment", name);
    check_resource_version(in, "shading_environment", ShadingEnvironmentResource::VERSION);
    ShadingEnvironmentResource *r = make_new<ShadingEnvironmentResource>(a, a);
    in.read(r->material);
    in.read(r->variables);
    const u32 variable_count = r->variables.size();

    // Each setting: name, block byte count and bytes, weight count and weights.
    const u32 settings = read_count(in, 12, name, "its settings run past the data");
    r->setting_names.resize(settings);
    for (u32 i = 0; i < settings; ++i) {
        in.read(r->setting_names[i]);
        u32 bytes = 0;
        in.read(bytes);
        // The first setting fixes the block size that block() multiplies by, and both arrays are
        // sized once for all settings. With 2 settings, 64-byte blocks and 3 variables, at least
        // (64 + 12) * 2 = 152 bytes must remain.
        if (i == 0) {
            if ((u64(bytes) + u64(variable_count) * 4) * settings > in.remaining())
                damaged(name, "its value blocks run past the data");
            r->block_size = bytes;
            r->values.resize(bytes * settings);
            r->weights.resize(variable_count * settings);
        } else if (bytes != r->block_size) {
            damaged(name, "its value blocks differ in size");
        }
        in.read(r->block(i), bytes);
        u32 weights = 0;
        in.read(weights);
        if (weights != variable_count) damaged(name, "a setting has not one weight per variable");
        in.read(r->weights.data() + u64(i) * variable_count, weights * 4);
    }
    in.read(r->material_bindings);
    in.read(r->shader_bindings);
    // An archive with no settings also ends in the error below, as the search finds nothing.
    r->default_setting = r->find_setting(IdString32("default").id());
    if (r->default_setting == ShadingEnvironmentResource::NO_SETTING)
        damaged(name, "it has no \"default\" setting");
    // Comes last because it needs the block size and both binding lists.
    check(*r, name);
    return r;
}

void destroy(void *, void *resource, Allocator &a, void *) {
    make_delete(a, static_cast<ShadingEnvironmentResource *>(resource));
}

// The handle goes to byte 8 of the slot, after the name. A ShadingEnvironment that copied the
// block earlier keeps its old handle until the slot is copied again.
void resolve_textures(void *, void *resource, const IdString64 *, ResourceManager *resource_manager) {
    ShadingEnvironmentResource &r = *static_cast<ShadingEnvironmentResource *>(resource);
    for (const ShadingEnvironmentVariable &v : r.variables) {
        if (v.type != SHADING_TEXTURE) continue;
        for (u32 s = 0; s < r.setting_names.size(); ++s) {
            u8 *slot = r.block(s) + v.offset;
            u64 texture;
            memcpy(&texture, slot, 8);
            const u32 handle = loaded_texture_handle(resource_manager, texture);
            memcpy(slot + 8, &handle, 4);
        }
    }
}

void *load_mapping(void *, const IdString64 *, InputArchive &in, Allocator &a, void *) {
    const u64 size = in.remaining();
    // An empty resource still gets one byte, so destroy_mapping has a block to release.
    void *block = a.allocate(size ? size : 1, 16).pointer;
    in.read(block, u32(size));
    return block;
}

void destroy_mapping(void *, void *block, Allocator &a, void *) {
    a.deallocate(block);
}

} // namespace shading_environment_resource

} // namespace tarrowen
