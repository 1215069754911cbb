#pragma once

namespace tarrowen::os {

// Hands the text to the desktop's opener (xdg-open), which shows a web address in the user's
// browser. It runs as its own process, passed as one argument and never through a shell; the call
// does not wait for it. False when it could not be started.
bool desktop_open(const char *target);

// Tests install a hook that is called instead of starting anything; null restores the opener.
using DesktopOpenHook = bool (*)(const char *target);
void set_desktop_open_hook(DesktopOpenHook hook);

} // namespace tarrowen::os
