/*
 * Builds the device side of a shader: a pass for each program entry present, and in it the stages
 * with their constant buffers, the sampler blocks and the fixed-function state blocks, allocated
 * from the resource manager. D3DShader::init drives D3DShaderPass::init, and D3DShader::destroy
 * drives D3DShaderPass::release. Passes and bindings keep pointers into the shader object's
 * program data, which therefore has to outlive them. Apart from that path, D3DVertexDeclaration
 * turns engine vertex elements into input element descriptions and holds the input layouts added
 * to it until its release.
 */
#include "d3d11_render_device/d3d_shader_pass.h"

#include "application/rendering/shader_block.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

const char *const VERTEX_SEMANTIC_NAMES[8] = {"POSITION", "NORMAL", "TANGENT",      "BINORMAL",
                                              "TEXCOORD", "COLOR",  "BLENDINDICES", "BLENDWEIGHTS"};

namespace {

const char *const SHADER_SOURCE = "runtime/d3d11_render_device/d3d_shader";

// This device's programs are those of backend 0.
const ShaderStageProgram *chosen_program(const ShaderPassProgram &pass, u32 stage) {
    // The first match wins and null entries are skipped; a null result means the stage has no
    // program for this device.
    for (const ShaderStageProgram *p : pass.stages[stage])
        if (p && p->render_backend == shader_block::RENDER_BACKEND_D3D11) return p;
    return nullptr;
}

// Borrows the array's storage, so the list is good only while the array is neither resized nor
// freed.
RenderStateList states_of(const Array<ShaderStateRecord> &states) {
    return {states.size(), states.data()};
}

struct ChannelFormat {
    DXGI_FORMAT format;
    u32 bytes;
};
// Indexed by VertexElement::format. DXGI has no three-channel 16-bit format, so rows 7 and 16 are
// UNKNOWN, but their 6 bytes still advance the offsets of later elements in the stream.
const ChannelFormat CHANNEL_FORMATS[20] = {
    {DXGI_FORMAT_R32_FLOAT, 4},
    {DXGI_FORMAT_R32G32_FLOAT, 8},
    {DXGI_FORMAT_R32G32B32_FLOAT, 12},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {DXGI_FORMAT_R16_SINT, 2},
    {DXGI_FORMAT_R16G16_SINT, 4},
    {DXGI_FORMAT_UNKNOWN, 6},
    {DXGI_FORMAT_R16G16B16A16_SINT, 8},
    {DXGI_FORMAT_R32_SINT, 4},
    {DXGI_FORMAT_R32G32_SINT, 8},
    {DXGI_FORMAT_R32G32B32_SINT, 12},
    {DXGI_FORMAT_R32G32B32A32_SINT, 16},
    {DXGI_FORMAT_R11G11B10_FLOAT, 4},
    {DXGI_FORMAT_R16_FLOAT, 2},
    {DXGI_FORMAT_R16G16_FLOAT, 4},
    {DXGI_FORMAT_UNKNOWN, 6},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 8},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {DXGI_FORMAT_R32_UINT, 4},
};

// Must not return: build_input_elements indexes its tables with the checked value right after the
// test.
[[noreturn]] void damaged_declaration(u32 handle, u32 channel, const char *what, u32 value) {
    error_handler::error(CRASH_KIND_FATAL, SHADER_SOURCE, __LINE__,
                         "tarrowen::D3DVertexDeclaration::build_input_elements",
                         "Vertex declaration %#x: channel %u has %s %u", handle, channel, what, value);
}

} // namespace

void D3DStageBindings::create_constant_buffers(D3DConstantBufferManager &manager, const ShaderPassProgram &p,
                                               const ShaderStageProgram &program) {
    pass = &p;
    this->program = &program;
    constant_buffers.resize(program.constant_buffers.size());
    for (u32 i = 0; i < program.constant_buffers.size(); ++i) {
        // create_cbuffer allocates a holder only when it sees a null resource, so the record
        // starts out empty.
        constant_buffers[i] = D3DConstantBuffer();
        manager.create_cbuffer(constant_buffers[i], program.constant_buffers[i].words[2]);
    }
}

// The constant buffers are owned and destroyed one by one. The sampler blocks belong to the pass,
// so only the array of pointers to them is freed here.
void D3DStageBindings::destroy(D3DConstantBufferManager &manager) {
    for (D3DConstantBuffer &b : constant_buffers)
        manager.destroy_cbuffer(b);
    constant_buffers.set_capacity(0);
    samplers.set_capacity(0);
    srgb.set_capacity(0);
}

