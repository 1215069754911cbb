/*
 * Builds the Direct3D 11 device, answers its COM interfaces and destroys it with its last
 * reference. create allocates and constructs the object, then init makes the Direct3D 12 device,
 * its queue, the descriptor allocators and the immediate context, in that order. The device's
 * resource and shader creation methods clear the output, ask check_call whether the call must
 * fail, and then pass the work to a creator function. The DXGI and debug interfaces are members
 * that reach the device's state through their owner pointer.
 */
#include "d3d11/device.h"
#include "d3d11/shader.h"

#include "d3d11/driver_call.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tarrowen::d3d11 {

// _immediate is constructed from *this before the members declared after it and before
// _record_lock is initialised, so Context's constructor may keep the reference but must not use
// those parts.
Device::Device(IDXGIAdapter *adapter, D3D_FEATURE_LEVEL level, UINT flags)
    : _adapter(adapter), _level(level), _flags(flags), _immediate(*this, true) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A thread that already holds the record lock can take it again without deadlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&_record_lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    _adapter->AddRef();
    // QueryInterface can hand out these members as soon as create returns, and their methods all
    // start from owner.
    _dxgi_device.owner = this;
    _swap_chain_source.owner = this;
    _debug.owner = this;
    _info_queue.owner = this;
}

// Also runs when init failed halfway, hence the null tests; an allocator that made no heap has
// nothing to release. The immediate context is shut down first, while the pipelines, descriptors,
// queue and device still exist.
Device::~Device() {
    {
        DriverCall call;
        _immediate.shut_down();
    }
    _pipelines.release();
    _views.release();
    _dsv.release();
    _rtv.release();
    if (_queue) _queue->Release();
    if (_d3d12) {
        DriverCall call;
        _d3d12->Release();
    }
    _adapter->Release();
    pthread_mutex_destroy(&_record_lock);
}

// Release ends the object with an explicit destructor call and free, which pairs with calloc and
// placement new here; a Device must not be destroyed with delete.
HRESULT Device::create(IDXGIAdapter *adapter, D3D_FEATURE_LEVEL level, UINT flags, Device **out) {
    *out = nullptr;
    void *memory = calloc(1, sizeof(Device));
    if (!memory) return E_OUTOFMEMORY;
    Device *device = new (memory) Device(adapter, level, flags);
    const HRESULT hr = device->init();
    if (FAILED(hr)) {
        // Drops the single reference the constructor set, which destroys the partly built device;
        // *out is still null.
        device->Release();
        return hr;
    }
    *out = device;
    return S_OK;
}

