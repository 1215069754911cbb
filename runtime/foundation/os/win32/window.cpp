#include "foundation/os/win32/window.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/desktop.h"
#include "foundation/os/win32/keystrokes.h"
#include "foundation/os/win32/wintab.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "sdlw/message_queue.h"
#include "sdlw/video.h"
#include "sdlw/window.h"

namespace tarrowen::win32 {

namespace {

// A flood of messages is cut here; the rest waits for the next frame.
const u32 MAX_MESSAGES_PER_UPDATE = 100000;
// The display-count loops give up after this many calls.
const u32 MAX_SHOW_CURSOR_CALLS = 1000;
// Error code of a request the system cannot carry out.
const u32 ERROR_NOT_SUPPORTED = 50;

i32 area_width(const sdlw::Rect &r) {
    return r.right - r.left;
}
i32 area_height(const sdlw::Rect &r) {
    return r.bottom - r.top;
}

bool point_in_rect(const sdlw::Rect &r, i32 px, i32 py) {
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
}

// Starting video, making a window and closing either may load or unload the graphics driver
// (SDL asks Vulkan for its surface extensions), whose own code uses the global operators.
bool start_video() {
    memory_globals::NewDeleteTrapOff trap;
    return sdlw::init();
}

// Calls ShowCursor until the display count's sign says `show`, at most MAX_SHOW_CURSOR_CALLS times.
void drive_display_count(bool show) {
    for (u32 i = 0; i < MAX_SHOW_CURSOR_CALLS; ++i)
        if ((sdlw::show_cursor(show) >= 0) == show) return;
}

} // namespace

Window::Window(Allocator &allocator, bool main_window_, bool visible_, bool pump_own_messages_,
               bool raw_input_)
    : main_window(main_window_), pump_own_messages(pump_own_messages_), width(0), height(0), x(0), y(0),
      closing(0), fullscreen(0), parent(nullptr), handle(nullptr), has_focus(1), explicit_resize(0),
      resize_pending(0), pending_width(0), pending_height(0), pass_key_events_to_parent(0),
      raw_input(raw_input_), cursor_(nullptr), default_cursor(nullptr), saved_cursor_x(0), saved_cursor_y(0),
      show_cursor(0), mouse_focus(1), clip_cursor(0), resizable(1), visible(visible_), border_interactable(1),
      deadlock_detector_paused(0), observer(nullptr), character_listeners(allocator),
      key_down_listeners(allocator), key_up_listeners(allocator), button_down_listeners(allocator),
      button_up_listeners(allocator), raw_motion_listeners(allocator), wheel_listeners(allocator),
      cursor_listeners(allocator), activate_listeners(allocator), pen_pressure_listeners(allocator),
      pen_proximity_listeners(allocator), focus_listeners(allocator), close_listeners(allocator),
      video_started_(start_video()) {
    if (!video_started_) return;
    default_cursor = sdlw::arrow_cursor();
    // The desktop size is known from here on.
    const sdlw::Rect desktop = sdlw::desktop_rect();
    os::set_desktop_size({area_width(desktop), area_height(desktop)});
    os::set_display_refresh_rate(u32(sdlw::display_refresh_rate()));
}

Window::~Window() {
    memory_globals::NewDeleteTrapOff trap; // see start_video
    if (handle) {
        sdlw::set_user_data(handle, nullptr);
        sdlw::discard_messages(handle);
        if (main_window && raw_input) sdlw::register_raw_mouse(handle, false);
        sdlw::destroy_window(handle);
        handle = nullptr;
    }
    if (video_started_) sdlw::quit();
}

void Window::open(const char *title_utf8, i32 x_, i32 y_, u32 width_, u32 height_, u32 style) {
    if (!try_open(title_utf8, x_, y_, width_, height_, style))
        fatal_error("Failed to open window: %s", sdlw::last_error());
}

bool Window::try_open(const char *title_utf8, i32 x_, i32 y_, u32 width_, u32 height_, u32 style) {
    if (!video_started_) return false;
    const sdlw::Rect desktop = sdlw::desktop_rect();
    if (x_ == -1)
        x_ = (area_width(desktop) - i32(width_)) / 2 > 0 ? (area_width(desktop) - i32(width_)) / 2 : 0;
    if (y_ == -1)
        y_ = (area_height(desktop) - i32(height_)) / 2 > 0 ? (area_height(desktop) - i32(height_)) / 2 : 0;
    x = x_;
    y = y_;
    width = width_;
    height = height_;
    if (!style) style = sdlw::WS_OVERLAPPEDWINDOW;

    sdlw::Rect r = sdlw::adjust_window_rect({x, y, x + i32(width), y + i32(height)}, style);
    // Keep the caption reachable: a frame above the desktop moves down.
    if (r.top < desktop.top) {
        r.bottom += desktop.top - r.top;
        r.top = desktop.top;
        y = r.top;
    }
    {
        memory_globals::NewDeleteTrapOff trap; // see start_video
        handle = sdlw::create_window(title_utf8, r, style, window_procedure);
    }
    if (!handle) return false;
    attach();
    return true;
}

void Window::open(sdlw::Hwnd parent_window) {
    parent = parent_window;
    TW_ASSERT(false, "Failed open child window. Error code: %u", ERROR_NOT_SUPPORTED);
}

void Window::attach() {
    sdlw::set_user_data(handle, this);
    if (visible) {
        sdlw::show_window(handle);
        sdlw::set_focus(handle);
    }
    if (main_window && raw_input) sdlw::register_raw_mouse(handle, true);
    // Pen tablets have no library here; the window simply gets no tablet context.
    if (wintab::load()) wintab::open_context(handle);
}

void Window::update() {
    const bool focused = handle && sdlw::focus() == handle;
    const bool active = mouse_focus && focused;
    if (handle) service_cursor(active);
    has_focus = active;
    // The main window keeps the keyboard while it has the focus and a keystroke is taken away, so
    // the system's shortcuts do not see those keys; without the focus they are the system's again.
    if (handle && main_window) sdlw::grab_keyboard(handle, focused && keystrokes::any_disallowed());
    pump_messages();
}

void Window::service_cursor(bool active) {
    const sdlw::Rect client = sdlw::client_rect_on_screen(handle);
    const bool shown = sdlw::cursor_showing();
    if (active) {
        if (clip_cursor)
            sdlw::clip_cursor(handle, &client);
        else
            sdlw::clip_cursor(nullptr, nullptr);
        i32 cx, cy;
        sdlw::cursor_position(&cx, &cy);
        if (!show_cursor && point_in_rect(client, cx, cy))
            sdlw::set_cursor_position((client.left + client.right) / 2, (client.top + client.bottom) / 2);
        if (shown != bool(show_cursor)) drive_display_count(show_cursor);
    } else if (!shown) {
        drive_display_count(true);
    }
}

void Window::pump_messages() {
    sdlw::Message m;
    for (u32 i = 0; i < MAX_MESSAGES_PER_UPDATE; ++i) {
        if (!sdlw::peek_message(&m, pump_own_messages ? handle : nullptr, true)) break;
        sdlw::dispatch_message(m);
    }
}

void Window::set_size(u32 width_, u32 height_, const sdlw::Rect *area, bool borderless) {
    const sdlw::Rect a = area ? *area : sdlw::desktop_rect();
    width = width_;
    height = height_;
    const i32 aw = area_width(a) < 0 ? -area_width(a) : area_width(a);
    const i32 ah = area_height(a) < 0 ? -area_height(a) : area_height(a);
    x = (aw - i32(width)) / 2 + a.left;
    y = (ah - i32(height)) / 2 + a.top;
    if (!handle) return;
    sdlw::Rect r = sdlw::adjust_window_rect({x, y, x + i32(width), y + i32(height)}, sdlw::style(handle));
    if (r.top < a.top) {
        r.bottom += a.top - r.top;
        r.top = a.top;
    }
    sdlw::set_client_rect(handle, r, true);
    // The window manager draws the frame around the client area, so the client area is where it
    // was placed (whether or not `borderless`).
    const sdlw::Rect client = sdlw::client_rect_on_screen(handle);
    x = client.left;
    y = client.top;
    width = u32(area_width(client));
    height = u32(area_height(client));
}

void Window::set_title(const char *title_utf8) {
    if (handle) sdlw::set_title(handle, title_utf8);
}

void Window::set_focus() {
    if (handle) sdlw::set_focus(handle);
}

void Window::set_popup_style(bool popup) {
    if (handle) sdlw::set_style(handle, popup ? sdlw::WS_POPUP : sdlw::WS_OVERLAPPEDWINDOW);
}

bool Window::is_minimized() const {
    return handle && sdlw::is_minimized(handle);
}

void Window::minimize() {
    if (handle) sdlw::minimize_window(handle);
}

void Window::restore() {
    if (handle) sdlw::restore_window(handle);
}

void Window::maximize() {
    if (handle) sdlw::maximize_window(handle);
}

void Window::set_show_cursor(bool show) {
    if (bool(show_cursor) == show) return;
    show_cursor = show;
    if (!handle) return;
    i32 cx, cy;
    sdlw::cursor_position(&cx, &cy);
    const sdlw::Rect r = sdlw::client_rect_on_screen(handle);
    if (!show) {
        saved_cursor_x = cx - r.left;
        saved_cursor_y = cy - r.top;
    }
    // Showing it again brings it back where it was hidden; `update` sees to the display count.
    if (!sdlw::cursor_showing()) sdlw::set_cursor_position(r.left + saved_cursor_x, r.top + saved_cursor_y);
}

void Window::set_cursor_position(float u, float v) {
    if (!handle) return;
    const sdlw::Rect r = sdlw::client_rect_on_screen(handle);
    const float sx = float(r.left) + u * float(r.right - r.left);
    const float sy = float(r.bottom) + v * float(r.top - r.bottom);
    sdlw::set_cursor_position(i32(sx + 0.5f), i32(sy + 0.5f));
}

void Window::request_close() {
    bool allow = true;
    for (const Listener<CloseFunction> &l : close_listeners)
        l.function(l.context, &allow);
    if (allow) closing = 1;
}

void Window::resize(u32 width_, u32 height_) {
    width = width_;
    height = height_;
    if (observer) observer->on_resize(*this, width, height);
}

void Window::trigger_resize() {
    if (resize_pending && (pending_width != width || pending_height != height))
        resize(pending_width, pending_height);
    resize_pending = explicit_resize;
}

void Window::set_client_size(u32 width_, u32 height_) {
    if (handle) {
        const sdlw::Rect r = sdlw::client_rect_on_screen(handle);
        sdlw::set_client_rect(handle, {r.left, r.top, r.left + i32(width_), r.top + i32(height_)}, false);
    }
    resize(width_, height_);
}

void Window::flash(bool start) {
    if (handle) sdlw::flash_window(handle, start);
}

void Window::set_foreground() {
    if (handle) sdlw::raise_window(handle);
}

void Window::set_resizable(bool value) {
    if (!main_window) return;
    resizable = value;
    if (handle) sdlw::set_resizable(handle, value && (sdlw::style(handle) & sdlw::WS_THICKFRAME));
}

void Window::set_ime_enabled(bool enabled) {
    if (handle) sdlw::set_ime_enabled(handle, enabled);
}

void Window::set_explicit_resize(bool value) {
    explicit_resize = value;
    if (!value) return;
    resize_pending = 1;
    pending_width = width;
    pending_height = height;
}

void Window::set_clip_cursor(bool value) {
    clip_cursor = value;
    if (!value) sdlw::clip_cursor(nullptr, nullptr);
}

void Window::on_activate(bool active) {
    logging::log(LOG_INFO, "Window", active ? "Window => active" : "Window => inactive");
    if (observer) observer->on_activate(*this, active);
    for (const Listener<BoolFunction> &l : activate_listeners)
        l.function(l.context, active);
}

void Window::set_keystroke_enabled(u32 keystroke, bool enabled) {
    keystrokes::set_enabled(keystroke, enabled);
}
bool Window::keystroke_enabled(u32 keystroke) {
    return keystrokes::enabled(keystroke);
}

} // namespace tarrowen::win32

#if TW_ADDRESS_SANITIZER
// SDL's X11 driver talks to the session bus, whose library keeps its connection data for the
// life of the process; that is not a leak of ours. Every program with a window links this file.
// The Direct3D 12 executable's GPU libraries (vkd3d, the Vulkan driver and its LLVM) keep
// process-wide caches the same way. The render device lives in the engine's own heap, which the
// leak checker does not scan: after a crash (no teardown) what it holds would look unreferenced.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libvkd3d\nleak:libvulkan_lvp.so\nleak:libLLVM\n"
           "leak:tarrowen::D3D12RenderDevice::\n";
}
#endif
