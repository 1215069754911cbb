// One stage's per-draw bindings: constant buffers, variable-driven samplers, views.
#include "application/rendering/shader_block.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_shader_pass.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {

namespace {

// All bits set marks a variable that holds no resource. In any other handle the four bits from bit
// 26 up give the resource type: 0x08000005 >> 26 is 2, so bind treats it as a render target.
enum : u32 { NO_BINDING_HANDLE = 0xFFFFFFFFu, BINDING_TYPE_SHIFT = 26 };

// Copied byte by byte because the offsets into the constant data promise no alignment for a u32.
u32 binding_word(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Fills slots 0 to count - 1 in one call, and a null entry empties its slot. Any stage value not
// listed goes to compute.
void set_stage_constant_buffers(ID3D11DeviceContext *c, u32 stage, u32 count, ID3D11Buffer *const *buffers) {
    d3d11::RecordCall record_call;
    switch (stage) {
    case STAGE_VERTEX:
        c->VSSetConstantBuffers(0, count, buffers);
        break;
    case STAGE_HULL:
        c->HSSetConstantBuffers(0, count, buffers);
        break;
    case STAGE_DOMAIN:
        c->DSSetConstantBuffers(0, count, buffers);
        break;
    case STAGE_GEOMETRY:
        c->GSSetConstantBuffers(0, count, buffers);
        break;
    case STAGE_PIXEL:
        c->PSSetConstantBuffers(0, count, buffers);
        break;
    default:
        c->CSSetConstantBuffers(0, count, buffers);
        break;
    }
}

// Same scheme as the constant buffers. A null entry makes Direct3D fall back to its default
// sampler state for that slot.
void set_stage_samplers(ID3D11DeviceContext *c, u32 stage, u32 count, ID3D11SamplerState *const *samplers) {
    d3d11::RecordCall record_call;
    switch (stage) {
    case STAGE_VERTEX:
        c->VSSetSamplers(0, count, samplers);
        break;
    case STAGE_HULL:
        c->HSSetSamplers(0, count, samplers);
        break;
    case STAGE_DOMAIN:
        c->DSSetSamplers(0, count, samplers);
        break;
    case STAGE_GEOMETRY:
        c->GSSetSamplers(0, count, samplers);
        break;
    case STAGE_PIXEL:
        c->PSSetSamplers(0, count, samplers);
        break;
    default:
        c->CSSetSamplers(0, count, samplers);
        break;
    }
}

ID3D11ShaderResourceView *view_in(const Array<SrvHolder> &views, u32 index) {
    return index < views.size() ? views[index].object : nullptr;
}

// The view a render target is sampled through: this frame's copy when it is the target being
// drawn to, a single subresource when another level of it is bound, else the whole target.
ID3D11ShaderResourceView *target_view(D3DRenderContext &context, D3DRenderTarget &t, bool srgb, u32 a,
                                      u32 b) {
    D3DRenderTargetState &state = context.render_targets;
    // Direct3D refuses a shader resource view of a resource still bound for unordered access and
    // leaves the slot null, so the target comes off those slots first.
    state.unbind_unordered_access(t);
    bool bound_same = &t == state.depth_target;
    bool other_level = false;
    for (u32 i = 0; i < D3DRenderTargetState::COLOUR_SLOTS; ++i) {
        if (state.targets[i] != &t) continue;
        // A slot counts as the subresource being sampled only if it draws to selection a, slice 0,
        // mip b. Different slots can set both flags, and bound_same is then tried first.
        if (state.views[i].selection == a && state.views[i].slice == 0 && state.views[i].mip == b)
            bound_same = true;
        else if (state.mip != b)
            other_level = true;
    }
    // A depth target is left out here, so one bound as depth is still sampled through its own
    // view. If no copy comes back, the choice falls through to the target's own views.
    if (bound_same && !t.depth && t.description) {
        D3DRenderTarget *copy =
            context.resources.copy_cache->copy(context, context.copy_scope, *t.description, t);
        if (copy) return srgb && copy->srgb_view.object ? copy->srgb_view.object : copy->view.object;
    }
    // Views lie in runs of t.mips, one run for each value of a: with 5 mips, a = 2 and b = 3 give
    // index 13. An index past the end gives null.
    if (other_level) return view_in(srgb ? t.srgb_mip_views : t.mip_views, t.mips * a + b);
    return srgb && t.srgb_view.object ? t.srgb_view.object : t.view.object;
}

} // namespace

// Sets the fixed sampler states of the pass. bind does not call this, so it needs a call of its
// own. An empty list leaves the stage's samplers as they were.
void D3DStageBindings::bind_samplers(D3DRenderContext &context, u32 stage) {
    if (samplers.empty()) return;
    TempAllocator256 temp;
    Array<ID3D11SamplerState *> states(temp);
    // A missing block still takes a place as null, so that the states after it keep their slot
    // numbers.
    for (const D3DSamplerBlock *s : samplers)
        states.push_back(s ? s->state : nullptr);
    set_stage_samplers(context.context, stage, states.size(), states.data());
}

// Variable-driven samplers: this draw's values give a sampler state of their own; the blocks are
// shared by every context drawing the pass, so they are only previewed.
void D3DStageBindings::bind_variable_samplers(D3DRenderContext &context, const D3DShader &shader,
                                              const u8 *constants, u32 stage) {
    D3DResourceManager &resources = context.resources;
    const ShaderResourceContext *variables = shader.variables;
    const u32 variable_count = shader.variable_count;
    bool samplers_varied = false;
    TempAllocator512 sampler_temp;
    Array<ID3D11SamplerState *> sampler_states(sampler_temp);
    // Starts from the fixed states because the whole list is set again below, and slots no
    // variable touches must keep theirs.
    for (const D3DSamplerBlock *s : samplers)
        sampler_states.push_back(s ? s->state : nullptr);
    for (u32 i = 0; i < samplers.size(); ++i) {
        const D3DSamplerBlock *block = samplers[i];
        if (!block || !block->variable) continue;
        const ShaderSamplerEntry *entry = nullptr;
        // Block i and program->samplers[i] describe the same slot, and the name in words[0] leads
        // to the pass's entry. The last entry of that name wins.
        for (const ShaderSamplerEntry *e : pass->samplers)
            if (e && e->name == program->samplers[i].words[0]) entry = e;
        if (!entry) continue;
        TempAllocator256 temp;
        Array<ShaderStateRecord> values(temp);
        for (const ShaderStateRecord &r : entry->states) {
            // Only records of kind 1 are driven by a variable; their value is the variable's name,
            // not a state value. A record whose variable is not in the table is left out.
            if (r.kind != 1) continue;
            for (u32 k = 0; k < variable_count; ++k)
                if (variables[k].name == r.value) {
                    values.push_back({r.id, 0, binding_word(constants + variables[k].offset), r.second});
                    break;
                }
        }
        if (values.empty()) continue;
        // The state goes into the local list only, so the shared block keeps its own for other
        // contexts.
        sampler_states[i] =
            const_cast<D3DSamplerBlock *>(block)->apply({values.size(), values.data()}, resources, true);
        samplers_varied = true;
    }
    if (samplers_varied)
        set_stage_samplers(context.context, stage, sampler_states.size(), sampler_states.data());
}

// Runs once per draw for a stage. program must be set, and every variable offset counts from
// constants, so the data has to be laid out by this shader's variable table.
void D3DStageBindings::bind(D3DRenderContext &context, const D3DShader &shader, const u8 *constants,
                            u32 stage) {
    D3DResourceManager &resources = context.resources;
    const ShaderResourceContext *variables = shader.variables;
    const u32 variable_count = shader.variable_count;

    // 1. Constant buffers, set every draw. The stage has no slots past its last, so a list longer
    // than that is updated whole but bound only as far as the slots go. (Scratch arrays on the
    // stack: a temporary allocator here was a third of a draw's binding work.)
    const u32 buffer_count = constant_buffers.size();
    if (buffer_count) {
        ID3D11Buffer *buffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
        const u32 bound = buffer_count < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT
                              ? buffer_count
                              : u32(D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT);
        for (u32 i = 0; i < buffer_count; ++i) {
            const ShaderBinding20 &binding = program->constant_buffers[i];
            const u32 v = binding.words[1];
            // The stage's own buffer is the default. It is bound without an update when the
            // binding's variable lies outside the table.
            D3DConstantBuffer *buffer = &constant_buffers[i];
            if (v < variable_count) {
                const u8 *item = constants + variables[v].offset;
                // A constant-buffer variable has its handle at byte 4 and its source at byte 8. A
                // real handle replaces the stage's own buffer for this draw, and nothing is
                // uploaded.
                const u32 handle = binding_word(item + 4);
                if (handle != NO_BINDING_HANDLE) {
                    buffer = resources.constant_buffer(handle);
                } else {
                    u64 source;
                    memcpy(&source, item + 8, 8);
                    // For kind 1 the source is a pointer; for other kinds it is a byte offset, so
                    // 256 means constants + 256.
                    const void *from =
                        variables[v].kind == 1 ? reinterpret_cast<const void *>(source) : constants + source;
                    resources.constant_buffer_manager->update_cbuffer(context, constant_buffers[i], from);
                }
            }
            // The array has room for the API's slots only, so buffers past them must not be
            // written to it.
            if (i < bound)
                buffers[i] = buffer && buffer->resource
                                 ? static_cast<ID3D11Buffer *>(buffer->resource->resource)
                                 : nullptr;
        }
        set_stage_constant_buffers(context.context, stage, bound, buffers);
    }

    // 2. Variable-driven samplers, when the stage has any.
    bool any_variable = false;
    // Checked first so that a stage with only fixed samplers skips the name lookups on each draw.
    for (const D3DSamplerBlock *s : samplers)
        any_variable |= s && s->variable;
    if (any_variable) bind_variable_samplers(context, shader, constants, stage);

    // 3. Views, through the stage's table: only changed slots reach the device context.
    const u32 resource_count = program->resources.size();
    // Without resources in the program nothing is committed, and views set earlier stay in the
    // table.
    if (resource_count) {
        ID3D11ShaderResourceView *views[StageViewTable::SLOTS];
        u32 top = 0;
        // top is one past the highest slot used: slots 0 and 3 give 4, with slots 1 and 2 passed
        // as null.
        for (const ShaderBinding20 &binding : program->resources)
            if (binding.words[2] + 1 > top) top = binding.words[2] + 1;
        if (top > StageViewTable::SLOTS) top = StageViewTable::SLOTS;
        // Bindings skipped below leave their slot null, which clears a view from an earlier draw
        // instead of letting the shader read it.
        for (u32 i = 0; i < top; ++i)
            views[i] = nullptr;
        for (u32 i = 0; i < resource_count; ++i) {
            const ShaderBinding20 &binding = program->resources[i];
            const u32 v = binding.words[1], slot = binding.words[2];
            if (slot >= top || v >= variable_count) continue;
            const u32 kind = variables[v].kind;
            if (kind != 3 && kind != 4) continue;
            const u32 handle = binding_word(constants + variables[v].offset);
            if (handle == NO_BINDING_HANDLE) continue;
            // srgb is indexed by the binding's position in the program, whereas samplers further
            // down is indexed by slot.
            const bool use_srgb = i < srgb.size() && srgb[i];
            const u32 type = (handle >> BINDING_TYPE_SHIFT) & 0xF;
            if (type == RenderResource::TEXTURE) {
                if (const D3DTexture *t = resources.texture(handle))
                    views[slot] = use_srgb && t->srgb_view.object ? t->srgb_view.object : t->view.object;
            } else if (type == RenderResource::RAW_BUFFER) {
                if (const D3DRawBuffer *r = resources.raw_buffer(handle)) views[slot] = r->view.object;
            } else if (type >= 1 && type <= 3) {
                if (D3DRenderTarget *t = resources.render_target(handle)) {
                    // The sampler block in the same slot says which part of the target is read,
                    // through value14 and value15. Without a block both are 0.
                    const D3DSamplerBlock *s = slot < samplers.size() ? samplers[slot] : nullptr;
                    views[slot] = target_view(context, *t, use_srgb, s ? s->value14 : 0, s ? s->value15 : 0);
                }
            }
        }
        context.commit_resources(ShaderStage(stage), {top, views});
    }

    // 4. Unordered-access views: the pixel stage through the output merger, compute on its own.
    const u32 unordered_count = program->unordered_accesses.size();
    // Other stages' unordered-access bindings are ignored here.
    if (unordered_count && (stage == STAGE_PIXEL || stage == STAGE_COMPUTE)) {
        D3DRenderTarget *targets[D3DRenderTargetState::COLOUR_SLOTS] = {};
        u32 top = 0;
        for (const ShaderBinding20 &binding : program->unordered_accesses) {
            const u32 v = binding.words[1], slot = binding.words[2];
            if (slot >= D3DRenderTargetState::COLOUR_SLOTS || v >= variable_count || variables[v].kind != 5)
                continue;
            targets[slot] = resources.render_target(binding_word(constants + variables[v].offset));
            if (slot + 1 > top) top = slot + 1;
        }
        // top is 0 when every binding was skipped, and the call is still made with an empty list.
        if (stage == STAGE_PIXEL)
            context.bind_ps_unordered_access_views({top, targets});
        else
            context.render_targets.set_unordered_access_targets(1, top, targets);
    }
}

} // namespace tarrowen
