// The resource manager's caches of state objects, shaders and input layouts.
#include "application/rendering/shader_block.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Lexicographic order over fields: the first differing one decides.
struct FieldOrder {
    // Negative, zero or positive like memcmp; once it is not zero, later fields leave it alone, so
    // the calls can be chained without tests.
    int result = 0;
    template <typename T> FieldOrder &then(T a, T b) {
        if (result == 0) result = a < b ? -1 : (b < a ? 1 : 0);
        return *this;
    }
    // Compares values, not bits, so 0.0 and -0.0 count as equal and lead to the same cached
    // object.
    FieldOrder &then_float(float a, float b) {
        if (result == 0) result = !(a >= b) ? -1 : (a > b ? 1 : 0);
        return *this;
    }
    bool less() const { return result < 0; }
};

// Continues the caller's order, so a difference found before the faces still decides.
void order_face(FieldOrder &o, const D3D11_DEPTH_STENCILOP_DESC &a, const D3D11_DEPTH_STENCILOP_DESC &b) {
    o.then<u32>(a.StencilFailOp, b.StencilFailOp)
        .then<u32>(a.StencilDepthFailOp, b.StencilDepthFailOp)
        .then<u32>(a.StencilPassOp, b.StencilPassOp)
        .then<u32>(a.StencilFunc, b.StencilFunc);
}

// Bytes compare as signed values, so 0x80 sorts before 0x7F. When one run is a prefix of the
// other, the shorter comes first. The order has no meaning beyond lookup, but every comparison of
// shader keys must use the same one.
int order_bytes(const char *a, u32 na, const char *b, u32 nb) {
    const u32 n = na < nb ? na : nb;
    for (u32 i = 0; i < n; ++i)
        if (a[i] != b[i]) return i8(a[i]) < i8(b[i]) ? -1 : 1;
    return na < nb ? -1 : (nb < na ? 1 : 0);
}

// Widens the entry's fields to plain words, so that comparing them never touches the padding of
// the Direct3D structure. The semantic name is represented by its address: equal text at two
// addresses makes two different keys.
StreamOutputWords stream_output_words(const D3D11_SO_DECLARATION_ENTRY &e) {
    return {reinterpret_cast<u64>(e.SemanticName),
            {e.Stream, e.SemanticIndex, e.StartComponent, e.ComponentCount, e.OutputSlot}};
}

int order_words(const StreamOutputWords &a, const StreamOutputWords &b) {
    FieldOrder o;
    o.then(a.name, b.name);
    for (u32 w = 0; w < 5; ++w)
        o.then(a.words[w], b.words[w]);
    return o.result;
}

// Entry by entry, with the shorter list first when it is a prefix of the other.
int order_stream_output(const StreamOutputWords *a, u32 na, const StreamOutputWords *b, u32 nb) {
    const u32 n = na < nb ? na : nb;
    for (u32 i = 0; i < n; ++i)
        if (const int r = order_words(a[i], b[i])) return r;
    return na < nb ? -1 : (nb < na ? 1 : 0);
}

// Compares a stored key, given in parts, with a query that still points at the caller's data.
// Entries of the query are converted one at a time, so a lookup allocates nothing. The result has
// to agree with the comparison of two stored keys, or the search would miss entries that exist.
int order_shader(const char *a, u32 na, const StreamOutputWords *sa, u32 nsa, const ShaderBytes &b) {
    const int r = order_bytes(a, na, static_cast<const char *>(b.data), b.size);
    if (r) return r;
    const u32 nb = b.stream_output_count, n = nsa < nb ? nsa : nb;
    for (u32 i = 0; i < n; ++i)
        if (const int w = order_words(sa[i], stream_output_words(b.stream_output[i]))) return w;
    return nsa < nb ? -1 : (nb < nsa ? 1 : 0);
}

