// The draw path of a render context: pass states, stage programs and bindings, geometry, draws.
#include "application/rendering/shader_block.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_shader_pass.h"
#include "engine/renderer/device/draw_error_context.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

namespace {

struct DrawPrimitive {
    u32 topology, multiplier, addend;
};
// Indexed by the record's primitive type; the last entry, with an undefined topology and a count
// of 0, also serves types past the table.
const DrawPrimitive DRAW_PRIMITIVES[4] = {{D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 3, 0},
                                          {D3D11_PRIMITIVE_TOPOLOGY_LINELIST, 2, 0},
                                          {D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 1, 2},
                                          {D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, 0, 0}};

// The u32 value of the variable named `name`, when the shader has one.
bool variable_value(const D3DShader &shader, const u8 *constants, u32 name, u32 &value) {
    for (u32 i = 0; i < shader.variable_count; ++i) {
        if (shader.variables[i].name != name) continue;
        memcpy(&value, constants + shader.variables[i].offset, 4);
        return true;
    }
    return false;
}

// The block's records of kind 1 with the variables' values in place, kind 0; false when none
// of their variables exists.
bool variable_records(const Array<ShaderStateRecord> &states, const D3DShader &shader, const u8 *constants,
                      Array<ShaderStateRecord> &out) {
    bool found = false;
    for (const ShaderStateRecord &r : states) {
        if (r.kind != 1) continue;
        u32 value;
        if (!variable_value(shader, constants, r.value, value)) continue;
        // A record {id, 1, name, second} whose variable holds 5 goes out as {id, 0, 5, second}; a
        // record whose variable the shader lacks is left out.
        out.push_back({r.id, 0, value, r.second});
        found = true;
    }
    return found;
}

void set_stage_shader(ID3D11DeviceContext *c, u32 stage, ID3D11DeviceChild *shader) {
    d3d11::RecordCall record_call;
    switch (stage) {
    case STAGE_VERTEX:
        c->VSSetShader(static_cast<ID3D11VertexShader *>(shader), nullptr, 0);
        break;
    case STAGE_HULL:
        c->HSSetShader(static_cast<ID3D11HullShader *>(shader), nullptr, 0);
        break;
    case STAGE_DOMAIN:
        c->DSSetShader(static_cast<ID3D11DomainShader *>(shader), nullptr, 0);
        break;
    case STAGE_GEOMETRY:
        c->GSSetShader(static_cast<ID3D11GeometryShader *>(shader), nullptr, 0);
        break;
    case STAGE_PIXEL:
        c->PSSetShader(static_cast<ID3D11PixelShader *>(shader), nullptr, 0);
        break;
    default:
        c->CSSetShader(static_cast<ID3D11ComputeShader *>(shader), nullptr, 0);
        break;
    }
}

// The render context's stages and the pass's differ in the order of hull and domain.
const u32 PASS_STAGE[STAGE_COUNT] = {D3DShaderPass::VERTEX,   D3DShaderPass::HULL,  D3DShaderPass::DOMAIN,
                                     D3DShaderPass::GEOMETRY, D3DShaderPass::PIXEL, D3DShaderPass::COMPUTE};

} // namespace

// Overrides the draw_* states that draw has just set from the pass, and only for blocks marked
// variable; the others keep the pass's own object. It must therefore run after that assignment and
// before apply_pass_states. False means no variable was found and the three stay as they were.
bool D3DRenderContext::apply_variable_states(const D3DShaderPass &pass, const D3DShader &shader,
                                             const u8 *constants) {
    const Array<ShaderStateRecord> &states = pass.pass->states;
    TempAllocator temp;
    Array<ShaderStateRecord> values(temp);
    if (!variable_records(states, shader, constants, values)) return false;
    const RenderStateList list = {values.size(), values.data()};
    // Preview: the blocks stay as the pass made them; this draw binds the objects they give.
    if (pass.rasterizer->variable) draw_rasterizer = pass.rasterizer->apply(list, resources, true);
    if (pass.depth_stencil->variable) draw_depth_stencil = pass.depth_stencil->apply(list, resources, true);
    if (pass.blend->variable) draw_blend = pass.blend->apply(list, resources, true);
    return true;
}

