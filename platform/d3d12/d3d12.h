#pragma once

// The Direct3D 12 interfaces come from vkd3d's installed headers, and only through this file.
//
// WIDL_EXPLICIT_AGGREGATE_RETURNS: methods that return a struct (GetDesc, the descriptor-heap
// start handles, GetAdapterLuid ...) follow the Windows calling convention, which hands the struct
// back through a hidden pointer. Without the define the compiler assumes the System V return and
// the call writes through garbage.
// NOMINMAX: vkd3d would otherwise define min and max as macros.
// VKD3D_WIN32_WCHAR: WCHAR is 16 bits as on Windows, so names (adapter descriptions, SetName) are
// UTF-16 where the engine converts them.
#ifndef VKD3D_WIN32_WCHAR
#define VKD3D_WIN32_WCHAR
#endif
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <vkd3d.h>
#include <vkd3d_d3d12sdklayers.h>

#include "foundation/os/event.h"

// HRESULTs vkd3d does not name.
#ifndef DXGI_ERROR_UNSUPPORTED
#define DXGI_ERROR_UNSUPPORTED _HRESULT_TYPEDEF_(0x887a0004)
#endif

namespace tarrowen::d3d12 {

// The Vulkan physical device an adapter stands for: the one at its enumeration index, provided
// its ids still match.
struct VulkanAdapterId {
    u32 index;
    u32 vendor_id;
    u32 device_id;
    LUID luid;
};

} // namespace tarrowen::d3d12

// What D3D12CreateDevice reads of an adapter; platform/dxgi's adapters answer it. False when the
// adapter has no Vulkan device (a test's injected adapter).
struct IVulkanAdapter : public IUnknown {
    virtual bool STDMETHODCALLTYPE GetVulkanAdapterId(tarrowen::d3d12::VulkanAdapterId *id) = 0;
};
extern const IID IID_IVulkanAdapter;

// Creates a device on `adapter` (one that answers IVulkanAdapter: a DXGI adapter of platform/dxgi,
// or null for the first Vulkan device); any other adapter is E_INVALIDARG. Feature level 11_0 and
// below are accepted; anything above is refused with DXGI_ERROR_UNSUPPORTED, since that is all
// vkd3d promises over lavapipe. The device's instance carries the surface extensions a window swap
// chain needs when the Vulkan loader offers them.
// Event HANDLEs given to the device (ID3D12Fence::SetEventOnCompletion) are
// tarrowen::os::EventObject pointers; a null event blocks until the fence reaches the value.
HRESULT D3D12CreateDevice(IUnknown *adapter, D3D_FEATURE_LEVEL minimum_feature_level, REFIID iid,
                          void **device);

// There is no debug layer: always E_NOTIMPL, so the device keeps its debug switch off.
HRESULT D3D12GetDebugInterface(REFIID iid, void **debug);

// Version 1.0 root signatures, serialised by vkd3d into a checksummed DXBC container.
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC *desc, D3D_ROOT_SIGNATURE_VERSION version,
                                    ID3DBlob **blob, ID3DBlob **error_blob);

namespace tarrowen::d3d12 {

// How long a wait for the GPU may see its fence stand still before the GPU counts as hung (the
// swap chains' and the Direct3D 11 device's waits); the engine sets it from its settings.
extern u32 gpu_stall_timeout_ms;

// Waits until the fence has reached `value`, or until it has not moved for `timeout_ms`
// (os::WAIT_INFINITE waits for ever): a slow GPU that still completes work is not a hung one.
// vkd3d's own waits cannot time out; this one can.
os::WaitResult wait_for_fence(ID3D12Fence *fence, UINT64 value, u32 timeout_ms);

// Checks the DXBC containers of a pipeline description before vkd3d sees them: a blob with a bad
// checksum or a cut container makes the creation fail with E_INVALIDARG, and `error` (when given,
// of `error_size` bytes) names the check that failed. Otherwise the device creates the pipeline.
HRESULT create_graphics_pipeline_state(ID3D12Device *device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC &desc,
                                       REFIID iid, void **pipeline, char *error = nullptr,
                                       size_t error_size = 0);

// `ID3D12Device::CreateDescriptorHeap`, except that the heap's descriptors take memory only once
// written: vkd3d keeps them in host memory and fills them all at creation, 16 MiB resident for a
// shader-visible heap of half a million descriptors before one is used.
HRESULT create_descriptor_heap(ID3D12Device *device, const D3D12_DESCRIPTOR_HEAP_DESC &desc,
                               ID3D12DescriptorHeap **heap);

// The VkInstance a device runs on (for surfaces), and whether it was made with an extension.
VkInstance vk_instance(ID3D12Device *device);
bool instance_has_extension(ID3D12Device *device, const char *name);
bool device_has_extension(ID3D12Device *device, const char *name);

} // namespace tarrowen::d3d12
