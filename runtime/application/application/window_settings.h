#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/os/desktop.h"

// How the settings shape the main window. Keys of the renderer section (the platform section's
// "renderer") with overrides from the user settings, and the options' window placement.
namespace tarrowen {

struct ApplicationOptions;
struct ConfigValue;

// A user true switches borderless on; a user false leaves the renderer's setting.
bool borderless_fullscreen_setting(ConstConfigItem renderer, ConfigValue &user_settings);
// The renderer's setting, which a user bool overrides both ways.
bool fullscreen_setting(ConstConfigItem renderer, ConfigValue &user_settings);

// The window's width and height: the options' when given, else the user's "screen_resolution"
// array when there is one (an element that is not an integer gives the fallback's), else the
// renderer's array (its first element an integer for the width, its second for the height), else
// the fallback, which is the desktop's or the output's size.
os::ScreenSize window_size_setting(const ApplicationOptions &options, ConstConfigItem renderer,
                                   ConfigValue &user_settings, os::ScreenSize fallback);

enum MainWindowKind : u32 {
    MAIN_WINDOW_CHILD,      // inside the options' parent window
    MAIN_WINDOW_BORDERLESS, // a pop-up over the whole desktop
    MAIN_WINDOW_FULLSCREEN, // 640 x 480 until the swap chain goes fullscreen
    MAIN_WINDOW_WINDOWED,
};

struct MainWindowSettings {
    MainWindowKind kind;
    i32 x, y;
    os::ScreenSize size; // 0 x 0 for a child window, which its parent sizes
    const char *title;   // the platform section's "window_name", else "Application"
};

MainWindowSettings main_window_settings(const ApplicationOptions &options, ConstConfigItem platform,
                                        ConfigValue &user_settings, os::ScreenSize desktop);

} // namespace tarrowen
