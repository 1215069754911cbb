/*
 * Gives scripts the application's windows. Most functions start with `target`, which takes an
 * optional window handle in first place and otherwise falls back to the first window, and so also
 * fixes where the remaining arguments begin. Handles hold a bare address, which `get_window`
 * compares with the open windows before use. Setters check their arguments first and then do
 * nothing if there is no window. The functions are registered in three groups under one module
 * name.
 */
#include "application/script/interface/if_window.h"

#include "application/application/application.h"
#include "application/rendering/render_interface.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/mouse_cursor.h"
#include "foundation/os/win32/window.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_types.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::script_interface_window {

namespace {

const char *const WINDOW = "Window";

Application &app() {
    return *script_interface_application::application();
}

// The window a function acts on and the position of its first own argument: a Window handle in
// first place is taken, otherwise the application's first window (none without graphics).
struct Target {
    win32::Window *window;
    int next;
};

bool is_window_handle(lua_State *L, int i) {
    return is_script_udata(L, i, WINDOW);
}

Target target(lua_State *L) {
    // Allows two forms of a call: `set_title(window, "A")` finds the title at 2, and
    // `set_title("A")` at 1. A handle to a closed window raises an error in `get_window` and does
    // not fall back to the first window.
    if (is_window_handle(L, 1)) {
        LuaStack s = stack_of(L);
        return {get_window(s, 1), 2};
    }
    const Array<win32::Window *> &windows = app().windows;
    return {windows.empty() ? nullptr : windows[0], 1};
}

bool check_bool(lua_State *L, int i) {
    // `lua_toboolean` alone would take nil as false and a number as true; the type check refuses
    // both.
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

int push_bool(lua_State *L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int size(lua_State *L) {
    const Target t = target(L);
    // Returns no values at all, so a script sees nil for both sizes.
    if (!t.window) return 0;
    // What the window system has, not what was last asked for.
    i32 w = i32(t.window->width), h = i32(t.window->height);
    // The stored size serves when there is no system window. Otherwise the client rectangle
    // counts: left 100 and right 1380 give a width of 1280.
    if (t.window->handle) {
        const sdlw::Rect r = sdlw::client_rect_on_screen(t.window->handle);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    lua_pushinteger(L, w);
    lua_pushinteger(L, h);
    return 2;
}

int position(lua_State *L) {
    const Target t = target(L);
    if (!t.window) return 0;
    // Unlike `size`, this reports the position stored in the window object and does not ask the
    // window system.
    lua_pushinteger(L, t.window->x);
    lua_pushinteger(L, t.window->y);
    return 2;
}

// The getters that answer false without a window.
int mouse_focus(lua_State *L) {
    const Target t = target(L);
    return push_bool(L, t.window && t.window->mouse_focus);
}
int show_cursor(lua_State *L) {
    const Target t = target(L);
    return push_bool(L, t.window && t.window->show_cursor);
}
int has_focus(lua_State *L) {
    const Target t = target(L);
    // The handle is tested first: with no focused window and no handle, two nulls would compare
    // equal.
    return push_bool(L, t.window && t.window->handle && sdlw::focus() == t.window->handle);
}
int is_closing(lua_State *L) {
    const Target t = target(L);
    return push_bool(L, t.window && t.window->closing);
}
int clip_cursor(lua_State *L) {
    const Target t = target(L);
    // Without a window the answer is true, unlike the getters around it.
    return push_bool(L, !t.window || t.window->clip_cursor);
}
int is_resizable(lua_State *L) {
    const Target t = target(L);
    // Returns nothing without a window, so scripts can tell "no window" (nil) from false.
    return t.window ? push_bool(L, t.window->resizable) : 0;
}
int is_border_interactable(lua_State *L) {
    const Target t = target(L);
    return t.window ? push_bool(L, t.window->border_interactable) : 0;
}

int set_mouse_focus(lua_State *L) {
    const Target t = target(L);
    // The argument is checked before the window, so a wrong type is an error even when there is
    // nothing to set.
    const bool value = check_bool(L, t.next);
    if (t.window) t.window->mouse_focus = value;
    return 0;
}
int set_show_cursor(lua_State *L) {
    const Target t = target(L);
    const bool value = check_bool(L, t.next);
    if (t.window) t.window->set_show_cursor(value);
    return 0;
}
int set_clip_cursor(lua_State *L) {
    const Target t = target(L);
    const bool value = check_bool(L, t.next);
    if (t.window) t.window->set_clip_cursor(value);
    return 0;
}
int set_resizable(lua_State *L) {
    const Target t = target(L);
    const bool value = check_bool(L, t.next);
    if (t.window) t.window->set_resizable(value);
    return 0;
}
int set_border_interactable(lua_State *L) {
    const Target t = target(L);
    const bool value = check_bool(L, t.next);
    // The same flag is written by `set_in_mission_state`; the last call wins.
    if (t.window) t.window->border_interactable = value;
    return 0;
}

int set_focus(lua_State *L) {
    const Target t = target(L);
    if (t.window) t.window->set_focus();
    return 0;
}
int minimize(lua_State *L) {
    const Target t = target(L);
    if (t.window) t.window->minimize();
    return 0;
}
int set_foreground(lua_State *L) {
    const Target t = target(L);
    if (t.window) t.window->set_foreground();
    return 0;
}
int trigger_resize(lua_State *L) {
    const Target t = target(L);
    if (t.window) t.window->trigger_resize();
    return 0;
}
int close(lua_State *L) {
    const Target t = target(L);
    // Once the application no longer lists the window, `get_window` refuses the handles to it that
    // scripts still hold.
    if (t.window) app().destroy_window(t.window);
    return 0;
}

int set_title(lua_State *L) {
    const Target t = target(L);
    const char *title = luaL_checkstring(L, t.next);
    if (t.window) t.window->set_title(title);
    return 0;
}

int set_cursor(lua_State *L) {
    const Target t = target(L);
    const char *name = luaL_checkstring(L, t.next);
    if (!t.window) return 0;
    // Stays null for an empty name, which skips the resource lookup.
    sdlw::Cursor cursor = nullptr;
    if (*name) {
        ResourceManager *resources = app().resource_manager;
        const MouseCursor *resource = resources ? static_cast<const MouseCursor *>(resources->find(
                                                      IdString64("mouse_cursor"), IdString64(name)))
                                                : nullptr;
        // Raised before the window changes, so the former cursor remains after a failed lookup.
        if (!resource) return luaL_error(L, "Mouse cursor not loaded: %s", name);
        // Where the display makes no cursors the resource holds none: the arrow stays.
        cursor = resource->cursor;
    }
    t.window->set_cursor(cursor);
    // Windows asks for the cursor when the mouse moves; sending the message now shows the new one
    // without waiting for that.
    if (t.window->handle)
        sdlw::send_message(t.window->handle, sdlw::WM_SETCURSOR, reinterpret_cast<u64>(t.window->handle),
                           sdlw::HTCLIENT);
    return 0;
}

int set_cursor_position(lua_State *L) {
    const Target t = target(L);
    LuaStack s = stack_of(L);
    const Vector3 p = *s.get_vector3(t.next);
    // The vector's z is not used.
    if (t.window) t.window->set_cursor_position(p.x, p.y);
    return 0;
}

// A window's back buffer is a texture of its size: one the device cannot make ends the engine.
void check_window_size(lua_State *L, const char *function, double width, double height) {
    const double most = RENDER_DEVICE_MAX_TEXTURE_SIDE;
    // Sides equal to the limit pass. The sizes come as doubles, so large script integers are
    // compared before any narrowing to 32 bits.
    if (width > most || height > most)
        luaL_error(L, "Window.%s: a window of %.0f x %.0f pixels; the render device makes sides up to %u",
                   function, width, height, u32(RENDER_DEVICE_MAX_TEXTURE_SIDE));
}

int set_resolution(lua_State *L) {
    const Target t = target(L);
    const lua_Integer width = luaL_checkinteger(L, t.next);
    const lua_Integer height = luaL_checkinteger(L, t.next + 1);
    // Done before the window is looked at, so an oversized request is an error even without a
    // window or with one that cannot be resized.
    check_window_size(L, "set_resolution", double(width), double(height));
    // Zero and negative sizes are ignored without an error, as is a window that is not resizable.
    if (!t.window || width < 1 || height < 1 || !t.window->resizable) return 0;
    // An unchanged size is not sent on to the window.
    if (u32(width) != t.window->width || u32(height) != t.window->height)
        t.window->set_client_size(u32(width), u32(height));
    return 0;
}

int flash_window(lua_State *L) {
    const Target t = target(L);
    // The argument right after the window is not read.
    const char *mode = luaL_checkstring(L, t.next + 1);
    const bool start = strcmp(mode, "start") == 0;
    // Anything but the exact words "start" and "stop" is an error, whether or not there is a
    // window.
    if (!start && strcmp(mode, "stop") != 0) return luaL_error(L, "flash_window called with wrong mode");
    if (t.window) t.window->flash(start);
    return 0;
}

// A field of the options table of the expected type, else the default.
const char *string_field(lua_State *L, const char *name, const char *fallback) {
    // These helpers read the table at stack index 1, so they must be called with the options as
    // first argument. Each pops what it pushed and leaves the stack as it was.
    lua_getfield(L, 1, name);
    // The exact type test means a number is not accepted as text, and `lua_tostring` has nothing
    // to convert in place.
    const char *value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : fallback;
    lua_pop(L, 1); // the table keeps the string alive
    return value;
}

float number_field(lua_State *L, const char *name, float fallback) {
    lua_getfield(L, 1, name);
    float value = fallback;
    if (lua_type(L, -1) == LUA_TNUMBER) {
        LuaStack s = stack_of(L);
        value = s.get_float(-1);
    }
    lua_pop(L, 1);
    return value;
}

bool bool_field(lua_State *L, const char *name, bool fallback) {
    lua_getfield(L, 1, name);
    // An explicit false counts as given; the default serves for nil and for other types.
    const bool value = lua_type(L, -1) == LUA_TBOOLEAN ? lua_toboolean(L, -1) != 0 : fallback;
    lua_pop(L, 1);
    return value;
}

// A size or position from a float: truncated, and 0 for what a window cannot have.
i32 truncated(float v) {
    // Converting a float outside the range of i32 is undefined, hence the test first. 2147483520
    // is the largest float below 2^31. NaN fails both comparisons and gives 0; 1279.9 gives 1279.
    return v > -2147483520.0f && v < 2147483520.0f ? i32(v) : 0;
}

int open(lua_State *L) {
    // Any other first argument counts as no options, and all the defaults apply.
    const bool options = lua_type(L, 1) == LUA_TTABLE;
    const char *title = options ? string_field(L, "title", "Untitled") : "Untitled";
    const i32 x = truncated(options ? number_field(L, "x", 100.0f) : 100.0f);
    const i32 y = truncated(options ? number_field(L, "y", 100.0f) : 100.0f);
    const i32 width = truncated(options ? number_field(L, "width", 1280.0f) : 1280.0f);
    const i32 height = truncated(options ? number_field(L, "height", 720.0f) : 720.0f);
    const float parent = options ? number_field(L, "parent", 0.0f) : 0.0f;
    // Applies to both branches, although the size is used only when a new window is created.
    check_window_size(L, "open", double(width), double(height));
    win32::Window *window = nullptr;
    if (parent != 0.0f) {
        // Wraps an existing system window given by its handle; title, position and size are not
        // used. A nonzero parent means the options table was there, so its fields can be read
        // without another test.
        window = app().create_window_from_handle(u64(parent));
        if (window) {
            window->set_explicit_resize(bool_field(L, "explicit_resize", false));
            window->pass_key_events_to_parent = bool_field(L, "pass_key_events_to_parent", false);
        }
    } else {
        const bool main_class = options && bool_field(L, "main_window", false);
        const bool visible = !options || bool_field(L, "visible", true);
        // A size without area, including one that `truncated` turned into 0, creates no window and
        // the script gets nil.
        if (width > 0 && height > 0)
            window = app().create_window(title, x, y, u32(width), u32(height), main_class, visible);
    }
    if (!window) {
        lua_pushnil(L);
        return 1;
    }
    // The script receives the address under the "Window" type, which `is_window_handle` recognises
    // and `get_window` checks later.
    push_userdata(L, window, WINDOW);
    return 1;
}

int set_keystroke_enabled(lua_State *L) {
    // The setting is static and belongs to no single window. A handle is merely skipped and not
    // resolved, so even one to a closed window is accepted here.
    const int next = is_window_handle(L, 1) ? 2 : 1;
    const lua_Integer keystroke = luaL_checkinteger(L, next);
    const bool enabled = check_bool(L, next + 1);
    // An unknown keystroke number is ignored, though both arguments are still checked for type.
    if (keystroke >= 0 && keystroke < win32::KEYSTROKE_COUNT)
        win32::Window::set_keystroke_enabled(u32(keystroke), enabled);
    return 0;
}

int set_ime_enabled(lua_State *L) {
    const Target t = target(L);
    const bool enabled = check_bool(L, t.next);
    if (t.window) t.window->set_ime_enabled(enabled);
    return 0;
}

// The split into three tables lets the callers of the register functions add each group at a point
// of their choosing; all of them end up in the same module.
const ScriptFunction first[] = {
    {"size", size},
    {"mouse_focus", mouse_focus},
    {"set_mouse_focus", set_mouse_focus},
    {"set_focus", set_focus},
    {"has_focus", has_focus},
    {"set_title", set_title},
    {"set_cursor", set_cursor},
    {"show_cursor", show_cursor},
    {"set_show_cursor", set_show_cursor},
    {"clip_cursor", clip_cursor},
    {"set_clip_cursor", set_clip_cursor},
    {"set_cursor_position", set_cursor_position},
    {"is_resizable", is_resizable},
    {"set_resizable", set_resizable},
    {"set_border_interactable", set_border_interactable},
    {"is_border_interactable", is_border_interactable},
    {"set_resolution", set_resolution},
    {"flash_window", flash_window},
};

const ScriptFunction second[] = {
    {"position", position},     {"minimize", minimize}, {"open", open},
    {"is_closing", is_closing}, {"close", close},       {"trigger_resize", trigger_resize},
};

const ScriptFunction third[] = {
    {"set_keystroke_enabled", set_keystroke_enabled},
    {"set_ime_enabled", set_ime_enabled},
    {"set_foreground", set_foreground},
};

} // namespace

win32::Window *get_window(LuaStack &s, int i) {
    win32::Window *window = static_cast<win32::Window *>(s.get_userdata(i, WINDOW));
    // The address is only compared until it is known to be an open window.
    if (!app().has_window(window)) luaL_error(s.L, "Accessing a closed window.");
    return window;
}

void register_first(LuaEnvironment &env) {
    register_functions(env, WINDOW, first);
}
void register_second(LuaEnvironment &env) {
    register_functions(env, WINDOW, second);
}
void register_third(LuaEnvironment &env) {
    register_functions(env, WINDOW, third);
}

int resolution(lua_State *L) {
    const Target t = target(L);
    Application &a = app();
    // The answer when nothing is rendered or there is no window, so scripts always get two usable
    // numbers.
    double w = 1280.0, h = 720.0;
    if (a.render_interface && a.render_interface->rendering() && t.window) {
        // Sides are at least 8: a window of width 0 reports 8, which keeps script code from
        // dividing by zero.
        w = t.window->width > 8 ? double(t.window->width) : 8.0;
        h = t.window->height > 8 ? double(t.window->height) : 8.0;
    }
    lua_pushnumber(L, w);
    lua_pushnumber(L, h);
    return 2;
}

int is_fullscreen(lua_State *L) {
    const Target t = target(L);
    Application &a = app();
    // An error and not false: without rendering the question has no answer. With rendering but no
    // window the answer is false.
    if (!a.render_interface || !a.render_interface->rendering())
        return luaL_error(L, "This applications render interface is not renderable");
    return push_bool(L, t.window && t.window->fullscreen);
}

int set_in_mission_state(lua_State *L) {
    const Target t = target(L);
    const bool in_mission = check_bool(L, t.next);
    // The flag is inverted: in a mission the border stops being interactable, and leaving it turns
    // it on again, whatever `set_border_interactable` had set before.
    if (t.window) t.window->border_interactable = !in_mission;
    return 0;
}

} // namespace tarrowen::script_interface_window
