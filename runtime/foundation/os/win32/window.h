#pragma once

#include "foundation/collection/array.h"
#include "sdlw/cursor.h"
#include "sdlw/messages.h"

namespace tarrowen::win32 {

class Window;

// Told of size and activation changes; the render interface installs itself here.
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    virtual void on_resize(Window &window, u32 width, u32 height) = 0;
    virtual void on_activate(Window &window, bool active) = 0;
};

// The keystrokes the game may take away from the system while the main window has the focus.
enum Keystroke : u32 {
    KEYSTROKE_WINDOWS = 0,
    KEYSTROKE_ALT_TAB,
    KEYSTROKE_ALT_ENTER,
    KEYSTROKE_ALT_F4,
    KEYSTROKE_COUNT
};

// Mouse button indices of the button listeners: 0 left, 1 right, 2 middle, 3 and 4 the extra
// buttons; 5 to 9 the double-clicks of the same five.
enum : u32 { DOUBLE_CLICK_BUTTON_OFFSET = 5 };

template <typename Function> struct Listener {
    void *context;
    Function function;
};

// The engine's operating-system window: the main game window (or a window a script opens). It
// pumps its messages once per frame, keeps the cursor hidden, clipped or centred as the game asks
// while it has the focus, and turns keyboard, mouse, activation and close messages into calls of
// its listener lists. It knows nothing of input devices: the application connects the lists.
// Main thread only.
class Window {
public:
    using CharacterFunction = void (*)(void *context, u32 character);
    using KeyDownFunction = void (*)(void *context, u32 virtual_key, u16 repeat_count, u8 scan_code,
                                     bool extended, bool previously_down);
    using KeyUpFunction = void (*)(void *context, u32 virtual_key, u8 scan_code, bool extended);
    using ButtonFunction = void (*)(void *context, u32 button);
    using VectorFunction = void (*)(void *context, const float (&value)[3]);
    using CursorFunction = void (*)(void *context, i32 x, i32 y);
    using BoolFunction = void (*)(void *context, bool value);
    using PressureFunction = void (*)(void *context, float pressure);
    using FocusFunction = void (*)(void *context);
    using CloseFunction = void (*)(void *context, bool *allow);

    // The listener arrays come from `allocator`. A main window turns the accessibility shortcut
    // keys off while it lives (nothing to do here: the system has none the game could trip).
    Window(Allocator &allocator, bool main_window, bool visible, bool pump_own_messages, bool raw_input);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Opens a top-level window; a style of 0 is WS_OVERLAPPEDWINDOW. x or y of -1 centres the
    // window on the desktop. Without video or a window this is fatal: "Failed to open window: %s".
    void open(const char *title_utf8, i32 x, i32 y, u32 width, u32 height, u32 style);
    // As `open`, but a window that cannot be made is a false result (a script's extra window).
    bool try_open(const char *title_utf8, i32 x, i32 y, u32 width, u32 height, u32 style);
    // Opens a child window inside a window of another program: not available here, always fatal
    // ("Failed open child window. Error code: %u").
    void open(sdlw::Hwnd parent);

