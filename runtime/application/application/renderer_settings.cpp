/*
 * Turns the settings and their user overrides into the records that open the render device, place
 * the main window and size its swap chain, and carries out those steps for the application.
 * Application::setup_renderer comes first: it makes the render interface, stores the aspect ratio
 * and has the render thread open the device. Application::config_renderer then loads the render
 * configuration's package, puts the window on its output, makes the swap chain and loads the
 * configuration. Application::release_render_config takes the configuration and its package down
 * again, and Application::apply_user_settings brings changed user settings into a running
 * renderer.
 */
#include "application/application/renderer_settings.h"
#include "application/rendering/render_interface.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/error_level_settings.h"
#include "application/application/path_macros.h"
#include "application/application/resource_system.h"
#include "application/application/settings_values.h"
#include "application/application/window_settings.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/render_globals.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/win32/window.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "Application";

// The renderer section gives the starting value, 0 when the key is missing, and the user settings
// may then replace it in place. The result is cast without a range check, so a setting of -1
// reaches the device as 4294967295.
u32 user_overridden_index(ConstConfigItem renderer, ConfigValue &user_settings, const char *key) {
    i32 value = settings::integer_or(renderer[key], 0);
    settings::user_integer(user_settings, key, value);
    return u32(value);
}

} // namespace

// For Direct3D 11 the last five settings are skipped, not cleared: their zeros come from the
// constructor of RenderDeviceParams, so `out` should be a freshly constructed record.
void fill_render_device_params(RenderDeviceKind kind, ConstConfigItem platform, ConfigValue &user_settings,
                               RenderDeviceParams &out) {
    const ConstConfigItem renderer = platform["renderer"];
    out.adapter_index = user_overridden_index(renderer, user_settings, "adapter_index");
    out.fullscreen_output = user_overridden_index(renderer, user_settings, "fullscreen_output");
    out.fixed_one = 1;
    out.debug_layer = settings::bool_or(renderer["d3d_debug"], false);
    // The record stores vsync as a u8, so the user override works on a local bool and the outcome
    // is copied over.
    bool vsync = settings::bool_or(renderer["vsync"], false);
    settings::user_bool(user_settings, "vsync", vsync);
    out.vsync = vsync;
    out.feature_level = RenderDeviceParams::FEATURE_LEVEL_10_0;
    // In seconds: a software GPU on a busy machine may need more than a second per frame.
    const i32 gpu_timeout = settings::integer_or(renderer["gpu_timeout"], 15);
    // The range is checked before the cast and the multiplication, so neither a negative value nor
    // an overflow gets through. A setting of 20 gives 20000 ms, while 0, -5 or 4000 falls back to
    // 15000 ms.
    out.gpu_timeout_ms = gpu_timeout >= 1 && gpu_timeout <= 3600 ? u32(gpu_timeout) * 1000 : 15000;
    if (kind != RENDER_DEVICE_D3D12) return;

    out.streaming_texture_pool_size = u32(settings::integer_or(platform["streaming_texture_pool_size"], 256));
    out.save_dir = settings::string_or(platform["save_dir"], "");
    if (!out.save_dir.empty()) expand_path_macros(out.save_dir);
    out.gpu_validation = settings::bool_or(renderer["d3d_gpu_validation"], false);
    out.buffer_count = u32(settings::integer_or(renderer["buffer_count"], 2));
    out.hdr = settings::bool_or(renderer["hdr"], false);
}

float aspect_ratio_setting(ConstConfigItem renderer, ConfigValue &user_settings) {
    float aspect_ratio = settings::float_or(renderer["aspect_ratio"], -1.0f);
    settings::user_float(user_settings, "aspect_ratio", aspect_ratio);
    return aspect_ratio;
}

