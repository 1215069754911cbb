#pragma once

#include "foundation/types.h"

// The in-game debug GUI's two process-wide switches, written by the script module and read by the
// window procedure, the frame and the render interface. Main thread only.
namespace tarrowen::debug_gui {

enum InputSystem : u32 { MOUSE = 1, KEYBOARD = 2, GAMEPAD = 4 };

// While set, windows hand their messages to the debug GUI first and the GUI is drawn.
inline bool active = false;
// The input systems that feed the debug GUI.
inline u32 input_mask = 255;

} // namespace tarrowen::debug_gui
