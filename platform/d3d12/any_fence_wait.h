#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::d3d12 {

// The Vulkan entry points vkd3d loads its functions through: the loader's, except that a wait for
// any one of several fences sleeps. vkd3d's fence worker waits that way on every fence it has
// pending, and lavapipe answers such a wait by polling all of them without pause, so the worker
// took a core whenever two signals were in flight.
PFN_vkGetInstanceProcAddr instance_entry_points();

// vkWaitForFences as vkd3d gets it: the loader's, but for a wait on any one of several fences,
// which checks each and then sleeps on the first for up to a millisecond at a time.
VKAPI_ATTR VkResult VKAPI_CALL wait_for_fences(VkDevice device, u32 count, const VkFence *fences,
                                               VkBool32 wait_all, u64 timeout_ns);

} // namespace tarrowen::d3d12
