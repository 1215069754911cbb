/*
 * Carries display settings from the configuration files and the user's settings to the render
 * thread as commands, and ties each window to its swap chain. create_swap_chain adds a window's
 * entry to `window_states` and hooks the shared listener to it, which then passes resize and
 * activation events back here; destroy_swap_chain undoes both. complete_user_settings only fills
 * gaps in the user's settings, while apply_user_settings reads them and changes the screen mode,
 * window and vsync. The order of commands matters, so steps that build on each other are separated
 * by flush(). With rendering disabled, no commands are sent.
 */
#include "application/rendering/render_interface.h"

#include "application/application/settings_values.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/render_globals.h"
#include "foundation/config/config_value.h"
#include "foundation/os/desktop.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const DISPLAY_CHANNEL = "RenderInterface";

// The window's address is its identity in every payload, so a window must stay at the same place
// in memory between creating and destroying its swap chain.
u64 handle_of(win32::Window &window) {
    return u64(reinterpret_cast<uintptr_t>(&window));
}

// A user element as a size: floats truncated, integers as they are, anything else 0.
u32 size_element(const ConfigValue &v) {
    // The step through i32 matters for negative floats, whose direct conversion to an unsigned
    // type is undefined in C++. 1280.9 gives 1280.
    if (v.type() == ConfigValue::FLOAT) return u32(i32(v.to_float()));
    return u32(v.to_integer());
}

} // namespace

// Resizes go through whatever `active` says; only activation events wait for it.
void WindowListener::on_resize(win32::Window &window, u32 width, u32 height) {
    if (render_interface) render_interface->on_window_resize(window, width, height);
}

void WindowListener::on_activate(win32::Window &window, bool active_now) {
    if (render_interface && active) render_interface->on_window_activate(window, active_now);
}

// The result points into `window_states`, so it holds only until an entry is added or erased. Null
// means that the window has no entry.
RenderInterface::WindowState *RenderInterface::window_state(win32::Window &window) {
    for (WindowState &s : window_states)
        if (s.window == &window) return &s;
    return nullptr;
}

void RenderInterface::create_swap_chain(win32::Window &window, bool fullscreen, u32 width, u32 height) {
    if (!rendering_enabled) return;
    // A window that already has an entry reuses it, which keeps the entries to one per window.
    // Either way the state is reset, and with it anything remembered from an earlier alt-tab.
    WindowState *state = window_state(window);
    if (!state) {
        window_states.push_back({});
        state = &window_states.back();
    }
    *state = {&window, 0, 0, 0, 0};
    if (fullscreen) {
        window.fullscreen = 1;
        window.set_focus();
    }
    window.observer = &window_listener;
    CreateSwapChainPayload p = {};
    p.window = handle_of(window);
    // Width and height fall back separately: a request of 0 x 720 for a window 1280 wide gives
    // 1280 x 720.
    p.width = width ? width : window.width;
    p.height = height ? height : window.height;
    p.fullscreen = fullscreen;
    send(RENDER_COMMAND_CREATE_SWAP_CHAIN, p);
    flush();
    // Set after the creation is flushed, so the listener drops activation events that come before
    // the first swap chain has been asked for. One flag serves all windows.
    window_listener.active = 1;
}

void RenderInterface::destroy_swap_chain(win32::Window &window) {
    if (!rendering_enabled) return;
    for (u32 i = 0; i < window_states.size(); ++i)
        if (window_states[i].window == &window) {
            // Erasing shifts the later entries down, so the loop must not go on with this index;
            // one match is enough, as create_swap_chain never adds a second entry for a window.
            window_states.erase(window_states.begin() + i);
            break;
        }
    // Unhooked before the command is sent, so that no later resize event names a swap chain that
    // is being destroyed.
    window.observer = nullptr;
    send(RENDER_COMMAND_DESTROY_SWAP_CHAIN, WindowPayload{handle_of(window)});
    flush();
}

void RenderInterface::on_window_resize(win32::Window &window, u32 width, u32 height) {
    if (rendering_enabled)
        send(RENDER_COMMAND_RESIZE_SWAP_CHAIN, ResizeSwapChainPayload{handle_of(window), width, height});
}

// Gives the output's edges, not its size, and leaves `rect` untouched on failure. The indices are
// unsigned, so a setting of -1 arrives as 4294967295 and fails the range check like any other
// index that is too large.
bool RenderInterface::find_output(u32 adapter, u32 output, i32 (&rect)[4]) const {
    if (adapter >= adapters.size() || output >= adapters[adapter]->outputs.size()) return false;
    const DisplayOutputInfo &o = *adapters[adapter]->outputs[output];
    rect[0] = o.left;
    rect[1] = o.top;
    rect[2] = o.right;
    rect[3] = o.bottom;
    return true;
}