// Finds or makes the layout for a declaration and vertex stage. Layouts made in this execution are
// looked up first, because the declaration does not list them until release_input_layouts hands
// them over; without that search each further draw would ask the resource manager again and add
// another entry.
ID3D11InputLayout *D3DRenderContext::input_layout(u32 declaration, const D3DShaderStage *stage) {
    for (const ExecutionInputLayout &l : execution_layouts)
        if (l.declaration == declaration && l.stage == stage) return l.layout;
    D3DVertexDeclaration *d = resources.vertex_declaration(declaration);
    if (!d || !d->built || d->refused_stage.load() == stage) return nullptr;
    HRESULT failure = S_OK;
    ID3D11InputLayout *layout =
        resources.get_input_layout({stage, d->elements.data(), d->elements.size()}, &failure);
    if (layout) execution_layouts.push_back({declaration, stage, layout});
    // Only E_INVALIDARG is remembered, as the same pair would fail again; after other failures the
    // next draw tries once more. One stage is held at a time, so a newer refusal replaces the
    // older.
    if (failure == E_INVALIDARG) d->refused_stage.store(stage);
    return layout;
}

// Ends the list's hold on its layouts: each goes to its declaration or back to the resource
// manager, never both. Declarations are looked up again by handle, and one that is gone sends its
// layout back too.
void D3DRenderContext::release_input_layouts() {
    for (const ExecutionInputLayout &l : execution_layouts) {
        D3DVertexDeclaration *d = resources.vertex_declaration(l.declaration);
        // The declaration keeps one reference per stage; a pair it lists already gives this one back.
        if (!d || !d->add_layout(l.stage, l.layout)) resources.release_input_layout(l.layout);
    }
    execution_layouts.clear();
}

void D3DRenderContext::bind_ps_unordered_access_views(const UnorderedTargetList &list) {
    render_targets.set_unordered_access_targets(0, list.count, list.targets);
}

// The pass's rasterizer, depth-stencil and blend states, set where they differ from the bound ones.
void D3DRenderContext::apply_pass_states(const D3DShaderPass &pass) {
    // The objects come from the draw_* members, so draw has to fill them first; the blend factor
    // and sample mask come from the pass's blend block directly.
    d3d11::RecordCall record_call;
    if (draw_rasterizer != cache.rasterizer) {
        context->RSSetState(draw_rasterizer);
        cache.rasterizer = draw_rasterizer;
    }
    const u32 stencil_ref = 0;
    if (draw_depth_stencil != cache.depth_stencil || stencil_ref != cache.stencil_ref) {
        context->OMSetDepthStencilState(draw_depth_stencil, stencil_ref);
        cache.depth_stencil = draw_depth_stencil;
        cache.stencil_ref = stencil_ref;
    }
    float factor[4];
    memcpy(factor, pass.blend->values, sizeof factor);
    const u32 mask = pass.blend->triple102.value;
    // The three go to the device in one call, so a change in any of them sends all. memcmp
    // compares bits: 0.0 and -0.0 count as different, which costs a call but still binds the
    // requested factor.
    if (draw_blend != cache.blend || mask != cache.sample_mask ||
        memcmp(factor, cache.blend_factor, sizeof factor) != 0) {
        context->OMSetBlendState(draw_blend, factor, mask);
        cache.blend = draw_blend;
        cache.sample_mask = mask;
        memcpy(cache.blend_factor, factor, sizeof factor);
    }
}

// Each stage's shader (none where the pass has no stage), its samplers when the pass changed and
// its constants and resources.
void D3DRenderContext::bind_pass_stages(const D3DShaderPass &pass, const D3DShader &shader,
                                        const u8 *constants, bool pass_changed) {
    for (u32 s = 0; s < STAGE_COUNT; ++s) {
        D3DShaderStage *stage = pass.stages[PASS_STAGE[s]];
        if (!stage) {
            // A stage left from an earlier pass, such as a hull shader, would otherwise still run
            // in this draw.
            if (cache.shaders[s]) {
                set_stage_shader(context, s, nullptr);
                cache.shaders[s] = nullptr;
            }
            continue;
        }
        if (stage->shader != cache.shaders[s]) {
            set_stage_shader(context, s, stage->shader);
            cache.shaders[s] = stage->shader;
        }
        // Samplers go with the pass, so draws that repeat it skip them; constants and resources
        // come from the draw's own data and are bound for each draw that has constants.
        if (pass_changed) stage->bindings.bind_samplers(*this, s);
        if (constants) stage->bindings.bind(*this, shader, constants, s);
    }
}

