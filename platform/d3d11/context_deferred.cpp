/*
 * Records Direct3D 11 calls made on a deferred context into a flat byte stream and replays that
 * stream on the immediate context. Setters leave their effect in _state; record_state compares it
 * with _recorded and writes out the groups that differ, and other calls append a command with its
 * arguments through emit. Each object a command names gets a reference in the recording, so raw
 * pointers in the stream stay valid until release_recording. finish_deferred moves the recording
 * into a command list, and replay walks it from the default state, calling the ordinary context
 * methods. The same state groups also save and restore the immediate context around
 * ExecuteCommandList.
 */
#include "d3d11/command_list.h"
#include "d3d11/context.h"
#include "d3d11/device.h"
#include "d3d11/format_info.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarrowen::d3d11 {
namespace {

// The parts of the state a recording snapshots when they change: the shaders, each stage's
// bindings, and the rest.
enum : u32 { GROUP_SHADERS = 0, GROUP_STAGE0 = 1, GROUP_REST = 7, GROUP_COUNT = 8 };

// A group is a byte range of ContextState, so the order of that struct's members matters here: the
// shaders, then the stages array, then cs_uavs and everything after it. Group 3, for example,
// starts at stages plus two StageState sizes. Moving a member across these borders moves it to
// another group and must be matched in visit_group and apply_group.
size_t group_offset(u32 group) {
    if (group == GROUP_SHADERS) return offsetof(ContextState, vs);
    if (group < GROUP_REST)
        return offsetof(ContextState, stages) + (group - GROUP_STAGE0) * sizeof(StageState);
    return offsetof(ContextState, cs_uavs);
}

// The shader group's size is measured from the start of the struct, so it agrees with group_offset
// only while vs is the first member. The last group runs to the end of the struct, so a member
// appended there is compared and snapshotted without a change here.
size_t group_size(u32 group) {
    if (group == GROUP_SHADERS) return offsetof(ContextState, stages);
    if (group < GROUP_REST) return sizeof(StageState);
    return sizeof(ContextState) - offsetof(ContextState, cs_uavs);
}

// Every object a group of `s` names.
template <typename Visit> void visit_group(u32 group, const ContextState &s, Visit visit) {
    // Empty slots are passed to the visitor as null, so each visitor has to cope with null. An
    // object pointer added to ContextState must be added here as well, or snapshots and saved
    // states would carry it without a reference.
    if (group == GROUP_SHADERS) {
        visit(s.vs), visit(s.hs), visit(s.ds), visit(s.gs), visit(s.ps), visit(s.cs);
        return;
    }
    if (group < GROUP_REST) {
        const StageState &stage = s.stages[group - GROUP_STAGE0];
        for (ID3D11Buffer *b : stage.constant_buffers)
            visit(b);
        for (ID3D11ShaderResourceView *v : stage.resources)
            visit(v);
        for (ID3D11SamplerState *sampler : stage.samplers)
            visit(sampler);
        return;
    }
    for (ID3D11UnorderedAccessView *v : s.cs_uavs)
        visit(v);
    visit(s.input_layout);
    for (ID3D11Buffer *b : s.vertex_buffers)
        visit(b);
    visit(s.index_buffer);
    for (ID3D11Buffer *b : s.so_targets)
        visit(b);
    visit(s.rasterizer);
    for (ID3D11RenderTargetView *v : s.render_targets)
        visit(v);
    visit(s.depth_stencil);
    for (ID3D11UnorderedAccessView *v : s.om_uavs)
        visit(v);
    visit(s.blend);
    visit(s.depth_stencil_state);
}

// The row is the stage number used to index ContextState::stages; the columns are constant
// buffers, resources and samplers. apply_group passes an entry to each stage setter to say which
// API call it stands for.
const ContextCall STAGE_CALLS[STAGE_COUNT][3] = {
    {ContextCall::VSSetConstantBuffers, ContextCall::VSSetShaderResources, ContextCall::VSSetSamplers},
    {ContextCall::HSSetConstantBuffers, ContextCall::HSSetShaderResources, ContextCall::HSSetSamplers},
    {ContextCall::DSSetConstantBuffers, ContextCall::DSSetShaderResources, ContextCall::DSSetSamplers},
    {ContextCall::GSSetConstantBuffers, ContextCall::GSSetShaderResources, ContextCall::GSSetSamplers},
    {ContextCall::PSSetConstantBuffers, ContextCall::PSSetShaderResources, ContextCall::PSSetSamplers},
    {ContextCall::CSSetConstantBuffers, ContextCall::CSSetShaderResources, ContextCall::CSSetSamplers},
};

// Bytes UpdateSubresource reads for a region of a resource.
size_t update_size(const ResourceData &r, UINT subresource, const D3D11_BOX *box, UINT row_pitch,
                   UINT depth_pitch) {
    // A buffer is measured in bytes, so the box's left and right are byte positions and both
    // pitches are ignored. A box from 16 to 80 gives 64.
    if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) return box ? box->right - box->left : r.width;
    u32 w, h, d;
    subresource_size(r, subresource, w, h, d);
    if (box) {
        w = box->right - box->left;
        h = box->bottom - box->top;
        d = box->back - box->front;
    }
    const FormatSize fs = format_size(r.format);
    // A format that reports no block size is treated as made of 1x1 blocks, which also keeps the
    // divisions below from dividing by zero.
    const u32 block = fs.block ? fs.block : 1;
    // Block counts round up: a height of 10 with blocks of 4 is (10 + 3) / 4 = 3 rows of blocks.
    const size_t rows = (h + block - 1) / block;
    const size_t row_bytes = size_t((w + block - 1) / block) * fs.bytes;
    // An empty region has to leave here, because d - 1 and rows - 1 are unsigned and would wrap
    // around.
    if (!w || !h || !d || !rows) return 0;
    // The last row and the last slice count without their padding, since the caller need not own
    // memory beyond them. For 8x8 texels in 4x4 blocks of 8 bytes with a row pitch of 256, this is
    // 0 + 256 * 1 + 16 = 272 bytes rather than 512.
    return size_t(depth_pitch) * (d - 1) + size_t(row_pitch) * (rows - 1) + row_bytes;
}

} // namespace

