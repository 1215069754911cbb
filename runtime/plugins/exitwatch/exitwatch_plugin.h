#pragma once

namespace exitwatch_plugin {

// The process is ending with `exit_code`: while the game is set up (its shutdown hook has not
// run), one error line with the code goes to the engine log; otherwise nothing happens.
void process_detach(int exit_code);

} // namespace exitwatch_plugin
