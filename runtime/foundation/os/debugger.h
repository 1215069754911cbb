#pragma once

namespace tarrowen::os {

// True while a debugger (any tracer) is attached to the process.
bool is_debugger_present();

} // namespace tarrowen::os
