#pragma once

#include "engine/renderer/device/render_commands.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

// Names a draw in the thread's error context: what a person looks up when the device refuses
// what the draw needs made (a pipeline, an input layout, a state), as the error report prints it.
struct DrawErrorContext {
    DrawErrorContext(const DrawRecord &r, u32 shader_word, u32 pass)
        : record(r), shader_name(shader_word), pass_index(pass),
          material("Material:", IdString32(r.batch_tag)), mesh("Mesh:", IdString32(r.object_tag)),
          resource("Resource:", IdString64(r.resource_tag)), shader("Shader:", IdString32(shader_word)),
          pass_scope("Shader pass:", pass) {}
    // The same in one line, for a fatal error's message (a temp_printf text).
    const char *text() const {
        return temp_printf(
            "shader %s pass %u drawing material %s of mesh %s in %s", IdString32(shader_name).to_string(),
            pass_index, IdString32(record.batch_tag).to_string(), IdString32(record.object_tag).to_string(),
            IdString64(record.resource_tag).to_string());
    }
    const DrawRecord &record;
    u32 shader_name, pass_index;
    ErrorContextScope material, mesh, resource, shader, pass_scope;
};

} // namespace tarrowen
