#include "if_navigation_plugin.h"

namespace wendral_plugin {

// No module is registered yet.
void register_script_modules() {}

void unregister_script_modules() {}

} // namespace wendral_plugin
