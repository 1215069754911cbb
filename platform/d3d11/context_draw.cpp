/*
 * Turns the bound Direct3D 11 state into Direct3D 12 commands for draws and dispatches. A draw on
 * a deferred context is recorded; on the immediate one it passes index_buffer_ready if indexed,
 * creates shared objects in draw_setup, then takes the lock and runs prepare_draw. That step sets
 * the pipeline and root signature, descriptor tables, targets, input buffers, stream output and
 * dynamic state, in an order the steps depend on. Much of the work is avoided by comparing with
 * what was last looked up or set on the list, so the _bound_ fields must match the open list. View
 * descriptors come from a ring of segments, and sampler tables are shared by content.
 */
#include "d3d11/command_list.h"
#include "d3d11/context.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "d3d11/format_info.h"
#include "d3d11/shader.h"
#include "d3d11/state_objects.h"
#include "d3d11/view.h"
#include "foundation/utility/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarrowen::d3d11 {
namespace {

// Stands in when no rasterizer state is bound: solid fill, back faces culled, depth clipping on,
// scissor test off. Both the pipeline key and the scissor choice in apply_dynamic_state read it,
// so the two agree.
const D3D11_RASTERIZER_DESC DEFAULT_RASTERIZER = {
    D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};

// All eight targets are filled in, because zero is not a valid blend factor or operation and the
// pipeline description copies every entry.
D3D11_BLEND_DESC default_blend() {
    D3D11_BLEND_DESC d = {};
    for (D3D11_RENDER_TARGET_BLEND_DESC &rt : d.RenderTarget)
        rt = {FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
              D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    return d;
}

// Fields not named here stay zero, so the stencil test is off while both of its masks are fully
// open.
D3D11_DEPTH_STENCIL_DESC default_depth_stencil() {
    D3D11_DEPTH_STENCIL_DESC d = {};
    d.DepthEnable = TRUE;
    d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    d.DepthFunc = D3D11_COMPARISON_LESS;
    d.StencilReadMask = 0xFF;
    d.StencilWriteMask = 0xFF;
    d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                   D3D11_COMPARISON_ALWAYS};
    d.BackFace = d.FrontFace;
    return d;
}

// Used for a register that a shader declares and the application left empty. The two large values
// are the lowest and highest finite floats, so the level of detail is not clamped.
const D3D11_SAMPLER_DESC DEFAULT_SAMPLER = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                            D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP,
                                            0.0f,
                                            1,
                                            D3D11_COMPARISON_NEVER,
                                            {1.0f, 1.0f, 1.0f, 1.0f},
                                            -3.402823466e+38f,
                                            3.402823466e+38f};

// Field by field, so padding never tells two equal descriptions apart.
void copy_blend(D3D11_BLEND_DESC &to, const D3D11_BLEND_DESC &from) {
    to.AlphaToCoverageEnable = from.AlphaToCoverageEnable;
    to.IndependentBlendEnable = from.IndependentBlendEnable;
    for (u32 i = 0; i < 8; ++i) {
        // With independent blending off, target 0 is copied to all eight. Two descriptions that
        // differ only in the ignored targets 1 to 7 then give the same key and share one pipeline.
        const D3D11_RENDER_TARGET_BLEND_DESC &f = from.RenderTarget[from.IndependentBlendEnable ? i : 0];
        D3D11_RENDER_TARGET_BLEND_DESC &t = to.RenderTarget[i];
        t.BlendEnable = f.BlendEnable;
        t.SrcBlend = f.SrcBlend;
        t.DestBlend = f.DestBlend;
        t.BlendOp = f.BlendOp;
        t.SrcBlendAlpha = f.SrcBlendAlpha;
        t.DestBlendAlpha = f.DestBlendAlpha;
        t.BlendOpAlpha = f.BlendOpAlpha;
        t.RenderTargetWriteMask = f.RenderTargetWriteMask;
    }
}

// The two stencil masks are single bytes followed by padding. The target was zeroed by
// look_up_pipeline, and copying by field leaves that padding at zero for the byte comparison of
// keys.
void copy_depth_stencil(D3D11_DEPTH_STENCIL_DESC &to, const D3D11_DEPTH_STENCIL_DESC &from) {
    to.DepthEnable = from.DepthEnable;
    to.DepthWriteMask = from.DepthWriteMask;
    to.DepthFunc = from.DepthFunc;
    to.StencilEnable = from.StencilEnable;
    to.StencilReadMask = from.StencilReadMask;
    to.StencilWriteMask = from.StencilWriteMask;
    to.FrontFace = from.FrontFace;
    to.BackFace = from.BackFace;
}

D3D12_PRIMITIVE_TOPOLOGY_TYPE topology_type(D3D11_PRIMITIVE_TOPOLOGY t) {
    if (t == D3D_PRIMITIVE_TOPOLOGY_POINTLIST) return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    if (t == D3D_PRIMITIVE_TOPOLOGY_LINELIST || t == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP ||
        t == D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ || t == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ)
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    // The patch lists are the highest values of the enumeration, so one comparison covers 1 to 32
    // control points.
    if (t >= D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST) return D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
    // Everything else is a kind of triangle; an undefined topology ends up here too.
    return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
}

// Tells look_up_pipeline whether an index can cut the primitive, which applies to strips alone.
bool is_strip(D3D11_PRIMITIVE_TOPOLOGY t) {
    return t == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP || t == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP ||
           t == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ || t == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ;
}

// A resource of its own comes first; otherwise the address is where the last discard put the data.
// Zero means a dynamic buffer that was never mapped, and callers test for it before they build a
// view.
D3D12_GPU_VIRTUAL_ADDRESS address_of(const ResourceData &r) {
    if (r.resource) return r.resource->GetGPUVirtualAddress();
    return r.dynamic.buffer ? r.dynamic.gpu : 0;
}

// The null view of a declared dimension.
D3D12_SHADER_RESOURCE_VIEW_DESC null_view(u8 dimension) {
    // Direct3D 12 still needs a complete description when the resource is null, and its dimension
    // must suit what the shader declares. Volume and cube textures are dealt with in
    // bind_stage_tables before this is called.
    D3D12_SHADER_RESOURCE_VIEW_DESC d = {};
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    switch (dimension) {
    case DIMENSION_BUFFER:
        d.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        break;
    case DIMENSION_RAW_BUFFER:
        d.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        d.Format = DXGI_FORMAT_R32_TYPELESS;
        d.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
        break;
    case DIMENSION_STRUCTURED_BUFFER:
        d.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        // A structured view has no format and needs a stride above zero instead; reads from a null
        // view return zero whatever the stride.
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.Buffer.StructureByteStride = 4;
        break;
    case DIMENSION_TEXTURE1D:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
        d.Texture1D.MipLevels = 1;
        break;
    case DIMENSION_TEXTURE1DARRAY:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
        d.Texture1DArray.MipLevels = 1;
        d.Texture1DArray.ArraySize = 1;
        break;
    case DIMENSION_TEXTURE2DMS:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        break;
    case DIMENSION_TEXTURE2DMSARRAY:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
        d.Texture2DMSArray.ArraySize = 1;
        break;
    case DIMENSION_TEXTURE2DARRAY:
    // A cube array is described as a 2D array with a single slice.
    case DIMENSION_TEXTURECUBEARRAY:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        d.Texture2DArray.MipLevels = 1;
        d.Texture2DArray.ArraySize = 1;
        break;
    default:
        d.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        d.Texture2D.MipLevels = 1;
        break;
    }
    return d;
}

