#pragma once

// The application that the core group of script modules (ResourcePackage, Mod, Localizer, Http ...)
// works with. The group's registrar stores it; the game layer clears it at shutdown.
namespace tarrowen {

class Application;

namespace core_script_globals {
inline Application *application = nullptr;
} // namespace core_script_globals

} // namespace tarrowen
