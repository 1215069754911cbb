#include "d3d12/fence_completion_order.h"

#include <mutex>

namespace tarrowen::d3d12 {

namespace {

// Where and when a fence was last submitted.
struct Submission {
    VkFence fence;
    VkQueue queue;
    u64 order;     // 0: a free slot
    bool answered; // has answered as signalled since
    bool deferred; // was once sent to the worker
};

// A fence of the worker's last wait for any of several, and whether it may answer as signalled.
struct Held {
    VkFence fence;
    bool may_answer;
};

enum : u32 { MAX_SUBMISSIONS = 256, MAX_HELD = 64 };

struct State {
    std::mutex lock;
    Submission submissions[MAX_SUBMISSIONS] = {};
    u64 next_order = 1;
    Held held[MAX_HELD] = {};
    u32 held_count = 0;
};

State &state() {
    static State s;
    return s;
}

Submission *find(State &s, VkFence fence) {
    for (Submission &x : s.submissions)
        if (x.fence == fence) return &x;
    return nullptr;
}

} // namespace

VKAPI_ATTR VkResult VKAPI_CALL queue_submit(VkQueue queue, u32 count, const VkSubmitInfo *submits,
                                            VkFence fence) {
    if (fence != VK_NULL_HANDLE) {
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        Submission *slot = find(s, fence);
        // A fence not seen before takes a free slot, else the one submitted longest ago.
        if (!slot) {
            slot = &s.submissions[0];
            for (Submission &x : s.submissions)
                if (x.order < slot->order) slot = &x;
        }
        *slot = {fence, queue, s.next_order++, false, false};
    }
    return vkQueueSubmit(queue, count, submits, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL fence_status(VkDevice device, VkFence fence) {
    const VkResult status = vkGetFenceStatus(device, fence);
    if (status != VK_SUCCESS) return status;
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Submission *submitted = find(s, fence);
    bool may_answer = true;
    bool held = false;
    for (u32 i = 0; i < s.held_count && !held; ++i)
        if (s.held[i].fence == fence) held = true, may_answer = s.held[i].may_answer;
    // A fence the worker does not hold, asked right after its signal was submitted: vkd3d sets the
    // value at once when it answers signalled, so while an older fence of its queue has not
    // answered yet it goes to the worker instead. Only once: a later question gets the truth.
    if (!held && submitted && !submitted->deferred)
        for (const Submission &x : s.submissions)
            if (x.order && !x.answered && x.queue == submitted->queue && x.order < submitted->order)
                may_answer = false;
    if (!may_answer) {
        if (!held) submitted->deferred = true;
        return VK_NOT_READY;
    }
    if (submitted) submitted->answered = true;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_fence(VkDevice device, VkFence fence,
                                         const VkAllocationCallbacks *callbacks) {
    {
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (Submission *x = find(s, fence)) *x = {};
        for (u32 i = 0; i < s.held_count; ++i)
            if (s.held[i].fence == fence) s.held[i] = {};
    }
    vkDestroyFence(device, fence, callbacks);
}

void hold_back_newer_fences(VkDevice device, u32 count, const VkFence *fences) {
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.held_count = 0;
    if (count > MAX_HELD) return; // more than a worker holds: left as they come
    bool signalled[MAX_HELD];
    const Submission *submitted[MAX_HELD];
    for (u32 i = 0; i < count; ++i) {
        signalled[i] = vkGetFenceStatus(device, fences[i]) == VK_SUCCESS;
        submitted[i] = find(s, fences[i]);
    }
    // Only a signalled fence holds back a newer one: one still waiting on the GPU never blocks
    // another, so the oldest signalled fence of each queue always answers.
    for (u32 i = 0; i < count; ++i) {
        bool may_answer = signalled[i];
        for (u32 j = 0; j < count && may_answer && submitted[i]; ++j)
            if (j != i && signalled[j] && submitted[j] && submitted[j]->queue == submitted[i]->queue &&
                submitted[j]->order < submitted[i]->order)
                may_answer = false;
        s.held[i] = {fences[i], may_answer};
    }
    s.held_count = count;
}

} // namespace tarrowen::d3d12