HRESULT Device::init() {
    DriverCall call;
    // vkd3d takes 11_0 as the least level it is asked for (lower ones are refused); a lower level
    // obtained here is the caller's promise to ask no more of the device than that level allows.
    HRESULT hr = D3D12CreateDevice(_adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device,
                                   reinterpret_cast<void **>(&_d3d12));
    if (FAILED(hr)) {
        // Null tells the destructor that there is nothing to release.
        _d3d12 = nullptr;
        return hr;
    }
    D3D12_COMMAND_QUEUE_DESC queue = {};
    queue.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    hr = _d3d12->CreateCommandQueue(&queue, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&_queue));
    if (FAILED(hr)) {
        _queue = nullptr;
        return hr;
    }
    _rtv.init(_d3d12, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    _dsv.init(_d3d12, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    _views.init(_d3d12, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Last, so that the device, the queue and the allocators are ready when the context sets
    // itself up.
    return _immediate.init();
}

namespace {

bool same_iid(REFIID a, const IID &b) {
    return memcmp(&a, &b, sizeof(IID)) == 0;
}

} // namespace

// The member interfaces forward here too, so asking any of them for IUnknown gives the same
// pointer, as COM identity requires. Without the debug flag the two debug interfaces end in
// E_NOINTERFACE.
HRESULT Device::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool debug = (_flags & D3D11_CREATE_DEVICE_DEBUG) != 0;
    if (same_iid(iid, IID_IUnknown) || same_iid(iid, IID_ID3D11Device))
        *out = static_cast<ID3D11Device *>(this);
    else if (same_iid(iid, IID_IDXGIDevice) || same_iid(iid, IID_IDXGIObject))
        *out = static_cast<IDXGIDevice *>(&_dxgi_device);
    else if (same_iid(iid, IID_IDXGISwapChainSource))
        *out = static_cast<IDXGISwapChainSource *>(&_swap_chain_source);
    else if (debug && same_iid(iid, IID_ID3D11Debug))
        *out = static_cast<ID3D11Debug *>(&_debug);
    else if (debug && same_iid(iid, IID_ID3D11InfoQueue))
        *out = static_cast<ID3D11InfoQueue *>(&_info_queue);
    else
        return E_NOINTERFACE;
    // One count serves the device and its member interfaces, whichever pointer was returned.
    AddRef();
    return S_OK;
}

ULONG Device::AddRef() {
    return __atomic_add_fetch(&_references, 1, __ATOMIC_ACQ_REL);
}

ULONG Device::Release() {
    // Kept in a local because the members no longer exist once the count has reached zero.
    const ULONG left = __atomic_sub_fetch(&_references, 1, __ATOMIC_ACQ_REL);
    if (left == 0) {
        // The immediate context's shutdown unbinds objects whose destruction would release the
        // device again: keep it from counting down twice.
        _references = 1u << 30;
        this->~Device();
        free(this);
    }
    return left;
}

// An armed failure takes precedence: on a removed device with a failure armed for this name, the
// caller gets the armed code.
HRESULT Device::check_call(const char *name) const {
    const HRESULT armed = armed_failure(name);
    if (FAILED(armed)) return armed;
    return removed() ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

bool Device::denies(D3D11_MESSAGE_ID id) const {
    for (u32 i = 0; i < _denied_count; ++i)
        if (_denied[i] == id) return true;
    return false;
}

void Device::GetImmediateContext(ID3D11DeviceContext **context) {
    if (!context) return;
    _immediate.AddRef();
    *context = &_immediate;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                             ID3D11Buffer **buffer) {
    // Cleared before the check, so a call refused by check_call leaves null and not a stale
    // pointer.
    if (buffer) *buffer = nullptr;
    const HRESULT hr = check_call("CreateBuffer");
    return FAILED(hr) ? hr : create_buffer(*this, desc, data, buffer);
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                                ID3D11Texture2D **texture) {
    if (texture) *texture = nullptr;
    const HRESULT hr = check_call("CreateTexture2D");
    return FAILED(hr) ? hr : create_texture_2d(*this, desc, data, texture);
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                                ID3D11Texture3D **texture) {
    if (texture) *texture = nullptr;
    const HRESULT hr = check_call("CreateTexture3D");
    return FAILED(hr) ? hr : create_texture_3d(*this, desc, data, texture);
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *bytecode,
                                  SIZE_T size, ID3D11InputLayout **layout) {
    if (layout) *layout = nullptr;
    const HRESULT hr = check_call("CreateInputLayout");
    return FAILED(hr) ? hr : create_input_layout(elements, count, bytecode, size, *this, layout);
}

// #Method gives check_call the method's own name, so a failure can be armed for CreatePixelShader
// alone, for example. The class linkage argument is unnamed and ignored.
#define ULM_D3D11_CREATE_SHADER(Method, I, Type)                                                             \
    HRESULT Device::Method(const void *bytecode, SIZE_T size, ID3D11ClassLinkage *, I **shader) {            \
        if (shader) *shader = nullptr;                                                                       \
        const HRESULT hr = check_call(#Method);                                                              \
        return FAILED(hr) ? hr                                                                               \
                          : create_shader(*this, bytecode, size, ProgramType::Type,                          \
                                          reinterpret_cast<void **>(shader));                                \
    }
ULM_D3D11_CREATE_SHADER(CreateVertexShader, ID3D11VertexShader, VERTEX)
ULM_D3D11_CREATE_SHADER(CreateGeometryShader, ID3D11GeometryShader, GEOMETRY)
ULM_D3D11_CREATE_SHADER(CreatePixelShader, ID3D11PixelShader, PIXEL)
ULM_D3D11_CREATE_SHADER(CreateHullShader, ID3D11HullShader, HULL)
ULM_D3D11_CREATE_SHADER(CreateDomainShader, ID3D11DomainShader, DOMAIN)
ULM_D3D11_CREATE_SHADER(CreateComputeShader, ID3D11ComputeShader, COMPUTE)
#undef ULM_D3D11_CREATE_SHADER

// The stream-output entries and strides go into the pipelines of the draws that bind it. A vertex
// shader's bytes are allowed, as in Direct3D 11: that object binds no stage and streams the bound
// vertex shader's outputs.
HRESULT Device::CreateGeometryShaderWithStreamOutput(const void *bytecode, SIZE_T size,
                                                     const D3D11_SO_DECLARATION_ENTRY *entries,
                                                     UINT entry_count, const UINT *strides, UINT stride_count,
                                                     UINT rasterized_stream, ID3D11ClassLinkage *,
                                                     ID3D11GeometryShader **shader) {
    if (shader) *shader = nullptr;
    const HRESULT hr = check_call("CreateGeometryShaderWithStreamOutput");
    if (FAILED(hr)) return hr;
    // The limit on stride_count also bounds the copy into so_strides at the end.
    if ((entry_count && !entries) || stride_count > D3D11_SO_BUFFER_SLOT_COUNT || (stride_count && !strides))
        return E_INVALIDARG;
    ShaderDeclarations d;
    const char *error = nullptr;
    // Bytes whose declarations cannot be read count as not being a vertex shader, which leaves the
    // result to create_shader.
    const bool from_vertex_shader =
        read_shader_declarations(bytecode, size, d, &error) && d.type == ProgramType::VERTEX;
    void *made = nullptr;
    if (!from_vertex_shader) {
        const HRESULT result =
            create_shader(*this, bytecode, size, ProgramType::GEOMETRY, shader ? &made : nullptr);
        if (FAILED(result) || !shader) return result;
    } else {
        // A null output asks for validation only, and S_FALSE is Direct3D 11's answer when the
        // arguments pass.
        if (!shader) return S_FALSE;
        auto *object = Child<ID3D11GeometryShader>::create<ShaderObject<ID3D11GeometryShader>>(
            static_cast<ID3D11Device *>(this), IID_ID3D11GeometryShader);
        if (!object) return E_OUTOFMEMORY;
        object->data.id = next_object_id();
        object->data.declarations = d;
        made = static_cast<ID3D11GeometryShader *>(object);
    }
    ShaderData *data = shader_data(static_cast<ID3D11GeometryShader *>(made));
    data->stream_output = true;
    // Its pipelines stream what its entries say: an id of its own, not its bytecode's.
    data->id = next_object_id();
    data->rasterized_stream = rasterized_stream;
    // The names are copied because the caller's strings need not outlive the call. They follow the
    // entries in one block, so a single free covers both. For "POSITION" and "COLOR", names is 9 +
    // 6 = 15 bytes; the extra byte keeps the size above zero when there are no entries.
    size_t names = 0;
    for (UINT i = 0; i < entry_count; ++i)
        names += entries[i].SemanticName ? strlen(entries[i].SemanticName) + 1 : 0;
    data->so_entries = static_cast<D3D11_SO_DECLARATION_ENTRY *>(
        malloc(entry_count * sizeof(D3D11_SO_DECLARATION_ENTRY) + names + 1));
    if (!data->so_entries) {
        // Gives up the shader just made; *shader was cleared at the start and stays null.
        static_cast<ID3D11GeometryShader *>(made)->Release();
        return E_OUTOFMEMORY;
    }
    char *text = reinterpret_cast<char *>(data->so_entries + entry_count);
    for (UINT i = 0; i < entry_count; ++i) {
        // This also copies the caller's name pointer, which is then redirected into the block. An
        // entry with a null name, a gap in the output, keeps its null.
        data->so_entries[i] = entries[i];
        if (!entries[i].SemanticName) continue;
        const size_t n = strlen(entries[i].SemanticName) + 1;
        memcpy(text, entries[i].SemanticName, n);
        data->so_entries[i].SemanticName = text;
        text += n;
    }
    data->so_entry_count = entry_count;
    for (UINT i = 0; i < stride_count; ++i)
        data->so_strides[i] = strides[i];
    data->so_stride_count = stride_count;
    *shader = static_cast<ID3D11GeometryShader *>(made);
    return S_OK;
}

// The adapter is the parent, so iid selects one of the adapter's interfaces and the reference
// comes from its QueryInterface.
HRESULT Device::DxgiDevice::GetParent(REFIID iid, void **parent) {
    if (!parent) return E_INVALIDARG;
    return owner->_adapter->QueryInterface(iid, parent);
}

HRESULT Device::DxgiDevice::GetAdapter(IDXGIAdapter **adapter) {
    if (!adapter) return E_INVALIDARG;
    // This reference belongs to the caller, apart from the one the device holds.
    owner->_adapter->AddRef();
    *adapter = owner->_adapter;
    return S_OK;
}

HRESULT Device::SwapChainSource::CreateSwapChain(IDXGIFactory2 *factory, const DXGI_SWAP_CHAIN_DESC *desc,
                                                 IDXGISwapChain **swap_chain) {
    const HRESULT hr = owner->check_call("CreateSwapChain");
    if (FAILED(hr)) return hr;
    return create_swap_chain(*owner, factory, desc, swap_chain);
}

HRESULT Device::InfoQueue::SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) {
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and is refused
    // before it can index _break_on.
    if (u32(severity) > D3D11_MESSAGE_SEVERITY_MESSAGE) return E_INVALIDARG;
    owner->_break_on[severity] = enable != FALSE;
    return S_OK;
}

BOOL Device::InfoQueue::GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity) {
    // The range test must come first, since it guards the index; an unknown severity reads as
    // FALSE.
    return u32(severity) <= D3D11_MESSAGE_SEVERITY_MESSAGE && owner->_break_on[severity];
}

// Reads only the IDs of the deny list. IDs already stored are skipped and take no slot. When the
// table fills up, the IDs added so far stay: with 63 stored and two new ones given, the first is
// kept and the second returns E_OUTOFMEMORY.
HRESULT Device::InfoQueue::AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER *filter) {
    if (!filter) return E_INVALIDARG;
    const D3D11_INFO_QUEUE_FILTER_DESC &deny = filter->DenyList;
    if (deny.NumIDs && !deny.pIDList) return E_INVALIDARG;
    for (u32 i = 0; i < deny.NumIDs; ++i) {
        if (owner->denies(deny.pIDList[i])) continue;
        if (owner->_denied_count == MAX_DENIED_MESSAGES) return E_OUTOFMEMORY;
        owner->_denied[owner->_denied_count++] = deny.pIDList[i];
    }
    return S_OK;
}

void Device::InfoQueue::ClearStorageFilter() {
    // The old IDs remain in the array, but denies stops at the count and no longer sees them.
    owner->_denied_count = 0;
}

// The cast is unchecked, so a non-null queue must be one that Device::QueryInterface handed out. A
// null queue denies nothing.
bool info_queue_denies(ID3D11InfoQueue *queue, D3D11_MESSAGE_ID id) {
    return queue && static_cast<Device::InfoQueue *>(queue)->owner->denies(id);
}

// Makes later check_call tests on this device fail; a null device is ignored.
void remove_device(ID3D11Device *device, HRESULT reason) {
    if (device) device_of(device)->remove(reason);
}

} // namespace tarrowen::d3d11