// Leaves the struct zeroed, which is the state of a new recording, so it can be filled again at
// once or released a second time without effect. The struct's own memory stays with the caller.
void release_recording(Recording &recording) {
    for (u32 i = 0; i < recording.held_count; ++i)
        recording.held[i]->Release();
    free(recording.held);
    free(recording.bytes);
    recording = {};
}

// Takes one reference per call, so an object used by ten commands is held ten times and
// release_recording drops it ten times. A null object counts as success and takes no entry.
bool hold_object(Recording &recording, IUnknown *object) {
    if (!object) return true;
    if (recording.held_count == recording.held_capacity) {
        const u32 capacity = recording.held_capacity ? recording.held_capacity * 2 : 64;
        // The result goes to a separate pointer because a failed realloc leaves the old array
        // alive; the references already in it must still be found and released.
        IUnknown **grown = static_cast<IUnknown **>(realloc(recording.held, capacity * sizeof(IUnknown *)));
        if (!grown) {
            recording.failed = true;
            return false;
        }
        recording.held = grown;
        recording.held_capacity = capacity;
    }
    // The reference is taken only once there is a slot for it, so the failure path has nothing to
    // undo.
    object->AddRef();
    recording.held[recording.held_count++] = object;
    return true;
}

// Room for a command with `bytes` of arguments; null (and the recording failed) without memory.
void *Context::emit(u32 type, size_t bytes) {
    Recording &r = *_recording;
    // Sizes round up to a multiple of 8 so that the next header and its arguments start aligned: a
    // header and arguments of 20 bytes together take 24.
    const size_t size = (sizeof(CommandHeader) + bytes + 7) & ~size_t(7);
    if (r.size + size > r.capacity) {
        size_t capacity = r.capacity ? r.capacity * 2 : 4096;
        // Doubling goes on until the command fits, because its data can be larger than one step. A
        // command of 10000 bytes in an empty recording takes the capacity from 4096 through 8192
        // to 16384.
        while (capacity < r.size + size)
            capacity *= 2;
        // Growing may move the whole stream, so a pointer returned by an earlier emit is no longer
        // valid after the next one. Callers fill in their arguments before they emit again.
        u8 *grown = static_cast<u8 *>(realloc(r.bytes, capacity));
        if (!grown) {
            r.failed = true;
            return nullptr;
        }
        r.bytes = grown;
        r.capacity = capacity;
    }
    CommandHeader *h = reinterpret_cast<CommandHeader *>(r.bytes + r.size);
    h->type = Command(type);
    // The padded size is what replay adds to reach the next header, so commands of different
    // lengths can follow each other without an index.
    h->size = u32(size);
    r.size += size;
    // The argument memory is not cleared; the caller has to write each field that replay will
    // read.
    return h + 1;
}

