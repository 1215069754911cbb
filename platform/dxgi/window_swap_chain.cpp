/*
 * Presents Direct3D 12 back buffers on an SDL window through Vulkan. create_window_swap_chain
 * constructs the chain and calls open, which makes the surface, fences and command buffer, then
 * the Vulkan swap chain, then the back buffers. Each Present goes through wait_for_queue, acquire,
 * copy_to and vkQueuePresentKHR in that order. One command buffer and one fence serve all copies,
 * so submit_commands waits for its work before returning. The instance and device handles come
 * from vkd3d, and its queue is borrowed around each submit or present.
 */
#include "dxgi/swap_chain.h"

#include <SDL.h>
#include <SDL_vulkan.h>

namespace tarrowen::dxgi {

namespace {

// How long acquiring the next image may take before the chain calls the device hung.
u64 acquire_timeout_ns() {
    // Milliseconds to nanoseconds, widened first: 5000 ms is 5,000,000,000 ns, more than 32 bits
    // hold. The same limit also bounds the fence waits in acquire and submit_commands.
    return u64(d3d12::gpu_stall_timeout_ms) * 1000000;
}

// A swap chain on an SDL window. The back buffers are images of our own, in the format asked
// for, handed to the device as Direct3D 12 resources; they take turns in order, as flip-model
// buffers do. Present waits for the queue, acquires an image of a Vulkan swap chain on the
// window's surface, blits the current back buffer into it (converting to the surface's format
// and stretching to the window) on the queue vkd3d submits to, and presents it. Colour space is
// sRGB only.
class WindowSwapChain final : public SwapChain {
public:
    using SwapChain::SwapChain;

    // Runs before the base destructor releases _device, so the Vulkan handles borrowed from it are
    // still good. Each handle is tested because open can fail at any step and leave the later ones
    // null.
    ~WindowSwapChain() override {
        if (valid()) wait_for_queue();
        if (_vk_device) vkDeviceWaitIdle(_vk_device);
        destroy_back_buffers();
        // The swap chain has to go before the surface it was made on; Vulkan requires that order.
        if (_swapchain) vkDestroySwapchainKHR(_vk_device, _swapchain, nullptr);
        if (_acquired) vkDestroyFence(_vk_device, _acquired, nullptr);
        if (_copied) vkDestroyFence(_vk_device, _copied, nullptr);
        // Destroying the pool also frees the command buffer allocated from it.
        if (_pool) vkDestroyCommandPool(_vk_device, _pool, nullptr);
        if (_surface) vkDestroySurfaceKHR(_vk_instance, _surface, nullptr);
    }

    // Sets up everything in dependency order. On an error it returns at once and cleans up
    // nothing: the caller releases the chain, and the destructor frees what was made.
    HRESULT open() {
        _vk_instance = d3d12::vk_instance(_device);
        _vk_device = vkd3d_get_vk_device(_device);
        _vk_physical = vkd3d_get_vk_physical_device(_device);
        if (!d3d12::device_has_extension(_device, "VK_KHR_swapchain")) return DXGI_ERROR_UNSUPPORTED;
        if (!SDL_Vulkan_CreateSurface(static_cast<SDL_Window *>(_window), _vk_instance, &_surface)) {
            // Makes sure the destructor sees a null handle, whatever the failed call left there.
            _surface = VK_NULL_HANDLE;
            return DXGI_ERROR_INVALID_CALL;
        }
        // Presents go out on the queue vkd3d submits to, so that queue's family must be able to
        // present to this surface.
        const u32 family = vkd3d_get_vk_queue_family_index(_queue);
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(_vk_physical, family, _surface, &supported);
        if (!supported) return DXGI_ERROR_UNSUPPORTED;
        // Both fences start unsignalled. _acquired tells when a swap-chain image may be written,
        // _copied when submitted commands have finished.
        VkFenceCreateInfo fence = {};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (vkCreateFence(_vk_device, &fence, nullptr, &_acquired) != VK_SUCCESS ||
            vkCreateFence(_vk_device, &fence, nullptr, &_copied) != VK_SUCCESS)
            return E_OUTOFMEMORY;
        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Lets begin_commands reset the single command buffer by itself; without this flag only
        // the whole pool could be reset.
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = family;
        if (vkCreateCommandPool(_vk_device, &pool, nullptr, &_pool) != VK_SUCCESS) return E_OUTOFMEMORY;
        VkCommandBufferAllocateInfo buffer = {};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        buffer.commandPool = _pool;
        buffer.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        buffer.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(_vk_device, &buffer, &_commands) != VK_SUCCESS) return E_OUTOFMEMORY;
        // Comes last because creating the back buffers already records and submits commands, which
        // needs the pool, the command buffer and _copied.
        return create_buffers();
    }