// Only decides: it touches neither the window nor the swap chain, and config_renderer acts on the
// result. `context` is passed to `find_output` untouched. A null `find_output` means there is no
// device to ask, and `desktop` then stands in for the output's size.
MainWindowDisplay main_window_display(const ApplicationOptions &options, ConstConfigItem renderer,
                                      ConfigValue &user_settings, FindOutput find_output, void *context,
                                      os::ScreenSize desktop) {
    MainWindowDisplay d;
    d.fullscreen = fullscreen_setting(renderer, user_settings);
    d.borderless = borderless_fullscreen_setting(renderer, user_settings);
    d.adapter_index = user_overridden_index(renderer, user_settings, "adapter_index");
    d.output_index = user_overridden_index(renderer, user_settings, "fullscreen_output");

    d.output = {0, 0, 0, 0};
    // The output has to be known before the window size, because window_size_setting below takes
    // the output's size as an input.
    d.output_found = find_output && find_output(context, d.adapter_index, d.output_index, d.output);
    os::ScreenSize output_size = desktop;
    if (d.output_found) {
        // The rectangle is in desktop coordinates, so the size is a difference: an output from
        // left 1920 to right 4480 is 2560 wide.
        output_size = {d.output.right - d.output.left, d.output.bottom - d.output.top};
    } else {
        // A failed search may have written part of the rectangle, so it is zeroed again.
        d.output = {0, 0, 0, 0};
        // Without a device there are no outputs to find: only wrong indices are worth an error.
        if (find_output)
            logging::log(
                LOG_ERROR, CHANNEL,
                temp_printf("Could not find RECT. adapter index: %u or fullscreen output index: %u is "
                            "incorrect.",
                            d.adapter_index, d.output_index));
    }
    d.size = window_size_setting(options, renderer, user_settings, output_size);

    // Without an output there is no rectangle to cover or centre on, so the window stays put.
    // Keeping the placement affects the window alone; the swap chain fields below are filled
    // either way.
    if (options.keep_window_placement || !d.output_found)
        d.placement = PLACEMENT_NONE;
    else if (d.fullscreen || d.borderless)
        d.placement = PLACEMENT_BORDERLESS;
    else
        d.placement = PLACEMENT_WINDOWED;
    // A windowed swap chain takes the window's size.
    d.swap_chain_fullscreen = d.fullscreen;
    // Borderless counts as windowed here. With borderless set and fullscreen off on a 2560 x 1440
    // output, the placement is PLACEMENT_BORDERLESS but the swap chain size is 0 x 0.
    d.swap_chain_size = d.fullscreen ? d.size : os::ScreenSize{0, 0};
    return d;
}

namespace {

// The main thread's waits keep the application's windows answering.
bool pump_application_windows(void *user) {
    // `user` is the application that render_interface_setup stored in windows_user; the two have
    // to agree on the type. The result turns false once the application has no windows.
    Application &app = *static_cast<Application *>(user);
    for (win32::Window *window : app.windows)
        window->update();
    return !app.windows.empty();
}

} // namespace

// The record points into the application, at its user settings and at the application itself for
// the window pump, so the application must outlive the render interface made from it. Without
// options, rendering counts as switched on.
RenderInterfaceSetup render_interface_setup(Application &app) {
    RenderInterfaceSetup s = {};
    s.backing = &memory_globals::render_allocator();
    s.thread_manager = app.thread_manager;
    s.rendering = app.options ? app.options->graphics : 1;
    s.make_device = render_device_factory.make;
    s.destroy_device = render_device_factory.destroy;
    s.device_user = render_device_factory.user;
    s.job_manager = app.job_manager;
    s.pump_windows = pump_application_windows;
    s.windows_user = &app;
    s.settings_root = app.settings_root();
    s.settings_win32 = app.platform_settings();
    s.user_settings = &app.user_settings;
    s.resource_manager = app.resource_manager;
    s.frame_fences = render_device_kind == RENDER_DEVICE_D3D11;
    s.register_modifier_types = render_device_modifier_types;
    return s;
}

// The thread, job and resource managers are read from the application as they stand when the
// render interface is made, so they have to be in place before this call.
void Application::setup_renderer() {
    render_globals::init();
    render_interface = make_new<RenderInterface>(allocator, render_interface_setup(*this));
    texture_streamer = render_interface->texture_streamer_hooks;

    const ConstConfigItem platform = platform_settings();
    TempAllocator512 temp;
    RenderDeviceParams params(temp);
    // Filled for the null device too, although the record is sent only when the interface renders.
    fill_render_device_params(render_device_kind, platform, user_settings, params);
    aspect_ratio = aspect_ratio_setting(platform["renderer"], user_settings);
    const char *device = render_device_kind == RENDER_DEVICE_D3D12 ? "Direct3D 12" : "Direct3D 11";
    if (render_interface->rendering()) {
        logging::log(LOG_INFO, CHANNEL, temp_printf("Render device: %s", device));
        // The parameters live on this stack until the render thread has opened the device.
        render_interface->send(RENDER_COMMAND_OPEN_DEVICE, OpenDevicePayload{&params});
        render_interface->wait_for_fence(render_interface->create_fence(), false, true);
    } else {
        logging::log(LOG_INFO, CHANNEL,
                     temp_printf("Render device: %s (null device, nothing is rendered)", device));
    }

    apply_error_levels(settings_root(), !options->second_settings_file_name.empty(), resource_manager);
}