int order_elements(const D3D11_INPUT_ELEMENT_DESC *a, u32 na, const D3D11_INPUT_ELEMENT_DESC *b, u32 nb) {
    const u32 n = na < nb ? na : nb;
    for (u32 i = 0; i < n; ++i) {
        FieldOrder o;
        // Names come from one table: equal names have equal addresses. The index tells
        // TEXCOORD0/1 from TEXCOORD1/2.
        o.then(reinterpret_cast<uintptr_t>(a[i].SemanticName), reinterpret_cast<uintptr_t>(b[i].SemanticName))
            .then(a[i].SemanticIndex, b[i].SemanticIndex)
            .then<u32>(a[i].Format, b[i].Format)
            .then(a[i].InputSlot, b[i].InputSlot)
            .then(a[i].AlignedByteOffset, b[i].AlignedByteOffset)
            .then<u32>(a[i].InputSlotClass, b[i].InputSlotClass)
            .then(a[i].InstanceDataStepRate, b[i].InstanceDataStepRate);
        if (o.result) return o.result;
    }
    return na < nb ? -1 : (nb < na ? 1 : 0);
}

// The stage is compared by address, so two stages with identical bytecode still get separate
// layouts. Elements are compared only when the stage is the same.
int order_layout(const D3DShaderStage *sa, const D3D11_INPUT_ELEMENT_DESC *ea, u32 na,
                 const D3DShaderStage *sb, const D3D11_INPUT_ELEMENT_DESC *eb, u32 nb) {
    if (sa != sb) return reinterpret_cast<uintptr_t>(sa) < reinterpret_cast<uintptr_t>(sb) ? -1 : 1;
    return order_elements(ea, na, eb, nb);
}

// The lowest feature level that has the stage, and the text logged when creation fails. A minimum
// of 0 lets every device through.
struct ShaderKind {
    D3D_FEATURE_LEVEL minimum;
    const char *failure;
};
// Indexed by stage number, so the rows must follow the order of the stages in D3DShaderPass.
const ShaderKind SHADER_KINDS[D3DShaderPass::STAGES] = {
    {D3D_FEATURE_LEVEL(0), "Failed creating vertex shader!"},
    {D3D_FEATURE_LEVEL_11_0, "Failed creating hull shader!"},
    {D3D_FEATURE_LEVEL_11_0, "Failed creating domain shader!"},
    {D3D_FEATURE_LEVEL_10_0, "Failed creating geometry shader!"},
    {D3D_FEATURE_LEVEL(0), "Failed creating pixel shader!"},
    {D3D_FEATURE_LEVEL_10_0, "Failed creating compute shader!"},
};

const char *const CACHE_CHANNEL = "D3DResourceManager";

// An object the device would not make: an error, so that the report names what asked for it (the
// shader and pass being made, or the draw) from the error context.
void log_refusal(const char *failure, HRESULT hr) {
    logging::log_error(CACHE_CHANNEL, temp_printf("%s HRESULT: %u=%s", failure, u32(hr),
                                                  D3DRenderDevice::hresult_name(u32(hr), nullptr)));
}

template <typename Cache, typename Desc, typename Object, typename Create>
Object *get_state(Mutex &lock, Cache &cache, const Desc &d, const char *failure, Create create) {
    // Draws on deferred contexts look up the objects of their variable-driven states at once.
    ScopedLock scoped(lock);
    // Lookup and creation happen under one lock, so two threads asking for the same description
    // cannot both create it.
    auto it = cache.find(d);
    if (it != cache.end()) return it->value.object;
    Object *object = nullptr;
    HRESULT hr;
    {
        d3d11::DriverCall driver_call;
        hr = create(&d, &object);
    }
    if (FAILED(hr)) {
        log_refusal(failure, hr);
        return nullptr;
    }
    // The entry is added only after the device has succeeded, so a refused description leaves
    // nothing behind and is tried again next time. The cache keeps the one reference; the caller
    // gets a plain pointer and must not release it.
    cache.find_or_insert(d)->value.set(object);
    return object;
}

