/*
 * Keeps the pipeline bindings of the Direct3D 11 context in _state and answers the getters from
 * it. Setters store objects and values there and raise bits in _dirty to mark which groups have
 * changed; nothing is recorded into a command list here. The slot helpers handle ranges and null
 * arrays the same way for the tables that use them, and the per-stage methods are stamped out by
 * one macro on top of shared set_stage and get_stage methods. unbind_all returns the whole state
 * to its defaults and serves both ClearState and the layer's own passes.
 */
#include "d3d11/context.h"

#include <cstring>

namespace tarrowen::d3d11 {

namespace {

// Turns a pointer into a number for count(). Setters that take an array pass only its first
// object.
inline u64 key(const void *object) {
    return reinterpret_cast<uintptr_t>(object);
}

// Slots [start, start + count) of a table of `size`, cut to fit.
inline UINT fit(UINT start, UINT count, UINT size) {
    // This test comes first so that size - start cannot wrap. Comparing count with the room left,
    // not start + count with size, keeps a huge count from overflowing: start 126, count 5, size
    // 128 gives 2.
    if (start >= size) return 0;
    return count > size - start ? size - start : count;
}

// A null array unbinds the whole range, and slots beyond the table are dropped silently. What
// rebind returns is ignored, so callers mark their group dirty even when the same objects are set
// again.
template <typename I> void set_slots(I **table, UINT size, UINT start, UINT count, I *const *objects) {
    count = fit(start, count, size);
    for (UINT i = 0; i < count; ++i)
        rebind(table[start + i], objects ? objects[i] : nullptr);
}

// The count is not cut with fit, because the caller's array has count entries and each must be
// written. With size 16, start 14 and count 4, the first two come from slots 14 and 15 and the
// last two are null.
template <typename I> void get_slots(I *const *table, UINT size, UINT start, UINT count, I **out) {
    if (!out) return;
    for (UINT i = 0; i < count; ++i)
        out[i] = start + i < size ? get_bound(table[start + i]) : nullptr;
}

// The cast gives the null the table's own pointer type; a bare nullptr carries no object type.
template <typename I> void clear_slots(I **table, UINT size) {
    for (UINT i = 0; i < size; ++i)
        rebind(table[i], static_cast<I *>(nullptr));
}

} // namespace

void Context::set_stage_constant_buffers(ContextCall call, u32 stage, UINT start, UINT count,
                                         ID3D11Buffer *const *buffers) {
    // The parameter named count hides the method, hence this->. The last argument matches how many
    // of the values before it carry something. The first buffer is read only if the array exists
    // and has an entry.
    this->count(call, start, count, key(buffers && count ? buffers[0] : nullptr), 0, 3);
    set_slots(_state.stages[stage].constant_buffers, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, start,
              count, buffers);
    // One bit covers the constant buffers of all stages, so it does not tell which stage or slot
    // changed.
    _dirty |= DIRTY_CONSTANT_BUFFERS;
}

void Context::get_stage_constant_buffers(ContextCall call, u32 stage, UINT start, UINT count,
                                         ID3D11Buffer **buffers) {
    // Reads are counted too, with just the range, since the output array holds nothing yet.
    this->count(call, start, count, 0, 0, 2);
    get_slots(_state.stages[stage].constant_buffers, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, start,
              count, buffers);
}

// Works as for constant buffers, with the larger table for shader resources. The views are stored
// as given; nothing here checks whether the same resource is also bound as a render target.
void Context::set_stage_resources(ContextCall call, u32 stage, UINT start, UINT count,
                                  ID3D11ShaderResourceView *const *views) {
    this->count(call, start, count, key(views && count ? views[0] : nullptr), 0, 3);
    set_slots(_state.stages[stage].resources, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, start, count,
              views);
    _dirty |= DIRTY_SHADER_RESOURCES;
}

void Context::get_stage_resources(ContextCall call, u32 stage, UINT start, UINT count,
                                  ID3D11ShaderResourceView **views) {
    this->count(call, start, count, 0, 0, 2);
    get_slots(_state.stages[stage].resources, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, start, count,
              views);
}

// Samplers have a dirty bit of their own, so changing textures alone does not mark them.
void Context::set_stage_samplers(ContextCall call, u32 stage, UINT start, UINT count,
                                 ID3D11SamplerState *const *samplers) {
    this->count(call, start, count, key(samplers && count ? samplers[0] : nullptr), 0, 3);
    set_slots(_state.stages[stage].samplers, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, start, count, samplers);
    _dirty |= DIRTY_SAMPLERS;
}

void Context::get_stage_samplers(ContextCall call, u32 stage, UINT start, UINT count,
                                 ID3D11SamplerState **samplers) {
    this->count(call, start, count, 0, 0, 2);
    get_slots(_state.stages[stage].samplers, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, start, count, samplers);
}

// Class instances are not kept: the layer's shaders have no interfaces to link.
#define ULM_D3D11_STAGE_DEFINITIONS(P, Shader, field, stage)                                                 \
    void Context::P##SetShader(Shader *shader, ID3D11ClassInstance *const *, UINT) {                         \
        count(ContextCall::P##SetShader, key(shader), 0, 0, 0, 1);                                           \
        if (rebind(_state.field, shader)) _dirty |= DIRTY_SHADERS;                                           \
    }                                                                                                        \
    void Context::P##GetShader(Shader **shader, ID3D11ClassInstance **, UINT *instance_count) {              \
        count(ContextCall::P##GetShader);                                                                    \
        if (shader) *shader = get_bound(_state.field);                                                       \
        if (instance_count) *instance_count = 0;                                                             \
    }                                                                                                        \
    void Context::P##SetConstantBuffers(UINT start, UINT n, ID3D11Buffer *const *buffers) {                  \
        set_stage_constant_buffers(ContextCall::P##SetConstantBuffers, stage, start, n, buffers);            \
    }                                                                                                        \
    void Context::P##GetConstantBuffers(UINT start, UINT n, ID3D11Buffer **buffers) {                        \
        get_stage_constant_buffers(ContextCall::P##GetConstantBuffers, stage, start, n, buffers);            \
    }                                                                                                        \
    void Context::P##SetShaderResources(UINT start, UINT n, ID3D11ShaderResourceView *const *views) {        \
        set_stage_resources(ContextCall::P##SetShaderResources, stage, start, n, views);                     \
    }                                                                                                        \
    void Context::P##GetShaderResources(UINT start, UINT n, ID3D11ShaderResourceView **views) {              \
        get_stage_resources(ContextCall::P##GetShaderResources, stage, start, n, views);                     \
    }                                                                                                        \
    void Context::P##SetSamplers(UINT start, UINT n, ID3D11SamplerState *const *samplers) {                  \
        set_stage_samplers(ContextCall::P##SetSamplers, stage, start, n, samplers);                          \
    }                                                                                                        \
    void Context::P##GetSamplers(UINT start, UINT n, ID3D11SamplerState **samplers) {                        \
        get_stage_samplers(ContextCall::P##GetSamplers, stage, start, n, samplers);                          \
    }
// Each use defines eight methods for one stage. The prefix is pasted into both the method and the
// ContextCall names, so a new stage needs matching enumerators, a shader field in _state and an
// index into stages. Setting the shader that is already bound leaves _dirty alone, and the shader
// getter reports zero class instances.
ULM_D3D11_STAGE_DEFINITIONS(VS, ID3D11VertexShader, vs, STAGE_VS)
ULM_D3D11_STAGE_DEFINITIONS(HS, ID3D11HullShader, hs, STAGE_HS)
ULM_D3D11_STAGE_DEFINITIONS(DS, ID3D11DomainShader, ds, STAGE_DS)
ULM_D3D11_STAGE_DEFINITIONS(GS, ID3D11GeometryShader, gs, STAGE_GS)
ULM_D3D11_STAGE_DEFINITIONS(PS, ID3D11PixelShader, ps, STAGE_PS)
ULM_D3D11_STAGE_DEFINITIONS(CS, ID3D11ComputeShader, cs, STAGE_CS)
#undef ULM_D3D11_STAGE_DEFINITIONS

void Context::CSSetUnorderedAccessViews(UINT start, UINT n, ID3D11UnorderedAccessView *const *views,
                                        const UINT *) {
    count(ContextCall::CSSetUnorderedAccessViews, start, n, key(views && n ? views[0] : nullptr), 0, 3);
    set_slots(_state.cs_uavs, D3D11_PS_CS_UAV_REGISTER_COUNT, start, n, views);
    // The compute table is separate from the output merger's om_uavs, but both share this bit, so
    // a change to either marks the two together.
    _dirty |= DIRTY_UNORDERED_ACCESS;
}

void Context::CSGetUnorderedAccessViews(UINT start, UINT n, ID3D11UnorderedAccessView **views) {
    count(ContextCall::CSGetUnorderedAccessViews, start, n, 0, 0, 2);
    get_slots(_state.cs_uavs, D3D11_PS_CS_UAV_REGISTER_COUNT, start, n, views);
}

void Context::IASetInputLayout(ID3D11InputLayout *layout) {
    count(ContextCall::IASetInputLayout, key(layout), 0, 0, 0, 1);
    // rebind reports whether the object changed, so setting the same layout twice does not raise
    // the bit again.
    if (rebind(_state.input_layout, layout)) _dirty |= DIRTY_INPUT_LAYOUT;
}

void Context::IAGetInputLayout(ID3D11InputLayout **layout) {
    count(ContextCall::IAGetInputLayout);
    if (layout) *layout = get_bound(_state.input_layout);
}

void Context::IASetVertexBuffers(UINT start, UINT n, ID3D11Buffer *const *buffers, const UINT *strides,
                                 const UINT *offsets) {
    // Counted before n is cut, so the record shows the range the caller asked for, not the part
    // that fitted.
    count(ContextCall::IASetVertexBuffers, start, n, key(buffers && n ? buffers[0] : nullptr),
          offsets && n ? offsets[0] : 0, 4);
    // n must be cut before the loop, which writes three tables at the same index. With 32 slots,
    // start 30 and n 4, only slots 30 and 31 are written.
    n = fit(start, n, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT);
    for (UINT i = 0; i < n; ++i) {
        rebind(_state.vertex_buffers[start + i], buffers ? buffers[i] : nullptr);
        // Each of the three arrays may be null on its own: a missing one stores null or 0 for the
        // range and does not keep the old value.
        _state.strides[start + i] = strides ? strides[i] : 0;
        _state.offsets[start + i] = offsets ? offsets[i] : 0;
    }
    _dirty |= DIRTY_VERTEX_BUFFERS;
}

void Context::IAGetVertexBuffers(UINT start, UINT n, ID3D11Buffer **buffers, UINT *strides, UINT *offsets) {
    count(ContextCall::IAGetVertexBuffers, start, n, 0, 0, 2);
    get_slots(_state.vertex_buffers, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, start, n, buffers);
    // Runs over the caller's full n, like get_slots, so strides and offsets past the last slot
    // read as 0 beside their null buffers.
    for (UINT i = 0; i < n; ++i) {
        const bool inside = start + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
        if (strides) strides[i] = inside ? _state.strides[start + i] : 0;
        if (offsets) offsets[i] = inside ? _state.offsets[start + i] : 0;
    }
}

void Context::IASetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format, UINT offset) {
    count(ContextCall::IASetIndexBuffer, key(buffer), format, offset, 0, 3);
    rebind(_state.index_buffer, buffer);
    _state.index_format = format;
    _state.index_offset = offset;
    // Raised whether or not the buffer changed, because a new format or offset on the same buffer
    // matters as well.
    _dirty |= DIRTY_INDEX_BUFFER;
}

