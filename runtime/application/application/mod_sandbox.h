#pragma once

namespace tarrowen {

class Application;

// While mods are loaded, and unless the setting "mod_sandbox" is false, the files scripts write
// stay inside the user-data folder: mod code must not overwrite the game or the system.
namespace mod_sandbox {

bool enabled(const Application &application);
// True when a script may write the path now. Inside means below the user-data folder, with no
// ".." part; a relative path is outside.
bool allows_path(const Application &application, const char *path);

} // namespace mod_sandbox
} // namespace tarrowen