// The counterpart of null_view for unordered access. The raw and structured cases replace the
// default format, since raw views need the typeless one and structured views none.
D3D12_UNORDERED_ACCESS_VIEW_DESC null_uav(u8 dimension) {
    D3D12_UNORDERED_ACCESS_VIEW_DESC d = {};
    d.Format = DXGI_FORMAT_R32_UINT;
    switch (dimension) {
    case DIMENSION_BUFFER:
        d.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        break;
    case DIMENSION_RAW_BUFFER:
        d.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        d.Format = DXGI_FORMAT_R32_TYPELESS;
        d.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
        break;
    case DIMENSION_STRUCTURED_BUFFER:
        d.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.Buffer.StructureByteStride = 4;
        break;
    case DIMENSION_TEXTURE3D:
        d.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
        d.Texture3D.WSize = 1;
        break;
    case DIMENSION_TEXTURE2DARRAY:
        d.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
        d.Texture2DArray.ArraySize = 1;
        break;
    default:
        d.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        break;
    }
    return d;
}

// Both read states at once, so a texture sampled by the vertex and the pixel shader needs one
// transition, not one per stage.
const D3D12_RESOURCE_STATES SHADER_READ = D3D12_RESOURCE_STATES(
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);

// The number of declared registers in a mask, which is also the number of descriptors in its
// table: 0b1001 gives 2.
u32 mask_count(u64 v) {
    return u32(__builtin_popcountll(v));
}

// The root signature's key: what each stage declares (the compute stage in slot 5) and the
// unordered-access views of the compute stage, or else of the pixel stage. Draws and dispatches
// share it, so a signature made for one is found for the other.
RootKey root_key(ShaderData *const stages[6]) {
    // The key starts out zeroed and a missing stage leaves its slots at zero, so a stage that
    // declares nothing looks the same as no stage at all.
    RootKey key = {};
    for (u32 i = 0; i < 6; ++i) {
        if (!stages[i]) continue;
        const ShaderDeclarations &d = stages[i]->declarations;
        key.constant_buffers[i] = d.constant_buffers;
        key.samplers[i] = d.samplers;
        key.resources[i][0] = d.resources[0];
        key.resources[i][1] = d.resources[1];
    }
    const ShaderData *uav_stage = stages[5] ? stages[5] : stages[4];
    if (uav_stage) key.uavs = uav_stage->declarations.uavs;
    // Keeps a compute signature apart from a graphics one, as a dispatch is the only caller that
    // fills slot 5.
    key.compute = stages[5] != nullptr;
    return key;
}

} // namespace

// Objects the draws need: a zeroed constant buffer for null slots (upload memory, written once),
// and 1x1 zero-filled volume and cube textures, whose null views vkd3d 1.2 cannot make. They are
// Direct3D 12 objects of the context's own, so they hold no reference on the device.
bool Context::make_draw_objects(bool volume, bool cube) {
    // Returns early when everything asked for exists, so a draw usually pays for a few pointer
    // tests. The textures are created only once some shader declares a volume or cube resource.
    if (_zero_constants && (!volume || _null_volume) && (!cube || _null_cube)) return true;
    DriverCall call;
    ID3D12Device *d3d12 = _device.d3d12();
    D3D12_HEAP_PROPERTIES heap = {};
    if (!_zero_constants) {
        heap.Type = D3D12_HEAP_TYPE_UPLOAD;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = ZERO_CONSTANTS_SIZE;
        desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        // Resources on an upload heap must be created in the generic-read state and stay in it, so
        // the copies below need no barrier on the source.
        if (FAILED(d3d12->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                IID_ID3D12Resource, reinterpret_cast<void **>(&_zero_constants)))) {
            _zero_constants = nullptr;
            return false;
        }
        void *cpu = nullptr;
        if (FAILED(_zero_constants->Map(0, nullptr, &cpu))) return false;
        memset(cpu, 0, ZERO_CONSTANTS_SIZE);
        _zero_constants->Unmap(0, nullptr);
    }
    // Makes one texture and records its clearing. It relies on the zero buffer created above as
    // the copy source.
    auto make_texture = [&](bool is_volume, ID3D12Resource *&out) {
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = is_volume ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = desc.Height = desc.MipLevels = 1;
        // One depth slice for the volume, six array slices for the faces of the cube.
        desc.DepthOrArraySize = is_volume ? 1 : 6;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        // Created as a copy destination, so the first copy needs no transition.
        if (FAILED(d3d12->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                  D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_ID3D12Resource,
                                                  reinterpret_cast<void **>(&out)))) {
            out = nullptr;
            return false;
        }
        // Zeroed from the zero buffer, ahead of every later command.
        lock();
        ID3D12GraphicsCommandList *l = list();
        const u32 subresources = is_volume ? 1 : 6;
        for (u32 i = 0; i < subresources; ++i) {
            D3D12_TEXTURE_COPY_LOCATION dst = {};
            dst.pResource = out;
            dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            dst.SubresourceIndex = i;
            D3D12_TEXTURE_COPY_LOCATION src = {};
            src.pResource = _zero_constants;
            src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            // One RGBA texel read from the start of the zero buffer. The row pitch must be a
            // multiple of 256 even for a single row of 4 bytes.
            src.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, 256};
            l->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        }
        // These textures have no ResourceData, so transition() cannot track them. This one barrier
        // leaves them readable by all shader stages.
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = out;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_COPY_DEST;
        barrier.Transition.StateAfter = SHADER_READ;
        l->ResourceBarrier(1, &barrier);
        unlock();
        return true;
    };
    if (volume && !_null_volume && !make_texture(true, _null_volume)) return false;
    if (cube && !_null_cube && !make_texture(false, _null_cube)) return false;
    return true;
}

// Each pointer is cleared after its release, so a repeated call does nothing and a later draw
// would create the objects afresh.
void Context::release_draw_objects() {
    if (_so_counters) _so_counters->Release();
    _so_counters = nullptr;
    if (_zero_constants) _zero_constants->Release();
    if (_null_volume) _null_volume->Release();
    if (_null_cube) _null_cube->Release();
    _zero_constants = nullptr;
    _null_volume = _null_cube = nullptr;
}

// The processor-side sampler records go with the heaps, since they describe descriptors that no
// longer exist.
void Context::release_heaps() {
    DriverCall call;
    if (_view_heap) _view_heap->Release();
    if (_sampler_heap) _sampler_heap->Release();
    _view_heap = _sampler_heap = nullptr;
    free(_sampler_tables);
    free(_sampler_slots);
    _sampler_tables = nullptr;
    _sampler_slots = nullptr;
    _sampler_table_count = 0;
}

