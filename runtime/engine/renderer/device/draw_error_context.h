#pragma once

#include "engine/renderer/device/render_commands.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

// Names a draw in the thread's error context: what a person looks up when the device refuses
// what the draw needs made (a pipeline, an input layout, a state), as the error report prints it.
struct DrawErrorContext {
    DrawErrorContext(const DrawRecord &r, u32 shader_name, u32 pass_index)
        : material("Material:", IdString32(r.batch_tag)), mesh("Mesh:", IdString32(r.object_tag)),
          resource("Resource:", IdString64(r.resource_tag)), shader("Shader:", IdString32(shader_name)),
          pass("Shader pass:", pass_index) {}
    ErrorContextScope material, mesh, resource, shader, pass;
};

} // namespace tarrowen
