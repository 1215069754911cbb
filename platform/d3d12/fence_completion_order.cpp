#include "d3d12/fence_completion_order.h"

#include <mutex>

namespace tarrowen::d3d12 {

namespace {

// Where and when a fence was last submitted.
struct Submission {
    VkFence fence;
    VkQueue queue;
    u64 order;     // 0: a free slot
    bool answered; // has answered as signalled since, and its caller has set the value
    bool deferred; // was once sent to the worker
};

// The fence this thread last answered as signalled: vkd3d sets its value after the answer, so it
// counts as answered only once the thread comes back to ask or wait again.
thread_local struct {
    VkFence fence;
    u64 order;
} answering = {};

// A fence of the worker's last wait for any of several, and whether it may answer as signalled.
struct Held {
    VkFence fence;
    bool may_answer;
};

// Enough for every signal a frame's queues keep in flight; a wait on more fences than MAX_HELD
// is left as it comes.
enum : u32 { MAX_SUBMISSIONS = 1024, MAX_HELD = 512 };

struct State {
    std::mutex lock;
    Submission submissions[MAX_SUBMISSIONS] = {};
    u64 next_order = 1;
    Held held[MAX_HELD] = {};
    u32 held_count = 0;
    FenceInWait in_wait[MAX_HELD]; // scratch of hold_back_newer_fences
    bool may_answer[MAX_HELD];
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

void settle_this_threads_answer(State &s) {
    if (answering.fence == VK_NULL_HANDLE) return;
    Submission *x = find(s, answering.fence);
    if (x && x->order == answering.order) x->answered = true;
    answering = {};
}

} // namespace

void oldest_signalled_per_queue(u32 count, const FenceInWait *fences, bool *may_answer) {
    // Per queue: the newest signalled fence, and the oldest fence read as signalled or older than
    // that one. A queue completes its submissions in order, so a fence read as waiting just before
    // a newer one of its queue read as signalled has signalled too.
    enum : u32 { MAX_QUEUES = 8 };
    struct Queue {
        VkQueue queue;
        u64 newest_signalled, oldest_signalled;
    } queues[MAX_QUEUES];
    u32 queue_count = 0;
    const auto queue_of = [&](const FenceInWait &f) -> Queue * {
        if (!f.order) return nullptr;
        for (u32 q = 0; q < queue_count; ++q)
            if (queues[q].queue == f.queue) return &queues[q];
        if (queue_count == MAX_QUEUES) return nullptr;
        queues[queue_count] = {f.queue, 0, ~u64(0)};
        return &queues[queue_count++];
    };
    for (u32 i = 0; i < count; ++i)
        if (Queue *q = queue_of(fences[i]); q && fences[i].signalled && fences[i].order > q->newest_signalled)
            q->newest_signalled = fences[i].order;
    for (u32 i = 0; i < count; ++i)
        if (Queue *q = queue_of(fences[i]);
            q && fences[i].order <= q->newest_signalled && fences[i].order < q->oldest_signalled)
            q->oldest_signalled = fences[i].order;
    for (u32 i = 0; i < count; ++i) {
        const Queue *q = queue_of(fences[i]);
        may_answer[i] = q ? fences[i].order == q->oldest_signalled : fences[i].signalled;
    }
}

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
        // vkd3d resets a fence once its value is set and signals with it again: what the worker's
        // last wait held of it was about the earlier signal.
        for (u32 i = 0; i < s.held_count; ++i)
            if (s.held[i].fence == fence) s.held[i] = {};
    }
    return vkQueueSubmit(queue, count, submits, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL fence_status(VkDevice device, VkFence fence) {
    const VkResult status = vkGetFenceStatus(device, fence);
    if (status != VK_SUCCESS && answering.fence == VK_NULL_HANDLE) return status;
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    settle_this_threads_answer(s);
    if (status != VK_SUCCESS) return status;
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
    if (submitted) answering = {fence, submitted->order};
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
    settle_this_threads_answer(s);
    s.held_count = 0;
    if (count > MAX_HELD) return; // more than a worker holds: left as they come
    for (u32 i = 0; i < count; ++i) {
        const Submission *submitted = find(s, fences[i]);
        s.in_wait[i] = {submitted ? submitted->queue : VK_NULL_HANDLE, submitted ? submitted->order : 0,
                        vkGetFenceStatus(device, fences[i]) == VK_SUCCESS};
    }
    oldest_signalled_per_queue(count, s.in_wait, s.may_answer);
    for (u32 i = 0; i < count; ++i)
        s.held[i] = {fences[i], s.may_answer[i]};
    s.held_count = count;
}

} // namespace tarrowen::d3d12