// Drops one reference of the entry holding `object`; the last frees its holder and the entry.
template <typename Cache> void release_counted(Cache &cache, IUnknown *object) {
    if (!object) return;
    // The caller has the object but not its key, so the entries are searched one by one. An object
    // that is not in the cache is ignored.
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        CountedObject &v = it->value;
        if (!v.holder || v.holder->object != object) continue;
        // With two references the first release only lowers the count to 1 and the entry stays;
        // the second reaches 0 and frees it.
        if (--v.references == 0) {
            // The holder does not release its object when it is destroyed, so it is reset before
            // its memory goes back to the allocator that made it.
            v.holder->reset();
            make_delete(*v.owner, v.holder);
            cache.erase(it);
        }
        // Leaving at once also matters after an erase, since the iterator may no longer be used.
        return;
    }
}

} // namespace

// Each field of the description has to take part: two descriptions that differ only in a field
// left out would share one state object. The same holds for the overloads below.
bool StateDescriptionLess::operator()(const D3D11_RASTERIZER_DESC &a, const D3D11_RASTERIZER_DESC &b) const {
    FieldOrder o;
    o.then<u32>(a.FillMode, b.FillMode)
        .then<u32>(a.CullMode, b.CullMode)
        .then<u32>(a.FrontCounterClockwise, b.FrontCounterClockwise)
        .then<i32>(a.DepthBias, b.DepthBias)
        .then_float(a.DepthBiasClamp, b.DepthBiasClamp)
        .then_float(a.SlopeScaledDepthBias, b.SlopeScaledDepthBias)
        .then<u32>(a.DepthClipEnable, b.DepthClipEnable)
        .then<u32>(a.ScissorEnable, b.ScissorEnable)
        .then<u32>(a.MultisampleEnable, b.MultisampleEnable)
        .then<u32>(a.AntialiasedLineEnable, b.AntialiasedLineEnable);
    return o.less();
}

// Going field by field skips the padding after the two byte masks, whose contents are undefined
// and could make equal descriptions look different.
bool StateDescriptionLess::operator()(const D3D11_DEPTH_STENCIL_DESC &a,
                                      const D3D11_DEPTH_STENCIL_DESC &b) const {
    FieldOrder o;
    o.then<u32>(a.DepthEnable, b.DepthEnable)
        .then<u32>(a.DepthWriteMask, b.DepthWriteMask)
        .then<u32>(a.DepthFunc, b.DepthFunc)
        .then<u32>(a.StencilEnable, b.StencilEnable)
        .then<u8>(a.StencilReadMask, b.StencilReadMask)
        .then<u8>(a.StencilWriteMask, b.StencilWriteMask);
    order_face(o, a.FrontFace, b.FrontFace);
    order_face(o, a.BackFace, b.BackFace);
    return o.less();
}

bool StateDescriptionLess::operator()(const D3D11_BLEND_DESC &a, const D3D11_BLEND_DESC &b) const {
    FieldOrder o;
    o.then<u32>(a.AlphaToCoverageEnable, b.AlphaToCoverageEnable)
        .then<u32>(a.IndependentBlendEnable, b.IndependentBlendEnable);
    // All eight targets count even when IndependentBlendEnable is off and Direct3D reads only the
    // first, so descriptions that differ in targets 1 to 7 get separate entries.
    for (u32 i = 0; i < 8; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC &x = a.RenderTarget[i], &y = b.RenderTarget[i];
        o.then<u32>(x.BlendEnable, y.BlendEnable)
            .then<u32>(x.SrcBlend, y.SrcBlend)
            .then<u32>(x.DestBlend, y.DestBlend)
            .then<u32>(x.BlendOp, y.BlendOp)
            .then<u32>(x.SrcBlendAlpha, y.SrcBlendAlpha)
            .then<u32>(x.DestBlendAlpha, y.DestBlendAlpha)
            .then<u32>(x.BlendOpAlpha, y.BlendOpAlpha)
            .then<u8>(x.RenderTargetWriteMask, y.RenderTargetWriteMask);
    }
    return o.less();
}