// `extra` bytes follow the argument struct directly, so both the recorder and replay find the
// variable data at args + 1.
template <typename T> T *Context::emit_args(u32 type, size_t extra) {
    return static_cast<T *>(emit(type, sizeof(T) + extra));
}

void Context::hold(IUnknown *object) {
    hold_object(*_recording, object);
}

// _recorded starts equal to the default state, so the first snapshot holds just the groups the
// application has changed. If the allocation fails, _recording stays null, which
// shut_down_deferred accepts.
HRESULT Context::init_deferred() {
    _recording = static_cast<Recording *>(calloc(1, sizeof(Recording)));
    if (!_recording) return E_OUTOFMEMORY;
    unbind_all();
    _default_state = _state; // nothing bound: copying it takes no binding
    _recorded = _default_state;
    return S_OK;
}

// Frees a recording that was never finished together with its references, then the memory handed
// out for maps. Pointers and the count are reset, so a second call finds nothing to free.
void Context::shut_down_deferred() {
    unbind_all();
    if (_recording) release_recording(*_recording);
    free(_recording);
    _recording = nullptr;
    for (u32 i = 0; i < _discard_count; ++i)
        free(_discards[i].cpu);
    free(_discards);
    _discards = nullptr;
    _discard_count = 0;
}

// The groups of state that differ from what the recording last snapshotted.
void Context::record_state() {
    u32 changed = 0;
    for (u32 g = 0; g < GROUP_COUNT; ++g) {
        const size_t offset = group_offset(g), size = group_size(g);
        // Comparing raw bytes means a difference in padding counts as a change too; the cost is a
        // redundant snapshot, never a missed one. Pointer comparison is reliable because the
        // recording holds the objects it snapshotted, so their addresses cannot be reused by new
        // objects meanwhile.
        if (memcmp(reinterpret_cast<const u8 *>(&_state) + offset,
                   reinterpret_cast<const u8 *>(&_recorded) + offset, size) != 0)
            changed |= 1u << g;
    }
    for (u32 g = 0; g < GROUP_COUNT; ++g) {
        if (!(changed & (1u << g))) continue;
        const size_t offset = group_offset(g), size = group_size(g);
        // Each changed group becomes a command of its own. Changing one viewport between two draws
        // adds one snapshot of the last group and leaves the shaders and the six stages alone.
        StateArgs *args = emit_args<StateArgs>(u32(Command::STATE), size);
        // emit has marked the recording as failed by now, so stopping halfway is harmless:
        // finish_deferred will discard the whole of it.
        if (!args) return;
        *args = {g, 0};
        memcpy(args + 1, reinterpret_cast<const u8 *>(&_state) + offset, size);
        memcpy(reinterpret_cast<u8 *>(&_recorded) + offset, reinterpret_cast<const u8 *>(&_state) + offset,
               size);
        // The snapshot contains bare pointers; these references keep the objects alive after the
        // application unbinds or releases them.
        visit_group(g, _state, [&](IUnknown *object) { hold(object); });
    }
}

