/*
 * Asks sysconf for the online processors; a failed query gives 1.
 */
#include "foundation/os/processor_count.h"

#include <unistd.h>

namespace tarrowen::os {

u32 logical_processor_count() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? u32(n) : 1;
}

} // namespace tarrowen::os