    // Focus and cursor service, then the message pump.
    void update();
    // Places a client area of the size centred on `area` (the desktop when null).
    void set_size(u32 width, u32 height, const sdlw::Rect *area, bool borderless);
    void set_title(const char *title_utf8);
    // The renderer's display operations: keyboard focus, frame style (pop-up: no frame; else the
    // overlapped frame), show state.
    void set_focus();
    void set_popup_style(bool popup);
    bool is_minimized() const;
    void minimize();
    void restore();
    void maximize();
    // Repaints every window; the window system repaints by itself, so there is nothing to do.
    static void invalidate_all() {}
    void set_show_cursor(bool show);
    // The cursor to the point of the client area at fractions (u, v); v = 0 is the bottom edge.
    void set_cursor_position(float u, float v);
    // Asks the close listeners; `closing` becomes true unless one refuses.
    void request_close();
    // Stores the client size and tells the observer.
    void resize(u32 width, u32 height);
    // Applies the size recorded while a resize is pending when it differs (the script's trigger
    // under `explicit_resize`); resizes stay deferred only under `explicit_resize`.
    void trigger_resize();
    // The client area to this size on screen, at the same top-left corner, then `resize`.
    void set_client_size(u32 width, u32 height);
    // Caption and task-bar flashing until the window is focused, or stopped.
    void flash(bool start);
    void set_foreground();
    // Only a window of the main class takes the flag; its frame follows at once.
    void set_resizable(bool value);
    void set_ime_enabled(bool enabled);
    void set_explicit_resize(bool value);
    void set_clip_cursor(bool value);
    void set_cursor(sdlw::Cursor cursor) { cursor_ = cursor; }
    sdlw::Cursor cursor() const { return cursor_; }

    // Process-wide: allows or disallows one of the four keystrokes; other values change nothing.
    static void set_keystroke_enabled(u32 keystroke, bool enabled);
    static bool keystroke_enabled(u32 keystroke);

    // The window procedure of every window; public for tests that send messages directly.
    static i64 window_procedure(sdlw::Hwnd handle, u32 code, u64 wparam, i64 lparam);

    template <typename F> static void add_listener(Array<Listener<F>> &list, void *context, F function) {
        list.push_back({context, function});
    }
    // Removes the first entry with this context and function.
    template <typename F> static void remove_listener(Array<Listener<F>> &list, void *context, F function) {
        for (u32 i = 0; i < list.size(); ++i)
            if (list[i].context == context && list[i].function == function) {
                for (u32 j = i; j + 1 < list.size(); ++j)
                    list[j] = list[j + 1];
                list.pop_back();
                return;
            }
    }

    u8 main_window;
    u8 pump_own_messages;
    u32 width, height;
    i32 x, y;
    u8 closing;
    u8 fullscreen; // its swap chain is fullscreen
    sdlw::Hwnd parent;
    sdlw::Hwnd handle;
    u8 has_focus;
    u8 explicit_resize;
    u8 resize_pending;
    u32 pending_width, pending_height;
    u8 pass_key_events_to_parent;
    u8 raw_input;
    sdlw::Cursor cursor_;
    sdlw::Cursor default_cursor;
    i32 saved_cursor_x, saved_cursor_y;
    u8 show_cursor;
    u8 mouse_focus;
    u8 clip_cursor;
    u8 resizable;
    u8 visible;
    u8 border_interactable;
    u8 deadlock_detector_paused;
    WindowObserver *observer;

    Array<Listener<CharacterFunction>> character_listeners;
    Array<Listener<KeyDownFunction>> key_down_listeners;
    Array<Listener<KeyUpFunction>> key_up_listeners;
    Array<Listener<ButtonFunction>> button_down_listeners;
    Array<Listener<ButtonFunction>> button_up_listeners;
    Array<Listener<VectorFunction>> raw_motion_listeners;
    Array<Listener<VectorFunction>> wheel_listeners;
    Array<Listener<CursorFunction>> cursor_listeners;
    Array<Listener<BoolFunction>> activate_listeners;
    Array<Listener<PressureFunction>> pen_pressure_listeners;
    Array<Listener<BoolFunction>> pen_proximity_listeners;
    Array<Listener<FocusFunction>> focus_listeners;
    Array<Listener<CloseFunction>> close_listeners;

private:
    void attach();
    void on_activate(bool active);
    i64 handle_message(u32 code, u64 wparam, i64 lparam);
    void key_down(u64 wparam, i64 lparam);
    void key_up(u64 wparam, i64 lparam);
    void button(bool down, u32 index);
    void pump_messages();
    void service_cursor(bool active);

    bool video_started_; // this window holds one start of the video layer
};

} // namespace tarrowen::win32
