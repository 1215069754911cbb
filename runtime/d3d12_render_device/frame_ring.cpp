#include "d3d12_render_device/frame_ring.h"

#include "foundation/utility/error_handler.h"

#include <cerrno>

namespace tarrowen {

u32 FrameRing::wait_timeout_ms = 15000;

void FrameRing::reset(FrameFence *f, u32 frames_in_flight) {
    fence = f;
    frames = frames_in_flight < 1 ? 1 : (frames_in_flight > MAX_FRAMES ? MAX_FRAMES : frames_in_flight);
    frame_index = 0;
    for (u64 &v : values)
        v = 0;
    // A new fence has completed 0 already: the first frame signals 1, so that the frame that
    // comes back to its slot waits for it.
    values[0] = 1;
}

void FrameRing::end_frame() {
    const u64 value = values[frame_index];
    fence->signal(value);
    frame_index = (frame_index + 1) % frames;
    if (fence->completed_value() < values[frame_index]) {
        const os::WaitResult r = fence->wait(values[frame_index], wait_timeout_ms);
        // One place reports these, whatever file does the waiting.
        const char *path = "runtime/d3d12_render_device/d3d12_render_device";
        const char *function = "tarrowen::D3D12RenderDevice::end_frame";
        if (r == os::WAIT_TIMEOUT)
            error_handler::error(
                CRASH_KIND_ASSERTION, path, __LINE__, function,
                "WaitForSingleObject failed with error code: 'WAIT_TIMEOUT' and waited for more "
                "than %u seconds.",
                wait_timeout_ms / 1000);
        if (r == os::WAIT_FAILED)
            error_handler::error(CRASH_KIND_ASSERTION, path, __LINE__, function,
                                 "WaitForSingleObject failed with error code: 'WAIT_FAILED, last error %#x",
                                 errno);
        if (r != os::WAIT_SIGNALED)
            error_handler::error(CRASH_KIND_ASSERTION, path, __LINE__, function,
                                 "WaitForSingleObject failed with error code: '%#x'", r);
    }
    values[frame_index] = value + 1;
}

} // namespace tarrowen
