#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The lighting vendor's library, loaded at run time. Results: 0 success; 3 from initialize when no
// device is connected; 4 from the light count of a device without lights.
enum : u32 { LFX_SUCCESS = 0, LFX_NO_DEVICES = 3, LFX_NO_LIGHTS = 4 };

// A light's place in the device's space, each coordinate in hundredths.
struct LightFxPosition {
    u8 x, y, z;
};

struct LightFxLibrary {
    void *handle;
    u32 (*initialize)();
    u32 (*release)();
    u32 (*reset)();
    u32 (*update)();
    u32 (*get_num_devices)(u32 *count);
    u32 (*get_device_description)(u32 device, char *description, u32 size, u8 *type);
    u32 (*get_num_lights)(u32 device, u32 *count);
    u32 (*set_light_color)(u32 device, u32 light, const void *color); // required, never called
    u32 (*get_light_color)(u32 device, u32 light, void *color);       // required, never called
    u32 (*get_light_description)(u32 device, u32 light, char *description, u32 size);
    u32 (*get_light_location)(u32 device, u32 light, LightFxPosition *position);
    u32 (*light)(u32 location_mask, u32 color); // color: a << 24 | r << 16 | g << 8 | b
};

// Fills the table from a loaded library; false when any of the twelve entry points is missing.
bool resolve_light_fx_library(void *handle, LightFxLibrary &out);

// The log's name for a device type code.
const char *light_fx_device_type_name(u8 type);

} // namespace tarrowen
