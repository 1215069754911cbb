#pragma once

union SDL_Event;

namespace sdlw {

// Turns one SDL event into the messages the window would have received, and posts them to the
// event's window (events of windows that are not ours are dropped):
// - keys: WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held without Ctrl;
//   the second parameter holds the repeat count 1, the scan code in bits 16-23, the extended flag
//   in bit 24, Alt in bit 29, the previous state in bit 30 (a repeat) and bit 31 on release.
//   Backspace, Tab, Enter and Escape also give their WM_CHAR.
// - text: one WM_CHAR per code point.
// - buttons: WM_?BUTTONDOWN/UP, a second click WM_?BUTTONDBLCLK; position in the second parameter.
// - motion: WM_MOUSEMOVE, and WM_INPUT with the relative motion for windows registered for raw
//   mouse input.
// - wheel: WM_MOUSEWHEEL / WM_MOUSEHWHEEL with 120 per notch in the high word.
// - window: WM_ACTIVATE then WM_SETFOCUS on focus, WM_ACTIVATE then WM_KILLFOCUS on its loss,
//   WM_SIZE, WM_MOVE, WM_CLOSE.
void translate_event(const SDL_Event &event);

} // namespace sdlw
