#pragma once

#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/config/const_config_item.h"
#include "foundation/os/desktop.h"

// The settings of the render device and of the main window's display: keys of the renderer
// section (the platform section's "renderer"), a few of the platform section, and user overrides.
namespace tarrowen {

class Application;
struct ApplicationOptions;
struct RenderInterfaceSetup;
struct ConfigValue;

// What the render device opens with. The Direct3D 11 device has no use for the fields marked
// Direct3D 12; for it they are not read from the settings and stay zero.
struct RenderDeviceParams {
    enum : u32 { FEATURE_LEVEL_10_0 = 40960 };

    explicit RenderDeviceParams(Allocator &a)
        : adapter_index(0), fullscreen_output(0), fixed_one(1), streaming_texture_pool_size(0),
          debug_layer(0), vsync(0), save_dir(a), gpu_validation(0), feature_level(FEATURE_LEVEL_10_0),
          buffer_count(0), hdr(0), gpu_timeout_ms(15000) {}

    u32 adapter_index;
    u32 fullscreen_output;
    u32 fixed_one;                   // the device knows what it stands for
    u32 streaming_texture_pool_size; // Direct3D 12
    u8 debug_layer;
    u8 vsync;
    DynamicString save_dir; // Direct3D 12; path macros expanded, empty without "save_dir"
    u8 gpu_validation;      // Direct3D 12
    u32 feature_level;
    u32 buffer_count; // Direct3D 12
    u8 hdr;           // Direct3D 12
    // How long a wait for the GPU may see no progress before the device counts as hung.
    u32 gpu_timeout_ms;
};

void fill_render_device_params(RenderDeviceKind kind, ConstConfigItem platform, ConfigValue &user_settings,
                               RenderDeviceParams &out);

// The renderer's "aspect_ratio" (an integer taken as a float), which a user float or integer
// overrides; -1 when neither is set.
float aspect_ratio_setting(ConstConfigItem renderer, ConfigValue &user_settings);

// What the application gives its render interface: its threads, windows, settings and the
// executable's device.
RenderInterfaceSetup render_interface_setup(Application &app);

// An output's rectangle on the desktop.
struct OutputRect {
    i32 left, top, right, bottom;
};

// Asks the render interface for the rectangle of an adapter's output; false when it has no such
// output.
using FindOutput = bool (*)(void *context, u32 adapter, u32 output, OutputRect &rect);

enum WindowPlacement : u32 {
    PLACEMENT_NONE,       // the window stays where it is
    PLACEMENT_BORDERLESS, // the window covers the output
    PLACEMENT_WINDOWED,   // the window is sized and centred on the output
};

// How the render configuration step puts the main window on its output and makes its swap chain.
struct MainWindowDisplay {
    bool fullscreen, borderless;
    u32 adapter_index, output_index;
    bool output_found; // else the error is logged and the desktop stands in for the output
    OutputRect output;
    os::ScreenSize size;
    WindowPlacement placement;
    bool swap_chain_fullscreen;
    os::ScreenSize swap_chain_size; // 0 x 0: the window's own size
};

MainWindowDisplay main_window_display(const ApplicationOptions &options, ConstConfigItem renderer,
                                      ConfigValue &user_settings, FindOutput find_output, void *context,
                                      os::ScreenSize desktop);

} // namespace tarrowen
