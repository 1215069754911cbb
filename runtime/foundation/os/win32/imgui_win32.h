#pragma once

#include "foundation/types.h"
#include "sdlw/messages.h"

// The debug GUI's platform binding: feeds the current Dear ImGui context from the window's
// messages and gives it the display size, time step and modifier keys each frame. Without a
// current context every call does nothing.
namespace tarrowen::imgui_win32 {

// Binds the window; keyboard navigation keys are mapped to virtual keys.
bool init(sdlw::Hwnd window);
void shutdown();
// Display size, time since the previous frame, modifiers, and the cursor when the GUI moves it.
void new_frame();
// Clears the input of the systems that `debug_gui::input_mask` turned off: without MOUSE the
// position, held buttons, vertical wheel, motion, click positions and click/release flags; without
// KEYBOARD the held keys and the typed characters. The frame calls it after starting a GUI frame.
void apply_input_mask();
// Updates the context's input record from one message; the result means nothing to the window.
i64 handle_message(sdlw::Hwnd window, u32 code, u64 wparam, i64 lparam);

} // namespace tarrowen::imgui_win32