bool StateDescriptionLess::operator()(const D3D11_SAMPLER_DESC &a, const D3D11_SAMPLER_DESC &b) const {
    FieldOrder o;
    o.then<u32>(a.Filter, b.Filter)
        .then<u32>(a.AddressU, b.AddressU)
        .then<u32>(a.AddressV, b.AddressV)
        .then<u32>(a.AddressW, b.AddressW)
        .then_float(a.MipLODBias, b.MipLODBias)
        .then<u32>(a.MaxAnisotropy, b.MaxAnisotropy)
        .then<u32>(a.ComparisonFunc, b.ComparisonFunc);
    // The border colour counts whether or not an address mode uses it.
    for (u32 i = 0; i < 4; ++i)
        o.then_float(a.BorderColor[i], b.BorderColor[i]);
    o.then_float(a.MinLOD, b.MinLOD).then_float(a.MaxLOD, b.MaxLOD);
    return o.less();
}

// Makes a lasting key from a query: the bytecode is copied, because the query only points at the
// caller's memory. Semantic names are kept as addresses and never read through.
ShaderKey &ShaderKey::operator=(const ShaderBytes &b) {
    bytes.resize(b.size);
    // An empty query may carry a null pointer, which memcpy must not be given.
    if (b.size) memcpy(bytes.data(), b.data, b.size);
    stream_output.resize(b.stream_output_count);
    for (u32 i = 0; i < b.stream_output_count; ++i)
        stream_output[i] = stream_output_words(b.stream_output[i]);
    return *this;
}

bool ShaderKeyLess::operator()(const ShaderKey &a, const ShaderBytes &b) const {
    return order_shader(a.bytes.data(), a.bytes.size(), a.stream_output.data(), a.stream_output.size(), b) <
           0;
}
// order_shader() wants the stored key first, so the sides are swapped and the sign is turned
// round: a result of 1 means the key is greater, hence the query is less.
bool ShaderKeyLess::operator()(const ShaderBytes &a, const ShaderKey &b) const {
    return order_shader(b.bytes.data(), b.bytes.size(), b.stream_output.data(), b.stream_output.size(), a) >
           0;
}
bool ShaderKeyLess::operator()(const ShaderKey &a, const ShaderKey &b) const {
    const int r = order_bytes(a.bytes.data(), a.bytes.size(), b.bytes.data(), b.bytes.size());
    if (r) return r < 0;
    return order_stream_output(a.stream_output.data(), a.stream_output.size(), b.stream_output.data(),
                               b.stream_output.size()) < 0;
}

// Copies the element array but not the semantic name strings, so these have to outlive the cache
// entry.
InputLayoutKey &InputLayoutKey::operator=(const InputLayoutQuery &q) {
    stage = q.stage;
    elements.resize(q.count);
    if (q.count) memcpy(elements.data(), q.elements, sizeof(D3D11_INPUT_ELEMENT_DESC) * q.count);
    return *this;
}

bool InputLayoutKeyLess::operator()(const InputLayoutKey &a, const InputLayoutQuery &b) const {
    return order_layout(a.stage, a.elements.data(), a.elements.size(), b.stage, b.elements, b.count) < 0;
}
// order_layout() takes both sides in parts, so unlike the shader comparison this one needs no
// swap.
bool InputLayoutKeyLess::operator()(const InputLayoutQuery &a, const InputLayoutKey &b) const {
    return order_layout(a.stage, a.elements, a.count, b.stage, b.elements.data(), b.elements.size()) < 0;
}
bool InputLayoutKeyLess::operator()(const InputLayoutKey &a, const InputLayoutKey &b) const {
    return order_layout(a.stage, a.elements.data(), a.elements.size(), b.stage, b.elements.data(),
                        b.elements.size()) < 0;
}

