/*
 * Runs the lighting library on its own thread, from loading to unloading. The constructor starts
 * the thread, which sets the library up, then loops over fading and sending cell colours until the
 * stop event is set. Other threads reach it through the locked cells, the atomic device count and
 * that event. A setup that fails cleans up after itself and ends the thread.
 */
#include "application/services/light_fx_service.h"

#include "foundation/os/clock.h"
#include "foundation/os/shared_library.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "LightFX ";

void log_info(const char *text) {
    logging::log(LOG_INFO, CHANNEL, text);
}

void log_error(const char *text) {
    logging::log_error(CHANNEL, text);
}

} // namespace

LightFxService *LightFxService::instance;

LightFxService::LightFxService(ThreadManager &thread_manager_, const char *library_path_)
    : thread_manager(&thread_manager_), thread(nullptr), stop(true, false, "LightFX"),
      library_path(library_path_), library{}, device_count(0) {
    instance = this;
    // The thread takes the cell lock before anything else, so it cannot end (and its id cannot be
    // reused) before the handle is ours.
    ScopedLock gate(cells.lock);
    // All members are constructed by now, so the thread may use any of them once it passes the
    // gate. An id of 0 leaves `thread` null, and the destructor then has nothing to wait for.
    const u32 id = thread_manager->start_thread("LightFX", thread_main, this, -2, NO_AFFINITY);
    if (id) thread = thread_manager->thread_handle(id);
}

LightFxService::~LightFxService() {
    // The event must be set before the wait, or the loop would never end. Setup does not look at
    // it, so a stop during setup waits until setup is done. The join must finish before the
    // members the thread uses are destroyed.
    stop.set();
    if (thread && thread != os::INVALID_THREAD_HANDLE) {
        os::wait_for_thread(thread, os::WAIT_INFINITE);
        os::close_thread_handle(thread);
    }
    instance = nullptr;
}

void LightFxService::thread_main(void *service) {
    LightFxService &s = *static_cast<LightFxService *>(service);
    { ScopedLock gate(s.cells.lock); }
    // Each failing path of the setup has already unloaded the library, so there is nothing to
    // release here.
    if (!s.initialize()) return;

    const double frequency = double(os::performance_frequency());
    u64 previous = os::performance_counter();
    float since_resend = 0.0f;
    while (!s.stop.wait(0)) {
        const u64 now = os::performance_counter();
        // Subtracting the integer counters first keeps the precision that a large counter value
        // would lose as a float. Measured time also keeps fades at their asked length when a pass
        // runs late.
        const float dt = float(double(now - previous) / frequency);
        previous = now;
        // A device that missed or lost a colour gets it again: everything is resent once a second.
        since_resend += dt;
        if (since_resend > 1.0f) {
            s.cells.mark_all_changed();
            since_resend = 0.0f;
        }
        // The library's update runs only when at least one light call was made, and after the cell
        // lock is released, so setters do not wait for it.
        if (s.cells.update(dt, s.library.light)) s.library.update();
        // Paces the loop but wakes at once on a stop. The event stays set after this wait, so the
        // loop condition sees it too.
        s.stop.wait(33);
    }
    // Release has to come before the unload, because its code lives in the library.
    s.library.release();
    log_info("Release()");
    s.unload_library();
}

// Only the handle is cleared; the table's function pointers now lead into unloaded code and must
// not be called.
void LightFxService::unload_library() {
    os::free_shared_library(library.handle);
    library.handle = nullptr;
}