    // Both arguments, the sync interval and the flags, are ignored.
    HRESULT STDMETHODCALLTYPE Present(UINT, UINT) override {
        // A chain whose last resize failed has nothing to present.
        if (!_swapchain || _buffer_count == 0) return DXGI_ERROR_INVALID_CALL;
        // Rendering into the current back buffer must be finished before the blit reads it.
        HRESULT hr = wait_for_queue();
        if (FAILED(hr)) return hr;
        u32 image = 0;
        hr = acquire(image);
        if (FAILED(hr)) return hr;
        hr = copy_to(image);
        if (FAILED(hr)) return hr;
        VkPresentInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.swapchainCount = 1;
        info.pSwapchains = &_swapchain;
        info.pImageIndices = &image;
        // A Vulkan queue may be used by one thread at a time, and vkd3d submits to this one as
        // well. Acquiring it locks vkd3d out until the release below. No semaphore is passed to
        // the present because copy_to has already waited for the blit.
        VkQueue queue = vkd3d_acquire_vk_queue(_queue);
        const VkResult presented = vkQueuePresentKHR(queue, &info);
        vkd3d_release_vk_queue(_queue);
        // Moves on whatever the present returned: with two buffers the index goes 0, 1, 0.
        _current = (_current + 1) % _buffer_count;
        // A window whose size changed no longer fits the Vulkan chain: the caller resizes, as after
        // any invalid present.
        if (presented == VK_ERROR_OUT_OF_DATE_KHR) return DXGI_ERROR_INVALID_CALL;
        if (presented == VK_ERROR_DEVICE_LOST) return DXGI_ERROR_DEVICE_REMOVED;
        // Only negative results are errors. VK_SUBOPTIMAL_KHR is positive, so a present that still
        // reached the window counts as success.
        return presented < 0 ? E_FAIL : S_OK;
    }

private:
    HRESULT create_buffers() override {
        // The swap chain comes first because it fills in a zero width or height in _desc, and the
        // back buffers are created with those sizes.
        HRESULT hr = create_swapchain();
        return SUCCEEDED(hr) ? create_back_buffers() : hr;
    }

    void destroy_buffers() override {
        // Leaves _swapchain alive, so that create_swapchain can pass it on as the old one.
        vkDeviceWaitIdle(_vk_device);
        destroy_back_buffers();
    }

    static VkFormat vk_format(DXGI_FORMAT format) {
        // is_swap_chain_format admits two formats, so whatever is not BGRA here is RGBA.
        return format == DXGI_FORMAT_B8G8R8A8_UNORM ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
    }

    // The surface's 8-bit sRGB-space format, BGRA or RGBA, whichever it offers first.
    bool choose_surface_format(VkFormat &chosen) {
        VkSurfaceFormatKHR formats[64];
        // Goes in as the capacity and comes back as the number written. If the surface has more
        // than 64 formats the result is VK_INCOMPLETE, which is positive, and the first 64 are
        // searched.
        u32 count = 64;
        if (vkGetPhysicalDeviceSurfaceFormatsKHR(_vk_physical, _surface, &count, formats) < 0) return false;
        for (u32 i = 0; i < count; ++i)
            if ((formats[i].format == VK_FORMAT_B8G8R8A8_UNORM ||
                 formats[i].format == VK_FORMAT_R8G8B8A8_UNORM) &&
                formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                chosen = formats[i].format;
                return true;
            }
        return false;
    }

