/*
 * Turns window messages into the input fields of the current Dear ImGui context and supplies the
 * values ImGui expects from a platform each frame. handle_message records buttons, cursor, wheel,
 * held keys and characters as they arrive; new_frame later derives the modifiers from the held
 * keys and adds display size and time step. init has to run first, since new_frame returns early
 * until a window is bound. KeysDown is indexed by Windows virtual key, and the key map, the
 * messages and the modifiers all rely on that.
 */
#include "foundation/os/win32/imgui_win32.h"

#include "foundation/os/clock.h"
#include "foundation/os/win32/debug_gui_switches.h"
#include "sdlw/cursor.h"
#include "sdlw/window.h"

#include <cfloat>
#include <imgui.h>

namespace tarrowen::imgui_win32 {

namespace {

// Null before init and after shutdown, which makes new_frame do nothing; handle_message does not
// look at it.
sdlw::Hwnd bound_window = nullptr;
u64 last_counter = 0;

void set_mouse_position(i64 lparam) {
    ImGui::GetIO().MousePos = ImVec2(float(sdlw::low_word(u64(lparam))), float(sdlw::high_word(u64(lparam))));
}

void set_button(u32 button, bool down, i64 lparam) {
    ImGuiIO &io = ImGui::GetIO();
    set_mouse_position(lparam);
    io.MouseDown[button] = down;
}

// The high word of wparam names the extra button: XBUTTON1 gives ImGui button 3, and any other
// value gives 4.
u32 extra_button(u64 wparam) {
    return u16(wparam >> 16) == sdlw::XBUTTON1 ? 3 : 4;
}

} // namespace

bool init(sdlw::Hwnd window) {
    if (!ImGui::GetCurrentContext()) return false;
    bound_window = window;
    // Starting the clock here makes the first new_frame measure from init instead of from counter
    // zero.
    last_counter = os::performance_counter();
    ImGuiIO &io = ImGui::GetIO();
    io.BackendPlatformName = "imgui_win32";
    io.BackendFlags |= ImGuiBackendFlags_HasSetMousePos;
    // Each value is an index into KeysDown, which handle_message fills by virtual key, so both
    // must use the same numbering.
    io.KeyMap[ImGuiKey_Tab] = sdlw::VK_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = sdlw::VK_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = sdlw::VK_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = sdlw::VK_UP;
    io.KeyMap[ImGuiKey_DownArrow] = sdlw::VK_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = sdlw::VK_PRIOR;
    io.KeyMap[ImGuiKey_PageDown] = sdlw::VK_NEXT;
    io.KeyMap[ImGuiKey_Home] = sdlw::VK_HOME;
    io.KeyMap[ImGuiKey_End] = sdlw::VK_END;
    io.KeyMap[ImGuiKey_Insert] = sdlw::VK_INSERT;
    io.KeyMap[ImGuiKey_Delete] = sdlw::VK_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = sdlw::VK_BACK;
    io.KeyMap[ImGuiKey_Space] = sdlw::VK_SPACE;
    io.KeyMap[ImGuiKey_Enter] = sdlw::VK_RETURN;
    io.KeyMap[ImGuiKey_Escape] = sdlw::VK_ESCAPE;
    // Windows reports one virtual key for both Enter keys, so both ImGui keys read the same slot.
    io.KeyMap[ImGuiKey_KeyPadEnter] = sdlw::VK_RETURN;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    return true;
}

void shutdown() {
    bound_window = nullptr;
}

void new_frame() {
    if (!ImGui::GetCurrentContext() || !bound_window || !sdlw::is_window(bound_window)) return;
    ImGuiIO &io = ImGui::GetIO();
    const sdlw::Rect client = sdlw::client_rect_on_screen(bound_window);
    io.DisplaySize = ImVec2(float(client.right - client.left), float(client.bottom - client.top));

    const u64 now = os::performance_counter();
    const float step = float(double(now - last_counter) / double(os::performance_frequency()));
    // ImGui needs a positive step, so two calls on the same counter value give 1/60 s. At a
    // frequency of 10,000,000, a gap of 200,000 ticks gives 0.02 s.
    io.DeltaTime = step > 0.0f ? step : 1.0f / 60.0f;
    last_counter = now;

    io.KeyCtrl = io.KeysDown[sdlw::VK_CONTROL];
    io.KeyShift = io.KeysDown[sdlw::VK_SHIFT];
    io.KeyAlt = io.KeysDown[sdlw::VK_MENU];
    io.KeySuper = io.KeysDown[sdlw::VK_LWIN] || io.KeysDown[sdlw::VK_RWIN];

    // MousePos is relative to the client area, so the area's screen origin is added: 100 with a
    // left edge at 300 sets 400. Without focus the cursor is left alone.
    if (io.WantSetMousePos && sdlw::focus() == bound_window)
        sdlw::set_cursor_position(client.left + i32(io.MousePos.x), client.top + i32(io.MousePos.y));
}

void apply_input_mask() {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO &io = ImGui::GetIO();
    if (!(debug_gui::input_mask & debug_gui::MOUSE)) {
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        io.MouseWheel = 0.0f;
        io.MouseDelta = ImVec2(0.0f, 0.0f);
        for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
            // ImGui works out the click and release flags when its frame starts, so clearing
            // MouseDown alone would leave this frame's clicks in place.
            io.MouseDown[i] = false;
            io.MouseClickedPos[i] = ImVec2(0.0f, 0.0f);
            io.MouseClicked[i] = false;
            io.MouseReleased[i] = false;
        }
    }
    if (!(debug_gui::input_mask & debug_gui::KEYBOARD)) {
        for (bool &down : io.KeysDown)
            down = false;
        io.ClearInputCharacters();
    }
}

i64 handle_message(sdlw::Hwnd, u32 code, u64 wparam, i64 lparam) {
    if (!ImGui::GetCurrentContext()) return 0;
    ImGuiIO &io = ImGui::GetIO();
    using namespace sdlw;
    switch (code) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        set_button(0, true, lparam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        set_button(1, true, lparam);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        set_button(2, true, lparam);
        return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        set_button(extra_button(wparam), true, lparam);
        return 1;
    case WM_LBUTTONUP:
        set_button(0, false, lparam);
        return 0;
    case WM_RBUTTONUP:
        set_button(1, false, lparam);
        return 0;
    case WM_MBUTTONUP:
        set_button(2, false, lparam);
        return 0;
    case WM_XBUTTONUP:
        set_button(extra_button(wparam), false, lparam);
        return 1;
    case WM_MOUSEMOVE:
        set_mouse_position(lparam);
        return 0;
    case WM_MOUSEWHEEL:
        io.MouseWheel += float(high_word(wparam)) / 120.0f;
        return 0;
    case WM_MOUSEHWHEEL:
        io.MouseWheelH += float(high_word(wparam)) / 120.0f;
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Virtual keys fit in one byte; the test keeps larger values from indexing KeysDown.
        if (wparam < 256) io.KeysDown[wparam] = true;
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wparam < 256) io.KeysDown[wparam] = false;
        return 0;
    case WM_KILLFOCUS:
        // Keys released elsewhere would stay held.
        for (bool &down : io.KeysDown)
            down = false;
        return 0;
    case WM_CHAR:
        // Zero and values past the last Unicode code point, 0x10FFFF, are dropped.
        if (wparam > 0 && wparam < 0x110000) io.AddInputCharacter(u32(wparam));
        return 0;
    default:
        return 0;
    }
}

} // namespace tarrowen::imgui_win32