void Context::IAGetIndexBuffer(ID3D11Buffer **buffer, DXGI_FORMAT *format, UINT *offset) {
    count(ContextCall::IAGetIndexBuffer);
    if (buffer) *buffer = get_bound(_state.index_buffer);
    if (format) *format = _state.index_format;
    if (offset) *offset = _state.index_offset;
}

void Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    count(ContextCall::IASetPrimitiveTopology, u64(topology), 0, 0, 0, 1);
    _state.topology = topology;
    // Set without comparing, so repeating the same topology marks it again.
    _dirty |= DIRTY_TOPOLOGY;
}

void Context::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY *topology) {
    count(ContextCall::IAGetPrimitiveTopology);
    if (topology) *topology = _state.topology;
}

void Context::SOSetTargets(UINT n, ID3D11Buffer *const *buffers, const UINT *offsets) {
    count(ContextCall::SOSetTargets, n, key(buffers && n ? buffers[0] : nullptr), 0, 0, 2);
    // Slots past the count are unbound, as Direct3D 11 does.
    for (UINT i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i) {
        // The loop runs over the slots, not over n, so no more than the table's four entries are
        // read however large n is. With n = 1, slot 0 takes buffers[0] and slots 1 to 3 become
        // null.
        rebind(_state.so_targets[i], i < n && buffers ? buffers[i] : nullptr);
        _state.so_offsets[i] = i < n && offsets ? offsets[i] : 0;
    }
    _dirty |= DIRTY_STREAM_OUTPUT;
}

