#include "dxgi/swap_chain.h"

#include <SDL.h>
#include <SDL_vulkan.h>

namespace tarrowen::dxgi {

namespace {

// How long acquiring the next image may take before the chain calls the device hung.
constexpr u64 ACQUIRE_TIMEOUT_NS = u64(GPU_WAIT_MS) * 1000000;

struct VulkanFormat {
    VkFormat vk;
    DXGI_FORMAT dxgi;
};

// A swap chain on an SDL window: a Vulkan surface and swap chain on the device's instance, whose
// images are handed to the device as Direct3D 12 resources. The back buffer is the image Vulkan
// gave out last; present waits for the queue to finish, presents on the queue vkd3d submits to,
// and acquires the next image. The buffers have the format the surface really offers (BGRA where
// that is all there is) and the desc says so; colour space is sRGB only.
class WindowSwapChain final : public SwapChain {
public:
    using SwapChain::SwapChain;

    ~WindowSwapChain() override {
        if (valid()) wait_for_queue();
        release_buffers();
        if (_swapchain) vkDestroySwapchainKHR(_vk_device, _swapchain, nullptr);
        if (_acquired) vkDestroyFence(_vk_device, _acquired, nullptr);
        if (_surface) vkDestroySurfaceKHR(_vk_instance, _surface, nullptr);
    }

    HRESULT open() {
        _vk_instance = d3d12::vk_instance(_device);
        _vk_device = vkd3d_get_vk_device(_device);
        _vk_physical = vkd3d_get_vk_physical_device(_device);
        if (!d3d12::device_has_extension(_device, "VK_KHR_swapchain")) return DXGI_ERROR_UNSUPPORTED;
        if (!SDL_Vulkan_CreateSurface(static_cast<SDL_Window *>(_window), _vk_instance, &_surface)) {
            _surface = VK_NULL_HANDLE;
            return DXGI_ERROR_INVALID_CALL;
        }
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(_vk_physical, vkd3d_get_vk_queue_family_index(_queue), _surface,
                                             &supported);
        if (!supported) return DXGI_ERROR_UNSUPPORTED;
        VkFenceCreateInfo fence = {};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (vkCreateFence(_vk_device, &fence, nullptr, &_acquired) != VK_SUCCESS) return E_OUTOFMEMORY;
        return create_swapchain();
    }

    HRESULT STDMETHODCALLTYPE Present(UINT, UINT) override {
        if (!_swapchain) return DXGI_ERROR_INVALID_CALL;
        HRESULT hr = wait_for_queue();
        if (FAILED(hr)) return hr;
        VkPresentInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.swapchainCount = 1;
        info.pSwapchains = &_swapchain;
        info.pImageIndices = &_current;
        VkQueue queue = vkd3d_acquire_vk_queue(_queue);
        const VkResult presented = vkQueuePresentKHR(queue, &info);
        vkd3d_release_vk_queue(_queue);
        // A window whose size changed no longer fits the chain: the caller resizes, as after any
        // invalid present.
        if (presented == VK_ERROR_OUT_OF_DATE_KHR) return DXGI_ERROR_INVALID_CALL;
        if (presented < 0) return presented == VK_ERROR_DEVICE_LOST ? DXGI_ERROR_DEVICE_REMOVED : E_FAIL;
        return acquire();
    }

    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override {
        if (count > MAX_BUFFERS || (format != DXGI_FORMAT_UNKNOWN && !is_swap_chain_format(format)))
            return DXGI_ERROR_INVALID_CALL;
        if (buffers_in_use()) return DXGI_ERROR_INVALID_CALL;
        HRESULT hr = wait_for_queue();
        if (FAILED(hr)) return hr;
        release_buffers();
        if (count) _desc.BufferCount = count;
        _desc.Width = width;
        _desc.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN) _desc.Format = format;
        _desc.Flags = flags;
        return create_swapchain();
    }

private:
    bool choose_format(VulkanFormat &chosen) {
        VkSurfaceFormatKHR formats[64];
        u32 count = 64;
        if (vkGetPhysicalDeviceSurfaceFormatsKHR(_vk_physical, _surface, &count, formats) < 0) return false;
        // The format asked for first, then its channel-swapped twin.
        const VulkanFormat wanted[2] = {
            {VK_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
            {VK_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        };
        const u32 first = _desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM ? 1 : 0;
        for (u32 w = 0; w < 2; ++w) {
            const VulkanFormat &candidate = wanted[(first + w) % 2];
            for (u32 i = 0; i < count; ++i)
                if (formats[i].format == candidate.vk && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                    chosen = candidate;
                    return true;
                }
        }
        return false;
    }

    HRESULT create_swapchain() {
        VkSurfaceCapabilitiesKHR caps;
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(_vk_physical, _surface, &caps) != VK_SUCCESS)
            return DXGI_ERROR_INVALID_CALL;
        VulkanFormat format;
        if (!choose_format(format)) return DXGI_ERROR_UNSUPPORTED;

        // A zero size takes the window's. The images must fit the surface, so the size asked for
        // is clamped to what the surface allows and the desc reports what was made.
        VkExtent2D extent = {_desc.Width, _desc.Height};
        if (extent.width == 0 || extent.height == 0) {
            int w = 0, h = 0;
            SDL_Vulkan_GetDrawableSize(static_cast<SDL_Window *>(_window), &w, &h);
            extent = {u32(w), u32(h)};
        }
        if (caps.currentExtent.width != 0xFFFFFFFFu) extent = caps.currentExtent;
        extent.width = SDL_clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = SDL_clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
        if (extent.width == 0 || extent.height == 0) return DXGI_ERROR_INVALID_CALL;

        u32 images = _desc.BufferCount < caps.minImageCount ? caps.minImageCount : _desc.BufferCount;
        if (caps.maxImageCount && images > caps.maxImageCount) images = caps.maxImageCount;

        VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        const VkImageUsageFlags extra = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                        (_desc.BufferUsage & DXGI_USAGE_SHADER_INPUT ? VK_IMAGE_USAGE_SAMPLED_BIT : 0);
        usage |= extra & caps.supportedUsageFlags;
        VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        if (!(caps.supportedCompositeAlpha & alpha))
            alpha = VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);

        VkSwapchainCreateInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = _surface;
        info.minImageCount = images;
        info.imageFormat = format.vk;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        info.imageUsage = usage;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = alpha;
        // FIFO always: presents never tear, whatever the sync interval.
        info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
        info.clipped = VK_TRUE;
        info.oldSwapchain = _swapchain;
        VkSwapchainKHR created;
        const VkResult result = vkCreateSwapchainKHR(_vk_device, &info, nullptr, &created);
        if (_swapchain) vkDestroySwapchainKHR(_vk_device, _swapchain, nullptr);
        _swapchain = VK_NULL_HANDLE;
        if (result != VK_SUCCESS) return DXGI_ERROR_INVALID_CALL;
        _swapchain = created;

        VkImage vk_images[MAX_BUFFERS];
        u32 count = MAX_BUFFERS;
        if (vkGetSwapchainImagesKHR(_vk_device, _swapchain, &count, vk_images) < 0 || count == 0)
            return DXGI_ERROR_INVALID_CALL;
        _desc.Width = extent.width;
        _desc.Height = extent.height;
        _desc.Format = format.dxgi;
        _desc.BufferCount = count;
        for (u32 i = 0; i < count; ++i) {
            vkd3d_image_resource_create_info wrap = {};
            wrap.type = VKD3D_STRUCTURE_TYPE_IMAGE_RESOURCE_CREATE_INFO;
            wrap.vk_image = vk_images[i];
            wrap.desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            wrap.desc.Width = extent.width;
            wrap.desc.Height = extent.height;
            wrap.desc.DepthOrArraySize = 1;
            wrap.desc.MipLevels = 1;
            wrap.desc.Format = format.dxgi;
            wrap.desc.SampleDesc = {1, 0};
            wrap.desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
            wrap.desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
            if (!(usage & VK_IMAGE_USAGE_SAMPLED_BIT)) wrap.desc.Flags |= D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE;
            wrap.flags = VKD3D_RESOURCE_INITIAL_STATE_TRANSITION | VKD3D_RESOURCE_PRESENT_STATE_TRANSITION;
            wrap.present_state = D3D12_RESOURCE_STATE_PRESENT;
            if (FAILED(vkd3d_create_image_resource(_device, &wrap, &_buffers[i]))) return E_FAIL;
            _buffer_count = i + 1;
        }
        return acquire();
    }

