#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The folder that stands for the user's roaming application-data folder: $XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config, without a trailing '/'. Writes it with its terminator
// into `out` and returns its length; 0 when there is no such folder or it does not fit.
u32 app_data_directory(char *out, u32 capacity);

} // namespace tarrowen::os
