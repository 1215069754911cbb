/*
 * Works out the main window's kind, place and size from the options, the user settings and the
 * renderer section, then opens the window accordingly. The setting functions each apply their own
 * precedence between user and renderer, and `main_window_settings` combines them into one record.
 * `setup_window` feeds that record to the window, attaches ImGui and the close handler, and
 * publishes the window as the main one.
 */
#include "application/application/window_settings.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/settings_values.h"
#include "foundation/os/win32/imgui_win32.h"
#include "foundation/os/win32/window.h"

namespace tarrowen {

namespace {

// One dimension of the window size; `index` 0 is the width, 1 the height.
i32 window_dimension(i32 from_options, ConstConfigItem renderer, ConfigValue &user_settings, u32 index,
                     i32 fallback) {
    // -1 means not given, and each dimension is decided alone: options of 1024 and -1 with a user
    // array of 1920, 1080 give 1024 x 1080.
    if (from_options != -1) return from_options;
    ConfigValue &user = settings::user_setting(user_settings, "screen_resolution");
    // A user array shuts out the renderer's even where an element is unusable. With a user array
    // of 1920, "x", a renderer array of 1280, 720 and a fallback of 2560 x 1440, the size is 1920
    // x 1440.
    if (user.type() == ConfigValue::ARRAY) {
        i32 value = fallback;
        settings::user_array_integer(user, index, value);
        return value;
    }
    return settings::integer_or(renderer["screen_resolution"].element(index), fallback);
}

} // namespace

bool borderless_fullscreen_setting(ConstConfigItem renderer, ConfigValue &user_settings) {
    bool user = false;
    // Both tests are needed, the first for a user value being present and the second for it being
    // true.
    if (settings::user_bool(user_settings, "borderless_fullscreen", user) && user) return true;
    return settings::bool_or(renderer["borderless_fullscreen"], false);
}

bool fullscreen_setting(ConstConfigItem renderer, ConfigValue &user_settings) {
    bool fullscreen = settings::bool_or(renderer["fullscreen"], false);
    // Overwrites the renderer's value when the user has a bool, so a user false beats a renderer
    // true here, unlike for borderless.
    settings::user_bool(user_settings, "fullscreen", fullscreen);
    return fullscreen;
}

os::ScreenSize window_size_setting(const ApplicationOptions &options, ConstConfigItem renderer,
                                   ConfigValue &user_settings, os::ScreenSize fallback) {
    const i32 width = window_dimension(options.window_width, renderer, user_settings, 0, fallback.width);
    const i32 height = window_dimension(options.window_height, renderer, user_settings, 1, fallback.height);
    return {width, height};
}

MainWindowSettings main_window_settings(const ApplicationOptions &options, ConstConfigItem platform,
                                        ConfigValue &user_settings, os::ScreenSize desktop) {
    const ConstConfigItem renderer = platform["renderer"];
    MainWindowSettings s;
    s.title = settings::string_or(platform["window_name"], "Application");
    s.x = s.y = 0;
    // The order of the tests is the precedence: a parent window beats borderless, and borderless
    // beats fullscreen.
    if (options.parent_window_handle) {
        s.kind = MAIN_WINDOW_CHILD;
        s.size = {0, 0};
    } else if (borderless_fullscreen_setting(renderer, user_settings)) {
        s.kind = MAIN_WINDOW_BORDERLESS;
        s.size = desktop;
    } else if (fullscreen_setting(renderer, user_settings)) {
        s.kind = MAIN_WINDOW_FULLSCREEN;
        s.size = {640, 480};
    } else {
        s.kind = MAIN_WINDOW_WINDOWED;
        s.x = options.window_x;
        s.y = options.window_y;
        s.size = window_size_setting(options, renderer, user_settings, desktop);
    }
    return s;
}

void Application::setup_window() {
    // Without graphics or a window option, `main_window` is not set here.
    if (!options->graphics || !options->window) return;
    // The window layer starts with the window, and the desktop's size is known from then on.
    win32::Window *window =
        make_new<win32::Window>(allocator, allocator, true, true, options->window_only_message_pump != 0,
                                options->raw_mouse_input != 0);
    const MainWindowSettings s =
        main_window_settings(*options, platform_settings(), user_settings, os::desktop_size());
    switch (s.kind) {
    case MAIN_WINDOW_CHILD:
        window->open(reinterpret_cast<sdlw::Hwnd>(options->parent_window_handle));
        break;
    case MAIN_WINDOW_BORDERLESS:
        window->open(s.title, s.x, s.y, u32(s.size.width), u32(s.size.height), sdlw::WS_POPUP);
        break;
    case MAIN_WINDOW_FULLSCREEN:
    case MAIN_WINDOW_WINDOWED:
        // Sizes from the options or settings may be negative. They become 0 before the cast, which
        // would otherwise turn -5 into 4294967291.
        window->open(s.title, s.x, s.y, s.size.width > 0 ? u32(s.size.width) : 0,
                     s.size.height > 0 ? u32(s.size.height) : 0, 0);
        break;
    }
    // Has to follow `open`, which provides the handle.
    imgui_win32::init(window->handle);
    // The window keeps `this` as the listener's context, so the application must outlive that
    // registration.
    win32::Window::add_listener(window->close_listeners, this, close_request_handler);
    windows.push_back(window);
    main_window = window;
}

} // namespace tarrowen
