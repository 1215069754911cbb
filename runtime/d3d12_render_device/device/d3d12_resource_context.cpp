#include "d3d12_render_device/device/d3d12_resource_context.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_intermediate_target.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_texture.h"
#include "d3d12_render_device/shader/d3d12_input_elements.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader.h"
#include "engine/renderer/resources/shader_object.h"
#include "foundation/utility/murmur_hash.h"

#include <cstring>

namespace tarrowen {

bool d3d12_resource_context::BytecodeHash::equal(const BytecodeKey &a, const BytecodeKey &b) {
    return a.hash == b.hash && a.size == b.size && memcmp(a.bytes, b.bytes, a.size) == 0;
}

d3d12_resource_context::d3d12_resource_context(Allocator &a, D3D12RenderDevice &d, u32 streaming_pool_mib)
    : allocator(&a), device(&d), handles(a), shaders(a), vertex_buffers(a), index_buffers(a), declarations(a),
      render_targets(a), textures(a), constant_buffers(a), raw_buffers(a), fences(a), free_virtual_slots(a),
      heap_pool(make_new<D3D12HeapPool>(a, a, d.device, streaming_pool_mib ? streaming_pool_mib : 256)),
      bytecode(a), root_signatures(a), pipelines(make_new<d3d12_pipeline_cache>(a, a)),
      thread_caches(create_thread_cache_lists(a)), sampler_sets(a), intermediate_targets(a) {
    buffer_storage::install_creators(creators);
    texture::install_creators(creators);
    render_target::install_creators(creators);
    create_null_views();
}

d3d12_resource_context::~d3d12_resource_context() {
    Allocator &a = *allocator;
    for (u32 type = 0; type < TYPES; ++type) {
        Pool<d3d12_gpu_record> *pool = gpu_pool(type);
        if (!pool || type == RenderResource::DEPENDENT_RENDER_TARGET) continue;
        for (d3d12_gpu_record &r : pool->records)
            if (r.valid && creators[type].release) creators[type].release(*this, r);
    }
    for (d3d12_render_fence &f : fences.records)
        if (f.fence) {
            f.fence->Release();
            os::close_event(*f.event);
            make_delete(a, f.event);
        }
    for (d3d12_vertex_declaration *v : declarations.records)
        make_delete(a, v);
    make_delete(a, pipelines);
    destroy_thread_caches(a, thread_caches);
    release_intermediate_targets(*this);
    for (d3d12_shader_object *s : shaders.records)
        if (s) {
            destroy_d3d12_shader(*s, *this);
            make_delete(a, s);
        }
    for (d3d12_root_signature *r : root_signatures)
        if (r) {
            if (r->root_signature) r->root_signature->Release();
            make_delete(a, r);
        }
    for (auto &entry : bytecode)
        a.deallocate(const_cast<void *>(entry.key.bytes));
    memory_services()->cpu_view_heap->free(null_range);
    if (null_volume) null_volume->Release();
    if (null_cube) null_cube->Release();
    // The textures released above free their heap ranges as they go: before the pool does. The
    // device waited for the GPU before destroying this context.
    device->release_deferred_at_idle();
    make_delete(a, heap_pool);
}

d3d12_resource_context::Pool<d3d12_gpu_record> *d3d12_resource_context::gpu_pool(u32 type) {
    switch (type) {
    case RenderResource::TEXTURE:
        return &textures;
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
        return &render_targets;
    case RenderResource::VERTEX_BUFFER:
        return &vertex_buffers;
    case RenderResource::INDEX_BUFFER:
        return &index_buffers;
    case RenderResource::RAW_BUFFER:
        return &raw_buffers;
    default:
        return nullptr;
    }
}

u32 d3d12_resource_context::entry(u32 handle) const {
    const u32 i = render_resource_handle::index(handle);
    return i < handles.size() ? handles[i] : NO_SLOT;
}

d3d12_gpu_record *d3d12_resource_context::gpu_record(u32 handle) {
    const u32 s = entry(handle);
    // Type bits 26 to 29: a streamed texture's handle also carries bit 30.
    Pool<d3d12_gpu_record> *pool = gpu_pool((handle >> render_resource_handle::TYPE_SHIFT) & 0xF);
    if (!pool || s == NO_SLOT || (s & VIRTUAL) || s >= pool->records.size()) return nullptr;
    return &pool->records[s];
}

void d3d12_resource_context::reserve_handle(u32 i) {
    if (i < handles.size()) return;
    const u32 wanted = 2 * handles.capacity() + 10;
    handles.reserve(wanted > i + 1 ? wanted : i + 1);
    while (handles.size() <= i)
        handles.push_back(NO_SLOT);
}

void d3d12_resource_context::alloc(const RenderResource &d) {
    const u32 i = render_resource_handle::index(d.handle);
    reserve_handle(i);
    handles[i] = NO_SLOT;
    const u32 type = d.type;
    if (type >= TYPES || type == 8) return; // 8 names no resource
    auto virtual_slot = [&] {
        if (free_virtual_slots.size()) {
            const u32 n = free_virtual_slots.back();
            free_virtual_slots.pop_back();
            return VIRTUAL | n;
        }
        return VIRTUAL | virtual_slots++;
    };
    switch (type) {
    case RenderResource::BACK_BUFFER:
        // The records live with the swap chain; the description takes its size and format.
        handles[i] = 0;
        device->create_back_buffers(
            const_cast<RenderTargetDescription &>(reinterpret_cast<const RenderTargetDescription &>(d)));
        return;
    case RenderResource::CONSTANT_BUFFER: {
        const u32 s = constant_buffers.take();
        constant_buffers.records[s] = {0, reinterpret_cast<const ConstantBufferDescription &>(d).size, 0};
        handles[i] = s;
        return;
    }
    case RenderResource::VERTEX_BUFFER:
        if (reinterpret_cast<const VertexBufferDescription &>(d).update_mode == 2) {
            handles[i] = virtual_slot();
            return;
        }
        break;
    case RenderResource::INDEX_BUFFER:
        if (reinterpret_cast<const IndexBufferDescription &>(d).update_mode == 2) {
            handles[i] = virtual_slot();
            return;
        }
        break;
    case RenderResource::RAW_BUFFER:
        if (reinterpret_cast<const RawBufferDescription &>(d).update_mode == 1) {
            handles[i] = virtual_slot();
            return;
        }
        break;
    case RenderResource::VERTEX_DESCRIPTION: {
        const u32 s = declarations.take();
        if (!declarations.records[s])
            declarations.records[s] = make_new<d3d12_vertex_declaration>(*allocator, *allocator);
        d3d12_vertex_declaration &v = *declarations.records[s];
        v.elements.resize(0); // a reused record keeps its storage
        build_input_elements(reinterpret_cast<const VertexDescription &>(d), v.elements);
        v.hash = murmur_hash_32(v.elements.data(), v.elements.size() * sizeof(D3D12_INPUT_ELEMENT_DESC), 0);
        v.valid = 1;
        handles[i] = s;
        return;
    }
    case RenderResource::SHADER: {
        const ShaderDescription &description = reinterpret_cast<const ShaderObject &>(d).description;
        const Array<ShaderPassProgram *> none(*allocator);
        const auto *programs = static_cast<const Array<ShaderPassProgram *> *>(description.programs);
        alloc_shader(d, programs ? *programs : none, description.name);
        const u32 s = entry(d.handle);
        if (s != NO_SLOT) {
            d3d12_shader_object &shader = *shaders.records[s];
            shader.variables = description.contexts.data();
            shader.default_block = reinterpret_cast<const ShaderObject &>(d).default_data;
        }
        return;
    }
    case RenderResource::DEVICE_FENCE: {
        const u32 s = fences.take();
        d3d12_render_fence &f = fences.records[s];
        f = {nullptr, 0, make_new<os::EventObject>(*allocator)};
        aftermath::ensure(
            u32(device->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&f.fence)));
        os::create_event(*f.event, false, false);
        handles[i] = s;
        return;
    }
    default:
        break;
    }
    Pool<d3d12_gpu_record> &pool = *gpu_pool(type);
    const u32 s = pool.take();
    pool.records[s] = {};
    if (!creators[type].create || !creators[type].create(*this, pool.records[s], d)) {
        pool.free.push_back(s);
        return;
    }
    pool.records[s].valid = 1;
    handles[i] = s;
}

