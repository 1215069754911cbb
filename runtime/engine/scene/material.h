#pragma once

#include "engine/renderer/condition_program.h"
#include "engine/renderer/render_object.h"
#include "engine/scene/material_template.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class ResourceManager;

struct MaterialTexture {
    u32 variable;        // IdString32
    const void *texture; // the texture resource (its RenderResource head first); null allowed
};

// A shader with the textures and constants to draw with. Registered materials send every change
// to their render-side twin (RenderMaterial) as state-reflection records; unregistered ones only
// keep their local fields.
class Material {
public:
    enum : u32 { TYPE_TAG = 0xD92A8333, NO_HANDLE = 0xFFFFFFFF };
    enum Record : u32 {
        SET_TEXTURE = 0,
        SET_SHADER = 1,
        SET_PASS_FLAGS = 2,
        SET_SCALAR = 3,
        SET_SCALAR_ELEMENT = 4,
        SET_VECTOR2 = 5,
        SET_VECTOR3 = 6,
        SET_VECTOR4 = 7,
        SET_MATRIX4X4 = 8,
        SET_CONDITION_FUNCTIONS = 9,
    };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    // An unregistered, unlocked material with no template (what a material set makes).
    Material(Allocator &a, ResourceManager *resource_manager);
    // A copy that holds a lock on the source's resource until it is destroyed or reassigned.
    Material(Allocator &a, const Material &source, u32 defer_shader);
    ~Material();
    Material(const Material &) = delete;
    Material &operator=(const Material &other);

    // A copy of the material the resource keeps, allocated from `a`; null when that fails.
    static Material *create(const void *material_resource, Allocator &a);
    // An unregistered copy of a template material (a resource's), holding a lock on its resource.
    static Material *create_from_template(Allocator &a, const Material &template_material);
    // Gives up the lock and the textures and frees the material; null is ignored.
    static void destroy(Allocator &a, Material *material);
    // Takes the template's shader and textures.
    static void set_template(Material &m, const MaterialTemplate *t, ResourceManager *resource_manager);

    void set_shader(u32 shader);
    void set_texture(u32 variable, const void *texture);
    void set_scalar(u32 variable, float value);
    void set_scalar_element(u32 variable, u32 index, float value);
    void set_vector2(u32 variable, const Vector2 &value);
    void set_vector3(u32 variable, const Vector3 &value);
    void set_vector4(u32 variable, const Vector4 &value);
    void set_matrix4x4(u32 variable, const Matrix4x4 &value);
    void set_shader_pass_flags(u64 mask);
    // Sends the render state: the condition-function chain that starts with `state` (its entries
    // travel in the record, so the nodes may go at once) and the material's template. An all-zero
    // state clears the render side's conditions and sets the template up again.
    void write_render_state(const ConditionFunctionTable &state);
    // The render state of the chain; none (null) is the all-zero state.
    void set_condition_functions(const ConditionFunctionTable *first);

    u32 tag;
    RenderObjectReference reference; // id and the world's current buffer
    ResourceManager *resource_manager;
    const MaterialTemplate *material_template;
    Array<MaterialTexture> textures;
    u32 shader;
    u32 defer_shader;
    u32 name;
    u64 pass_flags;
    u64 lock_key;
    u64 resource_name;
    u8 locked;

private:
    // Appends `record` (its head filled in) and `tail` more bytes to the update stream; null when
    // the material is not registered.
    template <typename Payload> u8 *write(u32 kind, Payload record, u32 tail = 0);
    void copy_from(const Material &source);
};

// The render-resource handle of a texture resource; NO_HANDLE for null.
u32 texture_handle(const void *texture);

// A loaded material resource: a 24-byte header {reserved, kind (0 = set), data offset, data size,
// shader block offset (0xFFFFFFFF = none), shader block size}, then the payload; the runtime object
// pointer lies at the 8-aligned end of the sections.
namespace material_resource {
bool is_single(const void *resource);
u32 object_offset(const void *resource);
// The resource's own Material (single) or MaterialManager (set).
void *object(const void *resource);
} // namespace material_resource

} // namespace tarrowen
