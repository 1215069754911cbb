/*
 * Creates and destroys the passes of a shader object. Creation initialises a pass from each
 * record, attaches root signatures to all of them together, then disables those with neither a
 * vertex nor a compute program. Destruction gives back each signature reference before it frees
 * the pass.
 */
#include "d3d12_render_device/shader/d3d12_shader.h"

#include "application/rendering/shader_block.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

void create_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &c,
                         const Array<ShaderPassProgram *> &records, u32 word) {
    Allocator &a = *c.allocator;
    shader.word = word;
    // Passes already in the object are left alone; the steps below begin at this index so that
    // passes and records line up.
    const u32 first = shader.passes.size();
    for (const ShaderPassProgram *record : records) {
        D3D12ShaderPass *pass = make_new<D3D12ShaderPass>(a, c, a);
        pass->init(*record, word);
        shader.passes.push_back(pass);
    }
    build_root_signatures(c, reinterpret_cast<D3D12ShaderPass *const *>(shader.passes.data() + first),
                          records.data(), records.size(), word);
    // A graphics pipeline without a vertex stage is invalid: the driver would be handed an empty
    // program. Such passes are never drawn, and the shader is named once, not at every draw.
    bool reported = false;
    for (u32 i = first; i < shader.passes.size(); ++i) {
        D3D12ShaderPass &pass = *static_cast<D3D12ShaderPass *>(shader.passes[i]);
        if (pass.stages[D3D12ShaderPass::VERTEX] || pass.stages[D3D12ShaderPass::COMPUTE]) continue;
        // Must come after build_root_signatures, which overwrites usable with whether the
        // signature exists.
        pass.usable = 0;
        pass.no_vertex_program = 1;
        if (!reported)
            logging::log(LOG_ERROR, "d3d12 render device",
                         temp_printf("Shader %s has a pass without a vertex program: the pass is not drawn",
                                     IdString32(word).to_string()));
        reported = true;
    }
}

void destroy_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &c) {
    for (void *p : shader.passes) {
        D3D12ShaderPass *pass = static_cast<D3D12ShaderPass *>(p);
        // Reads the index and key stored in the pass, so it has to run before the delete.
        release_root_signature(c, *pass);
        make_delete(*c.allocator, pass);
    }
    shader.passes.clear();
}

} // namespace tarrowen