void d3d12_resource_context::dealloc(const RenderResource &d) {
    const u32 i = render_resource_handle::index(d.handle);
    if (i >= handles.size()) return;
    const u32 s = handles[i];
    if (s == NO_SLOT) return;
    const u32 type = d.type;
    if (type >= TYPES) {
        handles[i] = NO_SLOT;
        return;
    }
    handles[i] = NO_SLOT;
    if (type >= RenderResource::RENDER_TARGET && type <= RenderResource::BACK_BUFFER)
        RecordingState::forget_resource(device->recording_states, d.handle);
    if (s & VIRTUAL) {
        free_virtual_slots.push_back(s & ~VIRTUAL);
        return;
    }
    switch (type) {
    case RenderResource::BACK_BUFFER:
        device->release_back_buffers(reinterpret_cast<const RenderTargetDescription &>(d).swap_chain);
        return;
    case RenderResource::CONSTANT_BUFFER:
        constant_buffers.records[s] = {};
        constant_buffers.free.push_back(s);
        return;
    case RenderResource::VERTEX_DESCRIPTION:
        declarations.free.push_back(s);
        return;
    case RenderResource::SHADER:
        destroy_d3d12_shader(*shaders.records[s], *this);
        make_delete(*allocator, shaders.records[s]);
        shaders.records[s] = nullptr;
        shaders.free.push_back(s);
        return;
    case RenderResource::DEVICE_FENCE: {
        d3d12_render_fence &f = fences.records[s];
        os::close_event(*f.event);
        make_delete(*allocator, f.event);
        f.fence->Release();
        f = {};
        fences.free.push_back(s);
        return;
    }
    default:
        break;
    }
    Pool<d3d12_gpu_record> *pool = gpu_pool(type);
    if (!pool) return;
    d3d12_gpu_record &r = pool->records[s];
    if (creators[type].release) creators[type].release(*this, r);
    r = {};
    pool->free.push_back(s);
}