// Null when the device refuses the description. The four state getters have a cache each but share
// state_lock, so creating one kind also holds up lookups of the others.
ID3D11RasterizerState *D3DResourceManager::get_rasterizer_state(const D3D11_RASTERIZER_DESC &d) {
    // The object type appears in no parameter of get_state() and cannot be deduced, so the types
    // are spelled out; the lambda's type is still deduced.
    return get_state<decltype(rasterizer_states), D3D11_RASTERIZER_DESC, ID3D11RasterizerState>(
        state_lock, rasterizer_states, d, "Failed creating rasterizer state! ",
        [this](const D3D11_RASTERIZER_DESC *desc, ID3D11RasterizerState **out) {
            return device.device->CreateRasterizerState(desc, out);
        });
}

ID3D11DepthStencilState *D3DResourceManager::get_depth_stencil_state(const D3D11_DEPTH_STENCIL_DESC &d) {
    return get_state<decltype(depth_stencil_states), D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState>(
        state_lock, depth_stencil_states, d, "Failed creating depth stencil state!",
        [this](const D3D11_DEPTH_STENCIL_DESC *desc, ID3D11DepthStencilState **out) {
            return device.device->CreateDepthStencilState(desc, out);
        });
}

ID3D11BlendState *D3DResourceManager::get_blend_state(const D3D11_BLEND_DESC &d) {
    return get_state<decltype(blend_states), D3D11_BLEND_DESC, ID3D11BlendState>(
        state_lock, blend_states, d, "Failed creating blend state!",
        [this](const D3D11_BLEND_DESC *desc, ID3D11BlendState **out) {
            return device.device->CreateBlendState(desc, out);
        });
}

ID3D11SamplerState *D3DResourceManager::get_sampler_state(const D3D11_SAMPLER_DESC &d) {
    return get_state<decltype(sampler_states), D3D11_SAMPLER_DESC, ID3D11SamplerState>(
        state_lock, sampler_states, d, "Failed creating sampler state!",
        [this](const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out) {
            return device.device->CreateSamplerState(desc, out);
        });
}

