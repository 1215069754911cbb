/*
 * Enumerates the DXGI adapters into a caller's array of report entries, creating a Direct3D 11
 * device on each and releasing it at once to learn the feature level. The probe becomes reachable
 * through the graphics_adapter_probe hook once the install function has stored it there. No
 * device, context, adapter or factory reference is kept after the probe returns.
 */
#include "d3d11_render_device/d3d_adapter_probe.h"

#include "d3d11/d3d11.h"
#include "d3d11/driver_call.h"
#include "dxgi_display/display_adapter_list.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *level_text(D3D_FEATURE_LEVEL level) {
    switch (level) {
    case D3D_FEATURE_LEVEL_12_1:
        return "DirectX 12.1";
    case D3D_FEATURE_LEVEL_12_0:
        return "DirectX 12.0";
    case D3D_FEATURE_LEVEL_11_0:
        return "DirectX 11.0";
    case D3D_FEATURE_LEVEL_10_1:
        return "DirectX 10.1";
    case D3D_FEATURE_LEVEL_10_0:
        return "DirectX 10.0";
    case D3D_FEATURE_LEVEL_9_3:
        return "DirectX 9.3";
    case D3D_FEATURE_LEVEL_9_2:
        return "DirectX 9.2";
    case D3D_FEATURE_LEVEL_9_1:
        return "DirectX 9.1";
    default:
        return "Obsolete";
    }
}

// The first level of the list a device reaches on the adapter is the highest it supports.
const char *highest_level(IDXGIAdapter *adapter) {
    const D3D_FEATURE_LEVEL levels[] = {
        D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
        D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    ID3D11Device *device = nullptr;
    ID3D11DeviceContext *context = nullptr;
    D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL(0);
    // Direct3D accepts an explicit adapter only with D3D_DRIVER_TYPE_UNKNOWN. The 8 is the length
    // of levels, so the two change together.
    const HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 8,
                                         D3D11_SDK_VERSION, &device, &obtained, &context);
    if (context) context->Release();
    if (device) device->Release();
    return FAILED(hr) ? "Obsolete" : level_text(obtained);
}

} // namespace

u32 probe_graphics_adapters(GraphicsAdapterEntry *entries, u32 capacity) {
    d3d11::DriverCall driver_call;
    IDXGIFactory *factory = nullptr;
    if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory))) return 0;
    u32 count = 0;
    IDXGIAdapter *adapter = nullptr;
    // The capacity is tested first, so a full array ends the loop before another adapter is
    // referenced, which nothing would then release.
    for (UINT i = 0; count < capacity && factory->EnumAdapters(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
        GraphicsAdapterEntry &e = entries[count++];
        memset(&e, 0, sizeof e);
        DXGI_ADAPTER_DESC desc = {};
        adapter->GetDesc(&desc);
        adapter_description_utf8(desc.Description, e.description, sizeof e.description);
        // The entry was zeroed above and at most size - 1 characters are copied, so the text stays
        // terminated even when it is cut short.
        strncpy(e.feature_level, highest_level(adapter), sizeof e.feature_level - 1);
        e.dedicated_video_memory = desc.DedicatedVideoMemory;
        adapter->Release();
    }
    factory->Release();
    return count;
}

void install_d3d11_adapter_probe() {
    graphics_adapter_probe = probe_graphics_adapters;
}

} // namespace tarrowen