// The record's vertex buffers, index buffer and input layout; slots it leaves are emptied. False
// (nothing to draw) when the vertex stage has no layout for the declaration.
bool D3DRenderContext::bind_input_streams(const DrawRecord &r, const u8 *b, const D3DShaderPass &pass,
                                          bool &indexed) {
    // The list sits inside the record, and each entry is loaded unaligned, so its offset needs no
    // alignment. Streams are taken in list order, and vertex buffers fill the slots from 0 up as
    // they are found.
    const u8 *streams = b + r.resource_list_offset;
    bool vertex_changed = false;
    u32 vertex_slots = 0;
    indexed = false;
    for (u32 i = 0; i < r.resource_count; ++i) {
        const RenderResource stream = load_unaligned<RenderResource>(streams, sizeof(RenderResource) * i);
        const u32 kind = stream.type, handle = stream.handle;
        if (kind == RenderResource::VERTEX_BUFFER) {
            const D3DVertexBuffer *v = resources.vertex_buffer(handle);
            // A handle without a buffer takes no slot, so the buffers after it move down one;
            // those past slot 15 are ignored.
            if (!v || vertex_slots >= VERTEX_SLOTS) continue;
            VertexBufferSlot slot = {nullptr, v->stride, 0};
            if (v->cpu_side) {
                // CPU-side data goes through the context's dynamic buffer. With first = 100 and a
                // stride of 32 the slot starts at byte 3200.
                const u32 first = dynamic_vertices.write_vertices({v->cpu_data, v->stride, v->count});
                slot.buffer = dynamic_vertices.buffer.object;
                // The block's first vertex sits at `first`; the draw's own first vertex is added there.
                slot.offset = first * v->stride;
            } else if (v->resource) {
                slot.buffer = static_cast<ID3D11Buffer *>(v->resource->resource);
            }
            VertexBufferSlot &c = cache.vertex_buffers[vertex_slots++];
            if (c.buffer != slot.buffer || c.stride != slot.stride || c.offset != slot.offset) {
                c = slot;
                vertex_changed = true;
            }
        } else if (kind == RenderResource::INDEX_BUFFER) {
            const D3DIndexBuffer *ib = resources.index_buffer(handle);
            if (!ib) continue;
            ID3D11Buffer *buffer = nullptr;
            u32 offset = 0;
            if (ib->cpu_side) {
                const u32 first = dynamic_indices.write_indices({ib->cpu_data, ib->format, ib->count});
                buffer = dynamic_indices.buffer.object;
                // The offset is in bytes: first = 300 gives 600 for 16-bit indices and 1200 for
                // other formats.
                offset = first * (ib->format == DXGI_FORMAT_R16_UINT ? 2 : 4);
            } else if (ib->resource) {
                buffer = static_cast<ID3D11Buffer *>(ib->resource->resource);
            }
            if (buffer != cache.index_buffer || ib->format != cache.index_format ||
                offset != cache.index_offset) {
                d3d11::RecordCall record_call;
                context->IASetIndexBuffer(buffer, DXGI_FORMAT(ib->format), offset);
                cache.index_buffer = buffer;
                cache.index_format = ib->format;
                cache.index_offset = offset;
            }
            indexed = true;
        } else if (kind == RenderResource::VERTEX_DESCRIPTION) {
            // The declaration's own layouts are tried first; a vertex stage it does not list yet
            // goes through input_layout, which may create one.
            const D3DShaderStage *vs = pass.stages[D3DShaderPass::VERTEX];
            ID3D11InputLayout *layout = nullptr;
            if (const D3DVertexDeclaration *d = resources.vertex_declaration(handle))
                for (const D3DLayoutPair &p : d->layouts)
                    if (p.stage == vs) layout = p.layout;
            if (!layout) layout = input_layout(handle, vs);
            if (!layout) return false;
            if (layout != cache.input_layout) {
                d3d11::RecordCall record_call;
                context->IASetInputLayout(layout);
                cache.input_layout = layout;
            }
        }
    }
    // Without this a draw with 1 vertex buffer after one with 3 would keep slots 1 and 2 bound.
    // Slots already empty are passed over so they cause no call.
    for (u32 i = vertex_slots; i < VERTEX_SLOTS; ++i) {
        VertexBufferSlot &c = cache.vertex_buffers[i];
        if (!c.buffer && !c.stride && !c.offset) continue;
        c = {nullptr, 0, 0};
        vertex_changed = true;
    }
    if (vertex_changed) {
        ID3D11Buffer *buffers[VERTEX_SLOTS];
        UINT strides[VERTEX_SLOTS], offsets[VERTEX_SLOTS];
        for (u32 i = 0; i < VERTEX_SLOTS; ++i) {
            buffers[i] = cache.vertex_buffers[i].buffer;
            strides[i] = cache.vertex_buffers[i].stride;
            offsets[i] = cache.vertex_buffers[i].offset;
        }
        d3d11::RecordCall record_call;
        context->IASetVertexBuffers(0, VERTEX_SLOTS, buffers, strides, offsets);
    }
    return true;
}

