/*
 * Creates a device at a feature level chosen from the caller's list and hands out the device, its
 * immediate context, or both. Arguments are checked and the level is settled before an adapter is
 * looked up, so a bad call or a level query never reaches the driver.
 */
#include "d3d11/device.h"
#include "d3d11/driver_call.h"

namespace {

using namespace tarrowen;
using namespace tarrowen::d3d11;

// What a Direct3D 11 runtime asks for when the caller lists no levels.
const D3D_FEATURE_LEVEL DEFAULT_LEVELS[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                            D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

bool known_level(D3D_FEATURE_LEVEL level) {
    switch (level) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1:
    case D3D_FEATURE_LEVEL_12_0:
    case D3D_FEATURE_LEVEL_12_1:
        return true;
    default:
        return false;
    }
}

// The first adapter of a fresh factory, for devices made without one.
HRESULT first_adapter(IDXGIAdapter **adapter) {
    IDXGIFactory *factory = nullptr;
    HRESULT hr = CreateDXGIFactory1(IID_IDXGIFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->EnumAdapters(0, adapter);
    factory->Release();
    // Having no adapter at all is reported as unsupported.
    return hr == DXGI_ERROR_NOT_FOUND ? DXGI_ERROR_UNSUPPORTED : hr;
}

} // namespace

HRESULT D3D11CreateDevice(IDXGIAdapter *adapter, D3D_DRIVER_TYPE driver_type, void *software, UINT flags,
                          const D3D_FEATURE_LEVEL *levels, UINT level_count, UINT sdk_version,
                          ID3D11Device **device, D3D_FEATURE_LEVEL *obtained, ID3D11DeviceContext **context) {
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (obtained) *obtained = D3D_FEATURE_LEVEL(0);
    // Taken ahead of the checks, so a call that fails below has used it too.
    const D3D_FEATURE_LEVEL cap = take_feature_level_cap();
    HRESULT hr = armed_failure("D3D11CreateDevice");
    if (FAILED(hr)) return hr;
    if (sdk_version != D3D11_SDK_VERSION || (levels && level_count == 0) || (!levels && level_count != 0))
        return E_INVALIDARG;
    // A given adapter goes with UNKNOWN, and no adapter goes with HARDWARE.
    if (adapter ? driver_type != D3D_DRIVER_TYPE_UNKNOWN : driver_type != D3D_DRIVER_TYPE_HARDWARE)
        return driver_type == D3D_DRIVER_TYPE_UNKNOWN ? E_INVALIDARG : DXGI_ERROR_UNSUPPORTED;
    if (software) return E_INVALIDARG;
    if (!levels) {
        levels = DEFAULT_LEVELS;
        level_count = sizeof(DEFAULT_LEVELS) / sizeof(DEFAULT_LEVELS[0]);
    }
    D3D_FEATURE_LEVEL reachable = D3D_FEATURE_LEVEL_11_0;
    if (cap && cap < reachable) reachable = cap;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    // The caller's order decides, not the highest level. With no cap, a list of 11_1, 11_0, 10_0
    // gives 11_0. The loop runs on after a match so that an unknown level later in the list still
    // fails the call.
    for (UINT i = 0; i < level_count; ++i) {
        if (!known_level(levels[i])) return E_INVALIDARG;
        if (!level && levels[i] <= reachable) level = levels[i];
    }
    if (!level) return DXGI_ERROR_UNSUPPORTED;
    if (!device && !context) {
        if (obtained) *obtained = level;
        return S_FALSE;
    }

    IDXGIAdapter *chosen = adapter;
    if (chosen) {
        // Matches the reference first_adapter returns, so the single Release below suits both
        // cases.
        chosen->AddRef();
    } else {
        DriverCall call; // the factory starts the Vulkan loader
        hr = first_adapter(&chosen);
        if (FAILED(hr)) return hr;
    }
    Device *made = nullptr;
    hr = Device::create(chosen, level, flags, &made);
    chosen->Release();
    if (FAILED(hr)) return hr;
    if (obtained) *obtained = level;
    // Fetched while the creation reference still holds the device; that reference then passes to
    // the caller or is released.
    if (context) made->GetImmediateContext(context);
    if (device)
        *device = made;
    else
        made->Release();
    return S_OK;
}
