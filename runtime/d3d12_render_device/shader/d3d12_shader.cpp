#include "d3d12_render_device/shader/d3d12_shader.h"

#include "application/rendering/shader_block.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"

namespace tarrowen {

void create_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &c,
                         const Array<ShaderPassProgram *> &records, u32 word) {
    Allocator &a = *c.allocator;
    shader.word = word;
    const u32 first = shader.passes.size();
    for (const ShaderPassProgram *record : records) {
        D3D12ShaderPass *pass = make_new<D3D12ShaderPass>(a, c, a);
        pass->init(*record, word);
        shader.passes.push_back(pass);
    }
    build_root_signatures(c, reinterpret_cast<D3D12ShaderPass *const *>(shader.passes.data() + first),
                          records.data(), records.size(), word);
}

void destroy_d3d12_shader(d3d12_shader_object &shader, d3d12_resource_context &c) {
    for (void *p : shader.passes) {
        D3D12ShaderPass *pass = static_cast<D3D12ShaderPass *>(p);
        release_root_signature(c, *pass);
        make_delete(*c.allocator, pass);
    }
    shader.passes.clear();
}

} // namespace tarrowen