    // Builds a Vulkan swap chain for the window's present size, replacing any earlier one. The
    // early returns, up to the creation call, leave the previous swap chain in place.
    HRESULT create_swapchain() {
        VkSurfaceCapabilitiesKHR caps;
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(_vk_physical, _surface, &caps) != VK_SUCCESS)
            return DXGI_ERROR_INVALID_CALL;
        // The images are filled by a blit and never rendered to, so transfer destination is the
        // one usage they need.
        if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) return DXGI_ERROR_UNSUPPORTED;
        if (!choose_surface_format(_surface_format)) return DXGI_ERROR_UNSUPPORTED;

        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(static_cast<SDL_Window *>(_window), &w, &h);
        VkExtent2D extent = {u32(w), u32(h)};
        // A width of 0xFFFFFFFF is Vulkan's way of saying that the swap chain decides the size,
        // and then SDL's drawable size is used. Otherwise the surface's size wins: with a current
        // extent of 1280x720, a drawable size of 1920x1080 is dropped.
        if (caps.currentExtent.width != 0xFFFFFFFFu) extent = caps.currentExtent;
        extent.width = SDL_clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = SDL_clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
        // A window with no area, as a minimised one can be, cannot have a swap chain. Returning
        // here, before _desc is filled in, keeps a zero size meaning "the window's".
        if (extent.width == 0 || extent.height == 0) return DXGI_ERROR_INVALID_CALL;
        // Zero sizes take the window's.
        if (_desc.Width == 0) _desc.Width = extent.width;
        // A size the caller did give stays as it is and may differ from the extent; copy_to
        // stretches between the two.
        if (_desc.Height == 0) _desc.Height = extent.height;