bool Context::make_heaps() {
    // The view heap serves as the mark that the heaps have been made.
    if (_view_heap) return true;
    DriverCall call;
    ID3D12Device *d3d12 = _device.d3d12();
    // Shaders can read descriptors only from shader-visible heaps, and a list can have one of each
    // type bound at a time, so all draws share this pair.
    D3D12_DESCRIPTOR_HEAP_DESC desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, VIEW_HEAP_SIZE,
                                       D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    if (FAILED(d3d12->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap,
                                           reinterpret_cast<void **>(&_view_heap)))) {
        _view_heap = nullptr;
        return false;
    }
    desc = {D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, SAMPLER_HEAP_SIZE, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE,
            0};
    if (FAILED(d3d12->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap,
                                           reinterpret_cast<void **>(&_sampler_heap)))) {
        _sampler_heap = nullptr;
        return false;
    }
    // Descriptors cannot be read back from a heap, so sampler_table compares against this copy of
    // the descriptions, one per heap slot.
    _sampler_slots = static_cast<D3D11_SAMPLER_DESC *>(calloc(SAMPLER_HEAP_SIZE, sizeof(D3D11_SAMPLER_DESC)));
    // A table holds at least one sampler, so there can never be more tables than heap slots.
    _sampler_tables = static_cast<SamplerTable *>(calloc(SAMPLER_HEAP_SIZE, sizeof(SamplerTable)));
    // The size of a descriptor depends on the device, so both steps are asked for once and used in
    // all the handle arithmetic.
    _view_increment = d3d12->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    _sampler_increment = d3d12->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    _view_cpu = _view_heap->GetCPUDescriptorHandleForHeapStart();
    _view_gpu = _view_heap->GetGPUDescriptorHandleForHeapStart();
    _sampler_cpu = _sampler_heap->GetCPUDescriptorHandleForHeapStart();
    _sampler_gpu = _sampler_heap->GetGPUDescriptorHandleForHeapStart();
    return _sampler_slots && _sampler_tables;
}

// `count` consecutive shader-visible view descriptors within one segment; a segment still read by
// an unfinished submission is waited for (submitting the open one when the ring has come round
// within it).
bool Context::reserve_views(u32 count, u32 &first) {
    // `count` has to be at least 1 and no more than a segment; callers return or skip when the
    // mask is empty, as count - 1 would wrap.
    u32 at = _view_next;
    // A new segment is entered when the range would cross a border or starts exactly on one. If a
    // segment held 1000 descriptors, a request for 20 at 990 would end at 1009, so it moves to
    // 1000 and the last ten are left unused.
    if (at / VIEW_SEGMENT != (at + count - 1) / VIEW_SEGMENT || at % VIEW_SEGMENT == 0) {
        if (at % VIEW_SEGMENT) at = (at / VIEW_SEGMENT + 1) * VIEW_SEGMENT;
        // Past the last segment the ring starts over at 0, where the oldest descriptors lie.
        if (at >= VIEW_HEAP_SIZE) at = 0;
        u64 &serial = _segment_serials[at / VIEW_SEGMENT];
        // The segment carries the number of the last submission that used it. Overwriting
        // descriptors the GPU may still read would change earlier draws, so an unfinished number
        // is waited for.
        if (serial > completed() && FAILED(wait_for(serial, true))) return false;
        serial = _serial;
    }
    // Stamped at every reservation, not just on entry, because a segment can be filled over
    // several submissions and must be guarded until the last one finishes.
    _segment_serials[at / VIEW_SEGMENT] = _serial;
    first = at;
    _view_next = at + count;
    return true;
}

