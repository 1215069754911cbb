#pragma once

namespace ledhue_plugin {

// Adds the `CorsairCUE` module. Its functions return nothing while no worker runs.
void register_script_module();

} // namespace ledhue_plugin
