#pragma once

#include "engine/renderer/condition_program.h"
#include "engine/renderer/resources/shader_data_pool.h"
#include "engine/renderer/resources/shader_object.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class ShaderManager;

// What a material, light or line renderer draws with: per context slot of the shader manager, the
// shader its template chose there and a data block holding the instance's own values.
struct ShaderInstance {
    enum State : u32 { RELEASED = 0, EMPTY = 1, INSTANTIATED = 2 };
    struct Slot {
        ShaderObject *shader;
        ShaderDataBlock *block;
    };

    explicit ShaderInstance(Allocator &a) : name(0), state(EMPTY), manager(nullptr), slots(a) {}

    // Chooses each slot's shader from the template (null: none) and carries the values of the
    // previous blocks over. Runs under the manager's lock.
    static void instantiate(ShaderInstance &instance, u32 name, const ShaderTemplateObject *t,
                            ShaderObject *const *shader_lists, ShaderDataPool &pool, ShaderManager &manager,
                            const ConditionScope &scope);
    // Gives the blocks and shader references back; only an instantiated instance does anything.
    static void release(ShaderInstance &instance);

    // Write the value into every slot whose shader has a variable of the name and class; unknown
    // names are ignored.
    void set_scalar(u32 variable, float value);
    void set_vector2(u32 variable, const Vector2 &value);
    void set_vector3(u32 variable, const Vector3 &value);
    void set_vector4(u32 variable, const Vector4 &value);
    void set_matrix4x4(u32 variable, const Matrix4x4 &value);
    // Element `index` of a float array of the name; an index past the array is ignored.
    void set_array_scalar(u32 variable, u32 index, float value);
    // The first slot's vector3 of the name.
    bool get_vector3(u32 variable, Vector3 &out) const;

    u32 name;
    u32 state;
    ShaderManager *manager;
    Array<Slot> slots;
};

// Where a variable lives in a data block: up to four byte offsets (NONE where there is none).
struct ShaderVariableLocation {
    enum : u32 { NONE = 0xFFFFFFFF, MAX_LOCATIONS = 4, NOT_FOUND_CLASS = 12 };
    u32 offsets[MAX_LOCATIONS];
    u16 klass;
    u16 count;
    u32 stride;
};

namespace shader_helper {

// A kind 0 or 2 context's binding record: a constant buffer without a handle whose data field holds
// the offset of the buffer's block in the data.
void write_block_binding(u8 *destination, const ShaderConstantBufferVariables &buffer);
// The locations of the name in the block's own constant buffers (kinds 0 and 2), at most four.
ShaderVariableLocation find_variable(u32 name, const ShaderDataBlock &block);

} // namespace shader_helper

// Carries values of equal name, class and count and resource slots of equal name and kind from one
// block into another.
void populate(ShaderDataBlock &destination, const ShaderDataBlock &source);

} // namespace tarrowen
