#pragma once

#include "engine/renderer/resources/shader_context_layout.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// What the render world knows of one view when it fills the shared constant buffers.
struct ShaderViewRecord {
    float near_range, far_range;
    Matrix4x4 view, projection, world, last_world, last_view, last_projection, custom_fov_projection;
    float back_buffer_size[2];
    float output_rt_size[2];
    double time;
    float delta_time;
    u32 frame_number;
    float viewport[4]; // x, y, width, height as fractions of the output
};

// The per-view built-ins of one shared constant buffer: camera matrices, time, sizes, the viewport
// and every float or bool render setting that existed when the table was made.
class ShaderViewVariables {
public:
    enum Action : u32 { CALLBACK = 0, MATRIX = 1, INVERSE_MATRIX = 2 };
    enum Matrix : u32 { CAMERA_WORLD = 0, VIEW = 1, PROJECTION = 2 };
    enum : u32 { RENDER_SETTING = 14 };

    struct Entry {
        u32 name, klass, code, user;
    };
    struct ViewAction {
        u32 destination;
        u32 action;
        u32 source;
        u32 user;
        void (*callback)(u8 *data, const ShaderViewRecord &view, u32 user);
    };

    explicit ShaderViewVariables(Allocator &a);

    // Registers the actions of the buffer's variables that the table names.
    void bind(const ShaderConstantBufferVariables &buffer);
    // Writes the bound values into the constant data.
    void apply(u8 *constant_data, const ShaderViewRecord &view) const;

    Array<Entry> entries; // sorted by name id
    Array<ViewAction> actions;
};

} // namespace tarrowen