// Values the user already has are kept. A missing one comes from the "renderer" section of the
// settings, and from the built-in default if that has none either.
void RenderInterface::complete_user_settings(ConfigValue &user) {
    const ConstConfigItem ini = setup.settings_win32["renderer"];
    if (user.type() != ConfigValue::OBJECT) user.make_object();

    if (user["aspect_ratio"].is_nil())
        user["aspect_ratio"].set_float(settings::float_or(ini["aspect_ratio"], -1.0f));
    for (const char *key : {"adapter_index", "fullscreen_output"})
        if (user[key].is_nil()) user[key].set_integer(settings::integer_or(ini[key], 0));
    if (user["fullscreen"].is_nil()) user["fullscreen"].set_bool(settings::bool_or(ini["fullscreen"], false));

    ConfigValue &resolution = user["screen_resolution"];
    // Only an array counts as a resolution here; anything else is replaced. The desktop size
    // stands unless the configuration gives two integers, which are taken together or not at all:
    // [1280, 720.5] leaves the desktop size.
    if (resolution.type() != ConfigValue::ARRAY) {
        const ConstConfigItem r = ini["screen_resolution"];
        const os::ScreenSize screen = os::desktop_size();
        i32 width = screen.width, height = screen.height;
        if (r.type == ConstConfigItem::ARRAY && r.size() >= 2 &&
            r.element(0).type == ConstConfigItem::INTEGER && r.element(1).type == ConstConfigItem::INTEGER) {
            width = r.element(0).to_integer();
            height = r.element(1).to_integer();
        }
        resolution.make_array();
        resolution.push_back().set_integer(width);
        resolution.push_back().set_integer(height);
    }
    for (const char *key : {"borderless_fullscreen", "vsync"})
        if (user[key].is_nil()) user[key].set_bool(settings::bool_or(ini[key], false));

    // The user's render settings gain the current value of every configured setting they lack.
    ConfigValue &values = user["render_settings"];
    // Done before the early return below, so that the user's settings end up with a
    // "render_settings" object even when none are configured.
    if (values.type() != ConfigValue::OBJECT) values.make_object();
    const ConstConfigItem configured = render_config["render_settings"];
    if (configured.type != ConstConfigItem::OBJECT) return;
    const render_settings &table = render_globals::settings();
    for (u32 i = 0; i < configured.size(); ++i) {
        const char *name = configured.member_key(i);
        const render_settings::Entry *e = render_settings::find(table, IdString32(name).id());
        // A configured name that the renderer's table does not know is skipped, as there is no
        // current value to copy.
        if (!e || values.find(name) != values.end()) continue;
        render_settings::to_dynamic(e->value, values[name]);
    }
}