// Returns the shader for this bytecode and stream output, creating it on first use. Every
// successful call takes one reference, to be given back through release_shader() with the same
// stage. No lock is taken, so calls that touch the same stage's cache must not overlap. The stage
// must be below STAGES, as it indexes the tables unchecked.
ID3D11DeviceChild *D3DResourceManager::get_shader(u32 stage, const ShaderBytes &b) {
    const ShaderKind &kind = SHADER_KINDS[stage];
    // A stage the device's feature level lacks gives null without a log entry: a 10_0 device gets
    // no hull or domain shader but does get geometry and compute shaders.
    if (device.feature_level < u32(kind.minimum)) return nullptr;
    ShaderCache &cache = *shader_caches[stage];
    auto it = cache.find(b);
    if (it != cache.end()) {
        ++it->value.references;
        return static_cast<ID3D11DeviceChild *>(it->value.holder->object);
    }
    ComHolder<IUnknown> *holder = make_new<ComHolder<IUnknown>>(*this);
    ID3D11Device *d = device.device;
    HRESULT hr;
    ID3D11DeviceChild *object = nullptr;
    {
        d3d11::DriverCall driver_call;
        switch (stage) {
        case D3DShaderPass::VERTEX:
            hr = d->CreateVertexShader(b.data, b.size, nullptr,
                                       reinterpret_cast<ID3D11VertexShader **>(&object));
            break;
        case D3DShaderPass::HULL:
            hr = d->CreateHullShader(b.data, b.size, nullptr, reinterpret_cast<ID3D11HullShader **>(&object));
            break;
        case D3DShaderPass::DOMAIN:
            hr = d->CreateDomainShader(b.data, b.size, nullptr,
                                       reinterpret_cast<ID3D11DomainShader **>(&object));
            break;
        case D3DShaderPass::GEOMETRY:
            if (b.stream_output_count) {
                // Only output slot 0's stride is handed over.
                UINT strides[4] = {};
                // Each component takes 4 bytes, so entries of 4 and 3 components in slot 0 give a
                // stride of 16 + 12 = 28. The mask keeps the index inside the four strides.
                for (u32 i = 0; i < b.stream_output_count; ++i)
                    strides[b.stream_output[i].OutputSlot & 3] += b.stream_output[i].ComponentCount * 4;
                // D3D11_SO_NO_RASTERIZED_STREAM means the shader's output goes to the buffers only
                // and nothing reaches the rasterizer.
                hr = d->CreateGeometryShaderWithStreamOutput(
                    b.data, b.size, b.stream_output, b.stream_output_count, strides, 1,
                    D3D11_SO_NO_RASTERIZED_STREAM, nullptr,
                    reinterpret_cast<ID3D11GeometryShader **>(&object));
            } else {
                hr = d->CreateGeometryShader(b.data, b.size, nullptr,
                                             reinterpret_cast<ID3D11GeometryShader **>(&object));
            }
            break;
        case D3DShaderPass::PIXEL:
            hr = d->CreatePixelShader(b.data, b.size, nullptr,
                                      reinterpret_cast<ID3D11PixelShader **>(&object));
            break;
        default:
            hr = d->CreateComputeShader(b.data, b.size, nullptr,
                                        reinterpret_cast<ID3D11ComputeShader **>(&object));
            break;
        }
    }
    if (FAILED(hr)) {
        // Stream output has its own message, since both ways of making a geometry shader share one
        // table row.
        log_refusal(stage == D3DShaderPass::GEOMETRY && b.stream_output_count
                        ? "Failed creating geometry shader with stream out!"
                        : kind.failure,
                    hr);
        if (object) object->Release();
        // The holder was allocated before the device was asked, so the failure path has to free
        // it. No entry exists yet and a later call tries again.
        make_delete(*this, holder);
        return nullptr;
    }
    // The holder takes over the reference that creation returned, so the pointer handed to the
    // caller is borrowed.
    holder->set(object);
    CountedObject &v = cache.find_or_insert(b)->value;
    // The owner is stored because release_counted() has only the entry at hand when it must free
    // the holder.
    v.owner = this;
    v.holder = holder;
    v.references = 1;
    return object;
}

ID3D11VertexShader *D3DResourceManager::get_vertex_shader(u32 size, const void *bytes) {
    // The downcast is valid because a stage's cache holds only objects created for that stage. A
    // null result stays null.
    return static_cast<ID3D11VertexShader *>(get_shader(D3DShaderPass::VERTEX, {bytes, size, nullptr, 0}));
}
ID3D11HullShader *D3DResourceManager::get_hull_shader(u32 size, const void *bytes) {
    return static_cast<ID3D11HullShader *>(get_shader(D3DShaderPass::HULL, {bytes, size, nullptr, 0}));
}
ID3D11DomainShader *D3DResourceManager::get_domain_shader(u32 size, const void *bytes) {
    return static_cast<ID3D11DomainShader *>(get_shader(D3DShaderPass::DOMAIN, {bytes, size, nullptr, 0}));
}
ID3D11GeometryShader *D3DResourceManager::get_geometry_shader(u32 size, const void *bytes) {
    return static_cast<ID3D11GeometryShader *>(
        get_shader(D3DShaderPass::GEOMETRY, {bytes, size, nullptr, 0}));
}
// Shares the geometry cache with the plain getter. The declaration is part of the key, so the same
// bytecode with and without entries makes two shaders, while a count of 0 finds the plain one.
ID3D11GeometryShader *D3DResourceManager::get_geometry_shader_with_stream_output(
    u32 size, const void *bytes, const D3D11_SO_DECLARATION_ENTRY *entries, u32 count) {
    return static_cast<ID3D11GeometryShader *>(
        get_shader(D3DShaderPass::GEOMETRY, {bytes, size, entries, count}));
}
ID3D11PixelShader *D3DResourceManager::get_pixel_shader(u32 size, const void *bytes) {
    return static_cast<ID3D11PixelShader *>(get_shader(D3DShaderPass::PIXEL, {bytes, size, nullptr, 0}));
}
ID3D11ComputeShader *D3DResourceManager::get_compute_shader(u32 size, const void *bytes) {
    return static_cast<ID3D11ComputeShader *>(get_shader(D3DShaderPass::COMPUTE, {bytes, size, nullptr, 0}));
}

