/*
 * Answers the version check with a constant, querying nothing at run time.
 */
#include "foundation/os/system_version.h"

namespace tarrowen::os {

bool is_windows7_or_later() {
    return true;
}

} // namespace tarrowen::os