// Sets one group of `s` on this (the immediate) context through its own setters.
void Context::apply_group(u32 group, const ContextState &s) {
    if (group == GROUP_SHADERS) {
        VSSetShader(s.vs, nullptr, 0);
        HSSetShader(s.hs, nullptr, 0);
        DSSetShader(s.ds, nullptr, 0);
        GSSetShader(s.gs, nullptr, 0);
        PSSetShader(s.ps, nullptr, 0);
        CSSetShader(s.cs, nullptr, 0);
        return;
    }
    if (group < GROUP_REST) {
        const u32 stage = group - GROUP_STAGE0;
        const StageState &st = s.stages[stage];
        // All slots are set, null ones included, so bindings left from an earlier snapshot are
        // replaced as well.
        set_stage_constant_buffers(STAGE_CALLS[stage][0], stage, 0,
                                   D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, st.constant_buffers);
        set_stage_resources(STAGE_CALLS[stage][1], stage, 0, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT,
                            st.resources);
        set_stage_samplers(STAGE_CALLS[stage][2], stage, 0, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT,
                           st.samplers);
        return;
    }
    CSSetUnorderedAccessViews(0, D3D11_PS_CS_UAV_REGISTER_COUNT, s.cs_uavs, nullptr);
    IASetInputLayout(s.input_layout);
    IASetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, s.vertex_buffers, s.strides, s.offsets);
    IASetIndexBuffer(s.index_buffer, s.index_format, s.index_offset);
    IASetPrimitiveTopology(s.topology);
    SOSetTargets(D3D11_SO_BUFFER_SLOT_COUNT, s.so_targets, s.so_offsets);
    RSSetState(s.rasterizer);
    RSSetViewports(s.viewport_count, s.viewports);
    RSSetScissorRects(s.scissor_count, s.scissors);
    // This call carries no unordered-access views, so the output-merger views are set separately
    // on the next line.
    OMSetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, s.render_targets, s.depth_stencil);
    set_om_uavs(0, D3D11_1_UAV_SLOT_COUNT, s.om_uavs);
    OMSetBlendState(s.blend, s.blend_factor, s.sample_mask);
    OMSetDepthStencilState(s.depth_stencil_state, s.stencil_reference);
}

// Returns a pointer into _discards, which map_deferred may move when it adds an entry, so it must
// not be kept across calls.
Context::Discard *Context::discard_of(const ResourceData *r) {
    for (u32 i = 0; i < _discard_count; ++i)
        if (_discards[i].resource == r) return &_discards[i];
    return nullptr;
}

// Deferred maps: WRITE_DISCARD of a dynamic buffer gets memory of the context's own, copied into
// the recording at Unmap; NO_OVERWRITE maps it again once the list has discarded that buffer.
HRESULT Context::map_deferred(ID3D11Resource *resource, UINT subresource, D3D11_MAP type,
                              D3D11_MAPPED_SUBRESOURCE *mapped) {
    // The output is cleared before validation, so a call that fails leaves a null data pointer.
    if (mapped) *mapped = {};
    ResourceData *r = resource ? resource_data(resource) : nullptr;
    if (!r || !mapped || subresource) return E_INVALIDARG;
    const bool dynamic_buffer =
        r->dimension == D3D11_RESOURCE_DIMENSION_BUFFER && r->usage == D3D11_USAGE_DYNAMIC;
    Discard *d = discard_of(r);
    // WRITE_NO_OVERWRITE passes only if the buffer has an entry already. finish_deferred empties
    // the entries, so every new list has to start a buffer with WRITE_DISCARD again.
    if (!dynamic_buffer || (type != D3D11_MAP_WRITE_DISCARD && !(type == D3D11_MAP_WRITE_NO_OVERWRITE && d)))
        return D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD;
    if (!d) {
        Discard *grown = static_cast<Discard *>(realloc(_discards, (_discard_count + 1) * sizeof(Discard)));
        if (!grown) return E_OUTOFMEMORY;
        _discards = grown;
        d = &_discards[_discard_count++];
        *d = {r, static_cast<u8 *>(calloc(1, r->width ? r->width : 1)), D3D11_MAP_WRITE_DISCARD};
        // The count was raised before the allocation was tested, so it is lowered again; otherwise
        // a later map would find an entry with no memory.
        if (!d->cpu) {
            --_discard_count;
            return E_OUTOFMEMORY;
        }
    }
    // The map type is kept for unmap_deferred, which records it so that replay maps the real
    // buffer in the same way. Memory of an existing entry is reused with its earlier contents.
    d->type = type;
    mapped->pData = d->cpu;
    mapped->RowPitch = r->width;
    mapped->DepthPitch = r->width;
    return S_OK;
}