void Context::SOGetTargets(UINT n, ID3D11Buffer **buffers) {
    count(ContextCall::SOGetTargets, n, 0, 0, 0, 1);
    // Reading starts at slot 0, and entries past the table come back null. The offsets are kept in
    // _state but this call has no place to return them.
    get_slots(_state.so_targets, D3D11_SO_BUFFER_SLOT_COUNT, 0, n, buffers);
}

void Context::RSSetState(ID3D11RasterizerState *state) {
    count(ContextCall::RSSetState, key(state), 0, 0, 0, 1);
    // A null state is stored as null, which stands for Direct3D 11's default rasterizer state.
    if (rebind(_state.rasterizer, state)) _dirty |= DIRTY_RASTERIZER;
}

void Context::RSGetState(ID3D11RasterizerState **state) {
    count(ContextCall::RSGetState);
    if (state) *state = get_bound(_state.rasterizer);
}

void Context::RSSetViewports(UINT n, const D3D11_VIEWPORT *viewports) {
    count(ContextCall::RSSetViewports, n, 0, 0, 0, 1);
    // At most 16 viewports are kept: n = 20 stores the first 16. The copy below depends on this
    // cut to stay inside the array.
    n = fit(0, n, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    if (n && viewports) memcpy(_state.viewports, viewports, n * sizeof(D3D11_VIEWPORT));
    // The count decides what is valid. Entries beyond it keep their old contents, and a null array
    // sets the count to 0.
    _state.viewport_count = viewports ? n : 0;
    _dirty |= DIRTY_VIEWPORTS;
}

void Context::RSGetViewports(UINT *n, D3D11_VIEWPORT *viewports) {
    count(ContextCall::RSGetViewports);
    if (!n) return;
    // Without an array the call only reports how many viewports are set, so a caller can size its
    // array and ask again.
    if (!viewports) {
        *n = _state.viewport_count;
        return;
    }
    // Here *n is the size of the caller's array, which is filled to the end. With 2 viewports set
    // and *n = 4, the last two entries are zeroed.
    for (UINT i = 0; i < *n; ++i)
        viewports[i] = i < _state.viewport_count ? _state.viewports[i] : D3D11_VIEWPORT{};
}

void Context::RSSetScissorRects(UINT n, const D3D11_RECT *rects) {
    count(ContextCall::RSSetScissorRects, n, 0, 0, 0, 1);
    // Same cut as for viewports, but the scissor count is kept apart, so the two may differ.
    n = fit(0, n, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    if (n && rects) memcpy(_state.scissors, rects, n * sizeof(D3D11_RECT));
    _state.scissor_count = rects ? n : 0;
    _dirty |= DIRTY_SCISSORS;
}

void Context::RSGetScissorRects(UINT *n, D3D11_RECT *rects) {
    count(ContextCall::RSGetScissorRects);
    if (!n) return;
    if (!rects) {
        *n = _state.scissor_count;
        return;
    }
    // Entries past the stored count are written as empty rectangles, so the caller never sees
    // stale ones.
    for (UINT i = 0; i < *n; ++i)
        rects[i] = i < _state.scissor_count ? _state.scissors[i] : D3D11_RECT{};
}

void Context::OMSetRenderTargets(UINT n, ID3D11RenderTargetView *const *views,
                                 ID3D11DepthStencilView *depth) {
    count(ContextCall::OMSetRenderTargets, n, key(views && n ? views[0] : nullptr), key(depth), 0, 3);
    // Every slot is rewritten, not just the first n: with n = 2, slots 2 to 7 become null. The
    // index test comes before the array is read.
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        rebind(_state.render_targets[i], i < n && views ? views[i] : nullptr);
    rebind(_state.depth_stencil, depth);
    // New render targets unbind the output merger's unordered-access views.
    clear_slots(_state.om_uavs, D3D11_1_UAV_SLOT_COUNT);
    // Both bits are needed, as the call has also emptied the unordered-access slots.
    _dirty |= DIRTY_TARGETS | DIRTY_UNORDERED_ACCESS;
}

void Context::OMGetRenderTargets(UINT n, ID3D11RenderTargetView **views, ID3D11DepthStencilView **depth) {
    count(ContextCall::OMGetRenderTargets, n, 0, 0, 0, 1);
    // Returns targets and depth only; the output merger's unordered-access views are read through
    // the combined getter.
    get_slots(_state.render_targets, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, 0, n, views);
    if (depth) *depth = get_bound(_state.depth_stencil);
}

// Replaces the whole table: slots outside the range become null. Testing i >= start first keeps i
// - start from wrapping, and no sum start + n is formed that could overflow. With start 2 and n 3,
// slots 2, 3 and 4 take uavs[0] to uavs[2]. It leaves _dirty to the caller.
void Context::set_om_uavs(UINT start, UINT n, ID3D11UnorderedAccessView *const *uavs) {
    for (UINT i = 0; i < D3D11_1_UAV_SLOT_COUNT; ++i)
        rebind(_state.om_uavs[i], i >= start && i - start < n && uavs ? uavs[i - start] : nullptr);
}

void Context::OMSetRenderTargetsAndUnorderedAccessViews(UINT n, ID3D11RenderTargetView *const *views,
                                                        ID3D11DepthStencilView *depth, UINT uav_start,
                                                        UINT uav_count,
                                                        ID3D11UnorderedAccessView *const *uavs,
                                                        const UINT *) {
    count(ContextCall::OMSetRenderTargetsAndUnorderedAccessViews, n, key(depth), uav_start, uav_count, 4);
    // The two halves are independent, and a special count keeps one as it is. It has to be tested
    // before n is used as a count, since it is a huge number that would make the loop read past
    // the caller's array. When this half is kept, depth is ignored too.
    if (n != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL) {
        for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
            rebind(_state.render_targets[i], i < n && views ? views[i] : nullptr);
        rebind(_state.depth_stencil, depth);
        _dirty |= DIRTY_TARGETS;
    }
    // Unlike OMSetRenderTargets, new targets set here leave the unordered-access views alone if
    // the caller asks to keep them.
    if (uav_count != D3D11_KEEP_UNORDERED_ACCESS_VIEWS) {
        set_om_uavs(uav_start, uav_count, uavs);
        _dirty |= DIRTY_UNORDERED_ACCESS;
    }
}

void Context::OMGetRenderTargetsAndUnorderedAccessViews(UINT n, ID3D11RenderTargetView **views,
                                                        ID3D11DepthStencilView **depth, UINT uav_start,
                                                        UINT uav_count, ID3D11UnorderedAccessView **uavs) {
    count(ContextCall::OMGetRenderTargetsAndUnorderedAccessViews, n, uav_start, uav_count, 0, 3);
    get_slots(_state.render_targets, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, 0, n, views);
    if (depth) *depth = get_bound(_state.depth_stencil);
    // uavs[0] receives slot uav_start, not slot 0, matching how set_om_uavs stores them.
    get_slots(_state.om_uavs, D3D11_1_UAV_SLOT_COUNT, uav_start, uav_count, uavs);
}

void Context::OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4], UINT sample_mask) {
    count(ContextCall::OMSetBlendState, key(state), sample_mask, 0, 0, 2);
    rebind(_state.blend, state);
    // A null factor means 1.0 in all four channels, as in Direct3D 11; it does not keep the
    // previous factor.
    for (int i = 0; i < 4; ++i)
        _state.blend_factor[i] = factor ? factor[i] : 1.0f;
    _state.sample_mask = sample_mask;
    // Raised even for the same blend object, since the factor or the sample mask may be all that
    // changed.
    _dirty |= DIRTY_BLEND;
}