        // Asks for at least two images, within the surface's limits: a minimum of 1 becomes 2, a
        // minimum of 3 stays 3. A maximum of 0 means there is no upper limit, so it must not be
        // used to cut the number down.
        u32 images = caps.minImageCount < 2 ? 2 : caps.minImageCount;
        if (caps.maxImageCount && images > caps.maxImageCount) images = caps.maxImageCount;
        VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        // If opaque is not offered, x & -x keeps the lowest supported bit, since exactly one mode
        // must be chosen: 0xC (binary 1100) gives 0x4.
        if (!(caps.supportedCompositeAlpha & alpha))
            alpha = VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);

        VkSwapchainCreateInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = _surface;
        info.minImageCount = images;
        info.imageFormat = _surface_format;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = alpha;
        // FIFO always: presents never tear, whatever the sync interval.
        info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
        info.clipped = VK_TRUE;
        info.oldSwapchain = _swapchain;
        VkSwapchainKHR created;
        const VkResult result = vkCreateSwapchainKHR(_vk_device, &info, nullptr, &created);
        // Vulkan retires the old swap chain once it has been passed to the creation call, even if
        // that call fails, so it is destroyed in both cases. With _swapchain null after a failure,
        // Present refuses to run.
        if (_swapchain) vkDestroySwapchainKHR(_vk_device, _swapchain, nullptr);
        _swapchain = VK_NULL_HANDLE;
        if (result != VK_SUCCESS) return DXGI_ERROR_INVALID_CALL;
        _swapchain = created;
        // Goes in as the capacity of _images and comes back as the number of handles written.
        _image_count = MAX_IMAGES;
        if (vkGetSwapchainImagesKHR(_vk_device, _swapchain, &_image_count, _images) < 0 || _image_count == 0)
            return DXGI_ERROR_INVALID_CALL;
        // Kept for copy_to, which uses it as the size of the blit's destination.
        _extent = extent;
        return S_OK;
    }

    // Finds the first memory type that the resource allows and that has all the wanted properties.
    // Bit i of allowed stands for type i: with allowed 0b0110, types 0 and 3 are skipped, and type
    // 2 is taken if type 1 lacks a wanted flag. With wanted 0 the first allowed type matches.
    bool memory_type(u32 allowed, VkMemoryPropertyFlags wanted, u32 &type) {
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(_vk_physical, &memory);
        for (u32 i = 0; i < memory.memoryTypeCount; ++i)
            if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
                type = i;
                return true;
            }
        return false;
    }

    // Creates each back buffer as a Vulkan image with its own memory, then wraps it as a Direct3D
    // 12 resource. Handles go straight into the member arrays, so after a failure partway
    // destroy_back_buffers can still find them.
    HRESULT create_back_buffers() {
        for (u32 i = 0; i < _desc.BufferCount; ++i) {
            VkImageCreateInfo image = {};
            image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
            image.imageType = VK_IMAGE_TYPE_2D;
            image.format = vk_format(_desc.Format);
            image.extent = {_desc.Width, _desc.Height, 1};
            image.mipLevels = 1;
            image.arrayLayers = 1;
            image.samples = VK_SAMPLE_COUNT_1_BIT;
            image.tiling = VK_IMAGE_TILING_OPTIMAL;
            // Colour attachment serves the application's rendering and transfer source the blit in
            // copy_to; the other two let the application copy into a back buffer or sample it.
            image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
            image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
            image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            if (vkCreateImage(_vk_device, &image, nullptr, &_back_images[i]) != VK_SUCCESS)
                return E_OUTOFMEMORY;
            VkMemoryRequirements needs;
            vkGetImageMemoryRequirements(_vk_device, _back_images[i], &needs);
            VkMemoryAllocateInfo allocation = {};
            allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            allocation.allocationSize = needs.size;
            // Prefers device-local memory and settles for any type the image allows.
            if (!memory_type(needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                             allocation.memoryTypeIndex) &&
                !memory_type(needs.memoryTypeBits, 0, allocation.memoryTypeIndex))
                return E_OUTOFMEMORY;
            if (vkAllocateMemory(_vk_device, &allocation, nullptr, &_back_memory[i]) != VK_SUCCESS)
                return E_OUTOFMEMORY;
            // The image must have its memory bound before it is wrapped and used.
            vkBindImageMemory(_vk_device, _back_images[i], _back_memory[i], 0);

            vkd3d_image_resource_create_info wrap = {};
            wrap.type = VKD3D_STRUCTURE_TYPE_IMAGE_RESOURCE_CREATE_INFO;
            wrap.vk_image = _back_images[i];
            wrap.desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            wrap.desc.Width = _desc.Width;
            wrap.desc.Height = _desc.Height;
            wrap.desc.DepthOrArraySize = 1;
            wrap.desc.MipLevels = 1;
            wrap.desc.Format = _desc.Format;
            wrap.desc.SampleDesc = {1, 0};
            wrap.desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
            wrap.desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
            // Outside the device's command lists a back buffer is in the present layout: the
            // device moves it there when it enters the present state, the copy in Present starts
            // and ends there, and a new image is moved there below.
            wrap.flags = VKD3D_RESOURCE_PRESENT_STATE_TRANSITION;
            wrap.present_state = D3D12_RESOURCE_STATE_PRESENT;
            if (FAILED(vkd3d_create_image_resource(_device, &wrap, &_buffers[i]))) return E_FAIL;
            // Counts wrapped buffers only. An image whose wrapping failed is not counted, but it
            // is still in _back_images and gets destroyed from there.
            _buffer_count = i + 1;
        }
        _current = 0;
        begin_commands();
        VkImageMemoryBarrier initial[MAX_BUFFERS];
        // One barrier per buffer, all recorded in a single call. The old layout is undefined
        // because new images have no contents worth keeping.
        for (u32 i = 0; i < _buffer_count; ++i)
            initial[i] = barrier(_back_images[i], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                 0, VK_ACCESS_MEMORY_READ_BIT);
        vkCmdPipelineBarrier(_commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, _buffer_count,
                             initial);
        // Once this has succeeded, the images are in the layout that copy_to names as its starting
        // point.
        return submit_commands();
    }

    void begin_commands() {
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        // Vulkan forbids resetting a command buffer that is still pending. As there is only one,
        // recording relies on the wait in submit_commands.
        vkResetCommandBuffer(_commands, 0);
        vkBeginCommandBuffer(_commands, &begin);
    }

    // Runs the recorded commands on the device's queue, after everything submitted before them,
    // and waits for them.
    HRESULT submit_commands() {
        vkEndCommandBuffer(_commands);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &_commands;
        // The queue is held for the submission alone, not for the wait, so vkd3d can go on
        // submitting in the meantime.
        VkQueue queue = vkd3d_acquire_vk_queue(_queue);
        const VkResult submitted = vkQueueSubmit(queue, 1, &submit, _copied);
        vkd3d_release_vk_queue(_queue);
        // Nothing will signal _copied after a failed submission, so waiting for it would only run
        // into the timeout.
        if (submitted != VK_SUCCESS)
            return submitted == VK_ERROR_DEVICE_LOST ? DXGI_ERROR_DEVICE_REMOVED : E_FAIL;
        const VkResult waited = vkWaitForFences(_vk_device, 1, &_copied, VK_TRUE, acquire_timeout_ns());
        vkResetFences(_vk_device, 1, &_copied);
        return waited == VK_SUCCESS ? S_OK : DXGI_ERROR_DEVICE_HUNG;
    }

    // Tears down from the outside in: first the Direct3D 12 wrappers, then each image, then the
    // memory it was bound to.
    void destroy_back_buffers() {
        release_buffers();
        // Goes through all the slots and not _buffer_count, which release_buffers has just set to
        // zero and which leaves out images that were never wrapped.
        for (u32 i = 0; i < MAX_BUFFERS; ++i) {
            if (_back_images[i]) vkDestroyImage(_vk_device, _back_images[i], nullptr);
            if (_back_memory[i]) vkFreeMemory(_vk_device, _back_memory[i], nullptr);
            // Nulled so that a second pass, such as the destructor's after a failed resize, does
            // not destroy a handle twice.
            _back_images[i] = VK_NULL_HANDLE;
            _back_memory[i] = VK_NULL_HANDLE;
        }
    }

    // Gets the index of the next swap-chain image and waits until it may be written. No semaphore
    // is used: the wait on _acquired happens on the CPU, so the blit can be submitted without one.
    HRESULT acquire(u32 &image) {
        const VkResult result = vkAcquireNextImageKHR(_vk_device, _swapchain, acquire_timeout_ns(),
                                                      VK_NULL_HANDLE, _acquired, &image);
        if (result == VK_TIMEOUT || result == VK_NOT_READY) return DXGI_ERROR_DEVICE_HUNG;
        // The surface has changed and the swap chain no longer fits it. The caller sees the same
        // error as from an outdated present, and a resize builds a new swap chain.
        if (result == VK_ERROR_OUT_OF_DATE_KHR) return DXGI_ERROR_INVALID_CALL;
        // VK_SUBOPTIMAL_KHR is positive and passes: the image was acquired and can be used.
        if (result < 0) return E_FAIL;
        // The image is ours once the fence says so; only then may the copy write it.
        if (vkWaitForFences(_vk_device, 1, &_acquired, VK_TRUE, acquire_timeout_ns()) != VK_SUCCESS)
            return DXGI_ERROR_DEVICE_HUNG;
        // A fence must be unsignalled when it is handed to the next acquire.
        vkResetFences(_vk_device, 1, &_acquired);
        return S_OK;
    }

    static VkImageMemoryBarrier barrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                        VkAccessFlags src, VkAccessFlags dst) {
        VkImageMemoryBarrier b = {};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = src;
        b.dstAccessMask = dst;
        b.oldLayout = from;
        b.newLayout = to;
        // Both families are ignored because the image stays on one queue family and changes only
        // its layout.
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        // Covers the whole image: one mip level and one array layer.
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        return b;
    }

    // Blits the current back buffer into swap-chain image `image`, leaving both in the present
    // layout.
    HRESULT copy_to(u32 image) {
        // _current advances only after the present, so this is the buffer the application has just
        // rendered.
        VkImage source = _back_images[_current];
        begin_commands();
        // The back buffer's contents must survive, so its real layout is given. The swap-chain
        // image starts from undefined, which discards its old pixels; the blit overwrites all of
        // it.
        const VkImageMemoryBarrier before[2] = {
            barrier(source, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
            barrier(_images[image], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT),
        };
        vkCmdPipelineBarrier(_commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                             0, nullptr, 0, nullptr, 2, before);
        VkImageBlit region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Offset 0 stays at the zero corner and offset 1 is the opposite one, so the full back
        // buffer maps onto the full window image. A 640x360 buffer in a 1280x720 window is doubled
        // each way, with linear filtering.
        region.srcOffsets[1] = {i32(_desc.Width), i32(_desc.Height), 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstOffsets[1] = {i32(_extent.width), i32(_extent.height), 1};
        vkCmdBlitImage(_commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, _images[image],
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_LINEAR);
        // The back buffer returns to the layout vkd3d expects it in, and the window image moves to
        // the one presenting requires.
        const VkImageMemoryBarrier after[2] = {
            barrier(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT),
            barrier(_images[image], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT),
        };
        vkCmdPipelineBarrier(_commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                             0, 0, nullptr, 0, nullptr, 2, after);
        // Returns success only after the blit has finished, so Present can queue the image right
        // away.
        return submit_commands();
    }

    enum : u32 { MAX_IMAGES = 8 };

    // This handle and the next two are borrowed from the Direct3D 12 device and are not destroyed
    // here.
    VkInstance _vk_instance = VK_NULL_HANDLE;
    VkDevice _vk_device = VK_NULL_HANDLE;
    VkPhysicalDevice _vk_physical = VK_NULL_HANDLE;
    VkSurfaceKHR _surface = VK_NULL_HANDLE;
    VkFormat _surface_format = VK_FORMAT_UNDEFINED;
    VkSwapchainKHR _swapchain = VK_NULL_HANDLE;
    // These images belong to _swapchain and disappear with it, so they are never destroyed one by
    // one.
    VkImage _images[MAX_IMAGES] = {};
    u32 _image_count = 0;
    VkExtent2D _extent = {0, 0};
    // Slot i holds the image behind _buffers[i], and _back_memory[i] its memory.
    VkImage _back_images[MAX_BUFFERS] = {};
    VkDeviceMemory _back_memory[MAX_BUFFERS] = {};
    VkCommandPool _pool = VK_NULL_HANDLE;
    VkCommandBuffer _commands = VK_NULL_HANDLE;
    VkFence _acquired = VK_NULL_HANDLE;
    VkFence _copied = VK_NULL_HANDLE;
};

} // namespace

