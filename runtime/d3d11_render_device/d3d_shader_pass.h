#pragma once

#include "d3d11_render_device/d3d_render_states.h"
#include "d3d11_render_device/d3d_shader.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class D3DResourceManager;
struct ShaderObject;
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

// The Direct3D 11 objects one compiled pass draws with.
struct D3DShaderPass {
    enum Stage : u32 { VERTEX, HULL, DOMAIN, GEOMETRY, PIXEL, COMPUTE, STAGES };

    D3DShaderPass(D3DResourceManager &manager, Allocator &a) : manager(manager), samplers(a) {}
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
};

// The record of a shader (type 10): its passes.
struct D3DShader {
    explicit D3DShader(Allocator &a) : passes(a) {}
    void init(D3DResourceManager &manager, const ShaderObject &description);
    void destroy(D3DResourceManager &manager);

    Array<D3DShaderPass *> passes;
    u32 pass_selection = 0;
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
};

// The semantic names by code (0 to 7); element lists point into this one table.
extern const char *const VERTEX_SEMANTIC_NAMES[8];

} // namespace tarrowen