void Context::unmap_deferred(ID3D11Resource *resource) {
    ResourceData *r = resource ? resource_data(resource) : nullptr;
    Discard *d = r ? discard_of(r) : nullptr;
    if (!d) return;
    // The buffer's full width is copied at each unmap, not just what was written. Two maps of a
    // 256-byte buffer therefore record two separate 256-byte copies, and a draw between them
    // replays with the first.
    DynamicWriteArgs *args = emit_args<DynamicWriteArgs>(u32(Command::DYNAMIC_WRITE), r->width);
    if (!args) return;
    *args = {resource, u32(d->type), r->width};
    memcpy(args + 1, d->cpu, r->width);
    hold(resource);
}

void Context::update_deferred(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box,
                              const void *data, UINT row_pitch, UINT depth_pitch) {
    ResourceData *r = resource ? resource_data(resource) : nullptr;
    if (!r || !data) return;
    // The data is copied into the stream, so the caller may reuse its memory as soon as the call
    // returns. The original pitches are stored too, because the copy keeps the caller's row and
    // slice spacing.
    const size_t size = update_size(*r, subresource, box, row_pitch, depth_pitch);
    UpdateArgs *args = emit_args<UpdateArgs>(u32(Command::UPDATE), size);
    if (!args) return;
    *args = {resource, subresource, box != nullptr, box ? *box : D3D11_BOX{}, row_pitch, depth_pitch, size};
    memcpy(args + 1, data, size);
    hold(resource);
}

HRESULT Context::finish_deferred(BOOL restore_state, ID3D11CommandList **list) {
    if (list) *list = nullptr;
    if (!list) return E_INVALIDARG;
    // Read first, because release_recording clears the flag along with the rest.
    const bool failed = _recording->failed;
    CommandList *made =
        failed ? nullptr
               : Child<ID3D11CommandList>::create<CommandList>(static_cast<ID3D11Device *>(&_device));
    if (made) {
        // The struct copy hands the stream and the references over to the list; zeroing the
        // context's copy keeps both from being freed twice.
        made->recording = *_recording;
        *_recording = {};
    } else {
        // A recording that ran out of memory, or one for which no list could be made, is dropped
        // whole. That clears the failed flag, so the next list can succeed.
        release_recording(*_recording);
    }
    for (u32 i = 0; i < _discard_count; ++i)
        free(_discards[i].cpu);
    _discard_count = 0;
    // With restore_state the bindings stay in _state while _recorded goes back to the defaults, so
    // the next record_state writes every group that is not at its default into the new list.
    if (!restore_state) unbind_all();
    // The next list starts from the default state, whatever this context keeps.
    _recorded = _default_state;
    if (!made) return E_OUTOFMEMORY;
    *list = made;
    return S_OK;
}