HRESULT create_window_swap_chain(ID3D12CommandQueue *queue, HWND window, const DXGI_SWAP_CHAIN_DESC1 &desc,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC *fullscreen_desc,
                                 IDXGISwapChain1 **out) {
    // Zero sizes are allowed here, unlike for a texture chain: create_swapchain replaces them with
    // the window's.
    if (desc.BufferCount < 1 || desc.BufferCount > MAX_BUFFERS || !is_swap_chain_format(desc.Format))
        return DXGI_ERROR_INVALID_CALL;
    // SDL can make a Vulkan surface only for a window created with this flag.
    if (!(SDL_GetWindowFlags(static_cast<SDL_Window *>(window)) & SDL_WINDOW_VULKAN))
        return DXGI_ERROR_INVALID_CALL;
    WindowSwapChain *chain = SwapChain::create<WindowSwapChain>(queue, window, desc);
    if (!chain) return E_OUTOFMEMORY;
    // open works through _device, so a chain that could not get its device or fence must not reach
    // it.
    HRESULT hr = chain->valid() ? chain->open() : E_FAIL;
    // Without a fullscreen description, or with Windowed set, the window is left as it is. If
    // going fullscreen fails, creation as a whole fails.
    if (SUCCEEDED(hr) && fullscreen_desc && !fullscreen_desc->Windowed)
        hr = chain->SetFullscreenState(TRUE, nullptr);
    if (FAILED(hr)) {
        // Drops the only reference, and the destructor copes with a chain that was opened partway.
        chain->Release();
        return hr;
    }
    *out = chain;
    return S_OK;
}

} // namespace tarrowen::dxgi