// A sampler table of these descriptions: one the heap already holds, or a new one. A full heap
// is emptied once the GPU is idle.
bool Context::sampler_table(const D3D11_SAMPLER_DESC *descs, u32 count, u32 &first) {
    // A 32-bit FNV-1a hash over the bytes of the descriptions. They consist of 4-byte fields, so
    // no padding can make equal samplers hash differently.
    u32 hash = 2166136261u;
    const u8 *bytes = reinterpret_cast<const u8 *>(descs);
    for (size_t i = 0; i < count * sizeof(D3D11_SAMPLER_DESC); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    for (u32 i = 0; i < _sampler_table_count; ++i) {
        const SamplerTable &t = _sampler_tables[i];
        // The hash and the count reject most tables cheaply; the byte comparison decides, since
        // different descriptions can share a hash.
        if (t.hash == hash && t.count == count &&
            memcmp(_sampler_slots + t.first, descs, count * sizeof(D3D11_SAMPLER_DESC)) == 0) {
            first = t.first;
            return true;
        }
    }
    // Either limit can be reached first, the descriptors or the table records. Submitted lists may
    // still refer to the old tables, so the GPU must be idle before their slots are written again.
    if (_sampler_next + count > SAMPLER_HEAP_SIZE || _sampler_table_count == SAMPLER_HEAP_SIZE) {
        if (FAILED(wait_idle())) return false;
        _sampler_next = 0;
        _sampler_table_count = 0;
    }
    first = _sampler_next;
    _sampler_next += count;
    _sampler_tables[_sampler_table_count++] = {hash, count, first};
    // Kept at the same index as the descriptors in the heap, so t.first finds both.
    memcpy(_sampler_slots + first, descs, count * sizeof(D3D11_SAMPLER_DESC));
    ID3D12Device *d3d12 = _device.d3d12();
    for (u32 i = 0; i < count; ++i) {
        D3D12_CPU_DESCRIPTOR_HANDLE cpu = _sampler_cpu;
        cpu.ptr += SIZE_T(first + i) * _sampler_increment;
        // The cast works because both versions of the sampler description have the same fields in
        // the same order, with matching enumeration values.
        d3d12->CreateSampler(reinterpret_cast<const D3D12_SAMPLER_DESC *>(descs + i), cpu);
    }
    return true;
}

// Compares whole resources, not subresources, so a view of one mip level counts as a target even
// while another level is being rendered to.
bool Context::resource_is_target(const ResourceData *data) const {
    for (ID3D11RenderTargetView *rtv : _state.render_targets)
        if (rtv && view_of(rtv)->data == data) return true;
    return _state.depth_stencil && view_of(_state.depth_stencil)->data == data;
}

// Fills the tables of one stage: constant buffers, resources, samplers. `parameter` counts the
// root parameters in the order pipeline_cache.h gives.
bool Context::bind_stage_tables(u32 stage, const ShaderDeclarations &d, bool compute, u32 &parameter,
                                ID3D12GraphicsCommandList *l) {
    ID3D12Device *d3d12 = _device.d3d12();
    const StageState &s = _state.stages[stage];
    // Moves to the next root parameter after each table it sets. It is called only for kinds of
    // binding the stage declares, which keeps the numbering in step with a signature built from
    // the same declarations.
    auto set_table = [&](u32 first, bool sampler) {
        D3D12_GPU_DESCRIPTOR_HANDLE gpu = sampler ? _sampler_gpu : _view_gpu;
        gpu.ptr += u64(first) * (sampler ? _sampler_increment : _view_increment);
        if (compute)
            l->SetComputeRootDescriptorTable(parameter++, gpu);
        else
            l->SetGraphicsRootDescriptorTable(parameter++, gpu);
    };
    auto view_cpu = [&](u32 index) {
        D3D12_CPU_DESCRIPTOR_HANDLE cpu = _view_cpu;
        cpu.ptr += SIZE_T(index) * _view_increment;
        return cpu;
    };
    // Only declared registers get a descriptor, packed without gaps: a shader that declares b0 and
    // b3 takes two descriptors, at first and first + 1.
    if (d.constant_buffers) {
        u32 first;
        if (!reserve_views(mask_count(d.constant_buffers), first)) return false;
        u32 at = first;
        for (u32 reg = 0; reg < MAX_CONSTANT_BUFFERS; ++reg) {
            if (!(d.constant_buffers & (1u << reg))) continue;
            ResourceData *r = s.constant_buffers[reg] ? resource_data(s.constant_buffers[reg]) : nullptr;
            const D3D12_GPU_VIRTUAL_ADDRESS address = r ? address_of(*r) : 0;
            if (!address) r = nullptr; // a dynamic buffer never mapped
            if (r) transition(*r, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
            // Direct3D 12 wants the view's size in multiples of 256, so a width of 300 becomes
            // 512. An empty slot points at the zeroed buffer, so the shader reads zeros.
            const D3D12_CONSTANT_BUFFER_VIEW_DESC cbv =
                r ? D3D12_CONSTANT_BUFFER_VIEW_DESC{address, UINT((r->width + 255u) & ~255u)}
                  : D3D12_CONSTANT_BUFFER_VIEW_DESC{_zero_constants->GetGPUVirtualAddress(),
                                                    ZERO_CONSTANTS_SIZE};
            d3d12->CreateConstantBufferView(&cbv, view_cpu(at++));
        }
        set_table(first, false);
    }
    if (d.resources[0] || d.resources[1]) {
        u32 first;
        // Both mask words go into a single table, so their counts are reserved together and cannot
        // be split between two segments.
        if (!reserve_views(mask_count(d.resources[0]) + mask_count(d.resources[1]), first)) return false;
        u32 at = first;
        for (u32 reg = 0; reg < MAX_RESOURCES; ++reg) {
            // The mask is spread over two 64-bit words: register 70 is bit 6 of word 1.
            if (!(d.resources[reg / 64] & (u64(1) << (reg % 64)))) continue;
            const u8 dimension = d.resource_dimensions[reg];
            ShaderResourceView *view = s.resources[reg] ? view_of(s.resources[reg]) : nullptr;
            // A resource bound as a target is read as null, as Direct3D 11 unbinds it.
            if (view && resource_is_target(view->data)) view = nullptr;
            const D3D12_CPU_DESCRIPTOR_HANDLE cpu = view_cpu(at++);
            // Empty volume and cube slots get a view of the real 1x1 textures, which draw_setup
            // has created for shaders that declare such resources.
            if (!view && (dimension == DIMENSION_TEXTURE3D || dimension == DIMENSION_TEXTURECUBE)) {
                D3D12_SHADER_RESOURCE_VIEW_DESC desc = {};
                desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
                desc.ViewDimension = dimension == DIMENSION_TEXTURE3D ? D3D12_SRV_DIMENSION_TEXTURE3D
                                                                      : D3D12_SRV_DIMENSION_TEXTURECUBE;
                desc.Texture3D.MipLevels = 1; // TextureCube.MipLevels lies at the same place
                d3d12->CreateShaderResourceView(dimension == DIMENSION_TEXTURE3D ? _null_volume : _null_cube,
                                                &desc, cpu);
                continue;
            }
            if (!view) {
                const D3D12_SHADER_RESOURCE_VIEW_DESC desc = null_view(dimension);
                d3d12->CreateShaderResourceView(nullptr, &desc, cpu);
                continue;
            }
            transition(*view->data, SHADER_READ);
            // Most views have a ready descriptor, which is copied from its own heap into the
            // shader-visible one.
            if (view->has_descriptor()) {
                d3d12->CopyDescriptorsSimple(1, cpu, view->handle, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                continue;
            }
            // A dynamic buffer's view: its data is wherever the last discard put it.
            D3D12_SHADER_RESOURCE_VIEW_DESC desc = d3d12_view_desc(*view);
            const UploadAllocation &a = view->data->dynamic;
            // The size of one element: the stride for a structured view, 4 bytes for a raw one,
            // otherwise the size of the format.
            u32 element = desc.Buffer.StructureByteStride;
            if (desc.Buffer.Flags & D3D12_BUFFER_SRV_FLAG_RAW) element = 4;
            if (!element) element = format_size(desc.Format).bytes;
            // FirstElement counts whole elements, so an offset that is not a multiple of the
            // element size cannot be expressed. Such a view is bound as null, as is a buffer that
            // has never been mapped.
            if (!a.buffer || !element || a.offset % element) {
                desc = null_view(dimension);
                d3d12->CreateShaderResourceView(nullptr, &desc, cpu);
                continue;
            }
            // The view's own start is kept and the position of the data added: an offset of 256
            // with 16-byte elements moves a view that starts at element 2 to element 18.
            desc.Buffer.FirstElement += a.offset / element;
            d3d12->CreateShaderResourceView(a.buffer, &desc, cpu);
        }
        set_table(first, false);
    }
    if (d.samplers) {
        // Collected in register order without gaps, so shaders with equal samplers share one table
        // even if their register numbers differ.
        D3D11_SAMPLER_DESC descs[MAX_SAMPLERS];
        u32 n = 0;
        for (u32 reg = 0; reg < MAX_SAMPLERS; ++reg) {
            if (!(d.samplers & (1u << reg))) continue;
            ID3D11SamplerState *sampler = s.samplers[reg];
            descs[n++] = sampler ? static_cast<SamplerState *>(sampler)->desc : DEFAULT_SAMPLER;
        }
        u32 first;
        if (!sampler_table(descs, n, first)) return false;
        set_table(first, true);
    }
    return true;
}

// `parameter` is taken by value because this table comes after all the stage tables, so nobody
// needs the next number. `uavs` is indexed by register, while the descriptors are packed like
// those of the stages.
bool Context::bind_uav_table(const ShaderDeclarations &d, ID3D11UnorderedAccessView *const *uavs,
                             bool compute, u32 parameter, ID3D12GraphicsCommandList *l) {
    if (!d.uavs) return true;
    ID3D12Device *d3d12 = _device.d3d12();
    u32 first;
    if (!reserve_views(mask_count(d.uavs), first)) return false;
    u32 at = first;
    for (u32 reg = 0; reg < MAX_UAVS; ++reg) {
        if (!(d.uavs & (1u << reg))) continue;
        D3D12_CPU_DESCRIPTOR_HANDLE cpu = _view_cpu;
        cpu.ptr += SIZE_T(at++) * _view_increment;
        UnorderedAccessView *view = uavs[reg] ? view_of(uavs[reg]) : nullptr;
        // A view without a descriptor of its own is treated like an empty slot and replaced by a
        // null view of the declared dimension.
        if (view && view->has_descriptor()) {
            transition(*view->data, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
            d3d12->CopyDescriptorsSimple(1, cpu, view->handle, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        } else {
            const D3D12_UNORDERED_ACCESS_VIEW_DESC desc = null_uav(d.uav_dimensions[reg]);
            d3d12->CreateUnorderedAccessView(nullptr, nullptr, &desc, cpu);
        }
    }
    D3D12_GPU_DESCRIPTOR_HANDLE gpu = _view_gpu;
    gpu.ptr += u64(first) * _view_increment;
    if (compute)
        l->SetComputeRootDescriptorTable(parameter, gpu);
    else
        l->SetGraphicsRootDescriptorTable(parameter, gpu);
    return true;
}

// Stream-output targets, with a filled-size counter each in a buffer of the context's own, set to
// the offsets SOSetTargets gave (an offset of -1 keeps appending).
bool Context::bind_stream_output(bool fresh, ID3D12GraphicsCommandList *l) {
    // Read here because apply_dynamic_state, which runs after this, clears the flags.
    const bool reset = (_dirty & DIRTY_STREAM_OUTPUT) != 0;
    bool any = false;
    for (ID3D11Buffer *b : _state.so_targets)
        any |= b != nullptr;
    // _so_bound lets one more pass through after the last target is unbound, so that the old
    // targets are taken off the list.
    if (!any && !_so_bound) return true;
    if (!_so_counters) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        // Room for four counters 64 bytes apart; slot i has its counter at 64 * i.
        desc.Width = 256;
        desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        DriverCall call;
        if (FAILED(_device.d3d12()->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                IID_ID3D12Resource, reinterpret_cast<void **>(&_so_counters)))) {
            _so_counters = nullptr;
            return false;
        }
        _so_counter_state = D3D12_RESOURCE_STATE_COPY_DEST;
    }
    auto counter_state = [&](D3D12_RESOURCE_STATES state) {
        // A transition between equal states is not allowed, so the current state is remembered and
        // the barrier left out when it already fits.
        if (_so_counter_state == state) return;
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = _so_counters;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = _so_counter_state;
        barrier.Transition.StateAfter = state;
        l->ResourceBarrier(1, &barrier);
        _so_counter_state = state;
    };
    if (reset) {
        UploadAllocation upload;
        u32 counts[D3D11_SO_BUFFER_SLOT_COUNT];
        bool write = false;
        for (u32 i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i) {
            counts[i] = _state.so_offsets[i];
            // The upload is needed only if some bound target was given a real offset; if all of
            // them keep appending, the counters stay as they are.
            write |= _state.so_targets[i] && counts[i] != UINT(-1);
        }
        if (write) {
            if (!allocate_upload(sizeof(counts), 16, upload)) return false;
            counter_state(D3D12_RESOURCE_STATE_COPY_DEST);
            for (u32 i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i) {
                if (!_state.so_targets[i] || counts[i] == UINT(-1)) continue;
                memcpy(upload.cpu + 4 * i, &counts[i], 4);
                // The values lie 4 bytes apart in the upload but 64 apart in the counters: slot 2
                // is copied from upload.offset + 8 to 128.
                l->CopyBufferRegion(_so_counters, 64 * i, upload.buffer, upload.offset + 4 * i, 4);
            }
        }
    }
    counter_state(D3D12_RESOURCE_STATE_STREAM_OUT);
    D3D12_STREAM_OUTPUT_BUFFER_VIEW views[D3D11_SO_BUFFER_SLOT_COUNT] = {};
    for (u32 i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i) {
        if (!_state.so_targets[i]) continue;
        ResourceData &r = *resource_data(_state.so_targets[i]);
        // A target without a resource keeps its zeroed view, which leaves the slot unbound.
        if (!r.resource) continue;
        transition(r, D3D12_RESOURCE_STATE_STREAM_OUT);
        views[i] = {r.resource->GetGPUVirtualAddress(), r.width,
                    _so_counters->GetGPUVirtualAddress() + 64 * i};
    }
    // A fresh list has no targets yet, so they are set again. The counters live in GPU memory, so
    // output carries on where the previous list stopped unless an offset was given.
    if (fresh || reset) l->SOSetTargets(0, D3D11_SO_BUFFER_SLOT_COUNT, views);
    _so_bound = any;
    return true;
}

// Done once per list, and before any descriptor table is set, because tables refer to the heaps
// bound at that moment.
void Context::bind_heaps(ID3D12GraphicsCommandList *l) {
    if (_heaps_bound) return;
    ID3D12DescriptorHeap *heaps[] = {_view_heap, _sampler_heap};
    l->SetDescriptorHeaps(2, heaps);
    _heaps_bound = true;
}

ID3D12PipelineState *Context::graphics_pipeline(const GraphicsKey &key, ID3D12RootSignature *root,
                                                const ShaderData *stream) {
    // The key was zeroed before it was filled, padding included, so a byte comparison is exact. It
    // spares the shared cache a lookup when consecutive draws use the same pipeline.
    if (_last_graphics && memcmp(&key, &_last_graphics_key, sizeof(key)) == 0) return _last_graphics;
    PipelineCache &cache = _device.pipelines();
    ID3D12PipelineState *pipeline = cache.find(key);
    if (!pipeline) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = root;
        // Shaders and input layout are read from _state, not from the key, which holds only their
        // ids. The key must therefore have been built from the state bound now.
        ShaderData *stages[5] = {shader_data(_state.vs), shader_data(_state.hs), shader_data(_state.ds),
                                 shader_data(_state.gs), shader_data(_state.ps)};
        D3D12_SHADER_BYTECODE *bytecode[5] = {&desc.VS, &desc.HS, &desc.DS, &desc.GS, &desc.PS};
        // A geometry shader without bytecode leaves its entry empty; its stream-output description
        // is added below through `stream`.
        for (u32 i = 0; i < 5; ++i)
            if (stages[i] && stages[i]->bytecode) *bytecode[i] = {stages[i]->bytecode, stages[i]->size};
        if (stream)
            desc.StreamOutput = {reinterpret_cast<const D3D12_SO_DECLARATION_ENTRY *>(stream->so_entries),
                                 stream->so_entry_count, stream->so_strides, stream->so_stride_count,
                                 stream->rasterized_stream};
        D3D12_BLEND_DESC &blend = desc.BlendState;
        blend.AlphaToCoverageEnable = key.blend.AlphaToCoverageEnable;
        blend.IndependentBlendEnable = key.blend.IndependentBlendEnable;
        for (u32 i = 0; i < 8; ++i) {
            const D3D11_RENDER_TARGET_BLEND_DESC &f = key.blend.RenderTarget[i];
            // The Direct3D 12 entry has two extra fields for logic operations, so the values are
            // placed one by one; logic operations stay off.
            blend.RenderTarget[i] = {f.BlendEnable,       FALSE,
                                     f.SrcBlend,          f.DestBlend,
                                     f.BlendOp,           f.SrcBlendAlpha,
                                     f.DestBlendAlpha,    f.BlendOpAlpha,
                                     D3D12_LOGIC_OP_NOOP, f.RenderTargetWriteMask};
        }
        desc.SampleMask = key.sample_mask;
        const D3D11_RASTERIZER_DESC &r = key.rasterizer;
        // There is no scissor switch in the Direct3D 12 description, as its scissor test is always
        // on. apply_dynamic_state makes up for that with its rectangles.
        desc.RasterizerState = {r.FillMode,
                                r.CullMode,
                                r.FrontCounterClockwise,
                                r.DepthBias,
                                r.DepthBiasClamp,
                                r.SlopeScaledDepthBias,
                                r.DepthClipEnable,
                                r.MultisampleEnable,
                                r.AntialiasedLineEnable,
                                0,
                                D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF};
        // The depth-stencil descriptions have the same layout and enumeration values in both
        // versions, so the bytes can be copied as they are.
        memcpy(&desc.DepthStencilState, &key.depth_stencil, sizeof(desc.DepthStencilState));
        InputLayout *layout = _state.input_layout ? layout_of(_state.input_layout) : nullptr;
        if (layout)
            desc.InputLayout = {reinterpret_cast<const D3D12_INPUT_ELEMENT_DESC *>(layout->elements),
                                layout->count};
        desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE(key.strip_cut);
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE(key.topology_type);
        desc.NumRenderTargets = key.target_count;
        for (u32 i = 0; i < 8; ++i)
            desc.RTVFormats[i] = key.targets[i];
        desc.DSVFormat = key.depth_format;
        desc.SampleDesc = {key.samples, key.quality};
        ID3D12PipelineState *made = nullptr;
        {
            DriverCall call;
            if (FAILED(_device.d3d12()->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState,
                                                                    reinterpret_cast<void **>(&made))))
                made = nullptr;
        }
        // A failed creation is not remembered, so the draw is dropped and a later one tries again.
        if (!made) return nullptr;
        // The pointer the cache returns is used from here on, not `made`.
        pipeline = cache.add(key, made);
        if (!pipeline) return nullptr;
    }
    _last_graphics_key = key;
    _last_graphics = pipeline;
    return pipeline;
}

// What a draw needs made through the device, before the recording lock is taken.
bool Context::draw_setup() {
    bool volume = false, cube = false;
    ShaderData *stages[6] = {shader_data(_state.vs), shader_data(_state.hs), shader_data(_state.ds),
                             shader_data(_state.gs), shader_data(_state.ps), shader_data(_state.cs)};
    // The compute stage is looked at as well, because dispatch calls this too.
    for (ShaderData *s : stages) {
        if (!s) continue;
        volume |= s->volume_resources;
        cube |= s->cube_resources;
    }
    return make_draw_objects(volume, cube);
}

// An indexed draw without index data is dropped with an error naming the call, as the debug
// layer reports it: the driver would read indices from address 0.
bool Context::index_buffer_ready(const char *call) const {
    const char *problem = nullptr;
    if (!_state.index_buffer) {
        problem = "no index buffer is bound";
    } else {
        // The order of the tests matters: the address needs a bound buffer. The offset test also
        // keeps the width minus the offset from wrapping when bind_input_buffers works out the
        // size of the view.
        const ResourceData &r = *resource_data(_state.index_buffer);
        if (!address_of(r))
            problem = "the bound index buffer holds no data (a dynamic buffer never mapped)";
        else if (_state.index_offset >= r.width)
            problem = "the index buffer's offset lies past its end";
        else if (_state.index_format != DXGI_FORMAT_R16_UINT && _state.index_format != DXGI_FORMAT_R32_UINT)
            problem = "the index format is neither R16_UINT nor R32_UINT";
    }
    if (!problem) return true;
    char text[192];
    snprintf(text, sizeof(text), "%s dropped: %s", call, problem);
    logging::log_error("d3d11", text);
    return false;
}

// The root signature and pipeline of the bound state. prepare_draw asks only when state they are
// made from has changed since the last draw, or the draw is indexed where the last was not:
// building and comparing their keys was most of a draw's own work.
bool Context::look_up_pipeline(ShaderData *const stages[5], const ShaderData *stream, bool indexed) {
    // Cleared first, so a lookup that fails leaves no pipeline and bind_draw_pipeline asks again
    // at the next draw.
    _draw_pipeline = nullptr;
    ShaderData *const graphics[6] = {stages[0], stages[1], stages[2], stages[3], stages[4], nullptr};
    RootKey key_of_root = root_key(graphics);
    // root_key sees only shader declarations, so stream output, which the signature must permit,
    // is added here.
    key_of_root.stream_output = stream != nullptr;
    // The last signature looked up, without the cache's lock.
    if (!_last_root || memcmp(&key_of_root, &_last_root_key, sizeof(key_of_root)) != 0) {
        _last_root = _device.pipelines().root_signature(_device.d3d12(), key_of_root);
        _last_root_key = key_of_root;
    }
    if (!_last_root) return false;

    GraphicsKey key;
    // Zeroed with its padding, because keys are compared byte by byte.
    memset(&key, 0, sizeof(key));
    for (u32 i = 0; i < 5; ++i)
        key.shaders[i] = stages[i] ? stages[i]->id : 0;
    // prepare_draw has cleared stages[3] if this shader has no bytecode. Its id still goes into
    // the key, or draws with different stream-output descriptions would share a pipeline.
    if (stream) key.shaders[3] = stream->id;
    key.layout = _state.input_layout ? layout_of(_state.input_layout)->id : 0;
    const D3D11_RASTERIZER_DESC &rasterizer =
        _state.rasterizer ? static_cast<RasterizerState *>(_state.rasterizer)->desc : DEFAULT_RASTERIZER;
    // The scissor switch is stored as FALSE whatever the state says, since it changes only the
    // rectangles. States that differ in nothing else then share one pipeline.
    key.rasterizer = {rasterizer.FillMode,
                      rasterizer.CullMode,
                      rasterizer.FrontCounterClockwise,
                      rasterizer.DepthBias,
                      rasterizer.DepthBiasClamp,
                      rasterizer.SlopeScaledDepthBias,
                      rasterizer.DepthClipEnable,
                      FALSE,
                      rasterizer.MultisampleEnable,
                      rasterizer.AntialiasedLineEnable};
    copy_blend(key.blend, _state.blend ? static_cast<BlendState *>(_state.blend)->desc : default_blend());
    copy_depth_stencil(key.depth_stencil,
                       _state.depth_stencil_state
                           ? static_cast<DepthStencilState *>(_state.depth_stencil_state)->desc
                           : default_depth_stencil());
    key.sample_mask = _state.sample_mask;
    key.topology_type = topology_type(_state.topology);
    // Indexed strips alone get a cut value: 0xFFFF for 16-bit indices, 0xFFFFFFFF for 32-bit ones.
    // The key thus depends on `indexed`, which is why bind_draw_pipeline compares it with
    // _draw_indexed.
    if (indexed && is_strip(_state.topology))
        key.strip_cut = _state.index_format == DXGI_FORMAT_R32_UINT
                            ? D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF
                            : D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF;
    // Targets up to the first hole; the samples of the first target or the depth view.
    key.samples = 1;
    // With targets in slots 0, 1 and 3 the loop stops at 2 and slot 3 is ignored.
    // bind_output_targets stops at the same place, so the pipeline's formats match the targets
    // set.
    for (u32 i = 0; i < 8 && _state.render_targets[i]; ++i) {
        RenderTargetView *v = view_of(_state.render_targets[i]);
        key.targets[i] = v->desc.Format;
        key.target_count = i + 1;
        if (i == 0) key.samples = v->data->sample.Count ? v->data->sample.Count : 1;
        if (i == 0) key.quality = v->data->sample.Quality;
    }
    if (_state.depth_stencil) {
        DepthStencilView *depth = view_of(_state.depth_stencil);
        key.depth_format = depth->desc.Format;
        // The depth view decides the sample count only if there is no colour target. A count of 0
        // is taken as 1, which the pipeline requires.
        if (!key.target_count) key.samples = depth->data->sample.Count ? depth->data->sample.Count : 1;
        if (!key.target_count) key.quality = depth->data->sample.Quality;
    }
    // The results are kept for later draws, which reuse them without building a key until an input
    // changes.
    _draw_root = _last_root;
    _draw_pipeline = graphics_pipeline(key, _last_root, stream);
    _draw_indexed = indexed;
    return _draw_pipeline != nullptr;
}

// Draws and dispatches share the list's one pipeline slot.
void Context::bind_pipeline_state(ID3D12PipelineState *pipeline, ID3D12GraphicsCommandList *l) {
    // One field covers draws and dispatches, so a dispatch between two equal draws makes the
    // second set its pipeline again.
    if (pipeline == _bound_pipeline) return;
    l->SetPipelineState(pipeline);
    _bound_pipeline = pipeline;
    ++_pipeline_sets;
}

// The pipeline and root signature of the bound state, looked up again only when what they are
// made of has changed, set on the list when they are not the ones it has.
bool Context::bind_draw_pipeline(ShaderData *const stages[5], const ShaderData *stream, bool indexed,
                                 ID3D12GraphicsCommandList *l) {
    // The short-circuit matters: the lookup runs only if an input changed, nothing is held from
    // before, or the draw switches between indexed and not.
    if (((_dirty & PIPELINE_INPUTS) || !_draw_pipeline || indexed != _draw_indexed) &&
        !look_up_pipeline(stages, stream, indexed))
        return false;
    bind_heaps(l);
    // Setting a root signature invalidates the tables set under the old one. That does no harm
    // here, because bind_draw_tables sets all of them for each draw.
    if (_draw_root != _bound_root) {
        l->SetGraphicsRootSignature(_draw_root);
        _bound_root = _draw_root;
    }
    bind_pipeline_state(_draw_pipeline, l);
    return true;
}

// Tables every draw: a discard moves a dynamic buffer's data without a state change.
bool Context::bind_draw_tables(ShaderData *const stages[5], ID3D12GraphicsCommandList *l) {
    // Translates the position in `stages` to the index of the stage's bindings in _state.
    const u32 stage_index[5] = {STAGE_VS, STAGE_HS, STAGE_DS, STAGE_GS, STAGE_PS};
    // The count runs on across the stages. A missing stage adds no parameters, just as it adds
    // nothing to the key of the root signature.
    u32 parameter = 0;
    for (u32 i = 0; i < 5; ++i)
        if (stages[i] && !bind_stage_tables(stage_index[i], stages[i]->declarations, false, parameter, l))
            return false;
    return !stages[4] || bind_uav_table(stages[4]->declarations, _state.om_uavs, false, parameter, l);
}

// The render targets up to the first hole and the depth view. Bindings the list already has are
// not set again (vkd3d ends its render pass on each).
void Context::bind_output_targets(bool fresh, ID3D12GraphicsCommandList *l) {
    D3D12_CPU_DESCRIPTOR_HANDLE targets[8];
    u32 target_count = 0;
    for (; target_count < 8 && _state.render_targets[target_count]; ++target_count) {
        RenderTargetView &v = *view_of(_state.render_targets[target_count]);
        targets[target_count] = v.handle;
        // Asked for at every draw, even when the handles are unchanged, because the texture may
        // have been read or copied since the last one.
        transition(*v.data, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    DepthStencilView *depth = _state.depth_stencil ? view_of(_state.depth_stencil) : nullptr;
    if (depth) transition(*depth->data, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    const D3D12_CPU_DESCRIPTOR_HANDLE depth_handle = depth ? depth->handle : D3D12_CPU_DESCRIPTOR_HANDLE{};
    // The counts are compared before the handles, so only entries filled in this time and last
    // time are looked at. No depth view is represented by a handle of 0.
    if (fresh || target_count != _bound_target_count || depth_handle.ptr != _bound_depth.ptr ||
        memcmp(targets, _bound_targets, target_count * sizeof(targets[0])) != 0) {
        l->OMSetRenderTargets(target_count, targets, FALSE, depth ? &depth->handle : nullptr);
        _bound_target_count = target_count;
        memcpy(_bound_targets, targets, target_count * sizeof(targets[0]));
        _bound_depth = depth_handle;
    }
}

// The vertex buffers up to the last bound slot and, for an indexed draw, the index buffer.
void Context::bind_input_buffers(bool fresh, bool indexed, ID3D12GraphicsCommandList *l) {
    D3D12_VERTEX_BUFFER_VIEW vertex_views[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    u32 vertex_count = 0, bound_slots = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
    // Drops empty slots from the end, so the loop below runs only as far as the last bound buffer.
    while (bound_slots && !_state.vertex_buffers[bound_slots - 1])
        --bound_slots;
    for (u32 i = 0; i < bound_slots; ++i) {
        vertex_views[i] = {};
        if (!_state.vertex_buffers[i]) continue;
        ResourceData &r = *resource_data(_state.vertex_buffers[i]);
        transition(r, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        const D3D12_GPU_VIRTUAL_ADDRESS address = address_of(r);
        // A buffer without data, or with an offset past its end, keeps a zeroed view; the test
        // also stops the size from wrapping. With slots 0 and 2 usable, slot 1 stays zeroed and
        // vertex_count becomes 3.
        if (!address || _state.offsets[i] >= r.width) continue;
        vertex_views[i] = {address + _state.offsets[i], r.width - _state.offsets[i], _state.strides[i]};
        vertex_count = i + 1;
    }
    // If the list already has the same leading views and more behind them, nothing is set and the
    // extra ones stay bound.
    if (vertex_count &&
        (fresh || vertex_count > _bound_vertex_count ||
         memcmp(vertex_views, _bound_vertex_views, vertex_count * sizeof(vertex_views[0])) != 0)) {
        l->IASetVertexBuffers(0, vertex_count, vertex_views);
        memcpy(_bound_vertex_views, vertex_views, vertex_count * sizeof(vertex_views[0]));
        _bound_vertex_count = vertex_count;
    }
    if (!indexed) return;
    // index_buffer_ready has seen data behind the offset.
    ResourceData &r = *resource_data(_state.index_buffer);
    // The transition comes before the comparison, because a buffer can have the same address and
    // still be in another state.
    transition(r, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    const D3D12_INDEX_BUFFER_VIEW view = {address_of(r) + _state.index_offset, r.width - _state.index_offset,
                                          _state.index_format};
    if (fresh || memcmp(&view, &_bound_index, sizeof(view)) != 0) {
        l->IASetIndexBuffer(&view);
        _bound_index = view;
    }
}

// Viewports, scissors, topology, blend factor and stencil reference: what changed since the last
// draw, or all of it on a fresh list. False without a viewport (nothing would be drawn).
bool Context::apply_dynamic_state(bool fresh, ID3D12GraphicsCommandList *l) {
    // take_dirty returns the flags and clears them. On a fresh list its answer is not needed, but
    // the flags are still cleared so the next draw does not repeat the work.
    const u32 dirty = fresh ? u32(DIRTY_ALL) : take_dirty();
    if (fresh) take_dirty();
    // A rasterizer change counts as well, since its scissor switch decides which rectangles are
    // set. A viewport without a scissor rectangle gets an empty one when the test is on, so
    // nothing is drawn in it.
    if (dirty & (DIRTY_VIEWPORTS | DIRTY_SCISSORS | DIRTY_RASTERIZER)) {
        const D3D11_RASTERIZER_DESC &rasterizer =
            _state.rasterizer ? static_cast<RasterizerState *>(_state.rasterizer)->desc : DEFAULT_RASTERIZER;
        const u32 n = _state.viewport_count;
        D3D12_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
        D3D12_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
        for (u32 i = 0; i < n; ++i) {
            const D3D11_VIEWPORT &v = _state.viewports[i];
            viewports[i] = {v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth};
            // Without the rasterizer's scissor test the rectangle is the whole target.
            if (rasterizer.ScissorEnable)
                scissors[i] = i < _state.scissor_count
                                  ? D3D12_RECT{_state.scissors[i].left, _state.scissors[i].top,
                                               _state.scissors[i].right, _state.scissors[i].bottom}
                                  : D3D12_RECT{0, 0, 0, 0};
            else
                scissors[i] = {0, 0, 16384, 16384};
        }
        if (n) {
            l->RSSetViewports(n, viewports);
            l->RSSetScissorRects(n, scissors);
        }
    }
    if (dirty & DIRTY_TOPOLOGY) l->IASetPrimitiveTopology(_state.topology);
    if (dirty & DIRTY_BLEND) l->OMSetBlendFactor(_state.blend_factor);
    if (dirty & DIRTY_DEPTH_STENCIL) l->OMSetStencilRef(_state.stencil_reference);
    // Tested at the end, so the rest of the state has been set and its flags cleared even when the
    // draw itself is dropped.
    return _state.viewport_count != 0;
}

// Has to be called with the lock held. False means the draw must not be issued.
bool Context::prepare_draw(bool indexed) {
    ShaderData *stages[5] = {shader_data(_state.vs), shader_data(_state.hs), shader_data(_state.ds),
                             shader_data(_state.gs), shader_data(_state.ps)};
    if (!stages[0] || !stages[0]->bytecode || !make_heaps()) return false;
    // A geometry shader made from a vertex shader's bytes streams the vertex shader's outputs: it
    // binds no stage, only its stream-output description.
    ShaderData *stream = stages[3] && stages[3]->stream_output ? stages[3] : nullptr;
    // `stream` was taken first, so the description survives when the stage without bytecode is
    // removed from the pipeline.
    if (stages[3] && !stages[3]->bytecode) stages[3] = nullptr;

    ID3D12GraphicsCommandList *l = list();
    // The dynamic state (viewports, topology, stream output ...) goes to a fresh list whole.
    const bool fresh = _list_fresh;
    _list_fresh = false;
    // The pipeline step comes first because it binds the heaps and the root signature that the
    // tables are set against.
    if (!bind_draw_pipeline(stages, stream, indexed, l) || !bind_draw_tables(stages, l)) return false;
    bind_output_targets(fresh, l);
    bind_input_buffers(fresh, indexed, l);
    // Stream output goes before the dynamic state, which clears the flag telling it to reset the
    // counters.
    return bind_stream_output(fresh, l) && apply_dynamic_state(fresh, l);
}

// Compute: the CS stage's tables and unordered-access views, one pipeline per shader.
void Context::dispatch(UINT x, UINT y, UINT z) {
    ShaderData *cs = shader_data(_state.cs);
    // A dispatch without a compute shader does nothing. draw_setup may take the lock itself, so it
    // runs before lock().
    if (!cs || !cs->bytecode || !draw_setup()) return;
    lock();
    if (!make_heaps()) {
        unlock();
        return;
    }
    // With the shader in slot 5, root_key takes the unordered-access views from the compute stage.
    ShaderData *const compute[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, cs};
    const ShaderDeclarations &d = cs->declarations;
    PipelineCache &cache = _device.pipelines();
    ID3D12RootSignature *root = cache.root_signature(_device.d3d12(), root_key(compute));
    // The shader's id is the whole key, because a compute pipeline depends on no other bound
    // state.
    ID3D12PipelineState *pipeline = root ? cache.find(cs->id) : nullptr;
    if (root && !pipeline) {
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = root;
        desc.CS = {cs->bytecode, cs->size};
        ID3D12PipelineState *made = nullptr;
        DriverCall call;
        if (SUCCEEDED(_device.d3d12()->CreateComputePipelineState(&desc, IID_ID3D12PipelineState,
                                                                  reinterpret_cast<void **>(&made))))
            pipeline = cache.add(cs->id, made);
    }
    if (!pipeline) {
        unlock();
        return;
    }
    ID3D12GraphicsCommandList *l = list();
    bind_heaps(l);
    // Compute has a root signature of its own on the list, so it is tracked apart from the one
    // draws use.
    if (root != _bound_compute_root) {
        l->SetComputeRootSignature(root);
        _bound_compute_root = root;
    }
    bind_pipeline_state(pipeline, l);
    u32 parameter = 0;
    // The first call moves `parameter` past the stage's tables, which makes it the number of the
    // table for unordered-access views. If either fails, the dispatch is skipped.
    if (bind_stage_tables(STAGE_CS, d, true, parameter, l) &&
        bind_uav_table(d, _state.cs_uavs, true, parameter, l)) {
        l->Dispatch(x, y, z);
        // Later work sees what the dispatch wrote.
        D3D12_RESOURCE_BARRIER barrier = {};
        // No resource is named, so the barrier covers all unordered access and not only the views
        // bound here.
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        l->ResourceBarrier(1, &barrier);
    }
    unlock();
}

void Context::Draw(UINT vertex_count, UINT start_vertex) {
    count(ContextCall::Draw, vertex_count, start_vertex, 0, 0, 2);
    if (!_immediate) return record_draw(u32(Command::DRAW), DrawArgs{vertex_count, start_vertex});
    if (!draw_setup()) return;
    lock();
    // Direct3D 12 has only instanced draws, so this is one instance starting at 0. list() is asked
    // again, as prepare_draw may have waited for descriptors and submitted the list it began with.
    if (prepare_draw(false)) list()->DrawInstanced(vertex_count, 1, start_vertex, 0);
    unlock();
}

void Context::DrawIndexed(UINT index_count, UINT start_index, INT base_vertex) {
    // The base vertex may be negative, so it is widened as a signed number first: -1 is counted as
    // 64 one bits, not as 4294967295.
    count(ContextCall::DrawIndexed, index_count, start_index, u64(i64(base_vertex)), 0, 3);
    if (!_immediate)
        return record_draw(u32(Command::DRAW_INDEXED),
                           DrawIndexedArgs{index_count, start_index, base_vertex});
    // The index buffer is checked before anything is created or locked, so a dropped draw leaves
    // the list untouched.
    if (!index_buffer_ready("DrawIndexed") || !draw_setup()) return;
    lock();
    if (prepare_draw(true)) list()->DrawIndexedInstanced(index_count, 1, start_index, base_vertex, 0);
    unlock();
}

void Context::DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex, UINT start_instance) {
    count(ContextCall::DrawInstanced, vertex_count, instance_count, start_vertex, start_instance, 4);
    if (!_immediate)
        return record_draw(u32(Command::DRAW_INSTANCED),
                           DrawInstancedArgs{vertex_count, instance_count, start_vertex, start_instance});
    // The result is tested before lock(), so this early return has no lock to give back.
    if (!draw_setup()) return;
    lock();
    if (prepare_draw(false))
        list()->DrawInstanced(vertex_count, instance_count, start_vertex, start_instance);
    unlock();
}

void Context::DrawIndexedInstanced(UINT index_count, UINT instance_count, UINT start_index, INT base_vertex,
                                   UINT start_instance) {
    // Four values are passed to count, so start_instance is left out of it; the recorded and the
    // issued draw both carry it.
    count(ContextCall::DrawIndexedInstanced, index_count, instance_count, start_index, u64(i64(base_vertex)),
          4);
    if (!_immediate)
        return record_draw(
            u32(Command::DRAW_INDEXED_INSTANCED),
            DrawIndexedInstancedArgs{index_count, instance_count, start_index, base_vertex, start_instance});
    if (!index_buffer_ready("DrawIndexedInstanced") || !draw_setup()) return;
    lock();
    // The lock is held from preparation to the draw itself, so nothing else can be recorded
    // between the state and the draw that needs it.
    if (prepare_draw(true))
        list()->DrawIndexedInstanced(index_count, instance_count, start_index, base_vertex, start_instance);
    unlock();
}

} // namespace tarrowen::d3d11