// Replays a recording here, on the immediate context, from the default state.
void Context::replay(const Recording &recording) {
    ContextState scratch;
    memset(&scratch, 0, sizeof(scratch));
    // Recording assumes the defaults at the start of a list, so anything bound here beforehand
    // must be cleared or it would show through groups the list never snapshotted.
    unbind_all();
    scratch = _state; // the defaults: nothing bound
    size_t at = 0;
    while (at < recording.size) {
        const CommandHeader *h = reinterpret_cast<const CommandHeader *>(recording.bytes + at);
        const void *args = h + 1;
        // The position moves on before the command runs, so each case can simply break. `args`
        // still points at the current command.
        at += h->size;
        switch (h->type) {
        case Command::STATE: {
            const StateArgs *a = static_cast<const StateArgs *>(args);
            // scratch gathers the list's state group by group. It takes no references, since the
            // recording holds the objects.
            memcpy(reinterpret_cast<u8 *>(&scratch) + group_offset(a->group), a + 1, group_size(a->group));
            apply_group(a->group, scratch);
            break;
        }
        case Command::DRAW: {
            const DrawArgs *a = static_cast<const DrawArgs *>(args);
            Draw(a->vertex_count, a->start_vertex);
            break;
        }
        case Command::DRAW_INDEXED: {
            const DrawIndexedArgs *a = static_cast<const DrawIndexedArgs *>(args);
            DrawIndexed(a->index_count, a->start_index, a->base_vertex);
            break;
        }
        case Command::DRAW_INSTANCED: {
            const DrawInstancedArgs *a = static_cast<const DrawInstancedArgs *>(args);
            DrawInstanced(a->vertex_count, a->instance_count, a->start_vertex, a->start_instance);
            break;
        }
        case Command::DRAW_INDEXED_INSTANCED: {
            const DrawIndexedInstancedArgs *a = static_cast<const DrawIndexedInstancedArgs *>(args);
            DrawIndexedInstanced(a->index_count, a->instance_count, a->start_index, a->base_vertex,
                                 a->start_instance);
            break;
        }
        case Command::DISPATCH: {
            const DispatchArgs *a = static_cast<const DispatchArgs *>(args);
            Dispatch(a->x, a->y, a->z);
            break;
        }
        case Command::CLEAR_TARGET: {
            const ClearTargetArgs *a = static_cast<const ClearTargetArgs *>(args);
            ClearRenderTargetView(a->view, a->colour);
            break;
        }
        case Command::CLEAR_DEPTH: {
            const ClearDepthArgs *a = static_cast<const ClearDepthArgs *>(args);
            ClearDepthStencilView(a->view, a->flags, a->depth, UINT8(a->stencil));
            break;
        }
        case Command::CLEAR_UAV_UINT:
        case Command::CLEAR_UAV_FLOAT: {
            const ClearUavArgs *a = static_cast<const ClearUavArgs *>(args);
            // Both clears share one argument struct holding raw bits; the command type alone tells
            // which kind they are. The memcpy turns the bits back into floats without converting
            // their values.
            if (h->type == Command::CLEAR_UAV_UINT) {
                ClearUnorderedAccessViewUint(a->view, a->values);
            } else {
                FLOAT f[4];
                memcpy(f, a->values, sizeof(f));
                ClearUnorderedAccessViewFloat(a->view, f);
            }
            break;
        }
        case Command::DYNAMIC_WRITE: {
            const DynamicWriteArgs *a = static_cast<const DynamicWriteArgs *>(args);
            D3D11_MAPPED_SUBRESOURCE mapped;
            // If the map fails, this write is skipped and the rest of the list still runs.
            if (SUCCEEDED(Map(a->resource, 0, D3D11_MAP(a->type), 0, &mapped))) {
                memcpy(mapped.pData, a + 1, a->size);
                Unmap(a->resource, 0);
            }
            break;
        }
        case Command::UPDATE: {
            const UpdateArgs *a = static_cast<const UpdateArgs *>(args);
            UpdateSubresource(a->resource, a->subresource, a->has_box ? &a->box : nullptr, a + 1,
                              a->row_pitch, a->depth_pitch);
            break;
        }
        case Command::COPY_RESOURCE: {
            const CopyResourceArgs *a = static_cast<const CopyResourceArgs *>(args);
            CopyResource(a->destination, a->source);
            break;
        }
        case Command::COPY_REGION: {
            const CopyRegionArgs *a = static_cast<const CopyRegionArgs *>(args);
            CopySubresourceRegion(a->destination, a->destination_subresource, a->x, a->y, a->z, a->source,
                                  a->source_subresource, a->has_box ? &a->box : nullptr);
            break;
        }
        case Command::RESOLVE: {
            const ResolveArgs *a = static_cast<const ResolveArgs *>(args);
            ResolveSubresource(a->destination, a->destination_subresource, a->source, a->source_subresource,
                               DXGI_FORMAT(a->format));
            break;
        }
        case Command::GENERATE_MIPS:
            GenerateMips(static_cast<const GenerateMipsArgs *>(args)->view);
            break;
        case Command::BEGIN:
            Begin(static_cast<const QueryArgs *>(args)->query);
            break;
        case Command::END:
            End(static_cast<const QueryArgs *>(args)->query);
            break;
        case Command::EXECUTE: {
            // A list executed by a deferred context: its commands, then this list's state again.
            replay(static_cast<const ExecuteArgs *>(args)->list->recording);
            // The inner replay leaves the inner list's last state bound. It is cleared, and all
            // eight groups are set again from scratch, which still holds the outer list's state at
            // this point.
            unbind_all();
            for (u32 g = 0; g < GROUP_COUNT; ++g)
                apply_group(g, scratch);
            break;
        }
        }
    }
}

