/*
 * Fills a table of function pointers from a loaded library by symbol name and translates device
 * type codes for the log.
 */
#include "application/services/light_fx_library.h"

#include "foundation/os/shared_library.h"

namespace tarrowen {

namespace {

// F is deduced from the table field, so the field's declaration alone fixes the signature the
// symbol is called with; nothing checks it at run time. A missing symbol leaves null in the field.
template <typename F> bool find(void *handle, const char *name, F &out) {
    out = reinterpret_cast<F>(os::find_shared_library_symbol(handle, name));
    return out != nullptr;
}

} // namespace

bool resolve_light_fx_library(void *handle, LightFxLibrary &out) {
    out.handle = handle;
    // Every lookup runs, so the table is complete or visibly partial.
    bool all = find(handle, "LFX_Initialize", out.initialize);
    // `&=` keeps an earlier failure while still evaluating its right side, which `&&` would skip.
    all &= find(handle, "LFX_Release", out.release);
    all &= find(handle, "LFX_Reset", out.reset);
    all &= find(handle, "LFX_Update", out.update);
    all &= find(handle, "LFX_GetNumDevices", out.get_num_devices);
    all &= find(handle, "LFX_GetDeviceDescription", out.get_device_description);
    all &= find(handle, "LFX_GetNumLights", out.get_num_lights);
    all &= find(handle, "LFX_SetLightColor", out.set_light_color);
    all &= find(handle, "LFX_GetLightColor", out.get_light_color);
    all &= find(handle, "LFX_GetLightDescription", out.get_light_description);
    all &= find(handle, "LFX_GetLightLocation", out.get_light_location);
    all &= find(handle, "LFX_Light", out.light);
    return all;
}

const char *light_fx_device_type_name(u8 type) {
    static const char *const names[] = {"unknown", "notebook", "desktop", "server", "display",
                                        "mouse",   "keyboard", "gamepad", "speaker"};
    // Codes index the table directly: 5 gives "mouse", and 9 or above falls back to "unknown".
    return type < sizeof names / sizeof names[0] ? names[type] : "unknown";
}

} // namespace tarrowen
