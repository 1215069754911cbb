/*
 * Builds Direct3D 12 root signatures from register masks and keeps them, along with finished
 * pipelines and the contents behind shader and layout ids, in growing arrays searched from the
 * front. Root signatures are made inside the cache under its lock; pipelines are made by the
 * caller, who asks find, builds on a miss and hands the result to add. Returned objects stay owned
 * by the cache, so callers must not release them. Teardown takes no lock, so no other call may be
 * running then.
 */
#include "d3d11/pipeline_cache.h"

#include "d3d11/driver_call.h"
#include "d3d11/shader.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen::d3d11 {
namespace {

// Called before an append with the current count; it reallocates only when the count is zero or a
// power of two. Count 0 asks for 8 slots, 1 for 2, 2 for 4 and 4 for 8, so counts 5 to 7 return at
// once. A failure leaves the old array and count valid. Elements are moved bytewise by realloc, so
// they must be plain data.
template <typename T> bool grow(T *&items, u32 count) {
    if (count & (count - 1) && count) return true; // room left up to the next power of two
    const u32 capacity = count ? count * 2 : 8;
    T *grown = static_cast<T *>(realloc(items, capacity * sizeof(T)));
    if (!grown) return false;
    items = grown;
    return true;
}

const D3D12_SHADER_VISIBILITY VISIBILITY[6] = {
    D3D12_SHADER_VISIBILITY_VERTEX,   D3D12_SHADER_VISIBILITY_HULL,  D3D12_SHADER_VISIBILITY_DOMAIN,
    D3D12_SHADER_VISIBILITY_GEOMETRY, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_SHADER_VISIBILITY_ALL};

// One range per declared register, in register order: tables hold the declared slots only.
void add_ranges(D3D12_DESCRIPTOR_RANGE_TYPE type, u64 mask, u32 base, D3D12_DESCRIPTOR_RANGE *ranges,
                u32 &count, u32 &offset) {
    // Takes the lowest set bit each round. Mask 0b1010 with base 0 yields registers 1 and 3 at
    // table offsets 0 and 1; with base 64, bit 2 means register 66. The offset runs on between
    // calls, so both halves of a resource mask fill one table without a gap.
    while (mask) {
        const u32 reg = u32(__builtin_ctzll(mask));
        mask &= mask - 1;
        ranges[count++] = {type, 1, base + reg, 0, offset++};
    }
}

// Emits parameters in the order root_parameter_count counts them, leaving out empty tables. The
// parameters point into the range array, which is allocated once at full size so that those
// pointers hold until serialization.
ID3D12RootSignature *make_root_signature(ID3D12Device *device, const RootKey &key) {
    enum : u32 { MAX_RANGES = 6 * (14 + 128 + 16) + 8 };
    D3D12_DESCRIPTOR_RANGE *ranges =
        static_cast<D3D12_DESCRIPTOR_RANGE *>(malloc(MAX_RANGES * sizeof(D3D12_DESCRIPTOR_RANGE)));
    if (!ranges) return nullptr;
    D3D12_ROOT_PARAMETER parameters[6 * 3 + 1] = {};
    u32 parameter_count = 0, range_count = 0;
    auto table = [&](D3D12_DESCRIPTOR_RANGE_TYPE type, u64 low, u64 high, u32 stage) {
        if (!low && !high) return;
        const u32 first = range_count;
        u32 offset = 0;
        add_ranges(type, low, 0, ranges, range_count, offset);
        add_ranges(type, high, 64, ranges, range_count, offset);
        D3D12_ROOT_PARAMETER &p = parameters[parameter_count++];
        p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        p.DescriptorTable.NumDescriptorRanges = range_count - first;
        p.DescriptorTable.pDescriptorRanges = ranges + first;
        p.ShaderVisibility = key.compute ? D3D12_SHADER_VISIBILITY_ALL : VISIBILITY[stage];
    };
    for (u32 s = 0; s < 6; ++s) {
        table(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, key.constant_buffers[s], 0, s);
        table(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, key.resources[s][0], key.resources[s][1], s);
        table(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, key.samplers[s], 0, s);
    }
    // This table comes last, so when it exists it is the parameter at parameter_count - 1, which
    // the visibility change below relies on.
    table(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, key.uavs, 0, key.compute ? 5 : 4);
    // Direct3D 11 shaders see UAVs from every stage; the pixel shader's are the ones bound here.
    if (key.uavs && !key.compute)
        parameters[parameter_count - 1].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;

    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = parameter_count;
    desc.pParameters = parameters;
    desc.Flags = key.compute ? D3D12_ROOT_SIGNATURE_FLAG_NONE
                             : D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    if (key.stream_output)
        desc.Flags = D3D12_ROOT_SIGNATURE_FLAGS(desc.Flags | D3D12_ROOT_SIGNATURE_FLAG_ALLOW_STREAM_OUTPUT);
    ID3D12RootSignature *signature = nullptr;
    ID3DBlob *blob = nullptr;
    DriverCall call;
    if (SUCCEEDED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr))) {
        if (FAILED(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                               IID_ID3D12RootSignature,
                                               reinterpret_cast<void **>(&signature))))
            signature = nullptr;
        blob->Release();
    }
    // The ranges are needed until serialization is done; the blob carries its own copy.
    free(ranges);
    return signature;
}

} // namespace

// Must stay in step with make_root_signature. A vertex stage with constant buffers and resources,
// a pixel stage with all three kinds, and UAVs give 2 + 3 + 1 = 6.
u32 root_parameter_count(const RootKey &key) {
    u32 n = key.uavs ? 1 : 0;
    for (u32 s = 0; s < 6; ++s)
        n += (key.constant_buffers[s] != 0) + (key.resources[s][0] || key.resources[s][1]) +
             (key.samplers[s] != 0);
    return n;
}

