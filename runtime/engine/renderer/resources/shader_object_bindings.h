#pragma once

#include "engine/renderer/resources/shader_context_layout.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderDevice;
class RenderResourceSet;

// A material's binding of a resource name to a render resource handle.
struct ShaderMaterialBinding {
    u32 name;
    u32 handle; // 0xFFFFFFFF: none
};

// What one draw hands the built-in variables: where the values go, where they come from.
struct ShaderDrawContext {
    RenderDevice *device;
    // The draw's data block: its resource contexts and its data, which receive the values.
    const ShaderResourceContext *block_contexts;
    u32 block_context_count;
    u8 *data;
    const ShaderMaterialBinding *material_bindings;
    u32 material_binding_count;
    const RenderResourceSet *resources; // the named render resources, may be null
    const ShaderData *store;            // may be null
    Vector3 box_min, box_max;
    const Matrix4x4 *world, *view, *projection, *view_projection, *last_world;
};

// Per shader: the per-object built-ins it uses (as actions run before every draw) and its other
// constant-buffer variables sorted for copying store values in.
class ShaderObjectBindings {
public:
    enum : u32 { NO_OFFSET = 0xFFFFFFFF, BUILT_IN_COUNT = 14 };
    enum Action : u32 { CALLBACK = 0, RESOURCE = 1, MATRIX = 2, INVERSE_MATRIX = 3 };
    enum Matrix : u32 { WORLD = 0, VIEW = 1, PROJECTION = 2, LAST_WORLD = 3 };

    struct ObjectAction {
        u32 destination;
        u32 action;
        u32 source; // a name id (RESOURCE) or a Matrix
        void (*callback)(const ShaderDrawContext &context, u32 destination);
    };
    struct BuiltIn {
        u32 name, code;
    };

    explicit ShaderObjectBindings(Allocator &a);

    // Rebuilds the actions and the variable list from the shader's contexts and buffers.
    void build(const ShaderContextLayout &shader);

    Array<ObjectAction> actions;
    u32 bones_offset;
    u32 last_bones_offset;
    BuiltIn built_ins[BUILT_IN_COUNT]; // sorted by name id
    Array<u32> names;
    Array<ShaderVariable> variables;
    ShaderClassRange classes[SHADER_CLASS_COUNT];

private:
    void register_built_in(u32 code, u32 offset);
};

namespace shader_helper {

// Matrices go into constant data transposed.
void write_transposed(u8 *destination, const Matrix4x4 &m);

void apply_object_variables(const ShaderObjectBindings &bindings, const ShaderDrawContext &context);
// Copies the store's single values of the names the shader uses.
void apply_store_variables(const ShaderObjectBindings &bindings, const ShaderDrawContext &context);
// Copies the store's arrays; at most as many elements as both sides have, each at the shader's stride.
void apply_store_arrays(const ShaderObjectBindings &bindings, const ShaderDrawContext &context);
// Copies the store's resource slots into the same-named contexts of the draw's data block.
void apply_store_resources(const ShaderObjectBindings &bindings, const ShaderDrawContext &context);

} // namespace shader_helper

} // namespace tarrowen
