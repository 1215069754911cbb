#pragma once

#include "foundation/types.h"

// The process-wide keystroke rules: which of the Windows keys, Alt+Tab, Alt+Enter and Alt+F4 the
// game takes away from the system. Disallowing any of them installs the keyboard hook (once per
// process; it stays, passing everything on when all four are allowed again).
namespace tarrowen::win32::keystrokes {

// Keystroke 0 Windows keys, 1 Alt+Tab, 2 Alt+Enter, 3 Alt+F4; other values change nothing.
void set_enabled(u32 keystroke, bool enabled);
bool enabled(u32 keystroke);
bool any_disallowed();

// The hook: true swallows the key event. `flags` are compared whole, as the system's hook sees
// them: Alt held and nothing else (not extended, not a release).
bool swallow(u32 code, u32 virtual_key, u32 flags);

// Tests: every keystroke allowed again.
void reset();

} // namespace tarrowen::win32::keystrokes
