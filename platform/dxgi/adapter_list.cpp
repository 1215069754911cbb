/*
 * Builds the snapshot of adapters, their outputs and display modes that a factory works from.
 * collect_adapters clears the caller's list, then fills it from one of two sources: the records
 * last set through inject_adapters, or a short-lived Vulkan instance. On the Vulkan path the first
 * device also receives the displays, real or virtual. Both paths clamp to the fixed array sizes
 * and pass names through utf8_to_wide, so a filled list holds no pointers into its source.
 */
#include "dxgi/adapter_list.h"
#include "sdlw/vulkan_driver_pin.h"

#include <SDL.h>
#include <cstring>

namespace tarrowen::dxgi {

namespace {

// Borrowed from the caller, not copied. Null selects the Vulkan path.
const AdapterRecord *g_injected = nullptr;
u32 g_injected_count = 0;

// Used only when sdl_outputs returns 0, so its monitor value 1 never meets the same value given to
// SDL display 0.
void virtual_output(OutputData &out) {
    utf8_to_wide("virtual", out.name, 32);
    out.desktop = {0, 0, 1280, 720};
    out.monitor = reinterpret_cast<HMONITOR>(uintptr_t(1));
    out.modes[0] = {1280,
                    720,
                    {60, 1},
                    DXGI_FORMAT_R8G8B8A8_UNORM,
                    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
                    DXGI_MODE_SCALING_UNSPECIFIED};
    out.mode_count = 1;
}

// SDL's displays, when SDL video runs; the layer never starts SDL itself.
u32 sdl_outputs(OutputData *outputs) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int displays = SDL_GetNumVideoDisplays();
    if (displays <= 0) return 0;
    if (displays > int(MAX_OUTPUTS)) displays = MAX_OUTPUTS;
    for (int d = 0; d < displays; ++d) {
        OutputData &out = outputs[d];
        const char *name = SDL_GetDisplayName(d);
        utf8_to_wide(name ? name : "display", out.name, 32);
        SDL_Rect bounds = {0, 0, 0, 0};
        SDL_GetDisplayBounds(d, &bounds);
        // SDL gives a position and size, RECT wants edges: a display at x 1920 that is 1280 wide
        // gets left 1920 and right 3200.
        out.desktop = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        // The added 1 keeps display 0 from getting a null handle.
        out.monitor = reinterpret_cast<HMONITOR>(uintptr_t(d + 1));
        out.mode_count = 0;
        // Walking down from the last index also means that a display with more than MAX_MODES
        // modes loses its largest ones.
        const int modes = SDL_GetNumDisplayModes(d);
        // SDL lists the largest mode first; DXGI the smallest.
        for (int m = modes - 1; m >= 0 && out.mode_count < MAX_MODES; --m) {
            SDL_DisplayMode mode;
            // A mode that can't be read takes no slot, so the stored modes stay contiguous.
            if (SDL_GetDisplayMode(d, m, &mode) != 0) continue;
            out.modes[out.mode_count++] = {u32(mode.w),
                                           u32(mode.h),
                                           {u32(mode.refresh_rate), 1},
                                           DXGI_FORMAT_R8G8B8A8_UNORM,
                                           DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
                                           DXGI_MODE_SCALING_UNSPECIFIED};
        }
    }
    return u32(displays);
}

void copy_injected(AdapterList &list) {
    list.count = g_injected_count < MAX_ADAPTERS ? g_injected_count : MAX_ADAPTERS;
    for (u32 i = 0; i < list.count; ++i) {
        const AdapterRecord &r = g_injected[i];
        AdapterData &a = list.adapters[i];
        utf8_to_wide(r.description, a.desc.Description, 128);
        a.desc.VendorId = r.vendor_id;
        a.desc.DeviceId = r.device_id;
        a.desc.SubSysId = r.sub_sys_id;
        a.desc.Revision = r.revision;
        a.desc.DedicatedVideoMemory = r.dedicated_video_memory;
        a.desc.AdapterLuid = r.luid;
        a.vulkan_index = -1;
        a.output_count = r.output_count < MAX_OUTPUTS ? r.output_count : MAX_OUTPUTS;
        for (u32 o = 0; o < a.output_count; ++o) {
            const OutputRecord &src = r.outputs[o];
            OutputData &out = a.outputs[o];
            utf8_to_wide(src.name, out.name, 32);
            out.desktop = src.desktop;
            // Numbers outputs across all adapters: adapter 1, output 2 gives 1 * 8 + 2 + 1 = 11.
            // Values stay unique because the output index is clamped below MAX_OUTPUTS.
            out.monitor = reinterpret_cast<HMONITOR>(uintptr_t(i * MAX_OUTPUTS + o + 1));
            out.mode_count = src.mode_count < MAX_MODES ? src.mode_count : MAX_MODES;
            memcpy(out.modes, src.modes, sizeof(DXGI_MODE_DESC) * out.mode_count);
        }
    }
}

void vulkan_adapters(AdapterList &list) {
    list.count = 0;
    VkApplicationInfo app = {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    // vkGetPhysicalDeviceProperties2, called below, is core from Vulkan 1.1.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance;
    sdlw::pin_vulkan_drivers();
    // Without an instance the list stays empty, with a count of 0.
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return;
    sdlw::pin_vulkan_drivers();
    u32 count = MAX_ADAPTERS;
    VkPhysicalDevice devices[MAX_ADAPTERS];
    // The count goes in as the array's capacity and comes back as the number written.
    // VK_INCOMPLETE is positive, so with more than eight devices the first eight are kept; only
    // real errors are negative.
    if (vkEnumeratePhysicalDevices(instance, &count, devices) < 0) count = 0;
    for (u32 i = 0; i < count; ++i) {
        AdapterData &a = list.adapters[list.count++];
        VkPhysicalDeviceIDProperties ids = {};
        ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
        VkPhysicalDeviceProperties2 properties = {};
        properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        // Chained so that the same query also fills in the LUID.
        properties.pNext = &ids;
        vkGetPhysicalDeviceProperties2(devices[i], &properties);
        utf8_to_wide(properties.properties.deviceName, a.desc.Description, 128);
        a.desc.VendorId = properties.properties.vendorID;
        a.desc.DeviceId = properties.properties.deviceID;
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(devices[i], &memory);
        // Sums every device-local heap, starting from the zero that collect_adapters wrote.
        for (u32 h = 0; h < memory.memoryHeapCount; ++h)
            if (memory.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                a.desc.DedicatedVideoMemory += memory.memoryHeaps[h].size;
        if (ids.deviceLUIDValid) {
            memcpy(&a.desc.AdapterLuid, ids.deviceLUID, sizeof(LUID));
        } else {
            // Devices without a LUID (lavapipe) get one from their position: unique in the process.
            a.desc.AdapterLuid.LowPart = i + 1;
            a.desc.AdapterLuid.HighPart = 0;
        }
        a.vulkan_index = i32(i);
        a.output_count = 0;
        if (i == 0) {
            a.output_count = sdl_outputs(a.outputs);
            if (a.output_count == 0) {
                virtual_output(a.outputs[0]);
                a.output_count = 1;
            }
        }
    }
    // The device handles end with the instance, which is why an adapter keeps its index instead.
    vkDestroyInstance(instance, nullptr);
}

} // namespace

// A non-null pointer with a count of 0 yields an empty list, not the Vulkan devices.
void inject_adapters(const AdapterRecord *adapters, u32 count) {
    g_injected = adapters;
    g_injected_count = adapters ? count : 0;
}

void collect_adapters(AdapterList &list) {
    memset(&list, 0, sizeof(list));
    if (g_injected)
        copy_injected(list);
    else
        vulkan_adapters(list);
}

// The capacity counts the terminator and must be at least 1, since the terminator is written even
// for null or empty text.
void utf8_to_wide(const char *text, WCHAR *out, u32 capacity) {
    u32 n = 0;
    const u8 *p = reinterpret_cast<const u8 *>(text ? text : "");
    while (*p && n + 1 < capacity) {
        u32 c = *p++;
        // The lead byte tells how many bytes follow. E2 82 AC has two: 0x2, then 0x82, then
        // 0x20AC.
        u32 extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Stops at the first byte that isn't a continuation, including the terminating zero, so a
        // cut-off sequence never reads past the end of the text.
        for (u32 i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
            c = c << 6 | (*p++ & 0x3F);
        out[n++] = WCHAR(c > 0xFFFF ? 0xFFFD : c);
    }
    out[n] = 0;
}

} // namespace tarrowen::dxgi
