#include "d3d12/d3d12.h"

#include "d3d12/any_fence_wait.h"
#include "d3d12/fence_null_event.h"
#include "sdlw/video.h"
#include "sdlw/vulkan_driver_pin.h"

namespace {

using namespace tarrowen;

// vkd3d signals fence events through this. Our HANDLEs are os::EventObject pointers; a null
// handle never reaches vkd3d once mend_null_event_waits has run, and is ignored if it did.
HRESULT signal_event(HANDLE event) {
    if (!event) return S_OK;
    return os::set_event(*static_cast<os::EventObject *>(event)) == 0 ? S_OK : E_FAIL;
}

// Window-system surfaces and presentation, when the loader offers them; the rest of the device does
// without.
// Wayland's comes last: without a reachable compositor it is left out, since Mesa's device
// selection layer would otherwise look for one and print an "error:" line of its own.
const char *const OPTIONAL_INSTANCE_EXTENSIONS[] = {
    "VK_KHR_surface",
    "VK_KHR_xlib_surface",
    "VK_KHR_xcb_surface",
    "VK_KHR_wayland_surface",
};
const char *const OPTIONAL_DEVICE_EXTENSIONS[] = {"VK_KHR_swapchain"};

// False when `adapter` is not one of our Vulkan adapters.
bool vulkan_adapter_id(IUnknown *adapter, d3d12::VulkanAdapterId &id) {
    IVulkanAdapter *vulkan = nullptr;
    if (FAILED(adapter->QueryInterface(IID_IVulkanAdapter, reinterpret_cast<void **>(&vulkan)))) return false;
    const bool found = vulkan->GetVulkanAdapterId(&id);
    vulkan->Release();
    return found;
}

// The Vulkan physical device of `adapter` within `instance`: the one at the adapter's enumeration
// index, provided its ids still match.
HRESULT physical_device_for(IUnknown *adapter, VkInstance instance, VkPhysicalDevice &out) {
    u32 count = 0;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS || count == 0)
        return DXGI_ERROR_UNSUPPORTED;
    VkPhysicalDevice devices[16];
    if (count > 16) count = 16;
    if (vkEnumeratePhysicalDevices(instance, &count, devices) < 0) return E_FAIL;
    if (!adapter) {
        out = devices[0];
        return S_OK;
    }
    d3d12::VulkanAdapterId id;
    if (!vulkan_adapter_id(adapter, id)) return E_INVALIDARG; // not an adapter of ours
    if (id.index >= count) return DXGI_ERROR_UNSUPPORTED;
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(devices[id.index], &properties);
    if (properties.vendorID != id.vendor_id || properties.deviceID != id.device_id)
        return DXGI_ERROR_UNSUPPORTED;
    out = devices[id.index];
    return S_OK;
}

} // namespace

HRESULT D3D12CreateDevice(IUnknown *adapter, D3D_FEATURE_LEVEL minimum_feature_level, REFIID iid,
                          void **device) {
    if (device) *device = nullptr;
    if (minimum_feature_level > D3D_FEATURE_LEVEL_11_0) return DXGI_ERROR_UNSUPPORTED;

    vkd3d_optional_instance_extensions_info optional_instance = {};
    optional_instance.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_INSTANCE_EXTENSIONS_INFO;
    optional_instance.extensions = OPTIONAL_INSTANCE_EXTENSIONS;
    optional_instance.extension_count =
        sizeof(OPTIONAL_INSTANCE_EXTENSIONS) / sizeof(OPTIONAL_INSTANCE_EXTENSIONS[0]) -
        (sdlw::wayland_reachable() ? 0 : 1);
    vkd3d_instance_create_info instance_info = {};
    instance_info.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.next = &optional_instance;
    instance_info.pfn_signal_event = signal_event;
    instance_info.wchar_size = sizeof(WCHAR);
    instance_info.pfn_vkGetInstanceProcAddr = d3d12::instance_entry_points();

    vkd3d_instance *instance = nullptr;
    sdlw::pin_vulkan_drivers();
    HRESULT hr = vkd3d_create_instance(&instance_info, &instance);
    if (FAILED(hr)) return hr;

    vkd3d_optional_device_extensions_info optional_device = {};
    optional_device.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_DEVICE_EXTENSIONS_INFO;
    optional_device.extensions = OPTIONAL_DEVICE_EXTENSIONS;
    optional_device.extension_count = 1;
    vkd3d_device_create_info device_info = {};
    device_info.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.next = &optional_device;
    device_info.minimum_feature_level = minimum_feature_level;
    device_info.instance = instance;
    hr = physical_device_for(adapter, vkd3d_instance_get_vk_instance(instance),
                             device_info.vk_physical_device);
    if (SUCCEEDED(hr) && adapter) {
        d3d12::VulkanAdapterId id;
        vulkan_adapter_id(adapter, id);
        device_info.adapter_luid = id.luid;
        device_info.parent = adapter;
    }
    if (SUCCEEDED(hr)) hr = vkd3d_create_device(&device_info, iid, device);
    if (SUCCEEDED(hr) && device && *device) {
        sdlw::pin_vulkan_drivers();
        ID3D12Device *created = nullptr;
        if (SUCCEEDED(
                static_cast<IUnknown *>(*device)->QueryInterface(IID_ID3D12Device, (void **)&created))) {
            const bool mended = d3d12::mend_null_event_waits(created);
            created->Release();
            if (!mended) {
                static_cast<IUnknown *>(*device)->Release();
                *device = nullptr;
                hr = E_FAIL;
            }
        }
    }
    // The device holds its own reference to the instance.
    vkd3d_instance_decref(instance);
    return hr;
}

HRESULT D3D12GetDebugInterface(REFIID, void **debug) {
    if (debug) *debug = nullptr;
    return E_NOTIMPL;
}

HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC *desc, D3D_ROOT_SIGNATURE_VERSION version,
                                    ID3DBlob **blob, ID3DBlob **error_blob) {
    return vkd3d_serialize_root_signature(desc, version, blob, error_blob);
}
