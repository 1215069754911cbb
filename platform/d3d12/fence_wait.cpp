#include "d3d12/d3d12.h"

#include <ctime>

namespace tarrowen::d3d12 {

u32 gpu_stall_timeout_ms = 15000;

os::WaitResult wait_for_fence(ID3D12Fence *fence, UINT64 value, u32 timeout_ms) {
    if (fence->GetCompletedValue() >= value) return os::WAIT_SIGNALED;
    if (timeout_ms == os::WAIT_INFINITE) {
        // vkd3d forgets an event once it has signalled it, so a wait without end may use one that
        // lives on this stack.
        os::EventObject event;
        os::create_event(event, false, false);
        os::WaitResult result = os::WAIT_FAILED;
        if (SUCCEEDED(fence->SetEventOnCompletion(value, &event)))
            result = os::wait_for_event(event, os::WAIT_INFINITE);
        os::close_event(event);
        return result;
    }
    // A timed wait cannot hand vkd3d an event: there is no way to take it back when the time runs
    // out, and vkd3d would later signal freed memory. Poll instead, backing off to 1 ms. The time
    // counts from the fence's last move.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    UINT64 seen = fence->GetCompletedValue();
    long pause_ns = 50000;
    for (;;) {
        const UINT64 completed = fence->GetCompletedValue();
        if (completed >= value) return os::WAIT_SIGNALED;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (completed != seen) {
            seen = completed;
            start = now;
        }
        const i64 elapsed_ms =
            i64(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed_ms >= i64(timeout_ms)) return os::WAIT_TIMEOUT;
        timespec pause = {0, pause_ns};
        nanosleep(&pause, nullptr);
        if (pause_ns < 1000000) pause_ns *= 2;
    }
}

} // namespace tarrowen::d3d12
