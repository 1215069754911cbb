/*
 * Reaches through vkd3d from a D3D12 device to the Vulkan objects beneath it, and answers whether
 * the loader or the physical device lists an extension of a given name.
 */
#include "d3d12/d3d12.h"

#include <cstring>

namespace tarrowen::d3d12 {

namespace {

bool extension_listed(const VkExtensionProperties *list, u32 count, const char *name) {
    for (u32 i = 0; i < count; ++i)
        if (strcmp(list[i].extensionName, name) == 0) return true;
    return false;
}

} // namespace

VkInstance vk_instance(ID3D12Device *device) {
    return vkd3d_instance_get_vk_instance(vkd3d_instance_from_device(device));
}

bool instance_has_extension(ID3D12Device *, const char *name) {
    // vkd3d enables each optional extension the loader offers, so offered means enabled.
    u32 count = 0;
    // With a null list the call reports just the count; the second call fills at most that many
    // entries and sets the count to the number written.
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return false;
    VkExtensionProperties list[128];
    if (count > 128) count = 128;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, list);
    return extension_listed(list, count, name);
}

bool device_has_extension(ID3D12Device *device, const char *name) {
    VkPhysicalDevice physical = vkd3d_get_vk_physical_device(device);
    u32 count = 0;
    if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr) != VK_SUCCESS) return false;
    VkExtensionProperties list[512];
    // The count doubles as the array's capacity, so the cap keeps the second call inside the stack
    // array.
    if (count > 512) count = 512;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, list);
    return extension_listed(list, count, name);
}

} // namespace tarrowen::d3d12
