#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class ResourceManager;
struct InputArchive;

// Variable types of a shading environment: floats (0-9; 5-9 are arrays in shaders), a texture
// slot (10) and a whole number kept in a float (11).
enum ShadingEnvironmentType : u32 {
    SHADING_SCALAR = 0,
    SHADING_MATRIX4X4 = 4,
    SHADING_MATRIX4X4_ARRAY = 9,
    SHADING_TEXTURE = 10,
    SHADING_INTEGER = 11,
    SHADING_NONE = 12,
};

struct ShadingEnvironmentVariable {
    u32 type, count, name, offset; // offset: bytes into a value block
};
struct ShadingEnvironmentMaterialBinding {
    u32 material, variable_name, variable; // material slot key, its variable, our variable index
};
struct ShadingEnvironmentShaderBinding {
    u32 variable, slot, kept, shader_variable;
};
// A texture variable's 16 bytes in a value block.
struct ShadingEnvironmentTexture {
    u64 name;
    u32 handle;
    u32 unused;
};

// A loaded "shading_environment" resource. The settings' value blocks all have `block_size`
// bytes and lie one after the other in `values`; their weights, one per variable, in `weights`.
struct ShadingEnvironmentResource {
    enum : u32 { VERSION = 10, NO_SETTING = 0xFFFFFFFF };

    explicit ShadingEnvironmentResource(Allocator &a)
        : material(0), variables(a), setting_names(a), values(a), weights(a), material_bindings(a),
          shader_bindings(a), block_size(0), default_setting(0) {}

    // The index of the setting named by the id32, or NO_SETTING.
    u32 find_setting(u32 name) const;
    const u8 *block(u32 setting) const { return values.data() + u64(setting) * block_size; }
    u8 *block(u32 setting) { return values.data() + u64(setting) * block_size; }
    const float *weights_of(u32 setting) const { return weights.data() + u64(setting) * variables.size(); }
    const u8 *default_block() const { return block(default_setting); }

    u64 material; // the material set's name
    Array<ShadingEnvironmentVariable> variables;
    Array<u32> setting_names; // sorted
    Array<u8> values;
    Array<float> weights;
    Array<ShadingEnvironmentMaterialBinding> material_bindings;
    Array<ShadingEnvironmentShaderBinding> shader_bindings;
    u32 block_size;
    u32 default_setting;
};

namespace shading_environment_resource {

// Bytes of one element of the type; 0 for a type outside 0-11.
u32 element_size(u32 type);

// The "shading_environment" callbacks. Counts, sizes and indices are checked against the data once
// here: a damaged resource is fatal, naming it.
void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy(void *user, void *resource, Allocator &a, void *context);
// Binds every setting's texture slots to the loaded textures when the package is flushed.
void resolve_textures(void *user, void *resource, const IdString64 *name, ResourceManager *resource_manager);

// "shading_environment_mapping": an opaque block nothing reads.
void *load_mapping(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy_mapping(void *user, void *block, Allocator &a, void *context);

} // namespace shading_environment_resource

// The render resource handle of a loaded texture of that name; 0xFFFFFFFF for name 0 or a texture
// that is not loaded.
u32 loaded_texture_handle(ResourceManager *resource_manager, u64 name);

} // namespace tarrowen
