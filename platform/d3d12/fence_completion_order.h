#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::d3d12 {

// vkd3d's fence worker passes over its pending Vulkan fences in the order of its own array, which
// removing a fence shuffles, and sets each signalled fence's Direct3D 12 value as it meets it. When
// two signals of one fence have both completed by the worker's next pass, the newer value can be
// set first and the older one after it: the fence goes back (64, then 63), and a wait for the newer
// value waits for a signal that has already happened. These entry points keep that from happening:
// of the fences the worker waits on, a signalled one answers as signalled only once no fence
// submitted before it on its queue still waits there signalled, so a queue's fences reach the
// worker in the order they were submitted.

// vkQueueSubmit, recording the order in which fences were submitted on each queue.
VKAPI_ATTR VkResult VKAPI_CALL queue_submit(VkQueue queue, u32 count, const VkSubmitInfo *submits,
                                            VkFence fence);
// vkGetFenceStatus, holding back a fence the worker would otherwise meet before an older one.
VKAPI_ATTR VkResult VKAPI_CALL fence_status(VkDevice device, VkFence fence);
// vkDestroyFence, forgetting the fence.
VKAPI_ATTR void VKAPI_CALL destroy_fence(VkDevice device, VkFence fence,
                                         const VkAllocationCallbacks *callbacks);

// A fence of a worker's wait: the queue and order of its last submission (order 0: not known),
// and whether it was read as signalled.
struct FenceInWait {
    VkQueue queue;
    u64 order;
    bool signalled;
};
// Which of them may answer as signalled: on each queue, the oldest signalled one. Fences are read
// one after another, so an older one read as waiting may have signalled before a newer one read
// after it; it counts as signalled, and the newer one waits for the next pass.
void oldest_signalled_per_queue(u32 count, const FenceInWait *fences, bool *may_answer);

// The fences a wait for any of them was given, once it found one signalled: which of them may
// answer as signalled until the next such wait. A wait on one fence, or on all, clears them.
void hold_back_newer_fences(VkDevice device, u32 count, const VkFence *fences);

} // namespace tarrowen::d3d12
