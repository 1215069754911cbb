#pragma once

#include "foundation/config/const_config_item.h"

namespace tarrowen {

// Warns, once a key, of the members of settings.ini the engine does not read: a misspelt key is
// otherwise silent, or shows only as the missing key it meant ("Missing boot_script"). A key that
// the engine reads in the other section (`save_dir` at the top level) is named with where it goes.
// `platform` is the platform section's name ("win32").
void warn_of_unknown_settings(ConstConfigItem root, const char *platform);

} // namespace tarrowen