void d3d12_resource_context::alloc_shader(const RenderResource &d, const Array<ShaderPassProgram *> &records,
                                          u32 word) {
    const u32 i = render_resource_handle::index(d.handle);
    reserve_handle(i);
    const u32 s = shaders.take();
    shaders.records[s] = make_new<d3d12_shader_object>(*allocator, *allocator);
    create_d3d12_shader(*shaders.records[s], *this, records, word);
    handles[i] = s;
}

const void *d3d12_resource_context::intern_bytecode(const void *bytes, u64 size) {
    BytecodeKey key = {murmur_hash_64(bytes, i32(size), 0), bytes, size};
    const u32 found = bytecode.find(key);
    if (found != HASH_MAP_END) {
        ++bytecode.entries[found].value;
        return bytecode.entries[found].key.bytes;
    }
    void *copy = allocator->allocate(size ? size : 1, 16).pointer;
    memcpy(copy, bytes, size);
    key.bytes = copy;
    bytecode[key] = 1;
    return copy;
}

void d3d12_resource_context::release_bytecode(const void *bytes, u64 size) {
    const BytecodeKey key = {murmur_hash_64(bytes, i32(size), 0), bytes, size};
    const u32 found = bytecode.find(key);
    if (found == HASH_MAP_END) return;
    if (--bytecode.entries[found].value) return;
    void *copy = const_cast<void *>(bytecode.entries[found].key.bytes);
    bytecode.remove(key);
    allocator->deallocate(copy);
}

u64 d3d12_resource_context::upload_constant_data(d3d12_constant_buffer &record, const void *data) {
    const buffer_storage::ConstantSpace space =
        buffer_storage::reserve_constant_bytes((record.size + 255) & ~255u, 256, thread_constant_ring());
    if (!space.gpu) return record.gpu_address; // nowhere to put it: keep the old copy
    memcpy(space.cpu, data, record.size);
    record.gpu_address = space.gpu;
    return record.gpu_address;
}

namespace {

const u32 SHADER_READ =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// A 1 x 1 texture (a volume of depth 1, or a cube of six 2D slices) filled with zeros and left
// readable by shaders; the fill is submitted at once.
ID3D12Resource *create_zero_texture(d3d12_resource_context &c, D3D12_RESOURCE_DIMENSION dimension,
                                    u32 slices) {
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = dimension;
    desc.Width = desc.Height = 1;
    desc.DepthOrArraySize = u16(slices);
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    ID3D12Resource *r = nullptr;
    aftermath::ensure(u32(c.device->device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(SHADER_READ), nullptr, IID_ID3D12Resource,
        (void **)&r)));
    d3d12_resource record;
    record.init(r, SHADER_READ, 1);
    const u32 zero[6] = {};
    SubresourceData data[6];
    for (SubresourceData &d : data)
        d = {zero, 4, 4};
    D3D12UploadBatch batch(*c.allocator, thread_upload_ring(), memory_services()->intermediates, true);
    batch.stage_texture(&record, {32, 4, false}, slices, data);
    c.submit(batch, "zero texture");
    return r;
}

} // namespace

void d3d12_resource_context::create_null_views() {
    ID3D12Device *d = device->device;
    D3D12DescriptorHeap &heap = *memory_services()->cpu_view_heap;
    heap.allocate(null_range, 6);
    for (u32 i = 0; i < 6; ++i)
        null_views[i] = heap.cpu_handle(null_range, i);

    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D.MipLevels = 1;
    d->CreateShaderResourceView(nullptr, &srv, null_views[NULL_TEXTURE_2D]);
    // The driver makes no null volume or cube views: those read one zero texel of textures of
    // our own.
    null_volume = create_zero_texture(*this, D3D12_RESOURCE_DIMENSION_TEXTURE3D, 1);
    null_cube = create_zero_texture(*this, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 6);
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
    srv.Texture3D = {0, 1, 0.0f};
    d->CreateShaderResourceView(null_volume, &srv, null_views[NULL_TEXTURE_3D]);
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
    srv.TextureCube = {0, 1, 0.0f};
    d->CreateShaderResourceView(null_cube, &srv, null_views[NULL_TEXTURE_CUBE]);

    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    srv.Buffer = {0, 1, 0, D3D12_BUFFER_SRV_FLAG_NONE};
    d->CreateShaderResourceView(nullptr, &srv, null_views[NULL_BUFFER]);
    srv.Format = DXGI_FORMAT_R32_TYPELESS;
    srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
    d->CreateShaderResourceView(nullptr, &srv, null_views[NULL_RAW_BUFFER]);
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    uav.Format = DXGI_FORMAT_R32_FLOAT;
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    uav.Buffer.NumElements = 1;
    d->CreateUnorderedAccessView(nullptr, nullptr, &uav, null_views[NULL_UAV]);
}

} // namespace tarrowen
