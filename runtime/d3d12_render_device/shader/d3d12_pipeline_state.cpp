/*
 * Finds or makes the pipeline state for a draw or dispatch, going from the cheapest source to the
 * dearest. find_pipeline_state looks in the calling thread's map without a lock,
 * get_pipeline_state then looks in the shared map under the cache's lock, and create tries the
 * pipeline library before asking the driver. The same 64-bit key serves every level and the
 * request is read only on a miss, so whatever changes the pipeline must change the key.
 */
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"

#include "d3d12/pipeline_library.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/device/draw_error_context.h"
#include "foundation/utility/encoding.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

// "#ID[%016llx]" as UTF-16.
void library_name(u64 key, WCHAR (&name)[32]) {
    u16 units[32];
    encoding::utf8_decode(IdString64(key).to_string(), units);
    for (u32 i = 0; i < 32; ++i)
        name[i] = units[i];
}

// Borrows the pass's bytecode without copying it, so the pass must stay alive until the pipeline
// has been created.
D3D12_SHADER_BYTECODE code(const D3D12ShaderPass &pass, u32 stage) {
    return {pass.bytecode[stage].data, SIZE_T(pass.bytecode[stage].size)};
}

void store_pipeline(d3d12_pipeline_cache &cache, const WCHAR *name, ID3D12PipelineState *pipeline) {
    if (!cache.library) return;
    const HRESULT hr = cache.library->StorePipeline(name, pipeline);
    // E_INVALIDARG: a pipeline of that name is stored already.
    if (hr != S_OK && hr != E_INVALIDARG) aftermath::ensure(u32(hr));
}

// A pipeline the driver would not make ends the process; the message names the draw it was for.
void ensure_made(HRESULT hr, const d3d12_pipeline_key &r) {
    if (SUCCEEDED(hr)) return;
    aftermath::ensure(u32(hr),
                      r.draw ? temp_printf("The pipeline of %s was refused.", r.draw->text()) : nullptr);
}

// Runs with the cache's lock held. The reference it returns, loaded or newly made, passes to the
// shared map.
ID3D12PipelineState *create(d3d12_resource_context &c, u64 key, const d3d12_pipeline_key &r) {
    d3d12_pipeline_cache &cache = *c.pipelines;
    ID3D12Device *device = c.device->device;
    const D3D12ShaderPass &pass = *r.pass;
    WCHAR name[32];
    library_name(key, name);
    ID3D12PipelineState *pipeline = nullptr;
    if (r.compute) {
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = root_signature_of(c, pass);
        desc.CS = code(pass, D3D12ShaderPass::COMPUTE);
        if (cache.library && SUCCEEDED(cache.library->LoadComputePipeline(
                                 name, &desc, IID_ID3D12PipelineState, (void **)&pipeline)))
            return pipeline;
        ensure_made(device->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, (void **)&pipeline),
                    r);
        store_pipeline(cache, name, pipeline);
        return pipeline;
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = root_signature_of(c, pass);
    desc.VS = code(pass, D3D12ShaderPass::VERTEX);
    desc.PS = code(pass, D3D12ShaderPass::PIXEL);
    desc.DS = code(pass, D3D12ShaderPass::DOMAIN);
    desc.HS = code(pass, D3D12ShaderPass::HULL);
    desc.GS = code(pass, D3D12ShaderPass::GEOMETRY);
    desc.BlendState = pass.blend.desc;
    desc.SampleMask = pass.blend.sample_mask;
    desc.RasterizerState = pass.rasterizer.desc;
    desc.DepthStencilState = pass.depth_stencil.desc;
    // Without a declaration the layout stays zeroed, meaning the draw has no vertex input.
    if (r.declaration) desc.InputLayout = {r.declaration->elements.data(), r.declaration->elements.size()};
    desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE(r.topology_type);
    desc.NumRenderTargets = r.render_target_count;
    // RTVFormats holds 8 entries, hence the second bound; find_pipeline_state has already cut the
    // count to 8.
    for (u32 i = 0; i < r.render_target_count && i < 8; ++i)
        desc.RTVFormats[i] = DXGI_FORMAT(r.render_target_formats[i]);
    desc.DSVFormat = DXGI_FORMAT(r.depth_stencil_format);
    desc.SampleDesc = {1, 0};
    // The library compares the full description with the stored one, so desc must be complete
    // before this call.
    if (cache.library && SUCCEEDED(cache.library->LoadGraphicsPipeline(name, &desc, IID_ID3D12PipelineState,
                                                                       (void **)&pipeline)))
        return pipeline;
    ensure_made(
        d3d12::create_graphics_pipeline_state(device, desc, IID_ID3D12PipelineState, (void **)&pipeline), r);
    store_pipeline(cache, name, pipeline);
    return pipeline;
}

} // namespace