// Values are gathered first, with the user's settings laid over the configured ones, and only then
// applied: output, screen mode, window, vsync, render config. The caller's `user` may change on
// the way, since a value of the wrong type is turned into an object or array.
void RenderInterface::apply_user_settings(ConfigValue &user, win32::Window *main_window) {
    if (!rendering_enabled) return; // no swap chains, no outputs: nothing to apply
    const ConstConfigItem ini = setup.settings_win32["renderer"];
    if (user.type() != ConfigValue::OBJECT) user.make_object();
    flush();

    i32 output = settings::integer_or(ini["fullscreen_output"], 0);
    const ConfigValue &user_output = user.get("fullscreen_output");
    if (!user_output.is_nil()) output = i32(size_element(user_output));
    bool fullscreen = settings::bool_or(ini["fullscreen"], false);
    settings::user_bool(user, "fullscreen", fullscreen);
    bool vsync = settings::bool_or(ini["vsync"], false);
    settings::user_bool(user, "vsync", vsync);
    i32 adapter = settings::integer_or(ini["adapter_index"], 0);
    settings::user_integer(user, "adapter_index", adapter);

    const os::ScreenSize screen = os::desktop_size();
    u32 width = u32(screen.width), height = u32(screen.height);
    // The user's resolution wins over the configured one, which wins over the desktop size set
    // above.
    if (user.find("screen_resolution") != user.end() && !user.get("screen_resolution").is_nil()) {
        ConfigValue &r = user["screen_resolution"];
        if (r.type() != ConfigValue::ARRAY) r.make_array();
        // Both elements must exist before they are read below, so a short array is extended in the
        // user's own settings.
        while (r.size() < 2)
            r.push_back();
        width = size_element(r.element(0));
        height = size_element(r.element(1));
    } else {
        const ConstConfigItem r = ini["screen_resolution"];
        if (r.type == ConstConfigItem::ARRAY && r.size() >= 2 &&
            r.element(0).type == ConstConfigItem::INTEGER && r.element(1).type == ConstConfigItem::INTEGER) {
            width = u32(r.element(0).to_integer());
            height = u32(r.element(1).to_integer());
        }
    }

    flush();
    i32 rect[4];
    // A bad output index falls back to output 0 of the same adapter. The adapter itself has no
    // fallback, so an adapter index out of range fails both lookups and ends in the fatal error.
    if (!find_output(u32(adapter), u32(output), rect)) {
        logging::log(LOG_ERROR, DISPLAY_CHANNEL,
                     temp_printf("fullscreen_output in user settings is out of range, no screen connected on "
                                 "index: %i, trying to find first available output",
                                 output));
        output = 0;
        if (!find_output(u32(adapter), 0, rect))
            fatal_error(
                "fullscreen_output in user settings is out of range, no screen connected on index: %i", 0);
        logging::log(LOG_ERROR, DISPLAY_CHANNEL, temp_printf("reverting to output index: %i", 0));
    }

    const u64 window = main_window ? handle_of(*main_window) : 0;
    if (fullscreen) {
        // The size is sent and flushed ahead of the switch, so fullscreen is entered with the
        // chosen resolution already known.
        send(RENDER_COMMAND_SET_WINDOWED_SIZE, ResizeSwapChainPayload{window, width, height});
        flush();
        send(RENDER_COMMAND_SET_FULLSCREEN, SetFullscreenPayload{1, u32(output), window});
        flush();
    } else {
        // Fullscreen is left before the window gets its new style and size below.
        send(RENDER_COMMAND_SET_FULLSCREEN, SetFullscreenPayload{0, u32(output), window});
        flush();
        bool borderless = settings::bool_or(ini["borderless_fullscreen"], false);
        if (user.get("borderless_fullscreen").to_bool()) borderless = true;
        const sdlw::Rect area = {rect[0], rect[1], rect[2], rect[3]};
        if (main_window) {
            main_window->set_popup_style(borderless);
            // A borderless window covers the whole output, its size worked out from the edges:
            // left 1920 and right 3840 make it 1920 wide. Otherwise the chosen resolution is used.
            if (borderless)
                main_window->set_size(u32(rect[2] - rect[0]), u32(rect[3] - rect[1]), &area, true);
            else
                main_window->set_size(width, height, &area, false);
        }
        win32::Window::invalidate_all();
    }
    if (main_window) main_window->fullscreen = fullscreen;

    if (main_window) main_window->update();
    swap_chains->display_settings_changed();
    flush();
    send(RENDER_COMMAND_SET_VSYNC, SetVsyncPayload{window, vsync});
    flush();

    load_render_config(render_config_name, CONFIG_RELOAD);
    flush();
    if (main_window) main_window->update();
}

// Losing focus takes a fullscreen window out of fullscreen and minimizes it; regaining focus
// reverses that from what the window's entry remembers.
void RenderInterface::on_window_activate(win32::Window &window, bool active) {
    if (!rendering_enabled || !setup.user_settings) return;
    const ConfigValue &minimize = setup.user_settings->get("fullscreen_minimize_on_alt_tab");
    // Only an explicit false turns this off; a missing setting leaves it on.
    if (minimize.type() == ConfigValue::BOOL && !minimize.to_bool()) return;
    WindowState *state = window_state(window);
    if (!state) return;
    const u64 handle = handle_of(window);
    const bool minimized = window.is_minimized();

    if (active) {
        // The mark separates windows minimized below from those the user minimized, which are left
        // alone.
        if (!minimized || !state->minimized_on_alt_tab) return;
        window.restore();
        window.maximize();
        const ResizeSwapChainPayload size = {handle, state->saved_width, state->saved_height};
        send(RENDER_COMMAND_SET_WINDOWED_SIZE, size);
        send(RENDER_COMMAND_SET_FULLSCREEN, SetFullscreenPayload{1, state->output, handle});
        send(RENDER_COMMAND_SET_WINDOWED_SIZE, size);
        state->minimized_on_alt_tab = 0;
        state->saved_width = state->saved_height = 0;
        return;
    }

    if (minimized || !swap_chains->window_fullscreen(handle)) return;
    // Output and size are read while the window is still fullscreen, because the command and the
    // minimize below change what they would report.
    state->output = swap_chains->window_fullscreen_output(handle);
    state->saved_width = window.width;
    state->saved_height = window.height;
    send(RENDER_COMMAND_SET_FULLSCREEN, SetFullscreenPayload{0, 0xFFFFFFFF, handle});
    flush();
    window.minimize();
    // Without this mark the branch above would not bring the window back.
    state->minimized_on_alt_tab = 1;
}

} // namespace tarrowen
