/*
 * Stub implementation that holds no state: loading reports false, contexts are null.
 */
#include "foundation/os/win32/wintab.h"

namespace tarrowen::win32::wintab {

bool load() {
    unload();
    return false;
}

void unload() {}

void *open_context(sdlw::Hwnd) {
    return nullptr;
}

void *context() {
    return nullptr;
}

} // namespace tarrowen::win32::wintab
