#pragma once

namespace tarrowen {

struct DynamicString;

// Replaces the path macros of settings paths ("%APPDATA%", "%TEMP%", "%DATE%" ...) in place.
void expand_path_macros(DynamicString &path);

} // namespace tarrowen
