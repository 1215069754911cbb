#pragma once

#include "foundation/collection/dynamic_string.h"

// Path helpers beside `path::join` (file_system.h). Both '/' and '\\' separate.
namespace tarrowen::path {

// Clears `out` and fills it with the components of `path`, front to back. A leading separator
// gives a first component "/"; a bare network host after two separators ("\\host") stays whole;
// repeated and trailing separators give empty components.
void split(const char *path, Array<DynamicString> &out);

// True when the path, taken below a root, cannot leave it: it is not absolute (no leading
// separator, no drive "X:") and has no ".." component.
bool stays_below_root(const char *path);

} // namespace tarrowen::path