d3d12_pipeline_cache::d3d12_pipeline_cache(Allocator &a) : allocator(&a), shared(a), image(a), path(a) {
    os::initialize_critical_section(lock, 4000);
}

d3d12_pipeline_cache::~d3d12_pipeline_cache() {
    D3D12DriverCall driver_call;
    // Entries from get_pipeline_state are marked owned and hold the one reference released here.
    // The thread maps keep bare pointers to the same pipelines, so none of them may be used after
    // this.
    for (auto &e : shared)
        if (e.value.owned && e.value.pipeline) e.value.pipeline->Release();
    if (library) d3d12::destroy_pipeline_library(library);
    os::delete_critical_section(lock);
}

ID3D12PipelineState *get_pipeline_state(d3d12_resource_context &c, u64 key,
                                        const d3d12_pipeline_key &request) {
    d3d12_pipeline_cache &cache = *c.pipelines;
    // Held through creation, so two threads missing the same key make one pipeline: the second
    // waits and then finds it. The price is that a thread missing any other key waits as well.
    os::enter_critical_section(cache.lock);
    const u32 found = cache.shared.find(key);
    if (found != HASH_MAP_END) {
        ID3D12PipelineState *p = cache.shared.entries[found].value.pipeline;
        os::leave_critical_section(cache.lock);
        return p;
    }
    ID3D12PipelineState *p;
    {
        D3D12DriverCall driver_call;
        p = create(c, key, request);
    }
    // Counts misses of the shared map, so pipelines loaded from the library are included.
    ++cache.created;
    cache.shared[key] = {p, 1};
    os::leave_critical_section(cache.lock);
    return p;
}

ID3D12PipelineState *find_pipeline_state(d3d12_resource_context &c, u64 key, const D3D12ShaderPass &pass,
                                         const d3d12_vertex_declaration *declaration, u32 topology_type,
                                         u32 render_target_count, const u32 *render_target_formats,
                                         u32 depth_stencil_format, u32 compute,
                                         const DrawErrorContext *draw) {
    PipelineMap &map = thread_pipeline_map(*c.thread_caches);
    const u32 found = map.find(key);
    if (found != HASH_MAP_END) return map.entries[found].value;
    // Tested after the thread's map, so a hit costs only the lookup. The null result is not
    // cached: each later draw with this key comes back here and logs again.
    if (!pass.usable) {
        logging::log(LOG_ERROR, "d3d12 resource context",
                     "Draw skipped: its shader pass has no root signature");
        return nullptr;
    }
    // Lives on the stack and points at the caller's pass, declaration and draw, so it must not be
    // kept beyond the call below.
    d3d12_pipeline_key request = {};
    request.pass = &pass;
    request.declaration = declaration;
    request.topology_type = topology_type;
    request.depth_stencil_format = depth_stencil_format;
    request.compute = compute;
    request.draw = draw;
    // D3D12 allows 8 render targets: a count of 10 becomes 8, and the last two formats are
    // ignored.
    request.render_target_count = render_target_count > 8 ? 8 : render_target_count;
    for (u32 i = 0; i < request.render_target_count; ++i)
        request.render_target_formats[i] = render_target_formats[i];
    ID3D12PipelineState *p = get_pipeline_state(c, key, request);
    // Later lookups of this key on this thread take no lock.
    map[key] = p;
    return p;
}

} // namespace tarrowen