void D3DShaderPass::bind_program(D3DShaderStage &stage, const ShaderStageProgram &program) {
    stage.program = &program;
    stage.bindings.create_constant_buffers(*manager.constant_buffer_manager, *pass, program);
    // Names are matched against the pass's own samplers; a name it doesn't have yields null, which
    // is stored as a null block in the samplers array.
    auto sampler_named = [this](u32 name) -> D3DSamplerBlock * {
        for (const D3DSamplerEntry &e : samplers)
            if (e.name == name) return e.block;
        return nullptr;
    };
    for (const ShaderBinding12 &s : program.samplers)
        stage.bindings.samplers.push_back(sampler_named(s.words[0]));
    // `srgb` runs parallel to program.resources, one byte each. With resources A and B and a pass
    // sampler named B only, it becomes {0, B's flag}; skipping A would shift B to the wrong index.
    for (const ShaderBinding20 &t : program.resources) {
        const D3DSamplerBlock *block = sampler_named(t.words[0]);
        stage.bindings.srgb.push_back(block ? block->srgb : u8(0));
    }
}

void D3DShaderPass::init(const ShaderPassProgram &p) {
    pass = &p;
    // Samplers come before the stages because bind_program searches this list; a stage made
    // earlier would get null blocks and zero sRGB flags.
    for (const ShaderSamplerEntry *s : p.samplers) {
        D3DSamplerBlock *block = make_new<D3DSamplerBlock>(manager);
        block->apply(states_of(s->states), manager, false);
        samplers.push_back({s->name, block});
    }

    const ShaderStageProgram *vertex = chosen_program(p, ShaderPassProgram::STAGE_VERTEX);
    auto make_stage = [this](Stage stage, ID3D11DeviceChild *shader, const ShaderStageProgram &program) {
        // Without a shader object the stage gets no entry and no constant buffers, and release()
        // passes over it.
        if (!shader) return;
        D3DShaderStage *s = make_new<D3DShaderStage>(manager, manager);
        s->shader = shader;
        stages[stage] = s;
        bind_program(*s, program);
    };
    if (vertex)
        make_stage(VERTEX, manager.get_vertex_shader(vertex->bytecode.size(), vertex->bytecode.data()),
                   *vertex);
    if (const ShaderStageProgram *d = chosen_program(p, ShaderPassProgram::STAGE_DOMAIN))
        make_stage(DOMAIN, manager.get_domain_shader(d->bytecode.size(), d->bytecode.data()), *d);
    if (const ShaderStageProgram *h = chosen_program(p, ShaderPassProgram::STAGE_HULL))
        make_stage(HULL, manager.get_hull_shader(h->bytecode.size(), h->bytecode.data()), *h);

    const Array<ShaderStageProgram *> &geometry_list = p.stages[ShaderPassProgram::STAGE_GEOMETRY];
    const ShaderStageProgram *geometry = chosen_program(p, ShaderPassProgram::STAGE_GEOMETRY);
    const u32 outputs = p.stream_output.size();
    // With stream outputs there are three cases: a chosen geometry program streams them; a pass
    // with no geometry entries streams from the vertex program; a pass whose geometry entries all
    // belong to other backends gets no geometry stage.
    if (outputs && (geometry || (geometry_list.empty() && vertex))) {
        // Stream output without a geometry program streams the vertex program's outputs.
        const ShaderStageProgram *source = geometry ? geometry : vertex;
        Array<D3D11_SO_DECLARATION_ENTRY> entries(manager);
        entries.resize(outputs);
        for (u32 i = 0; i < outputs; ++i) {
            const ShaderBinding20 &o = p.stream_output[i];
            static const char *const names[3] = {"POSITION", "NORMAL", "TEXCOORD"};
            // The code indexes `names`, so only 0 to 2 are valid.
            if (o.words[0] > 2)
                error_handler::error(CRASH_KIND_ASSERTION, SHADER_SOURCE, __LINE__,
                                     "tarrowen::D3DShaderPass::init", "Unknown semantic name");
            entries[i] = {
                i, names[o.words[0]], o.words[1], BYTE(o.words[2]), BYTE(o.words[3]), BYTE(o.words[4])};
        }
        // The stage is bound with the tables of `source`. When that is the vertex program, the
        // geometry stage gets its own second set of that program's constant buffers.
        make_stage(GEOMETRY,
                   manager.get_geometry_shader_with_stream_output(
                       source->bytecode.size(), source->bytecode.data(), entries.data(), outputs),
                   *source);
    } else if (geometry) {
        make_stage(GEOMETRY,
                   manager.get_geometry_shader(geometry->bytecode.size(), geometry->bytecode.data()),
                   *geometry);
    }
    if (const ShaderStageProgram *px = chosen_program(p, ShaderPassProgram::STAGE_PIXEL))
        make_stage(PIXEL, manager.get_pixel_shader(px->bytecode.size(), px->bytecode.data()), *px);
    if (const ShaderStageProgram *c = chosen_program(p, ShaderPassProgram::STAGE_COMPUTE))
        make_stage(COMPUTE, manager.get_compute_shader(c->bytecode.size(), c->bytecode.data()), *c);

    // Made even when the pass has no states or stages, as release() deletes all three without a
    // test. Each block is given the same full state list.
    rasterizer = make_new<D3DRasterizerBlock>(manager);
    depth_stencil = make_new<D3DDepthStencilBlock>(manager);
    blend = make_new<D3DBlendBlock>(manager);
    const RenderStateList states = states_of(p.states);
    rasterizer->apply(states, manager, false);
    depth_stencil->apply(states, manager, false);
    blend->apply(states, manager, false);
}