    HRESULT acquire() {
        const VkResult result =
            vkAcquireNextImageKHR(_vk_device, _swapchain, ACQUIRE_TIMEOUT_NS, VK_NULL_HANDLE, _acquired, &_current);
        if (result == VK_TIMEOUT || result == VK_NOT_READY) return DXGI_ERROR_DEVICE_HUNG;
        if (result == VK_ERROR_OUT_OF_DATE_KHR) return DXGI_ERROR_INVALID_CALL;
        if (result < 0) return E_FAIL;
        // The image is ours once the fence says so; only then may the device draw into it.
        if (vkWaitForFences(_vk_device, 1, &_acquired, VK_TRUE, ACQUIRE_TIMEOUT_NS) != VK_SUCCESS)
            return DXGI_ERROR_DEVICE_HUNG;
        vkResetFences(_vk_device, 1, &_acquired);
        return S_OK;
    }

    VkInstance _vk_instance = VK_NULL_HANDLE;
    VkDevice _vk_device = VK_NULL_HANDLE;
    VkPhysicalDevice _vk_physical = VK_NULL_HANDLE;
    VkSurfaceKHR _surface = VK_NULL_HANDLE;
    VkSwapchainKHR _swapchain = VK_NULL_HANDLE;
    VkFence _acquired = VK_NULL_HANDLE;
};

} // namespace

HRESULT create_window_swap_chain(ID3D12CommandQueue *queue, HWND window, const DXGI_SWAP_CHAIN_DESC1 &desc,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC *fullscreen_desc, IDXGISwapChain1 **out) {
    if (desc.BufferCount < 1 || desc.BufferCount > MAX_BUFFERS || !is_swap_chain_format(desc.Format))
        return DXGI_ERROR_INVALID_CALL;
    if (!(SDL_GetWindowFlags(static_cast<SDL_Window *>(window)) & SDL_WINDOW_VULKAN)) return DXGI_ERROR_INVALID_CALL;
    WindowSwapChain *chain = SwapChain::create<WindowSwapChain>(queue, window, desc);
    if (!chain) return E_OUTOFMEMORY;
    HRESULT hr = chain->valid() ? chain->open() : E_FAIL;
    if (SUCCEEDED(hr) && fullscreen_desc && !fullscreen_desc->Windowed) hr = chain->SetFullscreenState(TRUE, nullptr);
    if (FAILED(hr)) {
        chain->Release();
        return hr;
    }
    *out = chain;
    return S_OK;
}

} // namespace tarrowen::dxgi