bool LightFxService::initialize() {
    void *handle = os::load_shared_library(library_path);
    if (!handle) {
        // The vendor library is optional: its absence is normal and only worth a note.
        const os::SharedLibraryError error = os::last_shared_library_error();
        const char *text = temp_printf("Failed to load DLL (%u). Looked for `%s`: %s", error.code,
                                       library_path, error.text[0] ? error.text : "no reason given");
        // A library that is present but cannot be loaded is logged as an error, unlike one that is
        // not there.
        if (error.not_found)
            log_info(temp_printf("%s (the optional LightFX library is not installed)", text));
        else
            log_error(text);
        return false;
    }
    log_info("Loaded DLL.");
    // Later calls go through the table without null checks, so a single missing function turns the
    // service off.
    if (!resolve_light_fx_library(handle, library)) {
        log_info("Missing functions in LightFX DLL");
        unload_library();
        return false;
    }

    log_info("Init()");
    const u32 result = library.initialize();
    if (result == LFX_NO_DEVICES) {
        log_info("No LightFX devices connected");
        library.release();
        unload_library();
        return false;
    }
    if (result != LFX_SUCCESS) {
        log_info("LightFX failed to initialize");
        unload_library();
        return false;
    }
    // Enumeration mostly serves the log: its failures do not stop the setup, and only the device
    // count is kept.
    enumerate_devices();
    cells.clear();
    const u32 reset = library.reset();
    log_info("Reset()");
    if (reset != LFX_SUCCESS) {
        log_info(temp_printf("LightFX failed to reset devices (%d)", int(reset)));
        library.release();
        unload_library();
        return false;
    }
    return true;
}

void LightFxService::enumerate_devices() {
    u32 count = 0;
    const u32 result = library.get_num_devices(&count);
    log_info("GetNumDevices()");
    if (result != LFX_SUCCESS) {
        device_count.store(0, std::memory_order_relaxed);
        log_error(temp_printf("Failed to get number of devices (%d)", int(result)));
        return;
    }
    // Relaxed order is enough because the count stands alone; no other data is published through
    // it.
    device_count.store(count, std::memory_order_relaxed);
    log_info(temp_printf("Found %u LightFX devices", count));

    for (u32 device = 0; device < count; ++device) {
        char description[256] = {};
        u8 type = 0;
        u32 r = library.get_device_description(device, description, sizeof description, &type);
        // Forces an end in case the library filled the whole buffer without a terminator.
        description[sizeof description - 1] = 0;
        log_info(temp_printf("GetDeviceDescription(%u)", device));
        if (r != LFX_SUCCESS) {
            log_error(temp_printf("Failed to get number of devices (%d)", int(r)));
            continue;
        }
        log_info(temp_printf("Device: %s of type %s", description, light_fx_device_type_name(type)));

        u32 lights = 0;
        r = library.get_num_lights(device, &lights);
        log_info(temp_printf("GetNumLights(%u)", device));
        // A device without lights is not an error: the count of 0 just skips the loop below.
        if (r == LFX_NO_LIGHTS) {
            lights = 0;
        } else if (r != LFX_SUCCESS) {
            log_error(temp_printf("Failed to get number of light (%d)", int(r)));
            continue;
        }
        for (u32 light = 0; light < lights; ++light) {
            char name[256] = {};
            r = library.get_light_description(device, light, name, sizeof name);
            name[sizeof name - 1] = 0;
            log_info(temp_printf("GetLightDescription(%u, %u)", device, light));
            if (r != LFX_SUCCESS) {
                log_error(temp_printf("Failed to get light information (%d)", int(r)));
                // A failed light query gives up on this device's remaining lights; the outer loop
                // goes on with the next device.
                break;
            }
            LightFxPosition at = {};
            r = library.get_light_location(device, light, &at);
            log_info(temp_printf("GetLightLocation(%u, %u)", device, light));
            if (r != LFX_SUCCESS) {
                log_error(temp_printf("Failed to get light position (%d)", int(r)));
                break;
            }
            // Coordinates arrive as hundredths in a byte, so 50 is logged as 0.5.
            log_info(temp_printf("Light: %s at (%f, %f, %f)", name, at.x * 0.01, at.y * 0.01, at.z * 0.01));
        }
    }
}

} // namespace tarrowen