// Calls a deferred context records.

bool Context::deferred_clear_target(ID3D11RenderTargetView *view, const FLOAT colour[4]) {
    // The result says who handles the call: false means the context is immediate and the caller
    // must do the work; true means it is dealt with here, even if null arguments or lack of memory
    // kept it from being recorded. The other deferred_ calls answer the same way.
    if (_immediate) return false;
    if (!view || !colour) return true;
    ClearTargetArgs *a = emit_args<ClearTargetArgs>(u32(Command::CLEAR_TARGET));
    if (a) {
        a->view = view;
        memcpy(a->colour, colour, sizeof(a->colour));
        hold(view);
    }
    return true;
}

bool Context::deferred_clear_depth(ID3D11DepthStencilView *view, UINT flags, FLOAT depth, UINT8 stencil) {
    if (_immediate) return false;
    if (!view) return true;
    ClearDepthArgs *a = emit_args<ClearDepthArgs>(u32(Command::CLEAR_DEPTH));
    if (a) {
        *a = {view, flags, depth, stencil};
        hold(view);
    }
    return true;
}

// The values are copied as raw bits, and `floats` survives only in the choice of command type.
bool Context::deferred_clear_uav(ID3D11UnorderedAccessView *view, const void *values, bool floats) {
    if (_immediate) return false;
    if (!view || !values) return true;
    ClearUavArgs *a =
        emit_args<ClearUavArgs>(u32(floats ? Command::CLEAR_UAV_FLOAT : Command::CLEAR_UAV_UINT));
    if (a) {
        a->view = view;
        memcpy(a->values, values, sizeof(a->values));
        hold(view);
    }
    return true;
}

// Both resources are held, since the application may release either before the list runs.
bool Context::deferred_copy(ID3D11Resource *destination, ID3D11Resource *source) {
    if (_immediate) return false;
    if (!destination || !source) return true;
    CopyResourceArgs *a = emit_args<CopyResourceArgs>(u32(Command::COPY_RESOURCE));
    if (a) {
        *a = {destination, source};
        hold(destination);
        hold(source);
    }
    return true;
}

bool Context::deferred_copy_region(ID3D11Resource *destination, UINT destination_subresource, UINT x, UINT y,
                                   UINT z, ID3D11Resource *source, UINT source_subresource,
                                   const D3D11_BOX *box) {
    // The box is stored by value beside a flag, because the caller's pointer is of no use at
    // replay; the flag lets replay pass null again for a whole subresource.
    if (_immediate) return false;
    if (!destination || !source) return true;
    CopyRegionArgs *a = emit_args<CopyRegionArgs>(u32(Command::COPY_REGION));
    if (a) {
        *a = {destination,        source,         destination_subresource, x, y, z,
              source_subresource, box != nullptr, box ? *box : D3D11_BOX{}};
        hold(destination);
        hold(source);
    }
    return true;
}

bool Context::deferred_resolve(ID3D11Resource *destination, UINT destination_subresource,
                               ID3D11Resource *source, UINT source_subresource, DXGI_FORMAT format) {
    if (_immediate) return false;
    if (!destination || !source) return true;
    ResolveArgs *a = emit_args<ResolveArgs>(u32(Command::RESOLVE));
    if (a) {
        *a = {destination, source, destination_subresource, source_subresource, u32(format)};
        hold(destination);
        hold(source);
    }
    return true;
}