// The topology (control-point patches where the pass tessellates) and the draw call.
void D3DRenderContext::issue_draw(const DrawRecord &r, const D3DShaderPass &pass, bool indexed) {
    d3d11::RecordCall record_call;
    const DrawPrimitive &primitive = DRAW_PRIMITIVES[r.primitive_type < 4 ? r.primitive_type : 3];
    // Both stages are needed for tessellation; every 3 indices or vertices then form one patch,
    // while an indexed draw's count still comes from the record's primitive type.
    const u32 topology = pass.stages[D3DShaderPass::HULL] && pass.stages[D3DShaderPass::DOMAIN]
                             ? u32(D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST)
                             : primitive.topology;
    if (topology != cache.topology) {
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(topology));
        cache.topology = topology;
    }
    // A count of exactly 1 takes the plain calls; 0 goes to the instanced ones and draws nothing.
    const u32 instances = r.instance_count;
    if (indexed) {
        // 12 primitives make 36 indices as a triangle list, 24 as a line list and 14 as a strip,
        // where the first triangle takes 3 and each later one adds 1.
        const u32 count = primitive.multiplier * r.primitive_count + primitive.addend;
        if (instances == 1)
            context->DrawIndexed(count, r.first_index, INT(r.first_vertex));
        else
            context->DrawIndexedInstanced(count, instances, r.first_index, INT(r.first_vertex), 0);
    } else if (instances == 1) {
        context->Draw(r.vertex_count, r.first_vertex);
    } else {
        context->DrawInstanced(r.vertex_count, instances, r.first_vertex, 0);
    }
}

// Runs one record in a set order: find the shader and pass, choose the state objects, bind states,
// targets and stages, then dispatch or bind geometry and draw. A record whose shader or pass is
// missing is dropped before anything is bound or cached.
void D3DRenderContext::draw(const u8 *b, u64 sort_key) {
    const DrawRecord r = load_record<DrawRecord>(b);
    const D3DShader *shader = resources.shader(r.shader_handle);
    if (!shader) return;
    const DrawErrorContext names(r, shader->name, shader->pass_index(sort_key));
    const D3DShaderPass *pass = shader->pass_for(sort_key);
    if (!pass || !pass->pass) return;
    // Compared before the cache takes the new pass; afterwards the two would be equal and samplers
    // would not be rebound.
    const bool pass_changed = pass != cache.pass;
    cache.pass = pass;
    const u8 *constants = r.constant_offset ? b + r.constant_offset : shader->default_data;

    draw_rasterizer = pass->rasterizer->state;
    draw_depth_stencil = pass->depth_stencil->state;
    draw_blend = pass->blend->state;
    bool varied = false;
    if (constants && (pass->rasterizer->variable || pass->depth_stencil->variable || pass->blend->variable))
        varied = apply_variable_states(*pass, *shader, constants);
    // With variable states, two draws of one pass can need different objects, so an unchanged pass
    // is not enough to skip this.
    if (pass_changed || varied) apply_pass_states(*pass);
    // Target changes wait until a draw because applying them takes the pass's srgb_write. They go
    // before the stage resources: D3D11 binds null for a view whose resource is still set as an
    // output.
    if (render_targets.dirty) render_targets.apply(pass->blend->srgb_write);
    if (render_targets.stream_output_dirty) render_targets.apply_stream_output();
    bind_pass_stages(*pass, *shader, constants, pass_changed);

    if (pass->stages[D3DShaderPass::COMPUTE]) {
        d3d11::RecordCall record_call;
        context->Dispatch(r.group_count[0], r.group_count[1], r.group_count[2]);
        return;
    }
    if (r.primitive_count == 0) return;
    bool indexed = false;
    if (bind_input_streams(r, b, *pass, indexed)) issue_draw(r, *pass, indexed);
}

} // namespace tarrowen