void D3DShaderPass::release() {
    make_delete(manager, rasterizer);
    make_delete(manager, depth_stencil);
    make_delete(manager, blend);
    rasterizer = nullptr;
    depth_stencil = nullptr;
    blend = nullptr;
    for (u32 i = 0; i < STAGES; ++i) {
        D3DShaderStage *s = stages[i];
        if (!s) continue;
        // The index in `stages` doubles as the shader kind, so the reference goes back to the
        // cache of the stage it was taken from.
        manager.release_shader(i, s->shader);
        s->bindings.destroy(*manager.constant_buffer_manager);
        make_delete(manager, s);
        stages[i] = nullptr;
    }
    // Deleted after the stages, whose bindings point at these blocks.
    for (D3DSamplerEntry &e : samplers)
        make_delete(manager, e.block);
    samplers.set_capacity(0);
}

void D3DShader::init(D3DResourceManager &manager, const ShaderObject &object) {
    const ShaderDescription &d = object.description;
    ErrorContextScope scope("Init shader", IdString32(d.name));
    name = d.name;
    pass_selection = d.pass_key_mode;
    // Points into the description's array rather than copying it, so `contexts` must stay in place
    // while this shader is in use.
    variables = d.contexts.data();
    variable_count = d.contexts.size();
    default_data = object.default_data;
    const auto *programs = static_cast<const Array<ShaderPassProgram *> *>(d.programs);
    // A shader without programs still has its name and variables, but no passes.
    if (!programs) return;
    for (const ShaderPassProgram *p : *programs) {
        // A missing pass keeps its index: draw keys number the passes.
        if (!p) {
            passes.push_back(nullptr);
            continue;
        }
        D3DShaderPass *pass = make_new<D3DShaderPass>(manager, manager, manager);
        // The size before the push is the index this pass is about to take, so errors name the
        // right pass.
        ErrorContextScope pass_scope("Shader pass:", passes.size());
        pass->init(*p);
        passes.push_back(pass);
    }
}

void D3DShader::destroy(D3DResourceManager &manager) {
    for (D3DShaderPass *pass : passes) {
        if (!pass) continue;
        pass->release();
        make_delete(manager, pass);
    }
    passes.set_capacity(0);
}

void D3DVertexDeclaration::build_input_elements(const VertexDescription &d) {
    // Running byte offset per stream. On stream 0, format 2 (12 bytes) then format 4 (4 bytes)
    // land at 0 and 12, and the next element at 16; the first element on stream 1 starts at 0
    // again. Element order thus defines the vertex memory layout.
    u32 offsets[16] = {};
    elements.clear();
    if (d.element_count > 16)
        damaged_declaration(d.resource.handle, d.element_count, "a channel count of", d.element_count);
    for (u32 i = 0; i < d.element_count; ++i) {
        const VertexElement &e = d.elements[i];
        if (e.semantic > 7) damaged_declaration(d.resource.handle, i, "semantic code", e.semantic);
        if (e.format > 19) damaged_declaration(d.resource.handle, i, "channel type", e.format);
        if (e.stream > 15) damaged_declaration(d.resource.handle, i, "stream", e.stream);
        D3D11_INPUT_ELEMENT_DESC out;
        // Points at a static string, so the stored descriptions stay valid after this call.
        out.SemanticName = VERTEX_SEMANTIC_NAMES[e.semantic];
        out.SemanticIndex = e.semantic_index;
        out.Format = CHANNEL_FORMATS[e.format].format;
        out.InputSlot = e.stream;
        out.AlignedByteOffset = offsets[e.stream];
        out.InputSlotClass = e.per_instance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
        // Direct3D requires a step rate of 0 for per-vertex data; 1 advances the data with every
        // instance.
        out.InstanceDataStepRate = e.per_instance ? 1 : 0;
        elements.push_back(out);
        offsets[e.stream] += CHANNEL_FORMATS[e.format].bytes;
    }
}

// Returns true only when the pair is new. Each pair is held once, because release() gives back one
// reference per pair.
bool D3DVertexDeclaration::add_layout(const D3DShaderStage *stage, ID3D11InputLayout *layout) {
    for (const D3DLayoutPair &p : layouts)
        if (p.stage == stage && p.layout == layout) return false;
    // Grows in steps from an empty array: 10, 30, 70.
    if (layouts.size() == layouts.capacity()) layouts.set_capacity(2 * layouts.capacity() + 10);
    layouts.push_back({stage, layout});
    return true;
}

// Returns the layouts' references and clears `built` along with the elements, leaving the
// declaration empty.
void D3DVertexDeclaration::release(D3DResourceManager &manager) {
    built = 0;
    elements.clear();
    for (const D3DLayoutPair &p : layouts)
        manager.release_input_layout(p.layout);
    layouts.clear();
}

} // namespace tarrowen
