#pragma once

#include "application/rendering/shading_environment_resource.h"

namespace tarrowen {

class Material;
class RenderWorldProxy;

// A world's shading environment on the main thread: the current values, laid out by its resource,
// that scripts blend and apply, and the materials of the resource's material set that receive some
// of them. Applying sends the values to the render-side twin (RenderShadingEnvironment).
class ShadingEnvironment {
public:
    enum : u32 { TYPE_TAG = 0x8E15F1DB, NOT_REGISTERED = 0xFFFFFFFF };
    enum Record : u32 { MATERIALS = 0, VARIABLE = 1, VALUES = 2 };
    // The payload offsets of a variable record's value and a values record's bytes.
    enum : u32 { VARIABLE_DATA = 32, VALUES_DATA = 16, MATERIALS_DATA = 20 };

    struct MaterialEntry {
        u32 key;
        Material *material;
    };
    struct BlendPair {
        u64 name; // a setting's name, or a shading_environment resource's
        float weight;
    };
    struct Override {
        u32 setting;      // id32
        const u32 *names; // id32 of the variables taken from it
        u32 count;
    };

    ShadingEnvironment(Allocator &a, RenderWorldProxy *proxy);
    ~ShadingEnvironment();
    ShadingEnvironment(const ShadingEnvironment &) = delete;
    ShadingEnvironment &operator=(const ShadingEnvironment &) = delete;

    // Binds the resource: a new twin (the old one's destroyed), new materials from its material set,
    // registered, and the "default" values applied.
    void set_resource(const ShadingEnvironmentResource &r, ResourceManager *resource_manager);
    void reset_to_default();
    // Unknown setting names (the script checks them first) are logged and change nothing.
    void blend(const BlendPair *pairs, u32 count, const Override *override_setting);
    // Blends the "default" settings of other shading_environment resources.
    void blend_resources(const BlendPair *pairs, u32 count, ResourceManager &resource_manager);
    void apply();
    // Destroys the materials and empties the arrays; their destroy records are the caller's.
    void destroy_contents();
    // Writes the destroy records of the materials, then of the environment's twin.
    void destroy_render_objects();

    // Points the texture variable of that name at the texture; a variable that is not a texture
    // slot changes nothing.
    static void set_texture_variable(const ShadingEnvironmentResource &r, u8 *block, u32 variable,
                                     u64 texture, ResourceManager *resource_manager);

    u32 tag;
    u32 id; // the twin's render object id
    RenderWorldProxy *proxy;
    Allocator *allocator;
    Array<u8> buffer;
    const ShadingEnvironmentResource *resource;
    Array<MaterialEntry> materials; // sorted by key

private:
    u8 *write(u32 kind, u32 payload_size);
    void destroy_materials();
};

} // namespace tarrowen