// Shared body for commands that name a single object. T has to be the struct replay casts to for
// that command type, as nothing in the stream records which struct was written.
template <typename T> bool Context::deferred_object_call(u32 type, IUnknown *object, const T &args) {
    if (_immediate) return false;
    if (!object) return true;
    T *a = emit_args<T>(type);
    if (a) {
        *a = args;
        hold(object);
    }
    return true;
}

bool Context::deferred_generate_mips(ID3D11ShaderResourceView *view) {
    return deferred_object_call(u32(Command::GENERATE_MIPS), view, GenerateMipsArgs{view});
}
bool Context::deferred_begin(ID3D11Asynchronous *async) {
    return deferred_object_call(u32(Command::BEGIN), async, QueryArgs{async});
}
bool Context::deferred_end(ID3D11Asynchronous *async) {
    return deferred_object_call(u32(Command::END), async, QueryArgs{async});
}

void Context::Dispatch(UINT x, UINT y, UINT z) {
    count(ContextCall::Dispatch, x, y, z, 0, 3);
    if (!_immediate) {
        record_draw(u32(Command::DISPATCH), DispatchArgs{x, y, z});
        return;
    }
    dispatch(x, y, z);
}

void Context::ExecuteCommandList(ID3D11CommandList *list, BOOL restore_state) {
    count(ContextCall::ExecuteCommandList, reinterpret_cast<uintptr_t>(list), u64(restore_state), 0, 0, 2);
    if (!list) return;
    CommandList *commands = static_cast<CommandList *>(list);
    if (!_immediate) {
        // Runs where this list runs, after its earlier commands.
        record_state();
        // The inner list is held like any other object, so its recording outlives this one. The
        // snapshot before it makes replay's scratch match the state bound here when the inner list
        // ends.
        deferred_object_call(u32(Command::EXECUTE), list, ExecuteArgs{commands});
        // Direct3D 11 leaves the deferred context's state as it was: the replay puts it back.
        return;
    }
    ContextState saved;
    // The state has to be kept before the replay, which starts by unbinding everything and could
    // otherwise drop the last reference to a bound object.
    if (restore_state) keep_state(saved);
    replay(commands->recording);
    // Nothing the list bound stays on the context. Without restore_state, the caller is left with
    // the default state.
    unbind_all();
    if (restore_state) put_back_state(saved);
}

// A copy of the state with a reference on each object, and its return.
void Context::keep_state(ContextState &saved) {
    saved = _state;
    for (u32 g = 0; g < GROUP_COUNT; ++g)
        visit_group(g, saved, [](IUnknown *object) {
            if (object) object->AddRef();
        });
}

void Context::put_back_state(ContextState &saved) {
    // Binding comes first and releasing second: if the references went first, an object kept alive
    // only by the saved copy would be gone before it was bound again.
    for (u32 g = 0; g < GROUP_COUNT; ++g)
        apply_group(g, saved);
    for (u32 g = 0; g < GROUP_COUNT; ++g)
        visit_group(g, saved, [](IUnknown *object) {
            if (object) object->Release();
        });
}

HRESULT Context::FinishCommandList(BOOL restore_state, ID3D11CommandList **list) {
    count(ContextCall::FinishCommandList, u64(restore_state), 0, 0, 0, 1);
    if (_immediate) {
        if (list) *list = nullptr;
        // Only deferred contexts finish command lists.
        return DXGI_ERROR_INVALID_CALL;
    }
    return finish_deferred(restore_state, list);
}

HRESULT Device::CreateDeferredContext(UINT flags, ID3D11DeviceContext **context) {
    if (context) *context = nullptr;
    const HRESULT hr = check_call("CreateDeferredContext");
    if (FAILED(hr)) return hr;
    if (flags) return E_INVALIDARG;
    // With no place for the result, valid flags give S_FALSE and no context is created.
    if (!context) return S_FALSE;
    void *memory = calloc(1, sizeof(Context));
    if (!memory) return E_OUTOFMEMORY;
    Context *made = new (memory) Context(*this, false);
    AddRef(); // a deferred context keeps its device, as every child does
    // The device reference above is taken before this can fail, so the context released here
    // already holds its device.
    if (FAILED(made->init_deferred())) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *context = made;
    return S_OK;
}

} // namespace tarrowen::d3d11
