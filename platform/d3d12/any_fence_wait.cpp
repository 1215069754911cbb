#include "d3d12/any_fence_wait.h"

#include "d3d12/fence_completion_order.h"

#include <cstring>
#include <ctime>

namespace tarrowen::d3d12 {

namespace {

u64 now_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return u64(now.tv_sec) * 1000000000u + u64(now.tv_nsec);
}

// Each pass asks every fence once, then sleeps in a wait on the first one, the oldest the worker
// holds, which on one queue is the next to signal. A fence of another queue that signals first is
// seen within a pass.
constexpr u64 PASS_NS = 1000000;

} // namespace

VKAPI_ATTR VkResult VKAPI_CALL wait_for_fences(VkDevice device, u32 count, const VkFence *fences,
                                               VkBool32 wait_all, u64 timeout_ns) {
    if (wait_all || count <= 1) {
        hold_back_newer_fences(device, 0, nullptr);
        return vkWaitForFences(device, count, fences, wait_all, timeout_ns);
    }
    const u64 start = now_ns();
    for (;;) {
        for (u32 i = 0; i < count; ++i) {
            const VkResult status = vkGetFenceStatus(device, fences[i]);
            if (status == VK_NOT_READY) continue;
            // Signalled, or the device is lost: the worker now asks each fence in turn.
            hold_back_newer_fences(device, count, fences);
            return status;
        }
        const u64 spent = now_ns() - start;
        if (spent >= timeout_ns) return VK_TIMEOUT;
        const u64 left = timeout_ns - spent;
        const VkResult first = vkWaitForFences(device, 1, fences, VK_TRUE, left < PASS_NS ? left : PASS_NS);
        if (first != VK_TIMEOUT) {
            hold_back_newer_fences(device, count, fences);
            return first;
        }
    }
}

namespace {

// The device functions vkd3d gets ours of; null for the others.
PFN_vkVoidFunction own_device_function(const char *name) {
    if (strcmp(name, "vkWaitForFences") == 0) return reinterpret_cast<PFN_vkVoidFunction>(wait_for_fences);
    if (strcmp(name, "vkQueueSubmit") == 0) return reinterpret_cast<PFN_vkVoidFunction>(queue_submit);
    if (strcmp(name, "vkGetFenceStatus") == 0) return reinterpret_cast<PFN_vkVoidFunction>(fence_status);
    if (strcmp(name, "vkDestroyFence") == 0) return reinterpret_cast<PFN_vkVoidFunction>(destroy_fence);
    return nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL device_proc_addr(VkDevice device, const char *name) {
    if (PFN_vkVoidFunction own = own_device_function(name)) return own;
    return vkGetDeviceProcAddr(device, name);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL instance_proc_addr(VkInstance instance, const char *name) {
    if (strcmp(name, "vkGetDeviceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(device_proc_addr);
    if (PFN_vkVoidFunction own = own_device_function(name)) return own;
    return vkGetInstanceProcAddr(instance, name);
}

} // namespace

PFN_vkGetInstanceProcAddr instance_entry_points() {
    return instance_proc_addr;
}

} // namespace tarrowen::d3d12