void PipelineCache::release() {
    DriverCall call;
    for (u32 i = 0; i < _root_count; ++i)
        _roots[i].signature->Release();
    for (u32 i = 0; i < _graphics_count; ++i)
        _graphics[i].pipeline->Release();
    for (u32 i = 0; i < _compute_count; ++i)
        _compute[i].pipeline->Release();
    for (u32 i = 0; i < _content_count; ++i)
        free(_contents[i].bytes);
    free(_roots);
    free(_graphics);
    free(_compute);
    free(_contents);
    _roots = nullptr;
    _graphics = nullptr;
    _compute = nullptr;
    _contents = nullptr;
    _root_count = _graphics_count = _compute_count = _content_count = 0;
}

u64 PipelineCache::content_id(const void *bytes, size_t size) {
    // FNV-1a: only narrows the byte comparisons down.
    u64 hash = 0xcbf29ce484222325ull;
    // Hashing needs no shared state, so it runs before the lock is taken.
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const u8 *>(bytes)[i]) * 0x100000001b3ull;
    pthread_mutex_lock(&_lock);
    for (u32 i = 0; i < _content_count; ++i) {
        const Content &c = _contents[i];
        if (c.hash == hash && c.size == size && memcmp(c.bytes, bytes, size) == 0) {
            const u64 id = c.id;
            pthread_mutex_unlock(&_lock);
            return id;
        }
    }
    const u64 id = next_object_id();
    // malloc(0) may return null, which would look like a failed allocation; one byte keeps empty
    // content storable.
    u8 *copy = static_cast<u8 *>(malloc(size ? size : 1));
    // Without room to keep the content the object keeps an id of its own.
    if (copy && grow(_contents, _content_count)) {
        memcpy(copy, bytes, size);
        _contents[_content_count++] = {hash, size, copy, id};
    } else {
        free(copy);
    }
    pthread_mutex_unlock(&_lock);
    return id;
}

// The lock is held while a signature is made, so contexts asking for the same key share one. Keys
// are compared bytewise, padding included: where u64 aligns to 8, the 28 bytes before the resource
// masks are followed by 4 of padding. A key must therefore start from zeroed memory, or equal keys
// may miss each other.
ID3D12RootSignature *PipelineCache::root_signature(ID3D12Device *device, const RootKey &key) {
    pthread_mutex_lock(&_lock);
    for (u32 i = 0; i < _root_count; ++i) {
        if (memcmp(&_roots[i].key, &key, sizeof(key)) == 0) {
            ID3D12RootSignature *found = _roots[i].signature;
            pthread_mutex_unlock(&_lock);
            return found;
        }
    }
    ID3D12RootSignature *made = make_root_signature(device, key);
    if (made && grow(_roots, _root_count)) {
        _roots[_root_count++] = {key, made};
    } else if (made) {
        made->Release();
        made = nullptr;
    }
    pthread_mutex_unlock(&_lock);
    return made;
}

// Null means no pipeline is kept for this key yet. The bytewise comparison also tells 0.0 from
// -0.0 in the rasterizer's float fields, which costs an extra pipeline but never returns a wrong
// one.
ID3D12PipelineState *PipelineCache::find(const GraphicsKey &key) {
    pthread_mutex_lock(&_lock);
    ID3D12PipelineState *found = nullptr;
    for (u32 i = 0; i < _graphics_count && !found; ++i)
        if (memcmp(&_graphics[i].key, &key, sizeof(key)) == 0) found = _graphics[i].pipeline;
    pthread_mutex_unlock(&_lock);
    return found;
}

ID3D12PipelineState *PipelineCache::find(u64 compute_shader) {
    pthread_mutex_lock(&_lock);
    ID3D12PipelineState *found = nullptr;
    for (u32 i = 0; i < _compute_count && !found; ++i)
        if (_compute[i].shader == compute_shader) found = _compute[i].pipeline;
    pthread_mutex_unlock(&_lock);
    return found;
}

// Searches again because the lock was not held between find and add. The caller's reference is
// consumed on each path, so after the call only the returned pointer may be used; null means the
// array could not grow and the pipeline is gone.
ID3D12PipelineState *PipelineCache::add(const GraphicsKey &key, ID3D12PipelineState *pipeline) {
    pthread_mutex_lock(&_lock);
    for (u32 i = 0; i < _graphics_count; ++i) {
        if (memcmp(&_graphics[i].key, &key, sizeof(key)) == 0) {
            // Another context made it meanwhile.
            ID3D12PipelineState *kept = _graphics[i].pipeline;
            pthread_mutex_unlock(&_lock);
            pipeline->Release();
            return kept;
        }
    }
    if (!grow(_graphics, _graphics_count)) {
        pthread_mutex_unlock(&_lock);
        pipeline->Release();
        return nullptr;
    }
    _graphics[_graphics_count++] = {key, pipeline};
    pthread_mutex_unlock(&_lock);
    return pipeline;
}

ID3D12PipelineState *PipelineCache::add(u64 compute_shader, ID3D12PipelineState *pipeline) {
    pthread_mutex_lock(&_lock);
    for (u32 i = 0; i < _compute_count; ++i) {
        if (_compute[i].shader == compute_shader) {
            ID3D12PipelineState *kept = _compute[i].pipeline;
            pthread_mutex_unlock(&_lock);
            pipeline->Release();
            return kept;
        }
    }
    if (!grow(_compute, _compute_count)) {
        pthread_mutex_unlock(&_lock);
        pipeline->Release();
        return nullptr;
    }
    _compute[_compute_count++] = {compute_shader, pipeline};
    pthread_mutex_unlock(&_lock);
    return pipeline;
}

} // namespace tarrowen::d3d11
