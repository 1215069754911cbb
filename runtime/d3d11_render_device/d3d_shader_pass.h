#pragma once

#include "d3d11_render_device/d3d_render_states.h"
#include "d3d11_render_device/d3d_shader.h"
#include "foundation/collection/array.h"

#include <atomic>

namespace tarrowen {

class D3DRenderContext;
class D3DResourceManager;
struct D3DShader;
struct ShaderObject;
struct ShaderResourceContext;
struct ShaderPassProgram;
struct ShaderStageProgram;
struct VertexDescription;

// The constant buffers, sampler blocks and sRGB flags one stage's program binds.
struct D3DStageBindings {
    explicit D3DStageBindings(Allocator &a) : constant_buffers(a), samplers(a), srgb(a) {}
    void create_constant_buffers(D3DConstantBufferManager &manager, const ShaderPassProgram &pass,
                                 const ShaderStageProgram &program);
    void destroy(D3DConstantBufferManager &manager);

    const ShaderPassProgram *pass = nullptr;
    const ShaderStageProgram *program = nullptr;
    // Everything the stage reads for one draw, from the draw's constant data; bind_samplers sets
    // the sampler states of the stage's slots in one call.
    void bind(D3DRenderContext &context, const D3DShader &shader, const u8 *constants, u32 stage);
    void bind_samplers(D3DRenderContext &context, u32 stage);
    void bind_variable_samplers(D3DRenderContext &context, const D3DShader &shader, const u8 *constants,
                                u32 stage);
    // The two per stage, vertex to compute.
    void bind_vs(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 0); }
    void bind_hs(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 1); }
    void bind_ds(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 2); }
    void bind_gs(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 3); }
    void bind_ps(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 4); }
    void bind_cs(D3DRenderContext &c, const D3DShader &s, const u8 *d) { bind(c, s, d, 5); }
    void bind_vs_samplers(D3DRenderContext &c) { bind_samplers(c, 0); }
    void bind_hs_samplers(D3DRenderContext &c) { bind_samplers(c, 1); }
    void bind_ds_samplers(D3DRenderContext &c) { bind_samplers(c, 2); }
    void bind_gs_samplers(D3DRenderContext &c) { bind_samplers(c, 3); }
    void bind_ps_samplers(D3DRenderContext &c) { bind_samplers(c, 4); }
    void bind_cs_samplers(D3DRenderContext &c) { bind_samplers(c, 5); }

    Array<D3DConstantBuffer> constant_buffers; // one per constant-buffer slot
    Array<D3DSamplerBlock *> samplers;         // per sampler slot; null: the pass has no sampler of its name
    Array<u8> srgb;                            // per texture slot: bind the sRGB view
};

// One stage of a pass: its shader object (owned by the resource manager's cache) and bindings.
struct D3DShaderStage {
    explicit D3DShaderStage(Allocator &a) : bindings(a) {}
    const ShaderStageProgram *program = nullptr;
    ID3D11DeviceChild *shader = nullptr;
    D3DStageBindings bindings;
};

struct D3DSamplerEntry {
    u32 name;
    D3DSamplerBlock *block;
};

// How a pass draws merged instances: the per-object members of its constant-buffer variables
// copied into the instance buffer, the bytes per instance, where the buffer's handle goes in the
// constant data and which member takes the first instance.
struct D3DInstanceVariable {
    u32 variable, member_offset, destination, size;
};
struct D3DPassInstancing {
    explicit D3DPassInstancing(Allocator &a) : variables(a) {}
    Array<D3DInstanceVariable> variables;
    u32 stride = 0;
    u32 handle_offset = 0xFFFFFFFF;
    u32 first_instance_variable = 0xFFFFFFFF;
    u32 first_instance_member = 0;
};

// The Direct3D 11 objects one compiled pass draws with.
struct D3DShaderPass {
    enum Stage : u32 { VERTEX, HULL, DOMAIN, GEOMETRY, PIXEL, COMPUTE, STAGES };

    D3DShaderPass(D3DResourceManager &manager, Allocator &a) : manager(manager), samplers(a), instancing(a) {}
    // Builds the samplers, the stages of the backend-0 programs and the state blocks.
    void init(const ShaderPassProgram &pass);
    void bind_program(D3DShaderStage &stage, const ShaderStageProgram &program);
    // Gives the shaders back to the caches and frees stages, blocks and samplers.
    void release();

    D3DResourceManager &manager;
    const ShaderPassProgram *pass = nullptr;
    D3DShaderStage *stages[STAGES] = {};
    D3DRasterizerBlock *rasterizer = nullptr;
    D3DDepthStencilBlock *depth_stencil = nullptr;
    D3DBlendBlock *blend = nullptr;
    Array<D3DSamplerEntry> samplers;
    D3DPassInstancing instancing;
};

// The record of a shader (type 10): its passes.
struct D3DShader {
    explicit D3DShader(Allocator &a) : passes(a) {}
    void init(D3DResourceManager &manager, const ShaderObject &description);
    void destroy(D3DResourceManager &manager);

    // The index of the pass a draw with this sort key uses.
    u32 pass_index(u64 sort_key) const {
        return pass_selection == 1 ? u32(sort_key >> 52) & 7 : u32(sort_key) & 7;
    }
    // The pass a draw with this sort key uses, or null.
    D3DShaderPass *pass_for(u64 sort_key) const {
        const u32 i = pass_index(sort_key);
        return i < passes.size() ? passes[i] : nullptr;
    }

    Array<D3DShaderPass *> passes;
    u32 pass_selection = 0;
    // The shader's name (IdString32), for the errors of its draws.
    u32 name = 0;
    // The shader object's variable table and default constant data; draws read both.
    const ShaderResourceContext *variables = nullptr;
    u32 variable_count = 0;
    const u8 *default_data = nullptr;
};

struct D3DLayoutPair {
    const D3DShaderStage *stage;
    ID3D11InputLayout *layout;
};

// The record of a vertex declaration (type 9): its input elements and the input layouts made
// for the vertex stages it was drawn with (one per stage).
struct D3DVertexDeclaration {
    explicit D3DVertexDeclaration(Allocator &a) : layouts(a), elements(a) {}
    // A semantic code above 7 or a channel type above 19 is fatal, naming the declaration.
    void build_input_elements(const VertexDescription &d);
    // False when the pair is listed already.
    bool add_layout(const D3DShaderStage *stage, ID3D11InputLayout *layout);
    void release(D3DResourceManager &manager);

    Array<D3DLayoutPair> layouts;
    Array<D3D11_INPUT_ELEMENT_DESC> elements;
    u8 built = 0;
    // The vertex stage whose program the device refused a layout of these elements for
    // (E_INVALIDARG, which it gives again): its draws are skipped without asking, and the error is
    // logged once rather than at every draw. Compared only; the stage's release clears it.
    std::atomic<const D3DShaderStage *> refused_stage{nullptr};
};

// The semantic names by code (0 to 7); element lists point into this one table.
extern const char *const VERTEX_SEMANTIC_NAMES[8];

} // namespace tarrowen
