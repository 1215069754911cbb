// The plug-in's script modules: registered when the game sets up, forgotten at its shutdown.
#pragma once

namespace wendral_plugin {

void register_script_modules();
void unregister_script_modules();

} // namespace wendral_plugin
