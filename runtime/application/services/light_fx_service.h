#pragma once

#include "application/services/light_fx_cells.h"
#include "application/services/light_fx_library.h"
#include "foundation/os/thread.h"
#include "foundation/thread/event.h"

#include <atomic>

namespace tarrowen {

class ThreadManager;

// Bare name, so the system loader looks only in the library paths, never in the working folder.
inline const char *const LIGHT_FX_LIBRARY = "LightFX.so";

// Drives RGB lighting devices through the vendor's library. A thread named "LightFX" loads the
// library, fades the cell colours and sends the changed ones about 30 times a second; the library
// is used from that thread only. Without the library (or devices) the thread ends at once and the
// service stays in place, inert: colours are still stored and the device count is 0.
class LightFxService {
public:
    // `library_path` is kept by pointer and read by the thread.
    explicit LightFxService(ThreadManager &thread_manager, const char *library_path = LIGHT_FX_LIBRARY);
    // Stops the thread and waits for it.
    ~LightFxService();
    LightFxService(const LightFxService &) = delete;
    LightFxService &operator=(const LightFxService &) = delete;

    void set_color(u32 location_mask, const float color[4], float fade_time) {
        cells.set_color(location_mask, color, fade_time);
    }
    u32 num_devices() const { return device_count.load(std::memory_order_relaxed); }

    // The one service while it exists, for the script module.
    static LightFxService *instance;

    ThreadManager *thread_manager;
    os::ThreadHandle thread;
    Event stop; // manual reset
    const char *library_path;
    LightFxLibrary library;
    std::atomic<u32> device_count;
    LightFxCells cells;

private:
    static void thread_main(void *service);
    bool initialize();
    void enumerate_devices();
    void unload_library();
};

} // namespace tarrowen
