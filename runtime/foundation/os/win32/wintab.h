#pragma once

#include "sdlw/messages.h"

// Pen tablets. There is no tablet library on this platform: loading always fails, so windows open
// no tablet context and the pen listeners stay silent.
namespace tarrowen::win32::wintab {

// True only when the tablet library and all its entry points were found.
bool load();
void unload();
// The tablet context of a window, null when there is none.
void *open_context(sdlw::Hwnd window);
// The context of the most recently attached window, null when none is open.
void *context();

} // namespace tarrowen::win32::wintab