// Only the cache of the given stage is searched; a shader passed with another stage is not found
// and keeps its reference. Null is ignored.
void D3DResourceManager::release_shader(u32 stage, ID3D11DeviceChild *shader) {
    release_counted(*shader_caches[stage], shader);
}

// Finds or creates the layout for a shader stage and element list. Each success takes a reference
// for release_input_layout(). The lock is held through creation, so one pair is never created
// twice at the same time. On failure the result is null and the reason goes to failure, which may
// be null and is left untouched on success.
ID3D11InputLayout *D3DResourceManager::get_input_layout(const InputLayoutQuery &key, HRESULT *failure) {
    ScopedLock lock(input_layout_lock);
    auto it = input_layouts.find(key);
    if (it != input_layouts.end()) {
        ++it->value.references;
        return static_cast<ID3D11InputLayout *>(it->value.holder->object);
    }
    const ShaderStageProgram *program = key.stage ? key.stage->program : nullptr;
    ID3D11InputLayout *layout = nullptr;
    // Stands when the stage is null or has no program, so that case goes through the same failure
    // path without calling the device.
    HRESULT hr = E_INVALIDARG;
    if (program) {
        d3d11::DriverCall driver_call;
        // Direct3D checks the elements against the input signature in the vertex shader's
        // bytecode, so the program has to keep its bytecode after the shader is made.
        hr = device.device->CreateInputLayout(key.elements, key.count, program->bytecode.data(),
                                              program->bytecode.size(), &layout);
    }
    // A failed layout is not kept: the next draw with this pair asks the device again.
    if (FAILED(hr) || !layout) {
        // Success without a layout is turned into an error, so that neither the log nor the caller
        // sees a success code with a null result.
        if (SUCCEEDED(hr)) hr = E_FAIL;
        log_refusal("Failed creating input layout!", hr);
        if (failure) *failure = hr;
        return nullptr;
    }
    ComHolder<IUnknown> *holder = make_new<ComHolder<IUnknown>>(*this);
    holder->set(layout);
    CountedObject &v = input_layouts.find_or_insert(key)->value;
    v.owner = this;
    v.holder = holder;
    v.references = 1;
    return layout;
}

void D3DResourceManager::release_input_layout(ID3D11InputLayout *layout) {
    ScopedLock lock(input_layout_lock);
    release_counted(input_layouts, layout);
}

// Drops what the vertex declarations hold for one stage. Layout keys and refused_stage identify a
// stage by its address, which a later stage may be given, so these must be gone before the stage's
// memory is reused.
void D3DResourceManager::release_input_layouts_of(const D3DShaderStage *stage) {
    for (D3DVertexDeclaration *d : vertex_declarations.records) {
        if (!d) continue;
        if (d->refused_stage.load() == stage) d->refused_stage.store(nullptr);
        for (u32 i = 0; i < d->layouts.size(); ++i) {
            if (d->layouts[i].stage != stage) continue;
            // Released before the slot is overwritten, because the pointer is read from it.
            // release_input_layout() takes the lock itself, and the layout lives on while other
            // declarations hold references to it.
            release_input_layout(d->layouts[i].layout);
            // The last element fills the gap, so the order of the list is not kept.
            d->layouts[i] = d->layouts.back();
            d->layouts.pop_back();
            // One entry per stage is removed from each declaration. Going on would also skip the
            // element just moved into position i.
            break;
        }
    }
}

} // namespace tarrowen