namespace {

// The FindOutput that config_renderer passes on, with the render interface as its context. The
// four numbers arrive as left, top, right, bottom, and `rect` is left alone when the output is not
// found.
bool find_render_output(void *render_interface, u32 adapter, u32 output, OutputRect &rect) {
    i32 r[4];
    if (!static_cast<RenderInterface *>(render_interface)->find_output(adapter, output, r)) return false;
    rect = {r[0], r[1], r[2], r[3]};
    return true;
}

} // namespace

// Without a render_config name nothing is done: no package, no swap chain and no configuration.
void Application::config_renderer() {
    ConstConfigItem name = platform_settings()["render_config"];
    // A platform value that is not a string counts as missing, so the root's value is tried next.
    if (name.type != ConstConfigItem::STRING) name = settings_root()["render_config"];
    const bool renders = render_interface && render_interface->rendering();
    if (name.type != ConstConfigItem::STRING) {
        // Only a device needs its render configuration; the null device renders nothing.
        if (renders) TW_ERROR("Missing render_config in settings.ini");
        return;
    }
    const IdString64 id(name.c_str());
    // The package is loaded before the configuration of the same name is asked for below, and also
    // when there is no render interface.
    if (resource_manager) load_boot_package(&render_config_package, id, name.c_str());
    if (!render_interface) return;

    // With a second settings file the display settings are not consulted: the window keeps its
    // place and gets a windowed swap chain of its own size.
    if (main_window && options->second_settings_file_name.empty()) {
        const MainWindowDisplay d =
            main_window_display(*options, platform_settings()["renderer"], user_settings,
                                renders ? find_render_output : nullptr, render_interface, os::desktop_size());
        // The area is the whole output in both placements. Borderless also takes its size from it,
        // while a windowed window brings its own size.
        const sdlw::Rect area = {d.output.left, d.output.top, d.output.right, d.output.bottom};
        if (d.placement == PLACEMENT_BORDERLESS)
            main_window->set_size(u32(d.output.right - d.output.left), u32(d.output.bottom - d.output.top),
                                  &area, true);
        else if (d.placement == PLACEMENT_WINDOWED)
            main_window->set_size(u32(d.size.width), u32(d.size.height), &area, false);
        // Made after the window has been resized, because a size of 0 x 0 takes the window's size.
        render_interface->create_swap_chain(*main_window, d.swap_chain_fullscreen,
                                            u32(d.swap_chain_size.width), u32(d.swap_chain_size.height));
    } else if (main_window) {
        render_interface->create_swap_chain(*main_window, false, 0, 0);
    }
    render_interface->load_render_config(id, RenderInterface::CONFIG_FIRST_LOAD);
}

// The configuration is unloaded while its package is still loaded, and the package goes after it.
void Application::release_render_config() {
    if (main_window) main_window->request_close();
    if (render_interface) render_interface->unload_render_config();
    if (!render_config_package) return;
    // The package leaves the boot list before it is destroyed, or the list would keep a dangling
    // pointer. The search stops at the first match, as erasing shifts the entries being walked.
    for (u32 i = 0; i < boot_packages.size(); ++i) {
        if (boot_packages[i] != render_config_package) continue;
        boot_packages.erase(&boot_packages[i]);
        break;
    }
    resource_system::unload_package(allocator, render_config_package);
    destroy_package(allocator, render_config_package);
    // Cleared so that a second call stops at the null check instead of freeing the package twice.
    render_config_package = nullptr;
}

// With at most one window the settings are applied to the main window directly. With several, the
// current configuration is reloaded by name and the fence holds this thread until the render
// thread has caught up. Does nothing when graphics are off.
void Application::apply_user_settings() {
    if (!options->graphics) return;
    // The work below can keep this thread waiting for long. Every path from here must reach the
    // resume at the end, so an early return must not be added in between.
    deadlock_detector::pause();
    if (windows.size() <= 1) {
        aspect_ratio = aspect_ratio_setting(platform_settings()["renderer"], user_settings);
        if (render_interface) render_interface->apply_user_settings(user_settings, main_window);
    } else if (render_interface) {
        render_interface->load_render_config(render_interface->render_config_name,
                                             RenderInterface::CONFIG_RELOAD);
        render_interface->wait_for_fence(render_interface->create_fence(), false, true);
    }
    deadlock_detector::resume();
}

} // namespace tarrowen