void Context::OMGetBlendState(ID3D11BlendState **state, FLOAT factor[4], UINT *sample_mask) {
    count(ContextCall::OMGetBlendState);
    if (state) *state = get_bound(_state.blend);
    // The size is taken from the member because factor, although written as an array, is a pointer
    // here and sizeof would give the pointer's size.
    if (factor) memcpy(factor, _state.blend_factor, sizeof(_state.blend_factor));
    if (sample_mask) *sample_mask = _state.sample_mask;
}

void Context::OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT reference) {
    count(ContextCall::OMSetDepthStencilState, key(state), reference, 0, 0, 2);
    rebind(_state.depth_stencil_state, state);
    _state.stencil_reference = reference;
    // The stencil reference shares this bit with the state object, so a new reference alone also
    // marks it.
    _dirty |= DIRTY_DEPTH_STENCIL;
}

void Context::OMGetDepthStencilState(ID3D11DepthStencilState **state, UINT *reference) {
    count(ContextCall::OMGetDepthStencilState);
    // Each output is optional; a null pointer skips just that value.
    if (state) *state = get_bound(_state.depth_stencil_state);
    if (reference) *reference = _state.stencil_reference;
}

// Releases the bindings one by one and then resets the plain values. It is not counted as a
// context call, so generate_mips can use it around its own draws.
void Context::unbind_all() {
    rebind(_state.vs, static_cast<ID3D11VertexShader *>(nullptr));
    rebind(_state.hs, static_cast<ID3D11HullShader *>(nullptr));
    rebind(_state.ds, static_cast<ID3D11DomainShader *>(nullptr));
    rebind(_state.gs, static_cast<ID3D11GeometryShader *>(nullptr));
    rebind(_state.ps, static_cast<ID3D11PixelShader *>(nullptr));
    rebind(_state.cs, static_cast<ID3D11ComputeShader *>(nullptr));
    // Covers each stage's tables, compute included; the shaders themselves sit outside StageState
    // and are cleared above.
    for (StageState &stage : _state.stages) {
        clear_slots(stage.constant_buffers, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT);
        clear_slots(stage.resources, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT);
        clear_slots(stage.samplers, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT);
    }
    clear_slots(_state.cs_uavs, D3D11_PS_CS_UAV_REGISTER_COUNT);
    rebind(_state.input_layout, static_cast<ID3D11InputLayout *>(nullptr));
    clear_slots(_state.vertex_buffers, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT);
    rebind(_state.index_buffer, static_cast<ID3D11Buffer *>(nullptr));
    clear_slots(_state.so_targets, D3D11_SO_BUFFER_SLOT_COUNT);
    rebind(_state.rasterizer, static_cast<ID3D11RasterizerState *>(nullptr));
    clear_slots(_state.render_targets, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
    rebind(_state.depth_stencil, static_cast<ID3D11DepthStencilView *>(nullptr));
    clear_slots(_state.om_uavs, D3D11_1_UAV_SLOT_COUNT);
    rebind(_state.blend, static_cast<ID3D11BlendState *>(nullptr));
    rebind(_state.depth_stencil_state, static_cast<ID3D11DepthStencilState *>(nullptr));
    // Only after the slots above are cleared may the struct be overwritten: doing it earlier would
    // lose the pointers without giving up their bindings. A new object field in _state therefore
    // needs its own line above.
    _state = {};
    // Direct3D 11's defaults.
    _state.sample_mask = D3D11_DEFAULT_SAMPLE_MASK;
    // Zeroing the struct is not enough for the sample mask and blend factor, whose defaults are
    // not zero, so they are set after it.
    for (FLOAT &f : _state.blend_factor)
        f = 1.0f;
    // Everything may differ from what was last applied, so all groups are marked instead of
    // working out which ones changed.
    _dirty = DIRTY_ALL;
}

void Context::ClearState() {
    count(ContextCall::ClearState);
    // The public call adds only the count; the reset itself is the same one the mip pass uses.
    unbind_all();
}

} // namespace tarrowen::d3d11
