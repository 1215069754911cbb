#pragma once

namespace glowkey_plugin {

// Adds the `RazerChroma` module (key table and functions) and lights the keyboard and the mouse
// with one looping red frame each. Once, after a successful binding.
void register_script_module();

} // namespace glowkey_plugin
