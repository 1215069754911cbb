#pragma once

#include "d3d11_render_device/d3d_resource.h"
#include "foundation/collection/array.h"
#include "foundation/collection/btree_map.h"

namespace tarrowen {

struct D3DShaderStage;

// Orders whole state descriptions field by field, so that equal descriptions share one object.
struct StateDescriptionLess {
    bool operator()(const D3D11_RASTERIZER_DESC &a, const D3D11_RASTERIZER_DESC &b) const;
    bool operator()(const D3D11_DEPTH_STENCIL_DESC &a, const D3D11_DEPTH_STENCIL_DESC &b) const;
    bool operator()(const D3D11_BLEND_DESC &a, const D3D11_BLEND_DESC &b) const;
    bool operator()(const D3D11_SAMPLER_DESC &a, const D3D11_SAMPLER_DESC &b) const;
};

template <typename Desc, typename Object>
using StateCache = BTreeMap<Desc, ComHolder<Object>, StateDescriptionLess>;

// A shader's bytecode, and for geometry shaders with stream output their declaration: the same
// bytecode streaming out differently is another shader.
struct ShaderBytes {
    const void *data;
    u32 size;
    const D3D11_SO_DECLARATION_ENTRY *stream_output;
    u32 stream_output_count;
};

// One stream-output entry as the key keeps it (the semantic name by its text's address).
struct StreamOutputWords {
    u64 name;
    u32 words[5]; // stream, semantic index, start component, component count, output slot
};

struct ShaderKey {
    explicit ShaderKey(Allocator &a) : bytes(a), stream_output(a) {}
    ShaderKey &operator=(const ShaderBytes &b);
    Array<char> bytes;
    Array<StreamOutputWords> stream_output;
};

struct ShaderKeyLess {
    bool operator()(const ShaderKey &a, const ShaderBytes &b) const;
    bool operator()(const ShaderBytes &a, const ShaderKey &b) const;
    bool operator()(const ShaderKey &a, const ShaderKey &b) const;
};

// A counted cache entry: the holder comes from `owner` and goes back there with the last release.
struct CountedObject {
    explicit CountedObject(Allocator &) {}
    CountedObject() = default;
    Allocator *owner = nullptr;
    ComHolder<IUnknown> *holder = nullptr;
    u32 references = 0;
};

using ShaderCache = BTreeMap<ShaderKey, CountedObject, ShaderKeyLess>;

// A vertex stage and the elements of a vertex declaration: one input layout.
struct InputLayoutQuery {
    const D3DShaderStage *stage;
    const D3D11_INPUT_ELEMENT_DESC *elements;
    u32 count;
};

struct InputLayoutKey {
    explicit InputLayoutKey(Allocator &a) : stage(nullptr), elements(a) {}
    InputLayoutKey &operator=(const InputLayoutQuery &q);
    const D3DShaderStage *stage;
    Array<D3D11_INPUT_ELEMENT_DESC> elements;
};

struct InputLayoutKeyLess {
    bool operator()(const InputLayoutKey &a, const InputLayoutQuery &b) const;
    bool operator()(const InputLayoutQuery &a, const InputLayoutKey &b) const;
    bool operator()(const InputLayoutKey &a, const InputLayoutKey &b) const;
};

using InputLayoutCache = BTreeMap<InputLayoutKey, CountedObject, InputLayoutKeyLess>;

} // namespace tarrowen
