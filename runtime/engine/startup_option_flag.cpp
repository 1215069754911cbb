/*
 * Defines the shared option byte, which starts at zero, unraised.
 */
#include "engine/startup_option_flag.h"

namespace tarrowen {

u8 startup_option_flag = 0;

} // namespace tarrowen
